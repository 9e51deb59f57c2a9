/*
 * Simulations are journaled as self-delimiting text entries: a header "J number size checksum"
 * followed by a payload of rates, outcome, discrepancies, reason and archive files. On resume, the
 * constructor reads every complete entry into per-number queues and opens the DurableLog at the
 * byte length those entries cover. replay takes a matching entry and rewrites its files, record
 * appends a new entry, and reached writes the checkpoint once the log is flushed. One mutex guards
 * the queues, counters and log; replay's file writes and record's archive reads happen outside it.
 */
#include "models/simulation_journal.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "core/checkpoint.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"
#include "core/text_file.h"
#include "input/run_context.h"
#include "models/archives.h"

namespace valto {

namespace {

// Rates as one vector that compares equal only for the same strategy: per matrix its bounds and
// values, -1 for a matrix that is not there; empty for the background simulation.
std::vector<double> ratesKey(const SimulationRequest& request) {
    // The key is empty when there are no rates; otherwise each matrix adds its four bounds and
    // then its values row by row. For example, pumping over rows 1..2 and column 1 holding 5 and
    // 6, with no diversion, gives {1,2,1,1,5,6,-1}. The bounds are included so that equal values
    // in differently shaped matrices give different keys.
    std::vector<double> key;
    if (!request.rates) return key;
    for (const Mat<double>* m : {&request.rates->pumping, &request.rates->diversion}) {
        if (!m->allocated()) {
            key.push_back(-1);
            continue;
        }
        for (long bound : {m->rowLo(), m->rowHi(), m->colLo(), m->colHi()})
            key.push_back(static_cast<double>(bound));
        for (long r = m->rowLo(); r <= m->rowHi(); ++r)
            for (long col = m->colLo(); col <= m->colHi(); ++col) key.push_back((*m)(r, col));
    }
    return key;
}

// Doubles as hexadecimal floating point, which reads back to the same bits.
void putDoubles(std::string& out, const char* label, const std::vector<double>& values) {
    // The count is written first so the reader knows how many values follow; "%a" writes 0.5 as
    // 0x1p-1.
    out += format("%s %zu", label, values.size());
    for (double v : values) out += format(" %a", v);
    out += '\n';
}

bool getDoubles(std::istringstream& in, const char* label, std::vector<double>& values) {
    std::string word;
    size_t count = 0;
    // The label must match, and a count above 2^26 is treated as damage. values is cleared only
    // after the header reads correctly.
    if (!(in >> word >> count) || word != label || count > (1u << 26)) return false;
    values.clear();
    for (size_t i = 0; i < count; ++i) {
        if (!(in >> word)) return false;
        char* end = nullptr;
        // strtod accepts the hexadecimal form, and the end check rejects a word with anything left
        // after the number.
        values.push_back(std::strtod(word.c_str(), &end));
        if (*end != '\0') return false;
    }
    return true;
}

// The archives simulation n may have left in the folder: the qualified set, the unqualified set
// of the request, the user-defined archives and the kept well file.
std::vector<std::string> archivesOf(const SimulationContext& c, const SimulationRequest& request) {
    // A std::set removes the duplicate names that arise when unqualifiedArchive is also 3, and it
    // hands the names back sorted; an unqualifiedArchive of 0 adds nothing.
    const int n = request.number;
    std::set<std::string> names;
    for (int variant : {3, request.unqualifiedArchive}) {
        if (variant == 0) continue;
        const ArchiveNames a = archiveNames(variant, n);
        for (const std::string* name : {&a.heads, &a.rivers, &a.drains, &a.streams,
                                        &a.concentrations, &a.massRemoval, &a.rates, &a.wells})
            names.insert(*name);
        // The user-defined archive is the prefix plus the six-digit number, e.g. prefix000042.ATF
        // for simulation 42.
        names.insert(format("%s%06d.ATF", a.userArchive.c_str(), n));
    }
    for (const std::string& name : archiveFiles(n)) names.insert(name);
    const std::string& well = c.run.problem.stimuli.wellFile;
    // The well file is listed only when keepWellFile is 1, a well file is named and the request
    // carries rates; the cycle is passed only when OP is 4, otherwise 0.
    if (c.run.problem.master.keepWellFile == 1 && !well.empty() && request.rates)
        names.insert(
            keptWellFileName(well, n, c.run.problem.stimuli.OP == 4 ? c.state.op4Cycle : 0));
    return {names.begin(), names.end()};
}

}  // namespace

std::string journalEntryText(int number, const std::vector<double>& rates,
                             const SimulationOutcome& out,
                             const std::vector<std::pair<std::string, std::string>>& files) {
    // The payload is built first because the header carries its length and checksum.
    std::string payload;
    putDoubles(payload, "rates", rates);
    // The simulators' run times are left out: the journal of a run is the same file whenever and
    // however many at a time its simulations ran.
    payload += format("outcome %d %d %d %d\n", static_cast<int>(out.result),
                      out.flowQualified ? 1 : 0, out.transportRan ? 1 : 0, out.log.species);
    putDoubles(payload, "flow", out.log.flowDiscrepancies);
    putDoubles(payload, "species", out.log.speciesDiscrepancies);
    payload += "reason " + out.reason + "\n";
    for (const auto& [name, bytes] : files)
        payload += format("file %zu %s\n", bytes.size(), name.c_str()) + bytes;
    return format("J %d %zu %s\n", number, payload.size(), checksumOf(payload).c_str()) + payload;
}

bool readJournalEntry(const std::string& text, size_t& at, int& number, std::vector<double>& rates,
                      SimulationOutcome& out,
                      std::vector<std::pair<std::string, std::string>>& files) {
    const size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos) return false;
    int n = 0;
    unsigned long long size = 0;
    char sum[17] = {};
    // %16s reads at most 16 characters into the 17-byte sum, which keeps room for the terminator.
    if (std::sscanf(text.c_str() + at, "J %d %llu %16s\n", &n, &size, sum) != 3) return false;
    const size_t start = lineEnd + 1;
    // start is at most text.size() because lineEnd lies inside the text, so the subtraction cannot
    // wrap; a payload longer than the remaining text is a cut-off entry.
    if (size > text.size() - start) return false;
    const std::string payload = text.substr(start, size);
    // A checksum mismatch rejects a damaged or partly written payload.
    if (checksumOf(payload) != sum) return false;

    std::istringstream in(payload);
    // Fields are parsed into a local outcome, so out, number and at change only on success; rates
    // and files are written as parsing goes.
    SimulationOutcome o;
    int result = 0, flow = 0, transport = 0;
    std::string word;
    if (!getDoubles(in, "rates", rates) ||
        !(in >> word >> result >> flow >> transport >> o.log.species) || word != "outcome" ||
        result < 0 || result > static_cast<int>(SimulationResult::UserProgramFailed))
        return false;
    o.result = static_cast<SimulationResult>(result);
    o.flowQualified = flow != 0;
    o.transportRan = transport != 0;
    if (!getDoubles(in, "flow", o.log.flowDiscrepancies) ||
        !getDoubles(in, "species", o.log.speciesDiscrepancies) || !(in >> word) || word != "reason")
        return false;
    // get() skips the single space after "reason", and getline takes the rest of that line as the
    // reason.
    in.get();
    std::getline(in, o.reason);
    files.clear();
    while (in >> word) {
        size_t bytes = 0;
        std::string name;
        // The space after the byte count is consumed separately, so the name may contain spaces;
        // the raw bytes follow the name's newline.
        if (word != "file" || !(in >> bytes) || !(in.get() == ' ') || !std::getline(in, name))
            return false;
        std::string content(bytes, '\0');
        if (!in.read(content.data(), static_cast<std::streamsize>(bytes))) return false;
        files.emplace_back(name, std::move(content));
    }
    number = n;
    out = std::move(o);
    at = start + size;
    return true;
}

SimulationJournal::SimulationJournal(const std::string& folder, Checkpoint base, bool resume)
    : path_(joinPath(folder, kJournalFile)),
      checkpointPath_(joinPath(folder, kCheckpointFile)),
      base_(std::move(base)) {
    // load sets bytes_ to the end of the last complete entry, and the log is opened at that
    // length.
    if (resume) load();
    // An entry cut off by the interruption goes; new entries follow the complete ones.
    log_ = std::make_unique<DurableLog>(path_, bytes_);
    // A new run writes its checkpoint at once, as unit "start" with step 0.
    if (!resume) reached("start", 0);
}

void SimulationJournal::reached(const std::string& unit, int step) {
    Checkpoint c = base_;
    {
        std::lock_guard lock(mutex_);
        c.counters[unit] = step;
        // The count of entries is the ones found on resume plus the ones recorded since.
        c.counters["simulations-journaled"] = entriesOnResume_ + recorded_;
        c.counters["journal-bytes"] = bytes_;
        // The checkpoint never names entries that are not on disk yet.
        log_->flush();
    }
    // The atomic write happens outside the lock; the counters were taken while the lock was held.
    writeFileAtomically(checkpointPath_, checkpointText(c));
}

void checkpointReached(RunServices& s, const std::string& unit, int step) {
    if (s.journal) s.journal->reached(unit, step);
}

void SimulationJournal::load() {
    std::string text;
    // With no journal file nothing is loaded, and bytes_ stays 0.
    if (!readWholeFile(path_, text)) return;
    size_t at = 0;
    for (;;) {
        int n = 0;
        Entry e;
        if (!readJournalEntry(text, at, n, e.rates, e.outcome, e.files)) break;
        // Several entries with the same number queue in file order.
        entries_[n].push_back(std::move(e));
        ++entriesOnResume_;
    }
    // The offset where reading stopped marks the end of the last complete entry.
    bytes_ = static_cast<long long>(at);
}

bool SimulationJournal::replay(SimulationContext& c, const SimulationRequest& request,
                               SimulationOutcome& out) {
    std::unique_lock lock(mutex_);
    const auto found = entries_.find(request.number);
    if (found == entries_.end()) return false;
    const std::vector<double> key = ratesKey(request);
    std::deque<Entry>& queue = found->second;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        // The first entry in journal order with equal rates is taken and erased, so duplicates
        // replay once each.
        if (it->rates != key) continue;
        Entry e = std::move(*it);
        queue.erase(it);
        // The lock is released while files are written and retaken only to count the replay.
        lock.unlock();
        // The strategy's model input (well and stream files) as the simulation wrote it: the
        // best strategy's files are copied from there.
        writeStrategyInput(c, request);
        for (const auto& [name, bytes] : e.files) {
            File f = openOrStop(c.folder, name, "wb");
            f.write(bytes.data(), bytes.size());
            f.close();
        }
        c.state.archives.clear();
        // The cached concentrations of this simulation number are released because their files
        // were just rewritten.
        if (c.state.concentrations.simulation() == request.number) c.state.concentrations.release();
        out = std::move(e.outcome);
        lock.lock();
        ++replayed_;
        return true;
    }
    return false;
}

void SimulationJournal::record(SimulationContext& c, const SimulationRequest& request,
                               const SimulationOutcome& out) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& name : archivesOf(c, request)) {
        std::string bytes;
        // Only the archives that exist in the folder are stored.
        if (readWholeFile(joinPath(c.folder, name), bytes)) files.emplace_back(name, bytes);
    }
    const std::string entry = journalEntryText(request.number, ratesKey(request), out, files);
    std::lock_guard lock(mutex_);
    // The append is done under the lock so that concurrent simulations' entries never interleave,
    // and bytes_ stays equal to the journal's length.
    log_->append(entry);
    bytes_ += static_cast<long long>(entry.size());
    ++recorded_;
}

}  // namespace valto
