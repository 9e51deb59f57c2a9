// RHS.DAT: bounds of the decision variables, of the groups and of the state variables.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/preprocess.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "formats/stir_file.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "input/table_reader.h"

namespace valto {

namespace {

// Labels an array for the creation helpers, e.g. "WBLO" becomes "WBLO in RHS.DAT".
std::string nameOf(const char* array) {
    return std::string(array) + " in RHS.DAT";
}

// Formats the table number into the message and stops with the plain error caption; never returns.
[[noreturn]] void tableError(const char* text, int table) {
    stopWith(format(text, table), 0, Icon::Error, kErrorCaptionPlain);
}

// Item-failure handler passed to TableReader::open: tables 21 and above go to genericTableFailure,
// and the others get a missing-data message naming the table.
void rhsItemFailure(int table) {
    if (table >= 21) genericTableFailure(table);
    tableError(
        "Data input error (data is missing or incorrectly entered) in data table %d in "
        "RHS.DAT.",
        table);
}

// The state every table reader shares: the run, the model being filled, the open reader over
// RHS.001 and the period count from STIMULI.DAT.
struct Context {
    RunContext& s;
    RhsModel& rhs;
    TableReader& r;
    int nper;
};

// Bounds the wrong way round would make every strategy infeasible, or none.
void checkBounds(int table, int item, int period, double lo, double up) {
    // Equal bounds pass, and so does a NaN bound, because any comparison with NaN is false.
    if (!(lo > up)) return;
    stopWith(format("The lower bound is above the upper bound in data table %d of RHS.DAT: item "
                    "%d, stress period %d, lower %g, upper %g.",
                    table, item, period, lo, up),
             -1);
}

// Each item line starts with its 1-based position; e.g. the third block must start with 3,
// otherwise the reader's failure path runs.
void expectSequence(Context& c, int position) {
    if (c.r.readInt() != position) c.r.fail();
}

// Per block: number, then per period lower and upper bound. Returns the sum of the ranges.
double readBlockBounds(Context& c, int table, int blocks, Mat<double>& lo, Mat<double>& up,
                       const char* loName, const char* upName, double* smallestRange) {
    // The matrices are created before the count check, so later code finds them even when there
    // are no blocks.
    createMat(lo, blocks, c.nper, nameOf(loName));
    createMat(up, blocks, c.nper, nameOf(upName));
    double sum = 0;
    if (blocks <= 0) return sum;
    c.r.table(table);
    // Every block holds its number plus a lower and an upper bound per period: with 3 periods that
    // is 7 values. The product is formed in long long.
    c.r.requireItems(blocks, 1LL + 2LL * c.nper);
    for (int b = 1; b <= blocks; ++b) {
        expectSequence(c, b);
        for (int p = 1; p <= c.nper; ++p) {
            lo(b, p) = c.r.readDouble();
            up(b, p) = c.r.readDouble();
            checkBounds(table, b, p, lo(b, p), up(b, p));
            // After checkBounds, lo never exceeds up, so the range is the plain width; widths of
            // all blocks and periods are summed for the mean.
            const double range = std::fabs(up(b, p) - lo(b, p));
            sum += range;
            // Later blocks lower the smallest range with any smaller nonzero range; zero ranges
            // are ignored here.
            if (smallestRange && b > 1 && range < *smallestRange && range > 0)
                *smallestRange = range;
        }
        // The smallest range is seeded once block 1 is done, from its last period only. With
        // ranges 5 and 2, it starts at 2, and a later range of 1 lowers it to 1.
        if (smallestRange && b == 1) *smallestRange = std::fabs(up(1, c.nper) - lo(1, c.nper));
    }
    return sum;
}

void readDecisionBounds(Context& c) {
    RhsModel& rhs = c.rhs;
    const StimuliModel& st = c.s.problem.stimuli;
    const int nper = c.nper;
    // Reset first, so a run with no pumping blocks leaves the statistic at zero; readBlockBounds
    // then never touches it.
    rhs.smallestWellBlockRange = 0;
    const double wbSum = readBlockBounds(c, 1, st.NWB, rhs.WBLO, rhs.WBUP, "WBLO", "WBUP",
                                         &rhs.smallestWellBlockRange);
    // Mean width per block and period: 2 blocks over 3 periods with widths summing to 12 give 2.
    rhs.meanWellBlockRange = st.NWB > 0 ? wbSum / (static_cast<double>(st.NWB) * nper) : 0;
    // The table was opened only when there are blocks, so it is closed only then.
    if (st.NWB > 0) c.r.end();

    // Diversion blocks feed only the mean; no smallest range is tracked for them.
    const double dbSum = readBlockBounds(c, 2, st.NDB, rhs.DBLO, rhs.DBUP, "DBLO", "DBUP", nullptr);
    rhs.meanDiversionBlockRange = st.NDB > 0 ? dbSum / (static_cast<double>(st.NDB) * nper) : 0;
    // The totals are created even without diversion blocks. When blocks exist, the totals follow
    // the block lines inside table 2, one lower and upper pair per period.
    createVec(rhs.LOSUMDB, nper, nameOf("LOSUMDB"));
    createVec(rhs.UPSUMDB, nper, nameOf("UPSUMDB"));
    if (st.NDB <= 0) return;
    for (int p = 1; p <= nper; ++p) {
        if (!c.r.tryDouble(rhs.LOSUMDB[p]) || !c.r.tryDouble(rhs.UPSUMDB[p]))
            stopWith(
                "You forgot to enter upper bound or lower bound on total diversion rate in "
                "data table 2 in RHS.DAT",
                -1);
        if (rhs.LOSUMDB[p] > rhs.UPSUMDB[p])
            stopWith("LOTOTP is larger than HITOTP in data table 2 in RHS.DAT", -1);
    }
    // Each diversion bound that is not fixed must reach the smallest meaningful rate. With the
    // rate at 10, bounds 0 to 5 stop the run, while fixed bounds 3 to 3 pass because their width
    // is within 0.00002.
    for (int b = 1; b <= st.NDB; ++b)
        for (int p = 1; p <= nper; ++p) {
            const double largest = std::max(std::fabs(rhs.DBLO(b, p)), std::fabs(rhs.DBUP(b, p)));
            if (rhs.smallestMeaningfulDiversionRate > largest &&
                std::fabs(rhs.DBUP(b, p) - rhs.DBLO(b, p)) > 0.00002)
                stopWith(
                    "The smallest meaningful diversion rate cannot be larger than the "
                    "maximum diversion rate of any diversion location.",
                    -1);
        }
    // Table 2 is closed only here; with no diversion blocks it was never opened.
    c.r.end();
}

// Linear search over the list's own index range for period p.
bool isActivationPeriod(const StimuliModel& st, int p) {
    const Vec<int>& list = st.NoOfPeriodsNewItemCanBeActivated;
    for (long i = list.lo(); i <= list.hi(); ++i)
        if (list[i] == p) return true;
    return false;
}

void readPumpingGroupBounds(Context& c) {
    RhsModel& rhs = c.rhs;
    const ConstraintsModel& cs = c.s.problem.constraints;
    const StimuliModel& st = c.s.problem.stimuli;
    const int groups = cs.NGROUPS;
    const int nper = c.nper;
    // All six matrices, including the result arrays PGOBJ and PGMARG, are created from the
    // CONSTRAINTS.DAT group count before the empty case returns.
    createMat(rhs.NPMAX, groups, nper, nameOf("NPMAX"));
    createMat(rhs.PGFLAG, groups, nper, nameOf("PGFLAG"));
    createMat(rhs.PGLO, groups, nper, nameOf("PGLO"));
    createMat(rhs.PGUP, groups, nper, nameOf("PGUP"));
    createMat(rhs.PGOBJ, groups, nper, nameOf("PGOBJ"));
    createMat(rhs.PGMARG, groups, nper, nameOf("PGMARG"));
    if (groups <= 0) return;
    constexpr int table = 3;
    c.r.table(table);
    // Each group holds its number plus NPMAX, PGFLAG, PGLO and PGUP for every period.
    c.r.requireItems(groups, 1LL + 4LL * nper);
    for (int g = 1; g <= groups; ++g) {
        expectSequence(c, g);
        // Groups beyond the member-count vector count as empty, so any nonzero NPMAX for them
        // fails the member check below.
        const int members = g <= cs.NPINPGRP.hi() ? cs.NPINPGRP[g] : 0;
        int largest = 0;
        for (int p = 1; p <= nper; ++p) {
            if (!c.r.tryInt(rhs.NPMAX(g, p)) || !c.r.tryInt(rhs.PGFLAG(g, p)) ||
                !c.r.tryDouble(rhs.PGLO(g, p)) || !c.r.tryDouble(rhs.PGUP(g, p)))
                tableError("Data input error in data table %d in RHS.DAT.", table);
            // Only the magnitude of NPMAX is a count; the stored value keeps its sign.
            const int count = std::abs(rhs.NPMAX(g, p));
            // Unlike tables 4 to 19, the group bounds are compared whatever PGFLAG holds.
            if (rhs.PGLO(g, p) > rhs.PGUP(g, p))
                tableError(
                    "Lower bound on group constraint is defined larger than the upper "
                    "bound. Check data table %d in RHS.DAT.",
                    table);
            if (count > members)
                tableError(
                    "NPMAX value is larger than the actual number of blocks defined in a "
                    "group. Check data  table %d in RHS.DAT.",
                    table);
            // With activation flag 1, no period may allow more active members than period 1.
            if (st.activationFlag == 1 && count > std::abs(rhs.NPMAX(g, 1)))
                tableError(
                    "Lower bound on group constraint is defined larger than the upper "
                    "bound. Check data table %d in RHS.DAT.",
                    table);
            // With activation flag 2, the count may rise above every earlier period's count only
            // in listed periods. Counts of 2 then 3 stop the run at period 2 unless period 2 is
            // listed.
            if (st.activationFlag == 2 && p > 1 && !isActivationPeriod(st, p) && count > largest)
                tableError(
                    "Using ACTIVATION FLAG = 2 (data table 1 in STIMULI.DAT) only allows "
                    "blocks activation in user specified stress periods. Check data table "
                    "%d in RHS.DAT.",
                    table);
            // The running maximum covers the periods read so far, period 1 included.
            largest = std::max(largest, count);
        }
    }
    c.r.end();
}

// Tables 4 and 5: number and a maximum count per group, then per period flag, lower, upper.
void readMixedGroupBounds(Context& c, int table, int groups, Vec<int>& maxCount, Mat<int>& flag,
                          Mat<double>& lo, Mat<double>& up, const char* label, int item,
                          const char* maxName, const char* flagName, const char* loName,
                          const char* upName) {
    // Everything is created before the empty case returns, so the arrays exist even when there are
    // no groups.
    createVec(maxCount, groups, nameOf(maxName));
    createMat(flag, groups, c.nper, nameOf(flagName));
    createMat(lo, groups, c.nper, nameOf(loName));
    createMat(up, groups, c.nper, nameOf(upName));
    if (groups <= 0) return;
    c.r.table(table);
    // Two leading values (the number and the maximum count), plus a flag, a lower and an upper
    // bound per period.
    c.r.requireItems(groups, 2LL + 3LL * c.nper);
    for (int g = 1; g <= groups; ++g) {
        const int number = c.r.readInt();
        // A wrong group number is handed to report with code -25003 rather than to the reader's
        // failure path.
        if (number != g) report(c.s, -25003, number, g, label);
        maxCount[g] = c.r.readInt();
        // A failed read goes to missingInput with this table's item number. Bounds are checked
        // only where the flag is 1, so unconstrained periods may hold any pair.
        for (int p = 1; p <= c.nper; ++p)
            if (!c.r.tryInt(flag(g, p)) || !c.r.tryDouble(lo(g, p)) || !c.r.tryDouble(up(g, p)))
                missingInput(item, "", "RHS.DAT");
            else if (flag(g, p) == 1)
                checkBounds(table, g, p, lo(g, p), up(g, p));
    }
    c.r.end();
}

// Tables 6 to 19: number (and GRDCONST for table 7), then flag, lower, upper per period, or
// once for all periods when `perPeriod` is false.
void readStateBounds(Context& c, int table, int count, Mat<int>& flag, Mat<double>& lo,
                     Mat<double>& up, const char* stem, bool perPeriod,
                     Vec<double>* constant = nullptr) {
    // Array names are built from the stem, e.g. "HD" gives HDFLAG, HDLO and HDUP.
    const std::string s(stem);
    createMat(flag, count, c.nper, nameOf((s + "FLAG").c_str()));
    createMat(lo, count, c.nper, nameOf((s + "LO").c_str()));
    createMat(up, count, c.nper, nameOf((s + "UP").c_str()));
    if (constant) createVec(*constant, count, nameOf("GRDCONST"));
    if (count <= 0) return;
    c.r.table(table);
    const int lines = perPeriod ? c.nper : 1;
    // Values per item: the number, GRDCONST for table 7, then three per line. Table 7 with 4
    // periods needs 1 + 1 + 12 = 14.
    c.r.requireItems(count, 1LL + (constant ? 1 : 0) + 3LL * lines);
    for (int i = 1; i <= count; ++i) {
        expectSequence(c, i);
        if (constant) (*constant)[i] = c.r.readDouble();
        for (int p = 1; p <= lines; ++p) {
            flag(i, p) = c.r.readInt();
            lo(i, p) = c.r.readDouble();
            up(i, p) = c.r.readDouble();
            if (flag(i, p) == 1) checkBounds(table, i, p, lo(i, p), up(i, p));
        }
        // Spreads the single triple to every period, so later code can index any period. When
        // perPeriod is true, lines equals nper and this loop does nothing.
        for (int p = lines + 1; p <= c.nper; ++p) {
            flag(i, p) = flag(i, 1);
            lo(i, p) = lo(i, 1);
            up(i, p) = up(i, 1);
        }
    }
    c.r.end();
}

void readUserBounds(Context& c) {
    RhsModel& rhs = c.rhs;
    const int n = c.s.problem.constraints.NUserDefinedVariable;
    createVec(rhs.UserDefinedVariableFlag, n, nameOf("UserDefinedVariableFlag"));
    createVec(rhs.UserDefinedVariableLo, n, nameOf("UserDefinedVariableLo"));
    createVec(rhs.UserDefinedVariableUp, n, nameOf("UserDefinedVariableUp"));
    if (n <= 0) return;
    // Table 20 has no item-count check. Each variable is a number, flag, lower and upper bound,
    // and bound errors are reported as period 1.
    c.r.table(20);
    for (int i = 1; i <= n; ++i) {
        expectSequence(c, i);
        rhs.UserDefinedVariableFlag[i] = c.r.readInt();
        rhs.UserDefinedVariableLo[i] = c.r.readDouble();
        rhs.UserDefinedVariableUp[i] = c.r.readDouble();
        if (rhs.UserDefinedVariableFlag[i] == 1)
            checkBounds(20, i, 1, rhs.UserDefinedVariableLo[i], rhs.UserDefinedVariableUp[i]);
    }
    c.r.end();
}

// Filled by the evaluation and the reports; created with the bounds of the whole file.
void createResultArrays(Context& c) {
    const StimuliModel& st = c.s.problem.stimuli;
    // Sized by the block counts of STIMULI.DAT, like the block bounds of tables 1 and 2.
    createMat(c.rhs.WBOBJ, st.NWB, c.nper, nameOf("WBOBJ"));
    createMat(c.rhs.WBMARG, st.NWB, c.nper, nameOf("WBMARG"));
    createMat(c.rhs.WBBESTSIM, st.NWB, c.nper, nameOf("WBBESTSIM"));
    createMat(c.rhs.DBOBJ, st.NDB, c.nper, nameOf("DBOBJ"));
    createMat(c.rhs.DBMARG, st.NDB, c.nper, nameOf("DBMARG"));
    createMat(c.rhs.DBBESTSIM, st.NDB, c.nper, nameOf("DBBESTSIM"));
}

// ---- Mode 1: running extremes rebuilt from the working STIR file ----

// The extremes of one variable kind that has a value per stress period, with its count.
struct PeriodExtremes {
    // The pointers refer into the constraints model, so a list of these is valid only while that
    // model lives.
    Mat<double>* min;
    Mat<double>* max;
    int count;
};

// Pumping blocks, diversion blocks and the state-variable kinds in STIR row order (single
// wells and diversions have no extremes). User-defined variables are kept apart: one pair per
// variable over all periods.
std::vector<PeriodExtremes> periodExtremes(ConstraintsModel& cs, const StirLayout& l) {
    // This order must match the order of the values in a STIR row, because foldRow walks them in
    // sequence with one cursor.
    return {
        {&cs.WBSMIN, &cs.WBSMAX, l.pumpingBlocks},
        {&cs.DBSMIN, &cs.DBSMAX, l.diversionBlocks},
        {&cs.HDSMIN, &cs.HDSMAX, l.count(SvKind::Head)},
        {&cs.GRDSMIN, &cs.GRDSMAX, l.count(SvKind::Gradient)},
        {&cs.SFLSMIN, &cs.SFLSMAX, l.count(SvKind::StreamFlow)},
        {&cs.STGSMIN, &cs.STGSMAX, l.count(SvKind::StreamStage)},
        {&cs.DRISMIN, &cs.DRISMAX, l.count(SvKind::Drain)},
        {&cs.DRIGRPSMIN, &cs.DRIGRPSMAX, l.count(SvKind::DrainGroup)},
        {&cs.RVISMIN, &cs.RVISMAX, l.count(SvKind::River)},
        {&cs.RVIGRPSMIN, &cs.RVIGRPSMAX, l.count(SvKind::RiverGroup)},
        {&cs.STISMIN, &cs.STISMAX, l.count(SvKind::StreamSeepage)},
        {&cs.STIGRPSMIN, &cs.STIGRPSMAX, l.count(SvKind::StreamGroup)},
        {&cs.CMAXSMIN, &cs.CMAXSMAX, l.count(SvKind::Cmax)},
        {&cs.RESMASSMIN, &cs.RESMASSMAX, l.count(SvKind::ResidualMass)},
        {&cs.CRSMIN, &cs.CRSMAX, l.count(SvKind::Concentration)},
        {&cs.MassRemovalMin, &cs.MassRemovalMax, l.count(SvKind::MassRemoval)},
    };
}

void resetExtremes(ConstraintsModel& cs, const std::vector<PeriodExtremes>& kinds) {
    for (const PeriodExtremes& k : kinds) {
        // Minima start at kExtremeStart and maxima at its negation, so the first folded value
        // replaces both.
        k.min->fill(kExtremeStart);
        k.max->fill(-kExtremeStart);
    }
    cs.UserDefinedVariableMin.fill(kExtremeStart);
    cs.UserDefinedVariableMax.fill(-kExtremeStart);
}

void foldValue(double v, double& min, double& max) {
    if (v < min) min = v;
    if (v > max) max = v;
}

// Folds one row (NPER x NV values in STIR order) into the extremes.
void foldRow(ConstraintsModel& cs, const StirLayout& l, const std::vector<PeriodExtremes>& kinds,
             const std::vector<double>& values) {
    for (int p = 1; p <= l.nper; ++p) {
        // Within each period, the row starts with the single wells and diversions, which are
        // skipped. The cursor then walks the kinds in list order and ends with the user-defined
        // variables.
        size_t at = l.index(p, l.wells + l.diversions + 1);
        for (const PeriodExtremes& k : kinds)
            for (int i = 1; i <= k.count; ++i)
                foldValue(values[at++], (*k.min)(i, p), (*k.max)(i, p));
        for (int i = 1; i <= l.count(SvKind::UserDefined); ++i)
            foldValue(values[at++], cs.UserDefinedVariableMin[i], cs.UserDefinedVariableMax[i]);
    }
}

bool readValues(Scanner& in, int n, std::vector<double>& values) {
    // Resizes to n zeros first, and stops at the first value that fails to read.
    values.assign(static_cast<size_t>(n), 0.0);
    for (double& v : values)
        if (!in.readDouble(v)) return false;
    return true;
}

// Passes over Minimum/Maximum trailers at the current position; false when one is malformed.
bool passTrailers(Scanner& in, int n) {
    std::vector<double> values;
    for (;;) {
        // The position is saved so a word other than Minimum can be given back by seeking. A
        // trailer is Minimum, n values, Maximum, n values, and several may follow one another.
        const size_t start = in.position();
        std::string word;
        if (!in.readWord(word) || word != "Minimum") {
            in.seek(start);
            return true;
        }
        if (!readValues(in, n, values) || !in.readWord(word) || word != "Maximum" ||
            !readValues(in, n, values))
            return false;
    }
}

// The NSIMS strategies of STIR.$$$ are passed over (with any trailer between them). Only when a
// trailer follows them are the extremes rebuilt, from the rows in front of the first trailer of
// the file.
void rebuildRunningExtremes(RunContext& s) {
    ConstraintsModel& cs = s.problem.constraints;
    const StirLayout layout = stirLayout(s.problem);
    // n is the number of values in one strategy row of the layout.
    const int n = layout.valuesPerRow();
    const std::string path = joinPath(s.folders.work, kStirWorking);
    if (!fileExists(s.folders.work, kStirWorking)) stopWith("Cannot open " + path + ".", 1);
    Scanner in = Scanner::fromFile(path);

    std::string name;
    std::vector<double> values;
    // Each strategy is a name followed by n values, with any trailers before it; any failure stops
    // the run with a warning.
    for (int k = 1; k <= s.problem.stimuli.NSIMS; ++k)
        if (!passTrailers(in, n) || !in.readWord(name) || !readValues(in, n, values))
            stopWith("Error while reading STIR.$$$", 0, Icon::Warning, kWarningCaption);
    std::string word;
    // Without a trailer after the last strategy, the extremes are left untouched, not reset.
    if (!in.readWord(word) || word != "Minimum") return;

    // Rewinds and folds rows from the top of the file until the first Minimum or Maximum word, or
    // the end of input. If a trailer sits between strategies, only the rows before it count.
    in.seek(0);
    const std::vector<PeriodExtremes> kinds = periodExtremes(cs, layout);
    resetExtremes(cs, kinds);
    while (in.readWord(name) && name != "Minimum" && name != "Maximum") {
        if (!readValues(in, n, values))
            errorAndEnd(format("Error occurs while reading %s", name.c_str()));
        foldRow(cs, layout, kinds, values);
    }
}

}  // namespace

void readRhsDat(RunContext& s, int mode) {
    RhsModel& rhs = s.problem.rhs;
    const StimuliModel& st = s.problem.stimuli;
    const ConstraintsModel& cs = s.problem.constraints;
    announceOpening(s, "RHS.001");
    preprocess(s, "RHS.DAT", "RHS.001");
    // Mode 1 rebuilds the extremes before any table is read. The layout takes its counts from
    // CONSTRAINTS.DAT, so that file must already be in the model.
    if (mode == 1) rebuildRunningExtremes(s);
    TableReader r = TableReader::open(s, "RHS.001", 3, rhsItemFailure);
    Context c{s, rhs, r, st.NPER};

    readDecisionBounds(c);
    // Mode 3 ends after tables 1 and 2 and leaves the read flag as it was.
    if (mode == 3) return;
    // Cleared here and set only after table 25, so it is true only once a full read completes.
    rhs.read = false;
    createResultArrays(c);

    readPumpingGroupBounds(c);
    readMixedGroupBounds(c, 4, cs.NDGROUPS, rhs.NDMAX, rhs.DGFLAG, rhs.DGLO, rhs.DGUP,
                         "Stream Diversions Groups", 6, "NDMAX", "DGFLAG", "DGLO", "DGUP");
    readMixedGroupBounds(c, 5, cs.NPDGROUPS, rhs.NPDMAX, rhs.PDGFLAG, rhs.PDGLO, rhs.PDGUP,
                         "Wells & Diversions Groups", 7, "NPDMAX", "PDGFLAG", "PDGLO", "PDGUP");
    readStateBounds(c, 6, cs.NHD, rhs.HDFLAG, rhs.HDLO, rhs.HDUP, "HD", true);
    readStateBounds(c, 7, cs.NGRD, rhs.GRDFLAG, rhs.GRDLO, rhs.GRDUP, "GRD", true, &rhs.GRDCONST);
    readStateBounds(c, 8, cs.NSFL, rhs.SFLFLAG, rhs.SFLLO, rhs.SFLUP, "SFL", true);
    readStateBounds(c, 9, cs.NSTG, rhs.STGFLAG, rhs.STGLO, rhs.STGUP, "STG", true);
    readStateBounds(c, 10, cs.NDRI, rhs.DRIFLAG, rhs.DRILO, rhs.DRIUP, "DRI", true);
    readStateBounds(c, 11, cs.NDRIGROUPS, rhs.DRIGRPFLAG, rhs.DRIGRPLO, rhs.DRIGRPUP, "DRIGRP",
                    true);
    readStateBounds(c, 12, cs.NRVI, rhs.RVIFLAG, rhs.RVILO, rhs.RVIUP, "RVI", true);
    readStateBounds(c, 13, cs.NRVIGROUPS, rhs.RVIGRPFLAG, rhs.RVIGRPLO, rhs.RVIGRPUP, "RVIGRP",
                    true);
    readStateBounds(c, 14, cs.NSTI, rhs.STIFLAG, rhs.STILO, rhs.STIUP, "STI", true);
    readStateBounds(c, 15, cs.NSTIGROUPS, rhs.STIGRPFLAG, rhs.STIGRPLO, rhs.STIGRPUP, "STIGRP",
                    true);
    readStateBounds(c, 16, cs.NCMAX, rhs.CMAXFLAG, rhs.CMAXLO, rhs.CMAXUP, "CMAX", false);
    readStateBounds(c, 17, cs.NRESMAS, rhs.RESMASFLAG, rhs.RESMASLO, rhs.RESMASUP, "RESMAS", false);
    readStateBounds(c, 18, cs.NCR, rhs.CONCFLAG, rhs.CONCLO, rhs.CONCUP, "CONC", false);
    readStateBounds(c, 19, cs.NMassRemoval, rhs.MassRemovalFlag, rhs.MassRemovalLo,
                    rhs.MassRemovalUp, "MassRemoval", false);
    readUserBounds(c);

    // Table 21 holds one integer, which is read and discarded.
    r.table(21);
    r.readInt();
    r.end();

    // The pumping totals exist even without pumping blocks; table 22 is read only when blocks
    // exist.
    createVec(rhs.LOSUMWB, c.nper, nameOf("LOSUMWB"));
    createVec(rhs.UPSUMWB, c.nper, nameOf("UPSUMWB"));
    if (st.NWB > 0) {
        r.table(22);
        rhs.EIRAT = r.readInt();
        rhs.totalPumpingLo = r.readDouble();
        rhs.totalPumpingUp = r.readDouble();
        if (rhs.totalPumpingLo > rhs.totalPumpingUp)
            tableError(
                "TotalpumpingLo must be smaller than TotalpumpingUp in data table %d in "
                "RHS.DAT.",
                22);
        // The single total range applies to every period: bounds of 100 and 500 with 3 periods
        // give LOSUMWB 100 and UPSUMWB 500 in each period.
        for (int p = 1; p <= c.nper; ++p) {
            rhs.LOSUMWB[p] = rhs.totalPumpingLo;
            rhs.UPSUMWB[p] = rhs.totalPumpingUp;
        }
        r.end();
    }
    r.table(25);
    // Table 25 holds twelve integers that are passed over.
    r.skipInts(12);
    r.end();
    // Any text after the last table is reported against RHS.DAT.
    r.reportTrailingText(s, "RHS.DAT");
    rhs.read = true;
}

}  // namespace valto
