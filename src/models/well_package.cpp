/*
 * Builds a simulation's well file from the user's well file plus the pumping-block cells, along
 * with the transport cell list "wellmass.in" and the list of blocks newly given a non-zero rate.
 * Both writers walk the user's file through walkUserWellFile. It reads the file from a
 * process-wide cache and hands the header's first integer to one callback, then each stress
 * period's ITMP and cell lines to another. writeWellFile can collect the active block numbers as
 * it writes. writeWellsJustActivated filters those numbers against "WellsAllActivated.$$$", and
 * refreshWellsJustActivated gets the same numbers by reading the written file back.
 */
#include "models/well_package.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "core/fields.h"
#include "core/file_identity.h"
#include "core/file_rewrite.h"
#include "core/folders.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "core/text_file.h"
#include "input/run_context.h"
#include "models/line_reader.h"

namespace valto {

namespace {

// The first integer of a line; fallback when the line has none.
int firstInteger(const std::string& line, int fallback) {
    Scanner sc(line);
    int v = 0;
    return sc.readInt(v) ? v : fallback;
}

// The lines of the user's well file, read once and kept while the file stays the same file: the
// well package of every simulation starts from it. A file changed within the last second is read
// again each time, as its modification time may not have moved with the change.
class UserWellFiles {
  public:
    const std::vector<std::string>& lines(const std::string& folder, const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string path = joinPath(folder, name);
        const FileIdentity now = fileIdentity(path);
        Kept& kept = byPath_[path];
        // The file is read again when its identity has a negative size, differs from the kept one,
        // or was modified within the last second.
        if (now.size < 0 || !(now == kept.identity) || !settled(now)) {
            kept.identity = now;
            kept.lines.clear();
            LineReader in(openOrStop(folder, name, "rt"));
            for (std::string line; in.next(line);) kept.lines.push_back(line);
        }
        // The reference points into the map, whose elements stay put as other paths are added. A
        // later call that rereads this path refills this same vector.
        return kept.lines;
    }

  private:
    static bool settled(const FileIdentity& id) {
        const auto modified = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(id.modifiedNs)));
        // A file modified at 12:00:00.4 counts as settled only after 12:00:01.4.
        return std::chrono::system_clock::now() - modified > std::chrono::seconds(1);
    }
    struct Kept {
        FileIdentity identity;
        std::vector<std::string> lines;
    };
    std::mutex mutex_;
    std::map<std::string, Kept> byPath_;
};

UserWellFiles& userWellFiles() {
    // A function-local static, built on first use and shared by every caller. The mutex in lines()
    // serialises access to it.
    static UserWellFiles files;
    return files;
}

// Walks the user's well file period by period; cellLines receives the user's cell lines of a
// period after its ITMP has been checked.
template <typename Header, typename Period>
void walkUserWellFile(const std::string& dataFolder, const std::string& wellFile, int nper,
                      Header header, Period period) {
    const std::vector<std::string>& lines = userWellFiles().lines(dataFolder, wellFile);
    size_t at = 0;
    const auto next = [&]() -> const std::string* {
        return at < lines.size() ? &lines[at++] : nullptr;
    };
    const std::string* line = next();
    // An empty file gives the header callback 0.
    header(line ? firstInteger(*line, 0) : 0);
    for (int k = 1; k <= nper; ++k) {
        line = next();
        // A period beyond the end of the file gets ITMP 0 and no cells. The period callback still
        // runs for every k from 1 to nper.
        const int itmp = line ? firstInteger(*line, 0) : 0;
        if (itmp < 0) stopWith(kNegativeItmpMessage, 0);
        std::vector<std::string> cells;
        // The loop stops at the end of the file. With ITMP 3 and two lines left, the callback gets
        // itmp 3 and two cells.
        for (int i = 0; i < itmp && (line = next()); ++i) cells.push_back(*line);
        period(k, itmp, cells);
    }
}

}  // namespace

namespace {

// The block number of a line of six items whose rate is not 0 (|rate| > 0.00001), else 0.
int activeBlockOf(const std::string& line) {
    Scanner sc(line);
    int layer, row, column, block;
    double rate, radius;
    // All six items must parse, so header and ITMP lines (one or two integers) give 0.
    if (!(sc.readInt(layer) && sc.readInt(row) && sc.readInt(column) && sc.readDouble(rate) &&
          sc.readDouble(radius) && sc.readInt(block)))
        return 0;
    // "1 2 3 -50.0 0.1 4" gives 4. A rate of 0.000001 gives 0.
    return std::abs(rate) > 0.00001 ? block : 0;
}

void appendf(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& text, const char* format, ...) {
    char buffer[256];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the full length it wanted, so output longer than 255 characters is cut to
    // the 255 the buffer holds before its terminator. A negative return (an error) appends
    // nothing.
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) text.append(buffer, static_cast<size_t>(std::min(n, 255)));
}

void appendInt(std::string& text, int v) {
    appendIntField(text, v, 10);
}
void appendFixed(std::string& text, double v, int precision) {
    appendFixedField(text, v, 10, precision);
}

}  // namespace

void writeWellFile(const std::string& dataFolder, const std::string& simFolder,
                   const std::string& wellFile, const Blocks& blocks, const BlockRates& rates,
                   int nper, std::vector<int>* activeBlocks) {
    // Every pumping cell is added to each period. With a user maximum of 5 and 3 cells, the header
    // is "         8         0".
    const int c = blocks.pumpingCells();
    std::string text;
    walkUserWellFile(
        dataFolder, wellFile, nper,
        [&](int maxWells) { appendf(text, "%10d%10d", maxWells + c, 0); },
        [&](int k, int itmp, const std::vector<std::string>& userLines) {
            appendf(text, "\n%10d", itmp + c);
            for (const std::string& l : userLines) {
                text += '\n';
                text += l;
                if (activeBlocks)
                    if (const int b = activeBlockOf(l)) activeBlocks->push_back(b);
            }
            for (size_t b = 0; b < blocks.pumping.size(); ++b) {
                const PumpingBlock& block = blocks.pumping[b];
                // Blocks are numbered from 1, both for the rate lookup and for the block column
                // written below.
                const double rate = rates.pumping(static_cast<long>(b) + 1, k);
                for (const WellCell& w : block.cells) {
                    const double share = shareOf(w.weight, block.totalWeight, rate);
                    text += '\n';
                    appendInt(text, w.cell.layer);
                    appendInt(text, w.cell.row);
                    appendInt(text, w.cell.column);
                    // The share is written with no decimals in a 10-wide field, so it matches what
                    // activeBlockOf later parses back.
                    appendFixed(text, share, 0);
                    appendFixed(text, w.radius, 4);
                    appendInt(text, static_cast<int>(b) + 1);
                    // The rate as written ("%10.0f" rounds half to even, as nearbyint does).
                    if (activeBlocks && std::abs(std::nearbyint(share)) > 0.00001)
                        activeBlocks->push_back(static_cast<int>(b) + 1);
                }
            }
        });
    // Nothing is written until every period is built, so a stop inside the walk leaves the old
    // file in simFolder.
    rewriteFile(simFolder, wellFile, text);
}

void writeWellMassList(const std::string& dataFolder, const std::string& simFolder,
                       const std::string& wellFile, const Blocks& blocks, int nper) {
    const int c = blocks.pumpingCells();
    File out;
    walkUserWellFile(
        dataFolder, wellFile, nper, [&](int) { out = openOrStop(simFolder, "wellmass.in", "wt"); },
        [&](int, int, const std::vector<std::string>&) {
            // Each period starts with a newline, so the file begins with an empty line. The count
            // is c alone, because the user's own cells are not listed.
            out.printf("\n%10d", c);
            for (const PumpingBlock& block : blocks.pumping)
                for (const WellCell& w : block.cells)
                    out.printf("\n%10d%10d%10d", w.cell.layer, w.cell.row, w.cell.column);
        });
    out.close();
}

void restoreUserWellFile(const std::string& dataFolder, const std::string& simFolder,
                         const std::string& wellFile) {
    openOrStop(dataFolder, wellFile, "rb");  // "Cannot open %s." when it is missing
    if (!copyFile(dataFolder, wellFile, simFolder, wellFile))
        stopWith("Cannot write " + joinPath(simFolder, wellFile) + ".", 1);
}

namespace {

constexpr const char* kJustActivated = "WellsJustActivated.$$$";

// The blocks already listed in "WellsAllActivated.$$$".
std::vector<int> allActivated(const std::string& simFolder) {
    std::vector<int> known;
    // Without the file, every active block counts as new.
    if (fileExists(simFolder, "WellsAllActivated.$$$")) {
        Scanner all = Scanner::fromFile(joinPath(simFolder, "WellsAllActivated.$$$"));
        int n = 0;
        while (all.readInt(n)) known.push_back(n);
    }
    return known;
}

}  // namespace

void writeWellsJustActivated(const std::string& simFolder, const std::vector<int>& activeBlocks) {
    std::vector<int> known = allActivated(simFolder);
    std::string text;
    for (int block : activeBlocks) {
        // Each written block joins known, so repeats within activeBlocks are written once. With
        // active {4, 4, 2} and {2} already listed, only "\n      4" is written.
        if (std::find(known.begin(), known.end(), block) != known.end()) continue;
        appendf(text, "\n%7d", block);
        known.push_back(block);
    }
    // An empty result still rewrites the file, leaving it empty. "WellsAllActivated.$$$" is not
    // changed here.
    rewriteFile(simFolder, kJustActivated, text);
}

void refreshWellsJustActivated(const std::string& simFolder, const std::string& wellFile) {
    std::vector<int> active;
    // This reads the well file already written into simFolder, not the user's file in the data
    // folder.
    LineReader in(openOrStop(simFolder, wellFile, "rt"));
    std::string line;
    // Block lines are the only lines with six items: layer, row, column, rate, radius, block.
    while (in.next(line))
        if (const int b = activeBlockOf(line)) active.push_back(b);
    writeWellsJustActivated(simFolder, active);
}

}  // namespace valto
