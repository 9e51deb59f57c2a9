#include "models/well_package.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// Walks the user's well file period by period; cellLines receives the user's cell lines of a
// period after its ITMP has been checked.
template <typename Header, typename Period>
void walkUserWellFile(const std::string& dataFolder, const std::string& wellFile, int nper,
                      Header header, Period period) {
    LineReader in(openOrStop(dataFolder, wellFile, "rt"));
    std::string line;
    header(in.next(line) ? firstInteger(line, 0) : 0);
    for (int k = 1; k <= nper; ++k) {
        const int itmp = in.next(line) ? firstInteger(line, 0) : 0;
        if (itmp < 0) stopWith(kNegativeItmpMessage, 0);
        std::vector<std::string> cells;
        for (int i = 0; i < itmp && in.next(line); ++i) cells.push_back(line);
        period(k, itmp, cells);
    }
}

}  // namespace

void writeWellFile(const std::string& dataFolder, const std::string& simFolder,
                   const std::string& wellFile, const Blocks& blocks, const BlockRates& rates,
                   int nper) {
    const int c = blocks.pumpingCells();
    File out;
    walkUserWellFile(
        dataFolder, wellFile, nper,
        [&](int maxWells) {
            out = openOrStop(simFolder, wellFile, "wt");
            out.printf("%10d%10d", maxWells + c, 0);
        },
        [&](int k, int itmp, const std::vector<std::string>& userLines) {
            out.printf("\n%10d", itmp + c);
            for (const std::string& l : userLines) out.printf("\n%s", l.c_str());
            for (size_t b = 0; b < blocks.pumping.size(); ++b) {
                const PumpingBlock& block = blocks.pumping[b];
                const double rate = rates.pumping(static_cast<long>(b) + 1, k);
                for (const WellCell& w : block.cells) {
                    out.printf("\n%10d%10d%10d%10.0f%10.4lf", w.cell.layer, w.cell.row,
                               w.cell.column, shareOf(w.weight, block.totalWeight, rate), w.radius);
                    out.printf("%10d", static_cast<int>(b) + 1);
                }
            }
        });
    out.close();
}

void writeWellMassList(const std::string& dataFolder, const std::string& simFolder,
                       const std::string& wellFile, const Blocks& blocks, int nper) {
    const int c = blocks.pumpingCells();
    File out;
    walkUserWellFile(
        dataFolder, wellFile, nper, [&](int) { out = openOrStop(simFolder, "wellmass.in", "wt"); },
        [&](int, int, const std::vector<std::string>&) {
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

void refreshWellsJustActivated(const std::string& simFolder, const std::string& wellFile) {
    static const char* kJust = "WellsJustActivated.$$$";
    deleteFile(simFolder, kJust);
    std::vector<int> known;
    if (fileExists(simFolder, "WellsAllActivated.$$$")) {
        Scanner all = Scanner::fromFile(joinPath(simFolder, "WellsAllActivated.$$$"));
        int n = 0;
        while (all.readInt(n)) known.push_back(n);
    }
    File out = openOrStop(simFolder, kJust, "wt");
    LineReader in(openOrStop(simFolder, wellFile, "rt"));
    std::string line;
    while (in.next(line)) {
        // Block lines are the only lines with six items: layer, row, column, rate, radius, block.
        Scanner sc(line);
        int layer, row, column, block;
        double rate, radius;
        if (!(sc.readInt(layer) && sc.readInt(row) && sc.readInt(column) && sc.readDouble(rate) &&
              sc.readDouble(radius) && sc.readInt(block)))
            continue;
        if (!(std::abs(rate) > 0.00001)) continue;
        if (std::find(known.begin(), known.end(), block) != known.end()) continue;
        out.printf("\n%7d", block);
        known.push_back(block);
    }
    out.close();
}

}  // namespace valto
