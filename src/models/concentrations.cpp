/*
 * Reads a simulation's transport results back from its MC and Mass ATF files. readZone turns a
 * zone file into per-cell flags in layer, row, column order. ConcentrationFile keeps the MC text
 * in memory and walks its species headers and output blocks, giving each block a running output
 * number that keeps rising across species. It also remembers the last block found, so a later
 * request at the same or a later time resumes there. readConcentrationStateVariable combines the
 * zone flags and a visited block into a cell's concentration, a zone's maximum, or a zone's
 * residual mass.
 */
#include "models/concentrations.h"

#include <sys/stat.h>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "core/text_file.h"
#include "input/run_context.h"
#include "models/number_cursor.h"
#include "models/simulation.h"

namespace valto {

namespace {

// Reports message 503 and then throws. Callers rely on it never returning: readMassRemovedFrom
// ends with this call instead of a return statement.
[[noreturn]] void cannotRead(RunServices& s, const char* text = "") {
    report(s, 503, 0, 0, text);
    throw Stop{kErrorCaption, text, 0, Icon::Error};  // report() does not return for 503
}

// Maps a 1-based layer, row and column to a 0-based index in layer-major order. For example, with
// nrow 3 and ncol 4, cell (2, 1, 3) gives ((1*3)+0)*4+2 = 14. The cell must pass inGrid first.
size_t cellIndex(const Grid& g, int layer, int row, int column) {
    return (static_cast<size_t>(layer - 1) * static_cast<size_t>(g.nrow) +
            static_cast<size_t>(row - 1)) *
               static_cast<size_t>(g.ncol) +
           static_cast<size_t>(column - 1);
}

// All three bounds are 1-based and inclusive; records read from a file are checked with this
// before cellIndex is used on them.
bool inGrid(const Grid& g, int layer, int row, int column) {
    return layer >= 1 && layer <= g.nlay && row >= 1 && row <= g.nrow && column >= 1 &&
           column <= g.ncol;
}

// Multiplies in size_t, so large grids do not overflow int arithmetic.
size_t gridCells(const Grid& g) {
    return static_cast<size_t>(g.nlay) * static_cast<size_t>(g.nrow) * static_cast<size_t>(g.ncol);
}

}  // namespace

std::vector<char> readZone(RunServices& s, const std::string& dataFolder, const std::string& file,
                           int code, int layout, const Grid& grid) {
    // For code -1 every cell starts flagged. Otherwise every cell starts unflagged, so layers that
    // receive no map stay outside the zone.
    std::vector<char> zone(gridCells(grid), code == -1 ? 1 : 0);
    if (code == -1) return zone;
    Scanner in = Scanner::fromFile(joinPath(dataFolder, file));
    const size_t perLayer = static_cast<size_t>(grid.nrow) * static_cast<size_t>(grid.ncol);
    // Reads exactly nrow*ncol integers; only values equal to code flag a cell. A missing or
    // unreadable number stops with 503.
    auto readMap = [&](std::vector<char>& map) {
        map.assign(perLayer, 0);
        for (size_t i = 0; i < perLayer; ++i) {
            int v;
            if (!in.readInt(v)) cannotRead(s);
            map[i] = v == code;
        }
    };
    std::vector<char> map;
    // Layout 2 precedes each layer's map with its layer number, which must run 1, 2, ... in order.
    if (layout == 2) {
        for (int k = 1; k <= grid.nlay; ++k) {
            int layer;
            if (!in.readInt(layer) || layer != k) cannotRead(s);
            readMap(map);
            std::copy(map.begin(), map.end(), zone.begin() + static_cast<long>((k - 1) * perLayer));
        }
        return zone;
    }
    // Any other layout has one leading layer number and one map. Layout 1 copies the map to every
    // layer, while the rest copy it only to the named layer. A layer number outside 1..nlay
    // therefore leaves the zone empty.
    int layer;
    if (!in.readInt(layer)) cannotRead(s);
    readMap(map);
    for (int k = 1; k <= grid.nlay; ++k)
        if (layout == 1 || k == layer)
            std::copy(map.begin(), map.end(), zone.begin() + static_cast<long>((k - 1) * perLayer));
    return zone;
}

namespace {

// Output numbers run on across species; a file that starts each species at 1 is counted on
// from the last number of the previous species.
struct OutputNumbering {
    // offset is added to the current species' file numbers; last is the most recent running number
    // handed out.
    int offset = 0, last = 0;
    bool newSpecies = false;

    // On the first block after a species header, decides whether the file restarted its numbering.
    // Species 1 numbered 1..3 leaves offset 0 and last 3. If species 2 then starts at 1, then 1 <=
    // 3 and offset becomes 3, giving running number 4. If species 2 starts at 4, offset stays 0.
    int running(int number) {
        if (newSpecies) {
            offset = number <= last - offset ? last : 0;
            newSpecies = false;
        }
        return number + offset;
    }
};

}  // namespace

// Frees the text's memory. Resetting simulation_ and kept_ makes the next request reopen the file.
void ConcentrationFile::release() {
    path_.clear();
    text_.clear();
    text_.shrink_to_fit();
    simulation_ = -1;
    kept_ = false;
}

// The rate numbers are skipped, not kept; an unreadable one reports 501. The cursor then passes
// the rest of that line and any blank space, so blocksStart_ lands on the first species header.
// Because release() runs first, kept_ is false afterwards.
void ConcentrationFile::open(RunServices& s, const std::string& path, int n, size_t rateCount) {
    release();
    if (!readWholeFile(path, text_)) stopWith("Cannot open " + path + ".", 1);
    NumberCursor in(text_);
    for (size_t i = 0; i < rateCount; ++i) {
        double v;
        if (!in.readDouble(v)) report(s, 501, 0, 0, "");
    }
    in.skipLine();
    in.skipSpace();
    blocksStart_ = in.position();
    path_ = path;
    simulation_ = n;
}

void ConcentrationFile::openFor(RunServices& s, const std::string& simFolder, int n,
                                size_t rateCount) {
    // The file openOrStop returns is not used; the call only supplies the "Cannot open" stop
    // before open reads the text.
    openOrStop(simFolder, format("MC%06d.ATF", n), "rt");  // "Cannot open %s." when missing
    open(s, joinPath(simFolder, format("MC%06d.ATF", n)), n, rateCount);
}

// Always scans from blocksStart_, never from the kept block. Species are counted from 1 at the
// first header, and the first block of that species whose time equals time (both as float) gives
// its running number.
int ConcentrationFile::outputNumber(RunServices& s, const std::string& simFolder, int n,
                                    size_t rateCount, const Grid& grid, int species, double time) {
    if (simulation_ != n || joinPath(simFolder, format("MC%06d.ATF", n)) != path_)
        openFor(s, simFolder, n, rateCount);
    const float wanted = static_cast<float>(time);
    const size_t cells = gridCells(grid);
    NumberCursor in(text_, blocksStart_);
    OutputNumbering numbering;
    int currentSpecies = 0;
    // A file that cannot be followed to its end gives no number; visitBlock then reports what
    // is wrong with it.
    while (!in.atEnd()) {
        int nlay, nrow, ncol;
        // Three integers start every header. If the line ends after them, it is a species header;
        // otherwise a time and an output number follow.
        if (!(in.readInt(nlay) && in.readInt(nrow) && in.readInt(ncol))) return 0;
        if (in.atLineEnd()) {
            ++currentSpecies;
            numbering.newSpecies = true;
            in.skipLine();
            continue;
        }
        float blockTime;
        int number;
        if (!(in.readFloat(blockTime) && in.readInt(number))) return 0;
        in.skipLine();
        // The running number is taken before the comparison, and last is updated only for blocks
        // that do not match, exactly as visitBlock does, so both give a block the same number.
        const int running = numbering.running(number);
        if (currentSpecies == species && blockTime == wanted) return running;
        numbering.last = running;
        // Assumes each block has exactly nlay*nrow*ncol record lines, one per cell.
        for (size_t i = 0; i < cells; ++i) in.skipLine();
    }
    return 0;
}

void ConcentrationFile::visitBlock(RunServices& s, const std::string& simFolder, int n,
                                   size_t rateCount, const Grid& grid, double time,
                                   int outputNumber, const CellVisitor& visit) {
    const std::string path = joinPath(simFolder, format("MC%06d.ATF", n));
    const float wanted = static_cast<float>(time);
    // Reopening starts the scan at blocksStart_. This happens for another simulation or folder,
    // when nothing is kept, or when the wanted time precedes the kept one.
    if (simulation_ != n || path != path_ || !kept_ || wanted < keptTime_)
        openFor(s, simFolder, n, rateCount);
    const bool fromKept = kept_;
    // Resuming at the kept block's header, with its saved offset and last, reproduces the running
    // numbers a scan from the start would give.
    NumberCursor in(text_, fromKept ? keptPos_ : blocksStart_);
    OutputNumbering numbering;
    numbering.offset = fromKept ? keptOffset_ : 0;
    numbering.last = fromKept ? keptLast_ : 0;
    bool restarted = false;
    const size_t cells = gridCells(grid);
    for (;;) {
        if (in.atEnd()) {
            // A later time of an earlier species lies before the kept block: search the file
            // once more from its start before giving up.
            if (!fromKept || restarted) cannotRead(s);
            restarted = true;
            in.seek(blocksStart_);
            // A fresh numbering from the start reproduces the file's numbering exactly.
            numbering = OutputNumbering{};
            continue;
        }
        // The header position is kept, not the records' position, so a resumed search rereads and
        // renumbers this block.
        const size_t headerPos = in.position();
        int nlay, nrow, ncol;
        if (!(in.readInt(nlay) && in.readInt(nrow) && in.readInt(ncol))) cannotRead(s);
        if (in.atLineEnd()) {
            // A species header: the grid of the transport model.
            if (nlay != grid.nlay || nrow != grid.nrow || ncol != grid.ncol)
                stopWith(kTransportOutputIncomplete, 0);
            numbering.newSpecies = true;
            in.skipLine();
            continue;
        }
        float blockTime;
        int number;
        if (!(in.readFloat(blockTime) && in.readInt(number))) cannotRead(s);
        in.skipLine();
        const int running = numbering.running(number);
        // Both time and running number must match, since blocks of different species can share a
        // time.
        if (blockTime == wanted && running == outputNumber) {
            keptPos_ = headerPos;
            keptTime_ = blockTime;
            keptOffset_ = numbering.offset;
            keptLast_ = numbering.last;
            kept_ = true;
            // Reads cells/nlay records for each layer. With a 2x3x4 grid, that is 12 records per
            // layer and 24 in all. Each record must carry the layer being read.
            for (int layer = 1; layer <= grid.nlay; ++layer) {
                for (size_t i = 0; i < cells / static_cast<size_t>(grid.nlay); ++i) {
                    // One record per line: a line with fewer than five items is short, and
                    // its missing values are not taken from the next line.
                    int l, r, c;
                    double conc, mass;
                    in.skipSpace();
                    if (!(in.readInt(l) && !in.atLineEnd() && in.readInt(r) && !in.atLineEnd() &&
                          in.readInt(c) && !in.atLineEnd() && in.readDouble(conc) &&
                          !in.atLineEnd() && in.readDouble(mass)))
                        cannotRead(s, kConcentrationRecordShort);
                    if (l != layer) stopWith(kTransportOutputIncomplete, 0);
                    visit(l, r, c, conc, mass);
                }
            }
            return;
        }
        // The unmatched block still advances the numbering, and its records are skipped line by
        // line.
        numbering.last = running;
        for (size_t i = 0; i < cells; ++i) in.skipLine();
    }
}

namespace {

// Every ATF file starts with NPER*NDV rate numbers.
size_t rateCountOf(const RunContext& s) {
    return static_cast<size_t>(s.problem.stimuli.NPER) *
           static_cast<size_t>(s.problem.stimuli.NDV());
}

Grid gridOf(const RunContext& s) {
    const StimuliModel& st = s.problem.stimuli;
    return {st.NLAY, st.NROW, st.NCOL, st.NPER};
}

}  // namespace

int concentrationOutputNumber(SimulationContext& c, int n, int species, double time) {
    RunContext& s = c.run;
    const std::string& simFolder = c.folder;
    return c.state.concentrations.outputNumber(s, simFolder, n, rateCountOf(s), gridOf(s), species,
                                               time);
}

double readConcentrationStateVariable(SimulationContext& sim, ConcentrationKind kind, int index,
                                      int n, int outputNumber, double time,
                                      const ZoneViolationListing* listing) {
    RunContext& s = sim.run;
    const std::string& simFolder = sim.folder;
    const ConstraintsModel& c = s.problem.constraints;
    const Grid grid = gridOf(s);
    ConcentrationFile& file = sim.state.concentrations;
    if (kind == ConcentrationKind::AtCell) {
        // Only the first record naming the cell counts; if no record names it, the request stops
        // with 503.
        const int layer = c.CRLAY[index], row = c.CRROW[index], column = c.CRCOL[index];
        double value = 0;
        bool found = false;
        file.visitBlock(s, simFolder, n, rateCountOf(s), grid, time, outputNumber,
                        [&](int l, int r, int col, double conc, double) {
                            if (!found && l == layer && r == row && col == column) {
                                value = conc;
                                found = true;
                            }
                        });
        if (!found) cannotRead(s);
        return value;
    }
    const bool cmax = kind == ConcentrationKind::MaxInZone;
    // Each zone kind takes its code, zone file and layout from its own constraint arrays at the
    // same index.
    const int code = cmax ? c.CMAXDMN[index] : c.RESMASDMN[index];
    const std::string zoneFile = cmax ? c.CMAXZoneFile[index] : c.resmassZoneFile[index];
    const int layout = cmax ? c.CMAXDMNFLAG[index] : c.resmassdmnFileFlag[index];
    const std::vector<char> zone = readZone(s, s.folders.data, zoneFile, code, layout, grid);

    File violations;
    if (cmax && listing) {
        // Zone 1 truncates the listing and resets the counter; later zones append, so the count
        // accumulates over all zones of the request series.
        if (listing->zone == 1) sim.state.zoneViolationCells = 0;
        violations = openOrStop(simFolder, "ZoneViolation.out", listing->zone == 1 ? "wt" : "at");
        violations.printf("--Violation for Cmax Zone %d \n", listing->zone);
    }
    // The maximum starts at -1.0E307, so any concentration replaces it; a zone with no cells in
    // the block returns that value. Residual mass sums the masses of cells with positive
    // concentration only.
    double value = cmax ? -1.0E307 : 0.0;
    file.visitBlock(s, simFolder, n, rateCountOf(s), grid, time, outputNumber,
                    [&](int l, int r, int col, double conc, double mass) {
                        // inGrid must hold before cellIndex, since a record's cell may lie outside
                        // the grid.
                        if (!inGrid(grid, l, r, col) || !zone[cellIndex(grid, l, r, col)]) return;
                        if (!cmax) {
                            if (conc > 0) value += mass;
                            return;
                        }
                        if (conc > value) value = conc;
                        // A cell is listed when it lies outside [lower, upper], whether or not it
                        // raised the maximum.
                        if (violations && (conc > listing->upper || conc < listing->lower)) {
                            violations.printf("%5d %5d %5d %lf \n", l, r, col, conc);
                            ++sim.state.zoneViolationCells;
                        }
                    });
    if (violations) {
        // The total is written only after the zone numbered zones, the last one.
        if (listing->zone == listing->zones)
            violations.printf("Total number of cells violated:%10d", sim.state.zoneViolationCells);
        violations.close();
    }
    return value;
}

void releaseConcentrationFile(SimulationContext& c) {
    c.state.concentrations.release();
}

double readMassRemovedFrom(RunServices& s, const std::string& simFolder, const std::string& name,
                           size_t rateCount, int species, double time) {
    std::string text;
    // If the file cannot be read whole, openOrStop supplies the "Cannot open" stop.
    if (!readWholeFile(joinPath(simFolder, name), text)) openOrStop(simFolder, name, "rt");
    NumberCursor in(text);
    for (size_t i = 0; i < rateCount; ++i) {
        double v;
        if (!in.readDouble(v)) report(s, 501, 0, 0, "");
    }
    in.skipLine();
    // After the rest of the rate line, four header lines are skipped.
    for (int i = 0; i < 4; ++i) in.skipLine();
    const float wanted = static_cast<float>(time);
    // Records are read number by number, not line by line. The first whose species and float time
    // match gives the removed mass. An unreadable record, or reaching the end, stops with 503.
    while (!in.atEnd()) {
        int sp, cells, zero;
        float t;
        double conc, removed;
        if (!(in.readInt(sp) && in.readInt(cells) && in.readInt(zero) && in.readFloat(t) &&
              in.readDouble(conc) && in.readDouble(removed)))
            cannotRead(s);
        if (t == wanted && sp == species) return removed;
    }
    cannotRead(s);
}

double readMassRemoval(SimulationContext& sim, int index, int n) {
    RunContext& s = sim.run;
    const ConstraintsModel& c = s.problem.constraints;
    return readMassRemovedFrom(s, sim.folder, format("Mass%06d.ATF", n), rateCountOf(s),
                               c.MassRemovalSPC[index], c.MassRemovalTime[index]);
}

}  // namespace valto
