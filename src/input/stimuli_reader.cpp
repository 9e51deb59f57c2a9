// STIMULI.DAT: run header, model files, decision variables, their bounds and the OP0
// strategies; the MODFLOW basic package header; the deferral flags in DuplicateFlag.$$$.
#include "input/stimuli_reader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <vector>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/preprocess.h"
#include "core/stop.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "input/table_reader.h"

namespace valto {

namespace {

// Written in the work folder: each writeFlag call appends one three-character field, so the file
// holds the deferral decisions of tables 7 to 10 in the order they are read.
constexpr const char* kFlagFile = "DuplicateFlag.$$$";

// Builds the label passed to the allocators, e.g. "WBNUM" becomes "WBNUM in STIMULI.DAT".
std::string nameOf(const char* array) {
    return std::string(array) + " in STIMULI.DAT";
}

// Forwards the text and exit code to stopWith; being [[noreturn]], its callers need no return or
// value after the call.
[[noreturn]] void stop(const std::string& text, int exitCode) {
    stopWith(text, exitCode);
}

// Table 5 reports its own data error; the other tables use the generic table message.
void stimuliItemFailure(int table) {
    // Table 5 is stopped with its own message, exit code 0 and the error icon; every other table
    // number goes to the generic table message.
    if (table == 5)
        stopWith(format("Data input error (data is missing or incorrectly entered) in data table "
                        "%d in STIMULI.DAT.",
                        table),
                 0, Icon::Error, kErrorCaptionPlain);
    genericTableFailure(table);
}

// Used wherever a block, cell, group or strategy number is not the next one in sequence; message
// -25001 gets the number found, the one expected and the table label.
[[noreturn]] void sequenceError(RunContext& s, int found, int expected, const char* label) {
    report(s, -25001, found, expected, label);
    throw Stop{kErrorCaption, label, 0, Icon::Error};  // report() does not return here
}

// One line as fgets with a buffer of n characters reads it.
std::string nextLine(const std::string& text, size_t& pos, size_t n) {
    // Reads at most n - 1 characters and stops after a newline, keeping it in the result. For
    // example, with n = 5 and text "abcdefg\n", the first call returns "abcd" and the next returns
    // "efg\n". At the end of the text it returns an empty string.
    const size_t start = pos;
    while (pos < text.size() && pos - start < n - 1) {
        if (text[pos++] == '\n') break;
    }
    return text.substr(start, pos - start);
}

// Bundles the run, the model being filled, the table reader and the open flag file, so that the
// table readers below share one cursor into STIMULI.001 and one flag file.
struct Context {
    RunContext& s;
    StimuliModel& st;
    TableReader& r;
    File& flags;
};

void writeFlag(Context& c, int flag) {
    c.flags.printf("%3d", flag);
}

// ---- Table 1 ----
void readRunHeader(Context& c) {
    // Reads up to eight integers. The automated step's operation and the stochastic check are
    // applied before the completeness check, so they act on whatever was read.
    StimuliModel& st = c.st;
    const StochasticLink& stochastic = c.s.problem.stochastic;
    c.r.table(1);
    int v[8] = {};
    int got = 0;
    while (got < 8 && c.r.tryInt(v[got])) ++got;
    // A non-negative automatedStepOp replaces the OP read from the file. The replacement is
    // applied before the stochastic checks, so those checks see the step's operation.
    if (got >= 6 && c.s.problem.automatedStepOp >= 0) v[5] = c.s.problem.automatedStepOp;
    // With the stochastic model active, OP1 and OP3 are refused. An OP outside 0..4 passes here
    // and is reported further down.
    if (got >= 6 && stochastic.active && (v[5] == 1 || v[5] == 3))
        stop(
            "You can only run the Stochastic Model for OPO (robustness evaluator), OP2 or OP4 "
            "(both multiple realizations optimization)",
            -1);
    // Only QERN 3 or 4 passes. The value is stored as read, so 4 stays 4 in st.QERN.
    if (got >= 1 && v[0] != 3 && v[0] != 4)
        stopWith(
            "This VALTO version allows you to run QERN3 only. Check QERN flag in data table "
            "#1 in STIMULI.DAT",
            0, Icon::Warning, kNoticeCaption);
    // This comes after the QERN check, so a short header with a wrong QERN gets the QERN message
    // first.
    if (got < 8) stop(format("Data input not completed for Data table #%d in STIMULI.DAT", 1), -1);
    // The comparison uses v[5] after any automated override, so the operation SMI.DAT names must
    // equal the effective OP.
    if (stochastic.active && stochastic.smiOp != v[5])
        stopWith("You specified different OP flags in STIMULI.DAT and SMI.DAT", 0, Icon::Warning,
                 kNoticeCaption);
    st.QERN = v[0];
    st.QERN3_flag = v[1];
    st.modflowFileCount = v[2];
    st.mt3dmsFileCount = v[3];
    st.NSIMS = v[4];
    st.OP = v[5];
    // A first simulation of 0 or below becomes 1. For example, 0 gives simulations 1..NSIMS.
    st.firstSimulation = std::max(1, v[6]);
    if (st.NSIMS <= 0)
        stop(format("NSIMS (the fifth entry of data table 1 in STIMULI.DAT) is %d: at least one "
                    "simulation must be asked for.",
                    st.NSIMS),
             -1);
    // For example, NSIMS = 10 with a first simulation of 12 stops here; a first simulation of 10
    // runs one simulation.
    if (st.firstSimulation > st.NSIMS)
        stop(format("The first simulation (the seventh entry of data table 1 in STIMULI.DAT) is "
                    "%d, above NSIMS = %d.",
                    st.firstSimulation, st.NSIMS),
             -1);
    st.activationFlag = v[7];
    // The working copy starts equal to the flag read; the generators change only the copy.
    st.activationFlagState = v[7];
    if (st.activationFlag < -1 || st.activationFlag > 3)
        stopWith(
            "You have specified wrong flags for activating blocks during the random strategies "
            "generation.",
            0, Icon::Error, kNoticeCaption);
    // An OP outside 0..4 is reported through message 20 after the header fields have been stored.
    if (st.OP < 0 || st.OP > 4) report(c.s, 20, 0, 0, "");

    // Both lists are released before any new reading, so that flags -1, 0 and 1 leave no list from
    // an earlier reading in this program run.
    st.NoOfPeriodsNewItemCanBeActivated.release();
    st.PeriodFlagForEqualRate.release();
    if (st.activationFlag == 2 || st.activationFlag == 3) {
        // The same message is used for a missing count and for a missing list item; which text is
        // used depends on the flag.
        const std::string shortList =
            st.activationFlag == 2
                ? format(
                      "Data entering is not completed in data table #%d regarding the "
                      "activating of new decision variables for different stress periods.",
                      1)
                : format(
                      "Data entering is not completed for data table #%d regarding "
                      "specifying same rates for different stress periods.",
                      1);
        int n = 0;
        // The count must be 0..kMaxArrayElements, and that many items must be present before the
        // list is allocated.
        if (!c.r.tryInt(n) || n < 0 || n > kMaxArrayElements || !c.r.hasItems(n))
            stop(shortList, -1);
        Vec<int>& list = st.activationFlag == 2 ? st.NoOfPeriodsNewItemCanBeActivated
                                                : st.PeriodFlagForEqualRate;
        createVec(list, n,
                  nameOf(st.activationFlag == 2 ? "NoOfPeriodsNewItemCanBeActivated"
                                                : "PeriodFlagForEqualRate"));
        for (int i = 1; i <= n; ++i)
            if (!c.r.tryInt(list[i])) stop(shortList, -1);
        // Held as the number of stress periods until the basic package is read.
        if (st.activationFlag == 3) st.NPER = n;
    }
    c.r.end();
}

// ---- The basic package ----
void readBasicPackage(Context& c) {
    StimuliModel& st = c.st;
    // basicFile is set in table 2 by the entry on unit 1; the latest such entry wins.
    if (st.basicFile.empty())
        stop("No basic package (a file on unit 1) is listed in data table 2 in STIMULI.DAT.", -1);
    File f = openOrStop(c.s.folders.data, st.basicFile, "rt");
    std::string text;
    readWholeFile(f.path(), text);
    f.close();
    // Only the first four lines of the file matter; the whole file is read so that
    // parseBasicHeader can work on text alone.
    const BasicHeader h = parseBasicHeader(text);
    if (!h.ok)
        stop("The third line of the basic package " + st.basicFile +
                 " must hold NLAY, NROW, NCOL and NPER (positive integers).",
             -1);
    st.NLAY = h.NLAY;
    st.NROW = h.NROW;
    st.NCOL = h.NCOL;
    st.NPER = h.NPER;
    st.freeFormat = h.freeFormat;
    createVec(st.BASICUNIT, 25, nameOf("BASICUNIT"));
    // The header's 0-based units are copied to the 1-based BASICUNIT, so BASICUNIT[j] is the j-th
    // three-column field of the fourth line.
    for (int j = 1; j <= 25; ++j) st.BASICUNIT[j] = h.units[j - 1];
}

void checkActivationLists(Context& c) {
    const StimuliModel& st = c.st;
    // Must run after readBasicPackage has set NPER. Flag 2 allows a list up to NPER long; for
    // example, NPER 4 with five entries stops.
    if (st.activationFlag == 2 && st.NoOfPeriodsNewItemCanBeActivated.hi() > st.NPER)
        stop(
            "Error in data table 1: the number of periods having new blocks activated cannot be "
            "larger than the number of stress periods defined in the simulation models.",
            -1);
    // Flag 3 needs exactly one management period per stress period; NPER 4 with three entries
    // stops.
    if (st.activationFlag == 3 && st.PeriodFlagForEqualRate.hi() != st.NPER)
        stop(
            "Error in data table 1: the total number of stress periods should be equal to the "
            "number of stress periods as specified in the simulation models.",
            -1);
}

void checkPackageUnits(Context& c) {
    const StimuliModel& st = c.st;
    // A free-format header has no unit fields, so nothing is compared.
    if (st.freeFormat) return;
    for (long i = 1; i <= st.modelFiles.hi(); ++i) {
        const ModelFile& m = st.modelFiles[i];
        // Any model file on the unit the header gives for BCF (field 1), wel (field 2) or str
        // (field 18) must have that type; files on other units are not checked.
        if (m.unit == st.BASICUNIT[1] && !sameWord(m.type, "BCF"))
            stop(
                "You specified a different file unit for BCF package in Basic package than in "
                "STIMULI.DAT!",
                -1);
        if (m.unit == st.BASICUNIT[2] && !sameWord(m.type, "wel"))
            stop(
                "You specified a different file unit for well package in Basic package than in "
                "STIMULI.DAT!",
                -1);
        if (m.unit == st.BASICUNIT[18] && !sameWord(m.type, "str"))
            stop(
                "You specified a different file unit for stream package in Basic package than "
                "in STIMULI.DAT!",
                -1);
    }
}

void readModelOptions(Context& c) {
    StimuliModel& st = c.st;
    // The four fields are reset first, so a missing modoptions.dat leaves the defaults rather than
    // the previous reading's values.
    st.modoptionsPresent = false;
    st.modoptionsValue = 0;
    st.modoptionsFlag = 0;
    st.skipConvergenceCheck = false;
    if (!fileExists(c.s.folders.data, "modoptions.dat")) return;
    copyFile(c.s.folders.data, "modoptions.dat", c.s.folders.work, "modoptions.dat");
    st.modoptionsPresent = true;
    // The work-folder copy is read. If the value or the flag cannot be read, the file still counts
    // as present, but the convergence check is not skipped.
    Scanner options = Scanner::fromFile(joinPath(c.s.folders.work, "modoptions.dat"));
    if (!options.readDouble(st.modoptionsValue) || !options.readInt(st.modoptionsFlag)) return;
    if (st.modoptionsFlag == 1) {
        st.skipConvergenceCheck = true;
        // For OP0, skipping the convergence record also turns off the master simulation log.
        if (st.OP == 0) c.s.problem.master.simulationLog = 0;
    }
}

// ---- Table 2 ----
void readModelFileList(Context& c, const ModelInputCalls& calls) {
    StimuliModel& st = c.st;
    c.r.table(2);
    // All per-type results are cleared, so a type absent from this list leaves no unit or file
    // from an earlier reading.
    st.bcfUnit = st.wellUnit = st.streamUnit = 0;
    st.bcfFile.clear();
    st.wellFile.clear();
    st.streamFile.clear();
    st.basicFile.clear();
    st.streamPresent = false;
    if (st.modflowFileCount < 2)
        stop(
            "List every MODFLOW file in data table 2 in STIMULI.DAT (at least two files): "
            "reading the model from a model superfile is not supported.",
            -1);
    // Options are read before the file list, because the list only needs items and the options
    // come from a separate file.
    readModelOptions(c);
    // Three items per file (type, unit, name) must be present before any is read.
    c.r.requireItems(st.modflowFileCount, 3);
    createVec(st.modelFiles, st.modflowFileCount, nameOf("model files"));
    for (int i = 1; i <= st.modflowFileCount; ++i) {
        ModelFile& m = st.modelFiles[i];
        m.type = c.r.readWord();
        m.unit = c.r.readInt();
        m.name = c.r.readFileName("STIMULI.DAT");
        // Units 97 to 99 are refused for every file type.
        if (m.unit == 97 || m.unit == 98 || m.unit == 99)
            stop(
                "File Unit 97,98 and 99 were reserved for MODFLOW 96, Please change your unit "
                "number.",
                -1);
        if (m.unit == 1) st.basicFile = m.name;
        // When a type appears twice, the later entry's unit and file replace the earlier one.
        if (sameWord(m.type, "BCF")) {
            st.bcfUnit = m.unit;
            st.bcfFile = m.name;
        } else if (sameWord(m.type, "wel")) {
            st.wellUnit = m.unit;
            st.wellFile = m.name;
            // A well file that does not exist is created in the data folder holding just "0", so
            // later steps find a well package to open.
            if (!fileExists(c.s.folders.data, m.name)) {
                File well = openOrStop(c.s.folders.data, m.name, "wt");
                well.printf("0");
                well.close();
            }
        } else if (sameWord(m.type, "str")) {
            st.streamUnit = m.unit;
            st.streamFile = m.name;
            st.streamPresent = true;
        }
    }
    // The order matters: the basic package needs basicFile from the loop, the activation check
    // needs its NPER, and the unit check needs BASICUNIT.
    readBasicPackage(c);
    checkActivationLists(c);
    checkPackageUnits(c);
    calls.writeSuperfile(c.s);
    c.r.end();
}

// ---- Table 3 ----
void readMt3dmsFiles(Context& c) {
    StimuliModel& st = c.st;
    st.mt3dmsFiles.release();
    // With no MT3DMS files, table 3 is not read at all, and the list stays released.
    if (st.mt3dmsFileCount <= 0) return;
    c.r.table(3);
    c.r.requireItems(st.mt3dmsFileCount, 1);
    createVec(st.mt3dmsFiles, st.mt3dmsFileCount, nameOf("MT3DMS files"));
    for (int i = 1; i <= st.mt3dmsFileCount; ++i)
        st.mt3dmsFiles[i] = c.r.readFileName("STIMULI.DAT");
    c.r.end();
}

// ---- Table 4 ----
void readCounts(Context& c) {
    StimuliModel& st = c.st;
    c.r.table(4);
    int v[7] = {};
    int got = 0;
    while (got < 7 && c.r.tryInt(v[got])) ++got;
    // All seven entries must be present. Only entries 3 to 5 are kept, and they must not be
    // negative; the first two are replaced by 0.
    if (got < 7 || v[2] < 0 || v[3] < 0 || v[4] < 0)
        stop("Input data is missing in data table 4 in STIMULI.DAT", 0);
    st.NW = 0;
    st.ND = 0;
    st.NWB = v[2];
    st.NDB = v[3];
    st.NGROUPS = v[4];
    // At least one pumping or diversion block is needed; groups alone do not count.
    if (st.NWB == 0 && st.NDB == 0)
        stop("You forgot to specify decision variables in data table 4 in STIMULI.DAT", 0);
    // The stream file is copied to the work folder here only when there are no diversion blocks.
    if (st.NDB == 0 && st.streamPresent)
        copyFile(c.s.folders.data, st.streamFile, c.s.folders.work, st.streamFile);
    c.r.end();
}

// ---- Table 5 ----
struct CellLine {
    // One record serves both tables: seg and rch are used only for diversion cells, radius only
    // for pumping cells.
    int number = 0, lay = 0, row = 0, col = 0, seg = 0, rch = 0;
    double unit = 0, radius = 0;
};
struct BlockLine {
    int number = 0;
    std::vector<double> init;
    std::vector<CellLine> cells;
};

// First pass over table 5 or 6: every block as written, and the largest cell count, which sizes
// the cell matrices. Pumping-block cells carry a well radius, diversion cells a segment and reach.
std::vector<BlockLine> readBlockLines(Context& c, int count, bool diversion, int& maxCells) {
    // Pumping blocks carry one initial rate, diversion blocks one per stress period. A cell has
    // six items (number, layer, row, column, share, radius) or seven (number, layer, row, column,
    // segment, reach, share).
    const int initValues = diversion ? c.st.NPER : 1;
    const int cellItems = diversion ? 7 : 6;
    // This is a lower bound for one-cell blocks. For example, a pumping block needs 2 + 1 + 6 = 9
    // items, and a diversion block with NPER 3 needs 2 + 3 + 7 = 12.
    c.r.requireItems(count, 2LL + initValues + cellItems);
    std::vector<BlockLine> blocks(static_cast<size_t>(count));
    maxCells = 0;
    for (BlockLine& b : blocks) {
        b.number = c.r.readInt();
        const int cells = c.r.readInt();
        b.init.resize(static_cast<size_t>(initValues));
        for (double& v : b.init) v = c.r.readDouble();
        // A block with no cells fails the table. The check comes after the initial rates have been
        // read, so the reader's position is past them.
        if (cells < 1) c.r.fail();
        // Block and cell numbers are only stored here; the callers check that they run 1, 2, ...
        c.r.requireItems(cells, cellItems);
        b.cells.resize(static_cast<size_t>(cells));
        for (CellLine& cell : b.cells) {
            cell.number = c.r.readInt();
            cell.lay = c.r.readInt();
            cell.row = c.r.readInt();
            cell.col = c.r.readInt();
            if (diversion) {
                cell.seg = c.r.readInt();
                cell.rch = c.r.readInt();
            }
            cell.unit = c.r.readDouble();
            if (!diversion) cell.radius = c.r.readDouble();
        }
        maxCells = std::max(maxCells, cells);
    }
    return blocks;
}

void readWellBlocks(Context& c) {
    StimuliModel& st = c.st;
    if (st.NWB <= 0) return;
    c.r.table(5);
    const int nper = st.NPER;
    int maxCells = 0;
    // All blocks are read before any matrix is created, so the cell dimension can be the largest
    // cell count over all blocks.
    const std::vector<BlockLine> blocks = readBlockLines(c, st.NWB, false, maxCells);
    st.maxCellsPerWellBlock = maxCells;
    createVec(st.WBNUM, st.NWB, nameOf("WBNUM"));
    createVec(st.NINWB, st.NWB, nameOf("NINWB"));
    createMat(st.WBLAY, st.NWB, maxCells, nameOf("WBLAY"));
    createMat(st.WBROW, st.NWB, maxCells, nameOf("WBROW"));
    createMat(st.WBCOL, st.NWB, maxCells, nameOf("WBCOL"));
    createMat(st.UNITWB, st.NWB, maxCells, nameOf("UNITWB"));
    createMat(st.WBRADIUS, st.NWB, maxCells, nameOf("WBRADIUS"));
    createMat(st.INITWB, st.NWB, nper, nameOf("INITWB"));
    createVec(st.TUNITWB, st.NWB, nameOf("TUNITWB"));
    createMat(st.TINITWB, st.NWB, nper, nameOf("TINITWB"));
    for (int b = 1; b <= st.NWB; ++b) {
        const BlockLine& line = blocks[static_cast<size_t>(b - 1)];
        // An out-of-sequence block or cell number fails table 5 with its own message, unlike table
        // 6, which reports the numbers.
        if (line.number != b) c.r.fail();
        st.WBNUM[b] = b;
        st.NINWB[b] = static_cast<int>(line.cells.size());
        // The single rate from the file is copied to every stress period.
        for (int p = 1; p <= nper; ++p) st.INITWB(b, p) = line.init[0];
        for (int cell = 1; cell <= st.NINWB[b]; ++cell) {
            const CellLine& cl = line.cells[static_cast<size_t>(cell - 1)];
            if (cl.number != cell) c.r.fail();
            // Each cell must lie inside the grid read from the basic package; for this reason
            // table 5 is read after table 2.
            checkGridCell(st, cl.lay, cl.row, cl.col, format("Pumping block %d, cell %d", b, cell),
                          "STIMULI.DAT", 5);
            st.WBLAY(b, cell) = cl.lay;
            st.WBROW(b, cell) = cl.row;
            st.WBCOL(b, cell) = cl.col;
            st.UNITWB(b, cell) = cl.unit;
            st.WBRADIUS(b, cell) = cl.radius;
            // For example, cells with shares 0.6 and 0.4 and an initial rate of 100 add up to
            // TUNITWB 1.0 and add 60 and 40, so TINITWB is 100 in each period.
            st.TUNITWB[b] += cl.unit;
            for (int p = 1; p <= nper; ++p) st.TINITWB(b, p) += cl.unit * st.INITWB(b, p);
        }
    }
    c.r.end();
}

// ---- Table 6 ----
void readDiversionBlocks(Context& c) {
    StimuliModel& st = c.st;
    if (st.NDB <= 0) return;
    c.r.table(6);
    const int nper = st.NPER;
    int maxCells = 0;
    const std::vector<BlockLine> blocks = readBlockLines(c, st.NDB, true, maxCells);
    st.maxCellsPerDiversionBlock = maxCells;
    createVec(st.DBNUM, st.NDB, nameOf("DBNUM"));
    createVec(st.NINDB, st.NDB, nameOf("NINDB"));
    createMat(st.DBLAY, st.NDB, maxCells, nameOf("DBLAY"));
    createMat(st.DBROW, st.NDB, maxCells, nameOf("DBROW"));
    createMat(st.DBCOL, st.NDB, maxCells, nameOf("DBCOL"));
    createMat(st.DBSEG, st.NDB, maxCells, nameOf("DBSEG"));
    createMat(st.DBRCH, st.NDB, maxCells, nameOf("DBRCH"));
    createMat(st.UNITDB, st.NDB, maxCells, nameOf("UNITDB"));
    createMat(st.INITDB, st.NDB, nper, nameOf("INITDB"));
    createVec(st.TUNITDB, st.NDB, nameOf("TUNITDB"));
    createMat(st.TINITDB, st.NDB, nper, nameOf("TINITDB"));
    for (int b = 1; b <= st.NDB; ++b) {
        const BlockLine& line = blocks[static_cast<size_t>(b - 1)];
        // Numbering errors in table 6 report the number found and the number expected through
        // sequenceError.
        if (line.number != b) sequenceError(c.s, line.number, b, "Stream Diversions Blocks");
        st.DBNUM[b] = b;
        st.NINDB[b] = static_cast<int>(line.cells.size());
        // Each period takes its own initial rate: for period p, entry p - 1 of the block line.
        for (int p = 1; p <= nper; ++p) st.INITDB(b, p) = line.init[static_cast<size_t>(p - 1)];
        for (int cell = 1; cell <= st.NINDB[b]; ++cell) {
            const CellLine& cl = line.cells[static_cast<size_t>(cell - 1)];
            if (cl.number != cell) sequenceError(c.s, cl.number, cell, "Stream Diversions Blocks");
            checkGridCell(st, cl.lay, cl.row, cl.col,
                          format("Diversion block %d, cell %d", b, cell), "STIMULI.DAT", 6);
            st.DBLAY(b, cell) = cl.lay;
            st.DBROW(b, cell) = cl.row;
            st.DBCOL(b, cell) = cl.col;
            st.DBSEG(b, cell) = cl.seg;
            st.DBRCH(b, cell) = cl.rch;
            st.UNITDB(b, cell) = cl.unit;
            st.TUNITDB[b] += cl.unit;
            // For example, shares 0.5 and 0.5 with INITDB(b, 2) = 40 give TINITDB(b, 2) = 20 + 20
            // = 40.
            for (int p = 1; p <= nper; ++p) st.TINITDB(b, p) += cl.unit * st.INITDB(b, p);
        }
    }
    c.r.end();
}

// ---- Tables 7 and 8 ----
void readGroups(Context& c) {
    StimuliModel& st = c.st;
    const int nper = st.NPER;
    st.maxGroupMembers = 0;
    // Membership is cleared on every reading; it is rebuilt from CONSTRAINTS.DAT, not from these
    // tables.
    st.NPINPGROUP.release();
    st.PINPGRP.release();
    if (st.NGROUPS <= 0) return;
    // The bound matrices exist only when there are groups, and they are created before tables 7
    // and 8 are read.
    createMat(st.PGWellNoSelected, st.NGROUPS, nper, nameOf("PGWellNoSelected"));
    createMat(st.PGroupLO, st.NGROUPS, nper, nameOf("PGroupLO"));
    createMat(st.PGroupUP, st.NGROUPS, nper, nameOf("PGroupUP"));

    c.r.table(7);
    int zero = 0;
    // Table 7 accepts only the single entry 0, which is always written as a deferred flag of 1.
    if (!c.r.tryInt(zero) || zero != 0)
        stop("You must enter 0 in data table 7 in STIMULI.DAT.", -1);
    writeFlag(c, 1);
    c.r.end();

    c.r.table(8);
    int first = 0;
    const bool readFirst = c.r.tryInt(first);
    // For every OP except OP1, table 8 must start with 0, and the group bounds are then treated as
    // deferred (-1).
    if (st.OP != 1) {
        if (!readFirst || first != 0)
            stop(
                "A data table is missing or you must enter 0 in data table 8 in STIMULI.DAT for "
                "performing OP0, OP2, OP3 or OP4.",
                -1);
        // For OP0 without computed objectives, table 8 ends here and writes no flag, so the flag
        // file has one field fewer.
        if (st.OP == 0 && c.s.problem.master.computeObjectives != 1) {
            c.r.end();
            return;
        }
        first = -1;
    } else {
        if (!readFirst || (first != 1 && first != -1))
            stop("An invalid number is entered in data table 8 in STIMULI.DAT for performing OP1.",
                 -1);
        // For OP1, -1 defers the group bounds to RHS.DAT, which must then exist in the data
        // folder.
        if (first == -1 && !fileExists(c.s.folders.data, "RHS.DAT"))
            stop(
                "You must create RHS.DAT if you entered -1 in data table 8 in STIMULI.DAT for "
                "running OP1.",
                -1);
    }
    if (first == -1) {
        writeFlag(c, 1);
        c.r.end();
        return;
    }
    writeFlag(c, 0);
    // With 1, the bounds are read inline: four items per period per group. The first group's
    // number has already been read as first.
    c.r.requireItems(st.NGROUPS, 4LL * nper);
    for (int g = 1; g <= st.NGROUPS; ++g) {
        const int number = g == 1 ? first : c.r.readInt();
        if (number != g) sequenceError(c.s, number, g, "Pumping Blocks Groups in STIMULI.DAT");
        for (int p = 1; p <= nper; ++p) {
            st.PGWellNoSelected(g, p) = c.r.readInt();
            // The second item of each period is read and discarded.
            c.r.readInt();
            st.PGroupLO(g, p) = c.r.readDouble();
            st.PGroupUP(g, p) = c.r.readDouble();
            // A lower bound above the upper bound is reported through the sequence message, with
            // the group number as both found and expected.
            if (st.PGroupLO(g, p) > st.PGroupUP(g, p))
                sequenceError(c.s, g, g,
                              "Lower bound is larger than upper bound in a Wells Group defined "
                              "in STIMULI.DAT");
        }
    }
    c.r.end();
}

// The total line of tables 9 and 10: two values per period.
void readTotals(Context& c, Vec<double>& lo, Vec<double>& up, const char* missing,
                const char* reversed) {
    for (int p = 1; p <= c.st.NPER; ++p) {
        // Two values per period. A null reversed message turns off the order check, as table 10
        // does.
        if (!c.r.tryDouble(lo[p]) || !c.r.tryDouble(up[p])) stop(missing, -1);
        if (reversed && lo[p] > up[p]) stop(reversed, -1);
    }
}

// ---- Tables 9 and 10 ----
void readBlockBounds(Context& c) {
    StimuliModel& st = c.st;
    const int nper = st.NPER;
    // Bounds are read only when blocks of that kind exist and the OP is not 0; OP0 reads
    // strategies instead.
    if (st.NWB > 0 && st.OP != 0) {
        c.r.table(9);
        int first = 0;
        const bool readFirst = c.r.tryInt(first);
        // For OP2 to OP4, a read -1 stops. Any other value, or none, is taken as deferred, so flag
        // 1 is written.
        if (st.OP >= 2) {
            if (readFirst && first == -1)
                stop(
                    "You must enter 0 in data table 9 in STIMULI.DAT for running OP2, OP3 or "
                    "OP4.",
                    -1);
            first = -1;
        } else if (!readFirst || (first != 1 && first != -1)) {
            stop(
                "Either an incorrect index number is entered in data table 9 in STIMULI.DAT or "
                "incorrect data tables are entered in STIMULI.DAT for running OP1.",
                -1);
        }
        if (first == -1) {
            writeFlag(c, 1);
        } else {
            writeFlag(c, 0);
            // One block number and two bounds per period for each block. For example, NPER 3 needs
            // 7 items per block.
            c.r.requireItems(st.NWB, 1LL + 2LL * nper);
            for (int b = 1; b <= st.NWB; ++b) {
                const int number = b == 1 ? first : c.r.readInt();
                if (number != b) sequenceError(c.s, number, b, "Pumping Blocks");
                for (int p = 1; p <= nper; ++p) {
                    st.LOWBRATE(b, p) = c.r.readDouble();
                    st.UPWBRATE(b, p) = c.r.readDouble();
                    if (st.UPWBRATE(b, p) < st.LOWBRATE(b, p))
                        stop(format("HIWBRATE is smaller than LOWBRATE in data table 9 in "
                                    "STIMULI.DAT for block #%d",
                                    b),
                             -1);
                }
            }
            readTotals(c, st.LOSUMWB, st.UPSUMWB,
                       "You forgot to enter upper bound and / or lower bound on total pumping "
                       "from all pumping blocks in data table 9 in STIMULI.DAT",
                       "LOTOTWB is larger than HITOTWB in data table 9 in STIMULI.DAT");
        }
        c.r.end();
    }
    if (st.NDB > 0 && st.OP != 0) {
        c.r.table(10);
        // Table 10 does not depend on the OP: -1 defers, and any other value is taken as the first
        // block's number.
        const int first = c.r.readInt();
        if (first == -1) {
            writeFlag(c, 1);
        } else {
            writeFlag(c, 0);
            c.r.requireItems(st.NDB, 1LL + 2LL * nper);
            for (int b = 1; b <= st.NDB; ++b) {
                const int number = b == 1 ? first : c.r.readInt();
                if (number != b) sequenceError(c.s, number, b, "Stream Diversions Blocks");
                for (int p = 1; p <= nper; ++p) {
                    st.LODBRATE(b, p) = c.r.readDouble();
                    st.UPDBRATE(b, p) = c.r.readDouble();
                }
            }
            readTotals(c, st.LOSUMDB, st.UPSUMDB,
                       "You forgot to enter upper bound and / or lower bound on total diversion "
                       "rate in data table 10 in STIMULI.DAT",
                       nullptr);
        }
        c.r.end();
    }
}

// ---- Tables 11 and 12 (OP0) ----
void readUserStrategies(Context& c) {
    StimuliModel& st = c.st;
    const int nper = st.NPER;
    // For example, NSIMS 10 with a first simulation of 4 gives 7 strategies, which are stored at k
    // = 4..10, not from 1.
    const long long strategies = std::max(0, st.NSIMS - st.firstSimulation + 1);
    if (st.NWB > 0) {
        c.r.table(11);
        c.r.requireItems(strategies, 1LL + static_cast<long long>(nper) * st.NWB);
        for (int k = st.firstSimulation; k <= st.NSIMS; ++k) {
            const int number = c.r.readInt();
            // A number below 1 stops with the table 11 message; any other mismatch goes to
            // sequenceError.
            if (number < 1)
                stop(
                    "Either an incorrect index number is entered in data table 11 in "
                    "STIMULI.DAT or incorrect data tables are entered in STIMULI.DAT for "
                    "running OP0.",
                    -1);
            if (number != k) sequenceError(c.s, number, k, "Simulation Rates");
            st.SIMNUM[k] = number;
            // The rates of a row are period-major. With NWB 2 and NPER 2, the order is (p1, b1),
            // (p1, b2), (p2, b1), (p2, b2).
            for (int p = 1; p <= nper; ++p)
                for (int b = 1; b <= st.NWB; ++b) st.WBRATES(k, p, b) = c.r.readDouble();
        }
        c.r.end();
    }
    if (st.NDB > 0) {
        c.r.table(12);
        c.r.requireItems(strategies, 1LL + st.NDB);
        for (int k = st.firstSimulation; k <= st.NSIMS; ++k) {
            const int number = c.r.readInt();
            // Table 12 also accepts -k for strategy k. SIMNUM is set to k either way, overwriting
            // table 11's value.
            if (std::abs(number) != k) sequenceError(c.s, number, k, "Simulation Rates");
            st.SIMNUM[k] = k;
            for (int b = 1; b <= st.NDB; ++b) st.DBRATES(k, b) = c.r.readDouble();
        }
        c.r.end();
    }
}

// Must run before tables 9 to 12 are read, since those tables write into the arrays and vectors
// created here.
void createRateArrays(Context& c) {
    StimuliModel& st = c.st;
    const StochasticLink& stochastic = c.s.problem.stochastic;
    const int nper = st.NPER;
    st.strategyCapacity = strategyCapacity(st.NSIMS, c.s.config.maxUnqualifiedPercent);
    long long dim = st.strategyCapacity;
    std::string wbName = nameOf("WBRATES");
    if (stochastic.active) {
        // With the stochastic model active, the strategy dimension is multiplied by the
        // realizations (at least 1). For example, NSIMS 10, capacity 12 and 5 realizations give 50
        // for OP4 and 60 otherwise.
        dim = static_cast<long long>(st.OP == 4 ? std::max(0, st.NSIMS) : st.strategyCapacity) *
              std::max(1, stochastic.realizations);
        wbName = "WBRATES for MR";
    }
    if (st.NWB > 0) {
        // The product is checked in 64 bits before anything is created.
        checkArraySize(dim * nper * st.NWB, wbName);
        st.WBRATES.create(1, dim, 1, nper, 1, st.NWB, wbName);
        createMat(st.LOWBRATE, st.NWB, nper, nameOf("LOWBRATE"));
        createMat(st.UPWBRATE, st.NWB, nper, nameOf("UPWBRATE"));
        createVec(st.LOSUMWB, nper, nameOf("LOSUMWB"));
        createVec(st.UPSUMWB, nper, nameOf("UPSUMWB"));
    }
    if (st.NDB > 0) {
        checkArraySize(dim * st.NDB, nameOf("DBRATES"));
        st.DBRATES.create(1, dim, 1, st.NDB, nameOf("DBRATES"));
        createMat(st.LODBRATE, st.NDB, nper, nameOf("LODBRATE"));
        createMat(st.UPDBRATE, st.NDB, nper, nameOf("UPDBRATE"));
        createVec(st.LOSUMDB, nper, nameOf("LOSUMDB"));
        createVec(st.UPSUMDB, nper, nameOf("UPSUMDB"));
    }
    // Records the dimension actually allocated, which in the stochastic case differs from
    // strategyCapacity.
    st.rateStrategies = static_cast<int>(dim);
    // SIMNUM exists only for OP0 and is indexed by simulation number 1..NSIMS.
    if (st.OP == 0) createVec(st.SIMNUM, std::max(0, st.NSIMS), nameOf("SIMNUM"));
}

}  // namespace

int strategyCapacity(int nsims, double maxUnqualifiedPercent) {
    if (nsims <= 0) return 0;
    // For example, NSIMS 10 with 25 percent gives floor(12.5) = 12.
    const double capacity = std::floor((1.0 + maxUnqualifiedPercent / 100.0) * nsims);
    // A zero or negative percentage, or a NaN result, gives no spare strategies: the capacity is
    // just nsims.
    if (!(capacity > nsims)) return nsims;
    // Values past kMaxArrayElements are capped one above it, so they stay over the limit without a
    // double-to-int conversion of a huge value.
    return capacity > kMaxArrayElements ? static_cast<int>(kMaxArrayElements + 1)
                                        : static_cast<int>(capacity);
}

BasicHeader parseBasicHeader(const std::string& text) {
    BasicHeader h;
    size_t pos = 0;
    // Each header line is read as an fgets with this buffer would read it. A longer line is split,
    // and its remainder counts as the next line.
    constexpr size_t kLine = 294;
    nextLine(text, pos, kLine);
    nextLine(text, pos, kLine);
    Scanner third(nextLine(text, pos, kLine));
    // All four values must be read and be positive. The fourth line is parsed even when they are
    // not, and the caller checks ok.
    h.ok = third.readInt(h.NLAY) && third.readInt(h.NROW) && third.readInt(h.NCOL) &&
           third.readInt(h.NPER) && h.NLAY > 0 && h.NROW > 0 && h.NCOL > 0 && h.NPER > 0;
    std::string fourth = nextLine(text, pos, kLine);
    std::string lower = fourth;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // "free" anywhere in the fourth line, in any case, marks free format, and no unit fields are
    // read.
    if (lower.find("free") != std::string::npos) {
        h.freeFormat = true;
        return h;
    }
    // Otherwise the line is read as 25 fixed three-column fields. Blanks, tabs and line ends
    // become '0', so " 5 " reads as 50, "  5" as 5, and a line too short to reach a field gives 0.
    for (int j = 0; j < 25; ++j) {
        std::string field;
        for (size_t k = 0; k < 3; ++k) {
            const size_t at = static_cast<size_t>(j) * 3 + k;
            const char ch = at < fourth.size() ? fourth[at] : ' ';
            field += (ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t') ? '0' : ch;
        }
        h.units[j] = std::atoi(field.c_str());
    }
    return h;
}

void readStimuliDat(RunContext& s, const ModelInputCalls& calls) {
    StimuliModel& st = s.problem.stimuli;
    // The model counts as read only after every table has been read, so a stopped reading leaves
    // this false.
    st.read = false;
    if (s.announce) s.log.printf("\n\nRUN location:  %s\n", s.folders.data.c_str());
    announceOpening(s, "STIMULI.001");
    // STIMULI.DAT is preprocessed into STIMULI.001, and all tables are read from the copy.
    preprocess(s, "STIMULI.DAT", "STIMULI.001");
    TableReader r = TableReader::open(s, "STIMULI.001", 1, stimuliItemFailure);
    // The "wt" mode starts the flag file empty on each reading.
    File flags = openOrStop(s.folders.work, kFlagFile, "wt");
    Context c{s, st, r, flags};

    // The order is fixed: the header gives the counts and OP, table 2 gives NPER and the grid that
    // tables 5 and 6 check, and the rate arrays must exist before the bounds or strategies are
    // stored.
    readRunHeader(c);
    readModelFileList(c, calls);
    readMt3dmsFiles(c);
    readCounts(c);
    readWellBlocks(c);
    readDiversionBlocks(c);
    readGroups(c);
    createRateArrays(c);
    if (st.OP == 0)
        readUserStrategies(c);
    else
        readBlockBounds(c);
    // The twelve integers of table 13 are read past and not kept.
    r.table(13);
    r.skipInts(12);
    r.end();
    // Text left after table 13 in STIMULI.DAT is reported.
    r.reportTrailingText(s, "STIMULI.DAT");
    flags.close();

    // The model files are written before read is set, while the flag file is already closed.
    if (st.modflowFileCount > 0 || st.mt3dmsFileCount > 0) calls.writeModelFiles(s);
    st.read = true;
    // Deferred inputs are resolved only for OP1 to OP4, after the model counts as read.
    if (st.OP != 0) resolveDeferredStimuli(s);
}

}  // namespace valto
