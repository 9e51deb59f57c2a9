/*
 * Writes and reads STIR files of strategy rows, and reports every failure through an error that
 * ends the run. LineFeeder formats each value and wraps long lines, and writeRowValues and
 * writeTrailer build on it to print rows and the per-column minimum and maximum gathered by
 * RunningExtremes. StirReader parses rows and passes over trailers between them. It also keeps one
 * process-wide copy of the last file it read completely, so a later reader of the same text,
 * layout and naming replays those rows instead of parsing. appendStirRows copies parsed rows to
 * another file, optionally skipping duplicates through a DecisionIndex, and appendStirFile
 * concatenates raw text.
 */
#include "formats/stir_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <numeric>

#include "core/file_identity.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/stop.h"
#include "formats/decision_index.h"

namespace valto {

namespace {

// Every STIR failure ends the run in an error box with exit code 0.
[[noreturn]] void stirError(const std::string& text) {
    errorAndEnd(text);
}


}  // namespace

// Total state variables in one period, summed over every kind in svCounts.
int StirLayout::svPerPeriod() const {
    return std::accumulate(svCounts.begin(), svCounts.end(), 0);
}

size_t StirLayout::svIndex(int period, SvKind kind) const {
    int position = dvPerPeriod();
    // State variables follow the period's decisions, grouped by kind in enum order, so the offset
    // skips the decisions and the count of each earlier kind. Example: 3 decisions and svCounts
    // {2, 4, ...} put the first variable of kind 1 at 1-based position 3 + 2 + 1 = 6.
    for (int k = 0; k < static_cast<int>(kind); ++k) position += svCounts[k];
    return index(period, position + 1);
}

// ---- Writing ----

void LineFeeder::put(const char* text) {
    // A negative fputs result means the write failed, and the run ends.
    if (std::fputs(text, out_->get()) < 0)
        stirError("Problem occurs with writing the line feeder in the STIR file.");
}

// " %*.*lg ". For the usual widths and precisions std::to_chars in the general format gives
// printf's %g text several times faster (a run writes millions of values).
void LineFeeder::value(double v, StirFormat f) {
    // After forcedFeed resets the count to 0, the value that triggered it is written on the new
    // line with the count still 0. Each continuation line therefore holds kLineFeedLimit values.
    if (++count_ >= kLineFeedLimit) forcedFeed();
    char digits[64];
    // The precision is raised to at least 1 because %g treats a precision of 0 as 1, so both paths
    // give the same digits.
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, v,
                                            std::chars_format::general, std::max(f.precision, 1));
    // Very wide fields, very large precisions and any to_chars failure fall back to fprintf with
    // the same format. This keeps the hand-built text within its 128-byte buffer.
    if (f.width > 60 || f.precision > 40 || error != std::errc()) {
        if (std::fprintf(out_->get(), " %*.*lg ", f.width, f.precision, v) < 0)
            stirError("Problem occurs with writing the line feeder in the STIR file.");
        return;
    }
    const int length = static_cast<int>(end - digits);
    // Right-aligns the digits as %*.*lg would. Example: width 12 and the text 0.5 give 9 spaces of
    // padding, so the field is a space, 9 spaces, 0.5 and a space, 14 bytes in all.
    const int pad = std::max(f.width - length, 0);
    char text[128];
    text[0] = ' ';
    std::memset(text + 1, ' ', static_cast<size_t>(pad));
    std::memcpy(text + 1 + pad, digits, static_cast<size_t>(length));
    text[1 + pad + length] = ' ';
    const size_t size = static_cast<size_t>(pad + length + 2);
    // A short fwrite count ends the run, just like a failed fprintf.
    if (std::fwrite(text, 1, size, out_->get()) != size)
        stirError("Problem occurs with writing the line feeder in the STIR file.");
}

void LineFeeder::forcedFeed() {
    // Continuation lines begin with nine spaces.
    put("\n         ");
    count_ = 0;
}

void writeRowValues(LineFeeder& feeder, const StirLayout& layout, const std::vector<double>& values,
                    StirFormat f) {
    const int nv = layout.valuesPerPeriod();
    for (int p = 1; p <= layout.nper; ++p) {
        // Each period after the first starts a fresh line, so a row takes at least one line per
        // period, with values in layout order 1 to nv.
        if (p > 1) feeder.forcedFeed();
        for (int i = 1; i <= nv; ++i) feeder.value(values[layout.index(p, i)], f);
    }
}

void RunningExtremes::reset(size_t n) {
    // Minima start at kExtremeStart and maxima at its negative. A column that fold never reaches
    // keeps these starting values in the trailer.
    min.assign(n, kExtremeStart);
    max.assign(n, -kExtremeStart);
}

void RunningExtremes::fold(const std::vector<double>& values) {
    // Values beyond the reset size are ignored, and a shorter vector updates only its leading
    // columns.
    for (size_t i = 0; i < values.size() && i < min.size(); ++i) {
        if (values[i] < min[i]) min[i] = values[i];
        if (values[i] > max[i]) max[i] = values[i];
    }
}

// Writes the trailer that skipTrailerIfAny passes over: the label "Minimum" and NPER periods of NV
// values, then "Maximum" and the same again. Restarting the feeder gives the maxima a fresh line
// count.
void writeTrailer(File& out, const StirLayout& layout, const RunningExtremes& extremes) {
    LineFeeder feeder(out);
    out.printf("\n%8s", "Minimum");
    writeRowValues(feeder, layout, extremes.min, StirFormat{});
    out.printf("\n%8s", "Maximum");
    feeder.restart();
    writeRowValues(feeder, layout, extremes.max, StirFormat{});
    out.printf("\n");
}

// ---- Names ----

void writeTypeBoundaries(const std::string& folder, const TypeBoundaries& b) {
    // The five simulation-number boundaries go into 8-character fields in the order
    // readTypeBoundaries reads them back.
    File f = openOrStop(folder, kSimulationConfig, "wt");
    f.printf("%8d", b.e1);
    f.printf("%8d %8d %8d %8d", b.e2, b.e3a, b.e3b, b.e3c);
    f.close();
}

TypeBoundaries readTypeBoundaries(const std::string& folder) {
    // Asked for every row a campaign writes; read again only when the file changed.
    static std::mutex mutex;
    static std::string keptPath;
    static FileIdentity keptIdentity;
    static TypeBoundaries kept;
    // The path and the file identity are taken before locking. The mutex guards only the kept
    // values, which every caller shares.
    const std::string path = joinPath(folder, kSimulationConfig);
    const FileIdentity identity = fileIdentity(path);
    std::lock_guard<std::mutex> lock(mutex);
    // An identity with a negative size never matches, so that file is read again on each call.
    if (identity.size >= 0 && path == keptPath && identity == keptIdentity) return kept;
    // A missing file, or one with fewer than five readable integers, yields default boundaries,
    // and that result is kept as well.
    TypeBoundaries b;
    if (fileExists(folder, kSimulationConfig)) {
        Scanner in = Scanner::fromFile(path);
        int v[5] = {};
        bool complete = true;
        for (int& x : v) complete = complete && in.readInt(x);
        if (complete) b = TypeBoundaries{v[0], v[1], v[2], v[3], v[4]};
    }
    keptPath = path;
    keptIdentity = identity;
    kept = b;
    return b;
}

std::string campaignRowName(int simulation, const TypeBoundaries& b) {
    const char* suffix = "_4 ";
    // The first boundary, in the order e1, e2, e3a, e3b, e3c, that is not below the simulation
    // number picks the suffix; past e3c the suffix is _4. Example: boundaries 10, 20, 30, 40, 50
    // and simulation 25 give "    25_3a", since every suffix is three characters wide.
    if (simulation <= b.e1)
        suffix = "_1 ";
    else if (simulation <= b.e2)
        suffix = "_2 ";
    else if (simulation <= b.e3a)
        suffix = "_3a";
    else if (simulation <= b.e3b)
        suffix = "_3b";
    else if (simulation <= b.e3c)
        suffix = "_3c";
    return format("%6d%s", simulation, suffix);
}

// ---- Reading ----

// The rows of the STIR file last read to its end, with its text. The end of a run reads the
// same file several times over (the objective scale, the best row, the ranking); a file with
// the same bytes gives the same rows, so only the first reading parses them.
struct KeptStirRows {
    // The whole file text after the byte-order mark, compared byte for byte to decide reuse.
    std::string text;
    // The layout and naming used for the parse; a reader with different ones parses again.
    StirLayout layout;
    bool named = false;
    // The full rows (every value) in file order, with trailers left out.
    std::vector<StirRow> rows;
};

namespace {

// Holds at most one file's rows for the whole process. Readers share the entry through the shared
// pointer, so replacing it does not disturb a replay already under way.
std::mutex keptStirMutex;
std::shared_ptr<const KeptStirRows> keptStir;
// Larger files are parsed every time rather than held twice in memory.
constexpr size_t kLargestKeptStir = size_t{64} << 20;

// Compares the layouts field by field, including the counts of every state-variable kind.
bool sameLayout(const StirLayout& a, const StirLayout& b) {
    return a.nper == b.nper && a.wells == b.wells && a.diversions == b.diversions &&
           a.pumpingBlocks == b.pumpingBlocks && a.diversionBlocks == b.diversionBlocks &&
           a.svCounts == b.svCounts;
}

}  // namespace

// The scanner starts empty and receives the text only when no kept parse matches, so a replaying
// reader never scans. A missing or unreadable file stops the run with code 1.
StirReader::StirReader(const std::string& path, const StirLayout& layout, bool named)
    : in_(std::string()), layout_(layout), named_(named) {
    if (!std::filesystem::exists(path)) stopWith("Cannot open " + path + ".", 1);
    std::string text;
    if (!readWholeFile(path, text)) stopWith("Cannot open " + path + ".", 1);
    skipByteOrderMark(text);
    {
        std::lock_guard<std::mutex> lock(keptStirMutex);
        // Reuse needs the same naming, the same layout and exactly the same text; the lock covers
        // only the comparison with the shared entry.
        if (keptStir && keptStir->named == named && sameLayout(keptStir->layout, layout) &&
            keptStir->text == text) {
            replay_ = keptStir;
            return;
        }
    }
    // Only files up to 64 MiB start a recording. The text is copied into the recording before it
    // moves into the scanner.
    if (text.size() <= kLargestKeptStir) {
        recording_ = std::make_shared<KeptStirRows>();
        recording_->text = text;
        recording_->layout = layout;
        recording_->named = named;
    }
    in_ = Scanner(std::move(text), path);
}

StirReader::Next StirReader::replay(StirRow& row, bool decisionsOnly) {
    // Past the last kept row, the row is cleared, as parse does at the end.
    if (replayed_ >= replay_->rows.size()) {
        row.name.clear();
        row.values.clear();
        return Next::End;
    }
    const StirRow& kept = replay_->rows[replayed_++];
    row.name = kept.name;
    if (!decisionsOnly) {
        row.values = kept.values;
        return Next::Row;
    }
    row.values.clear();
    // With decisionsOnly, takes the first dvPerPeriod values of every period through index, giving
    // the vector that parse builds when it drops the state values.
    for (int p = 1; p <= layout_.nper; ++p)
        for (int i = 1; i <= layout_.dvPerPeriod(); ++i)
            row.values.push_back(kept.values[layout_.index(p, i)]);
    return Next::Row;
}

// At a row start: a "Minimum" token begins a trailer of NPER x NV minima, "Maximum" and as many
// maxima. Returns true when one was passed over.
bool StirReader::skipTrailerIfAny(bool& malformed) {
    malformed = false;
    // The row start is remembered, so that a first word other than "Minimum" (a row name, or a
    // number of an unnamed row) is given back by seeking.
    const size_t start = in_.position();
    std::string word;
    if (!in_.readWord(word) || word != "Minimum") {
        in_.seek(start);
        return false;
    }
    // Each block holds valuesPerRow values. A missing value or a missing "Maximum" label sets
    // malformed, and the function still returns true.
    const int n = layout_.valuesPerRow();
    double v = 0;
    for (int i = 0; i < n; ++i)
        if (!in_.readDouble(v)) return malformed = true;
    if (!in_.readWord(word) || word != "Maximum") return malformed = true;
    for (int i = 0; i < n; ++i)
        if (!in_.readDouble(v)) return malformed = true;
    return true;
}

StirReader::Next StirReader::read(StirRow& row, bool decisionsOnly) {
    // A replaying reader never touches the scanner.
    if (replay_) return replay(row, decisionsOnly);
    const Next next = parse(row, decisionsOnly);
    if (recording_) {
        // Only full rows are recorded. Reaching the end publishes the recording as the kept entry,
        // replacing the previous one.
        if (next == Next::Row && !decisionsOnly) {
            recording_->rows.push_back(row);
        } else if (next == Next::End) {
            std::lock_guard<std::mutex> lock(keptStirMutex);
            keptStir = std::move(recording_);
        }
        // A file read only in part of its values, or with a row cut short, is not kept.
        if (next == Next::Short || decisionsOnly) recording_.reset();
    }
    return next;
}

StirReader::Next StirReader::parse(StirRow& row, bool decisionsOnly) {
    row.name.clear();
    row.values.clear();
    bool malformed = false;
    // Consecutive trailers are all passed over. A malformed trailer comes back as a short row
    // named "Minimum", so callers' messages name it.
    while (skipTrailerIfAny(malformed))
        if (malformed) {
            row.name = "Minimum";
            return Next::Short;
        }
    // The end is tested after the trailers, so a file that ends with a trailer ends cleanly. In a
    // named file, a name that cannot be read also means the end.
    if (in_.atEnd()) return Next::End;
    if (named_ && !in_.readWord(row.name)) return Next::End;
    const int nv = layout_.valuesPerPeriod();
    const int ndv = layout_.dvPerPeriod();
    row.values.reserve(
        static_cast<size_t>(decisionsOnly ? layout_.nper * ndv : layout_.valuesPerRow()));
    double v = 0;
    for (int p = 1; p <= layout_.nper; ++p)
        for (int i = 1; i <= nv; ++i) {
            // A value missing anywhere in the row gives Short, and the values read so far stay in
            // the row.
            if (!in_.readDouble(v)) return Next::Short;
            // With decisionsOnly the state values are still read and then dropped, which keeps the
            // scanner in step with the layout.
            if (!decisionsOnly || i <= ndv) row.values.push_back(v);
        }
    return Next::Row;
}

StirReader::Next StirReader::next(StirRow& row) {
    return read(row, false);
}
StirReader::Next StirReader::nextDecisions(StirRow& row) {
    return read(row, true);
}

int countStirRows(const std::string& path, const StirLayout& layout, bool named) {
    // Counting reads full rows rather than decisions only, so a count that reaches the end also
    // records the file for later readers.
    StirReader reader(path, layout, named);
    StirRow row;
    int n = 0;
    for (;;) {
        switch (reader.next(row)) {
            case StirReader::Next::Row:
                ++n;
                break;
            case StirReader::Next::End:
                return n;
            case StirReader::Next::Short:
                // A short row in a named file is reported by its name; an unnamed file gets the
                // general message.
                if (named)
                    stirError(
                        format("Error occurs while reading %s in STIR file for determining "
                               "obj. values",
                               row.name.c_str()));
                stirError("Error occurs while counting the number of strategies in the STIR file.");
        }
    }
}

std::vector<std::vector<double>> readUserStrategies(const std::string& path,
                                                    const std::string& displayName,
                                                    const StirLayout& layout, int first, int last) {
    StirReader reader(path, layout, true);
    std::vector<std::vector<double>> strategies;
    StirRow row;
    // Takes last - first + 1 rows from the start of the file. Fewer rows than that, or a short
    // row, ends the run.
    for (int k = first; k <= last; ++k) {
        if (reader.nextDecisions(row) != StirReader::Next::Row)
            stirError(format("The user provided less strategies in %s than required.",
                             displayName.c_str()));
        strategies.push_back(row.values);
    }
    return strategies;
}

namespace {

// A value as the appended file holds it: written with the default field's precision.
double asWritten(double v) {
    char text[64];
    // Rounds the value through its text with kStirPrecision significant digits, so it compares as
    // it will read back from the destination.
    std::snprintf(text, sizeof text, "%.*lg", kStirPrecision, v);
    return std::strtod(text, nullptr);
}

std::vector<std::vector<double>> destinationDecisions(const std::string& destination,
                                                      const StirLayout& layout, bool named) {
    std::vector<std::vector<double>> rows;
    // A destination that does not exist yet has no rows, so nothing in the source counts as a
    // duplicate.
    if (!std::filesystem::exists(destination)) return rows;
    StirReader reader(destination, layout, named);
    StirRow row;
    for (;;) {
        const StirReader::Next n = reader.nextDecisions(row);
        if (n == StirReader::Next::End) return rows;
        if (n == StirReader::Next::Short) {
            if (named)
                stirError(
                    format("Error occurs while reading %s in retrieving strategies from "
                           "STIR file.",
                           row.name.c_str()));
            stirError("Error occurs in retrieving strategies from STIR file.");
        }
        rows.push_back(row.values);
    }
}

std::vector<double> decisionsOf(const StirRow& row, const StirLayout& layout) {
    // The same extraction as a decisions-only read, applied to a row read in full.
    std::vector<double> dv;
    for (int p = 1; p <= layout.nper; ++p)
        for (int i = 1; i <= layout.dvPerPeriod(); ++i)
            dv.push_back(row.values[layout.index(p, i)]);
    return dv;
}

}  // namespace

void appendStirRows(const std::string& destination, const std::string& source,
                    const StirLayout& layout, int option, DecisionIndex* known) {
    // Option 1 is named, 2 unnamed, 3 named and unique, 4 unnamed and unique.
    if (option < 1 || option > 4) stirError("Wrong option is used in AppendContvarFile().");
    const bool named = option == 1 || option == 3;
    const bool unique = option == 3 || option == 4;
    DecisionIndex read;
    // An index from the caller is used in place of reading the destination, and it keeps growing
    // across calls. Otherwise the destination's decisions are loaded once, and only when
    // uniqueness is asked for.
    DecisionIndex* existing = known ? known : &read;
    if (unique && !known)
        for (std::vector<double>& d : destinationDecisions(destination, layout, named))
            read.add(std::move(d));

    StirReader reader(source, layout, named);
    File out = File::open(destination, "at");
    if (!out) stopWith("Cannot open " + destination + ".", 1);
    LineFeeder feeder(out);
    const int nv = layout.valuesPerPeriod();
    StirRow row;
    for (;;) {
        const StirReader::Next n = reader.next(row);
        if (n == StirReader::Next::End) break;
        if (n == StirReader::Next::Short) {
            if (named)
                stirError(format("Error occurs while reading simulation %s from the STIR file",
                                 row.name.c_str()));
            stirError("Error occurs while reading the STIR file for appending two STIR files.");
        }
        if (unique) {
            // The destination holds the values as written, rounded to the field's digits.
            std::vector<double> dv = decisionsOf(row, layout);
            for (double& v : dv) v = asWritten(v);
            // Skips rows whose rounded decisions are already known, whether from the destination,
            // from earlier in this source or from the caller's index. A kept row joins the index,
            // so a later copy of it in the same source is skipped too.
            if (existing->contains(dv)) continue;
            existing->add(std::move(dv));
        }
        // A named row puts its name on a line of its own, then one line per period with the feeder
        // restarted each time. An unnamed row starts with a newline and uses writeRowValues.
        if (named) {
            out.printf("%6s   \n", row.name.c_str());
            for (int p = 1; p <= layout.nper; ++p) {
                feeder.restart();
                for (int i = 1; i <= nv; ++i) feeder.value(row.values[layout.index(p, i)], {});
                if (p < layout.nper) out.printf("\n");
            }
            out.printf("\n");
        } else {
            out.printf("\n");
            feeder.restart();
            writeRowValues(feeder, layout, row.values, {});
        }
    }
    out.close();
}

void appendStirFile(const std::string& destination, const std::string& source, int kind,
                    const std::string& batchFolder, StirFormat current) {
    if (kind != 1 && kind != 2) stirError("Appending STIR file option is incorrectly used");
    // Kind 1 also refuses a current field width above kStirAppendMaxWidth.
    if (kind == 1 && current.width > kStirAppendMaxWidth)
        stirError("Error occurs while appending STIR files.");
    std::error_code ec;
    // With no destination, the source is copied whole, and a failed copy returns without a
    // message.
    if (!std::filesystem::exists(destination)) {
        std::filesystem::copy_file(source, destination, ec);
        return;
    }
    if (kind == 2) {
        // The concatenation step as a batch file would state it; it is carried out here
        // directly, without a command processor.
        File bat = openOrStop(batchFolder, "CP$$$.BAT", "wt");
        bat.printf("if exist %s copy %s + %s %s> NUL", source.c_str(), destination.c_str(),
                   source.c_str(), destination.c_str());
        bat.printf("\n exit");
        bat.close();
        // For kind 2, a missing or unopenable source leaves the destination unchanged without an
        // error; for kind 1, an unopenable source stops the run.
        if (!std::filesystem::exists(source)) return;
    }
    File in = File::open(source, "rt");
    if (!in) {
        if (kind == 2) return;
        stopWith("Cannot open " + source + ".", 1);
    }
    File out = File::open(destination, "at");
    if (!out) stopWith("Cannot open " + destination + ".", 1);
    // fgets splits lines longer than 4499 characters into pieces, and printing the pieces in order
    // rejoins them.
    char line[4500];
    while (std::fgets(line, sizeof line, in.get())) out.printf("%s", line);
    out.close();
}

}  // namespace valto
