/*
 * Reads state and decision variables back from a simulation's ATF archives. An archive is parsed
 * into its leading rates and a record table indexed by location key; each location's records stay
 * in file order, so its p-th record belongs to period p. ArchiveCache keeps recent parses by
 * folder and name and checks them again by size and modification time, and remember can fill it
 * with bytes just written. readStateVariable maps a state kind to its archive prefix, record
 * layout and location, and readDecisionVariable finds a rate's position within the rate block.
 */
#include "models/atf_reader.h"

#include <sys/stat.h>

#include <charconv>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/stop.h"
#include "core/text_file.h"
#include "input/run_context.h"
#include "models/number_cursor.h"
#include "models/simulation.h"

namespace valto {

// parseArchive stores ids in the order it reads them, so these keys follow the field order of the
// records: row, column, layer for heads, drains and rivers, with the last two fields zero.
RecordKey keyOf(StateKind kind, const Reach& l) {
    switch (kind) {
        case StateKind::Head:
        case StateKind::Drain:
        case StateKind::River:
            return {l.row, l.column, l.layer, 0, 0};
        default:
            return {l.layer, l.row, l.column, l.segment, l.reach};
    }
}

size_t ParsedArchive::KeyHash::operator()(const RecordKey& k) const {
    size_t h = 1469598103934665603ull;
    // An FNV-1a style hash that mixes all five key fields as unsigned values.
    for (int v : k) h = (h ^ static_cast<size_t>(static_cast<unsigned>(v))) * 1099511628211ull;
    return h;
}

ParsedArchive parseArchive(const std::string& text, size_t rateCount, RecordLayout layout) {
    ParsedArchive a;
    NumberCursor in(text);
    a.rates.reserve(rateCount);
    // With fewer than rateCount numbers, parsing stops with ratesComplete false and no records,
    // and archivedValue then finds nothing.
    for (size_t i = 0; i < rateCount; ++i) {
        double v;
        if (!in.readDouble(v)) return a;
        a.rates.push_back(v);
    }
    a.ratesComplete = true;
    a.valuesPerRecord = layout == RecordLayout::Stream ? 5 : 1;
    for (uint32_t record = 0;; ++record) {
        RecordKey key{0, 0, 0, 0, 0};
        int unused;
        bool ok = true;
        // Drain and river records begin with one more integer, which is read and skipped.
        if (layout == RecordLayout::Seepage) ok = in.readInt(unused);
        const int ids = layout == RecordLayout::Stream ? 5 : 3;
        for (int i = 0; ok && i < ids; ++i) ok = in.readInt(key[static_cast<size_t>(i)]);
        double values[5];
        for (size_t i = 0; ok && i < a.valuesPerRecord; ++i) ok = in.readDouble(values[i]);
        // The first incomplete record ends the parse, so a partial record at the end is dropped.
        if (!ok) break;
        a.values.insert(a.values.end(), values, values + a.valuesPerRecord);
        // A repeated key appends its record number, so entry p - 1 of a location's list is its
        // record for period p.
        a.index[key].push_back(record);
    }
    return a;
}

const ParsedArchive& ArchiveCache::get(const std::string& folder, const std::string& name,
                                       size_t rateCount, RecordLayout layout) {
    // Entries are found by the name as asked, so that a repeated request costs one stat().
    auto it = entries_.begin();
    while (it != entries_.end() && (it->name != name || it->folder != folder)) ++it;
    // A scope of 0 (steady_ not positive) always checks the file; otherwise an entry already
    // checked in the current scope, with the same rateCount and layout, is returned without a stat
    // and moved to the front.
    const unsigned long scope = steady_ > 0 ? scope_ : 0;
    if (it != entries_.end() && scope != 0 && it->checkedIn == scope && it->parsed &&
        it->rateCount == rateCount && it->layout == layout) {
        entries_.splice(entries_.begin(), entries_, it);
        return *entries_.front().parsed;
    }
    const std::string path = it != entries_.end() ? it->path : joinPath(folder, name);
    struct stat st {};
    // When stat fails, the entry is dropped and openOrStop produces the "Cannot open" stop.
    if (::stat(path.c_str(), &st) != 0) {
        if (it != entries_.end()) entries_.erase(it);
        openOrStop(folder, name, "rt");  // "Cannot open %s."
    }
    const long long mtime =
        static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (it != entries_.end()) {
        // An entry filled by remember holds raw text; it is parsed on its first use, and the swap
        // frees the memory the text held.
        if (it->size == st.st_size && it->mtime == mtime) {
            if (!it->parsed && !it->text.empty()) {
                it->parsed =
                    std::make_shared<ParsedArchive>(parseArchive(it->text, rateCount, layout));
                it->rateCount = rateCount;
                it->layout = layout;
                std::string().swap(it->text);
            }
            // A parse made for another rateCount or layout is dropped below and the file is read
            // again.
            if (it->parsed && it->rateCount == rateCount && it->layout == layout) {
                it->checkedIn = scope;
                entries_.splice(entries_.begin(), entries_, it);
                return *entries_.front().parsed;
            }
        }
        entries_.erase(it);
    }
    std::string text;
    if (!readWholeFile(path, text)) openOrStop(folder, name, "rt");
    Entry e{folder,
            name,
            path,
            scope,
            static_cast<long long>(st.st_size),
            mtime,
            rateCount,
            layout,
            std::make_shared<ParsedArchive>(parseArchive(text, rateCount, layout)),
            {}};
    entries_.push_front(std::move(e));
    // The front holds the entry used most recently, so the back is the one evicted beyond
    // kCapacity.
    if (entries_.size() > kCapacity) entries_.pop_back();
    return *entries_.front().parsed;
}

void ArchiveCache::remember(const std::string& folder, const std::string& name, std::string text) {
    // An entry is kept only when the file on disk has the size of the given text, so the size and
    // time stored describe those bytes.
    entries_.remove_if([&](const Entry& e) { return e.name == name && e.folder == folder; });
    const std::string path = joinPath(folder, name);
    struct stat st {};
    if (text.empty() || ::stat(path.c_str(), &st) != 0 ||
        st.st_size != static_cast<off_t>(text.size()))
        return;
    Entry e;
    e.folder = folder;
    e.name = name;
    e.path = path;
    e.size = static_cast<long long>(st.st_size);
    e.mtime = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    e.text = std::move(text);
    entries_.push_front(std::move(e));
    if (entries_.size() > kCapacity) entries_.pop_back();
}

void ArchiveCache::forget(const std::string& path) {
    entries_.remove_if([&](const Entry& e) { return e.path == path; });
}

std::optional<double> archivedValue(const ParsedArchive& a, StateKind kind, const Reach& location,
                                    int period) {
    if (!a.ratesComplete || period < 1) return std::nullopt;
    const auto it = a.index.find(keyOf(kind, location));
    // With fewer records than period, there is no value; if a stream location's records are 3 and
    // 8, period 2 takes record 8 and base = 8 × 5 = 40.
    if (it == a.index.end() || it->second.size() < static_cast<size_t>(period)) return std::nullopt;
    const size_t base = it->second[static_cast<size_t>(period) - 1] * a.valuesPerRecord;
    // Of the five values of a stream record, stage is at index 1, flow at 2 and seepage at 4.
    switch (kind) {
        case StateKind::StreamStage:
            return a.values[base + 1];
        case StateKind::StreamFlow:
            return a.values[base + 2];
        case StateKind::StreamSeepage:
            return a.values[base + 4];
        default:
            return a.values[base];
    }
}

size_t ratePosition(DecisionKind kind, int j, int period, int nper, int pumpingBlocks,
                    int diversionBlocks) {
    // Single wells and single diversions always number 0, so their blocks of the rate block
    // are empty.
    const size_t k = static_cast<size_t>(period - 1);
    const size_t i = static_cast<size_t>(j - 1);
    // With nper = 4, 2 pumping blocks and 3 diversion blocks: pumping block 2 in period 3 is at 2
    // × 2 + 1 = 5, and diversion block 1 in period 1 is at 4 × 2 + 0 = 8.
    switch (kind) {
        case DecisionKind::PumpingBlock:
            return k * static_cast<size_t>(pumpingBlocks) + i;
        case DecisionKind::DiversionBlock:
            return static_cast<size_t>(nper) * static_cast<size_t>(pumpingBlocks) +
                   k * static_cast<size_t>(diversionBlocks) + i;
        default:
            // Other kinds give SIZE_MAX, which lies beyond any rate list, so readDecisionVariable
            // reports 501 for them.
            return SIZE_MAX;
    }
}

const char* archivePrefix(StateKind kind) {
    switch (kind) {
        case StateKind::Head:
            return "MH";
        case StateKind::Drain:
            return "MD";
        case StateKind::River:
            return "MR";
        default:
            return "MS";
    }
}

RecordLayout recordLayout(StateKind kind) {
    switch (kind) {
        case StateKind::Head:
            return RecordLayout::Head;
        case StateKind::Drain:
        case StateKind::River:
            return RecordLayout::Seepage;
        default:
            return RecordLayout::Stream;
    }
}

namespace {

// i indexes the constraint arrays of the kind's locations; stream kinds also carry segment and
// reach.
Reach locationOf(const ConstraintsModel& c, StateKind kind, int i) {
    auto cell = [i](const Vec<int>& l, const Vec<int>& r, const Vec<int>& col) {
        return Reach{l[i], r[i], col[i], 0, 0};
    };
    auto reach = [i](const Vec<int>& l, const Vec<int>& r, const Vec<int>& col, const Vec<int>& seg,
                     const Vec<int>& rch) {
        return Reach{l[i], r[i], col[i], seg[i], rch[i]};
    };
    switch (kind) {
        case StateKind::Head:
            return cell(c.HDLAY, c.HDROW, c.HDCOL);
        case StateKind::Drain:
            return cell(c.DRILAY, c.DRIROW, c.DRICOL);
        case StateKind::River:
            return cell(c.RVILAY, c.RVIROW, c.RVICOL);
        case StateKind::StreamFlow:
            return reach(c.SFLLAY, c.SFLROW, c.SFLCOL, c.SFLSEG, c.SFLRCH);
        case StateKind::StreamStage:
            return reach(c.STGLAY, c.STGROW, c.STGCOL, c.STGSEG, c.STGRCH);
        case StateKind::StreamSeepage:
            return reach(c.STILAY, c.STIROW, c.STICOL, c.STISEG, c.STIRCH);
    }
    return {};
}

size_t rateCount(const StimuliModel& st) {
    // NPER × NDV() rates lead every archive; this is the count parseArchive reads before the
    // records.
    return static_cast<size_t>(st.NPER) * static_cast<size_t>(st.NDV());
}

}  // namespace

namespace {

// "<prefix>%06d.ATF", made without printf: it is asked for every value of every strategy row.
std::string archiveFileName(const char* prefix, int n) {
    // Negative numbers go through format; otherwise 123 gives "MH000123.ATF" and 1234567 gives
    // "MH1234567.ATF".
    if (n < 0) return format("%s%06d.ATF", prefix, n);
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    const size_t count = static_cast<size_t>(end - digits);
    std::string name = prefix;
    if (count < 6) name.append(6 - count, '0');
    name.append(digits, count);
    name += ".ATF";
    return name;
}

}  // namespace

double readStateVariable(SimulationContext& c, StateKind kind, int location, int n, int period) {
    RunContext& s = c.run;
    const std::string name = archiveFileName(archivePrefix(kind), n);
    const ParsedArchive& a =
        c.state.archives.get(c.folder, name, rateCount(s.problem.stimuli), recordLayout(kind));
    const std::optional<double> v =
        archivedValue(a, kind, locationOf(s.problem.constraints, kind, location), period);
    if (!v) {
        // The rate block is read alike for every kind; only stream-flow records have 500.
        const bool streamFlowRecord = kind == StateKind::StreamFlow && a.ratesComplete;
        report(s, streamFlowRecord ? 500 : 501, 0, 0, "");
    }
    return *v;
}

double readDecisionVariable(SimulationContext& c, DecisionKind kind, int j, int n, int period) {
    RunContext& s = c.run;
    const StimuliModel& st = s.problem.stimuli;
    // When QERN3_flag is 2 the rates come from the DV archive, otherwise from the heads archive,
    // which starts with the same rate block.
    const std::string name = archiveFileName(st.QERN3_flag == 2 ? "DV" : "MH", n);
    const ParsedArchive& a =
        c.state.archives.get(c.folder, name, rateCount(st), RecordLayout::Head);
    const size_t pos = ratePosition(kind, j, period, st.NPER, st.NWB, st.NDB);
    // A position beyond the parsed rates, an incomplete rate block included, is reported as 501.
    if (pos >= a.rates.size()) report(s, 501, 0, 0, "");
    return a.rates[pos];
}

}  // namespace valto
