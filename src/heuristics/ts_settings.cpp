/*
 * Reads TS.DAT into TabuSettings and derives the tolerances that screen children. The first
 * readTsDat call preprocesses TS.DAT into TS.001 and reads tables 801 to 807 in order into a local
 * copy. It checks them against each other and against the RHS and GA settings, may apply an
 * AutoGA-TS preset, and only then replaces the caller's settings; later calls only reapply the GA
 * presets. The tolerance functions work on the closeness and step pairs: TSFAC1/2 for top ranks,
 * TSFAC3/4 for worst ranks, TSFAC5/6 for the middle, plus a diversion pair. The preset functions
 * overwrite these pairs.
 */
#include "heuristics/ts_settings.h"

#include <algorithm>
#include <cmath>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/preprocess.h"
#include "core/stop.h"
#include "heuristics/ga_settings.h"
#include "input/run_context.h"
#include "input/table_reader.h"

namespace valto {

namespace {

constexpr double kTiny = 0.00001;
constexpr int kTsFile = 8;

// Reals of TS.DAT are kept at the precision they are entered with.
double single(double v) {
    // Rounding through float keeps an entry of 0.1 as 0.100000001490116..., and every later
    // comparison sees that value. TSFAC5, TSFAC6, P[5], P[6] and P[8] are stored without this
    // rounding.
    return static_cast<double>(static_cast<float>(v));
}

// Passed to the table reader as its failure callback; it stops the run with the end message of the
// table being read.
void tsItemFailure(int table) {
    stopWith(tableEndMessage(table), -1);
}

void readTable1(RunContext& s, TableReader& r, TabuSettings& ts, const TsReadRequest& q) {
    r.table(801);
    ts.NTOP = r.readInt();
    // The entries after NTOP are read only when NTOP > 0. With NTOP of 0 or below, every table-1
    // setting is zeroed in the else branch.
    if (ts.NTOP > 0) {
        const double entered = single(r.readDouble());
        ts.tsCrossover = single(r.readDouble());
        ts.tsMutation = single(r.readDouble());
        if (std::fabs(entered) > 1)
            stopWith("TS activation flag must be a non-zero value between -1 and 1.", -1);
        if (entered == 0)
            stopWith("You must enter a non-zero value for the TS activation flag", -1);
        ts.startGeneration = 0;
        // A positive flag becomes a percentage (0.25 gives 25). A negative one keeps its sign and
        // sets the generation at which tabu search starts (-0.75 with 100 generations gives 25).
        if (entered > 0) {
            ts.activation = 100.0 * entered;
        } else {
            ts.activation = entered;
            ts.startGeneration = tabuStartGeneration(entered, q.generations);
        }
        ts.W = single(r.readDouble());
        ts.TSFAC1 = single(r.readDouble());
        ts.TSFAC2 = single(r.readDouble());
        ts.enteredTSFAC2 = ts.TSFAC2;
        // TSFAC3 and TSFAC4 are optional to the reader: TSFAC4 is tried only when TSFAC3 was read,
        // and a missing one stays 0. The count of entries read stops the run only after the
        // comparisons below.
        double t3 = 0, t4 = 0;
        int got = 0;
        if (r.tryDouble(t3)) ++got;
        if (got == 1 && r.tryDouble(t4)) ++got;
        ts.TSFAC3 = single(t3);
        ts.TSFAC4 = single(t4);
        if (ts.W > 100 || ts.W < 0)
            stopWith(
                "The percentage of worst strategies counted towards the tabu list must be between "
                "0 and 100.",
                -1);
        // These order checks see TSFAC2 and TSFAC4 before a zero becomes kNoStepLimit. So a step
        // of 0 passes only when its closeness is at most 0.00001.
        if (ts.TSFAC3 - kTiny > ts.TSFAC4)
            errorAndEnd("TSFAC3 must be smaller than TSFAC4 (data table 1 in TS.DAT)");
        if (ts.TSFAC1 - kTiny > ts.TSFAC2)
            errorAndEnd("TSFAC1 must be smaller than TSFAC2 (data table 1 in TS.DAT)");
        // A step below 0.00001 means no step limit.
        if (ts.TSFAC2 < kTiny) ts.TSFAC2 = kNoStepLimit;
        if (ts.TSFAC4 < kTiny) ts.TSFAC4 = kNoStepLimit;
        // These checks run after that replacement, so a TSFAC2 of no limit needs a TSFAC4 of no
        // limit too, or the run stops.
        if (ts.TSFAC3 < ts.TSFAC1)
            stopWith("TSFAC3 must be larger than TSFAC1 (data table 1 in TS.DAT)", -1);
        if (ts.TSFAC4 < ts.TSFAC2)
            stopWith("TSFAC4 must be larger than TSFAC2 (data table 1 in TS.DAT)", -1);
        if (got < 2)
            stopWith(
                "Input data is missing in data table #1 (Type 1 Tabu Search input parameters) in "
                "TS.DAT",
                -1);
        // Preset 2 of applyAutoPreset reads this copy back as its activation.
        ts.savedActivation = ts.activation;
    } else {
        ts.NTOP = 0;
        ts.activation = ts.savedActivation = 0;
        ts.startGeneration = 0;
        ts.tsCrossover = ts.tsMutation = ts.W = 0;
        ts.TSFAC1 = ts.TSFAC2 = ts.TSFAC3 = ts.TSFAC4 = 0;
        ts.tabuGeneration = false;
    }
    r.end();
    if (ts.TSFAC3 < kTiny && ts.TSFAC4 < kTiny) ts.W = 0;
    if (ts.TSFAC1 < kTiny && ts.TSFAC2 < kTiny) ts.NTOP = 0;
    if (ts.TSFAC1 < 0 || ts.TSFAC2 < 0)
        warnOrCancel(s,
                     "You entered negative values for TSFAC1 or TSFAC2 (data table 1 in TS.DAT).");
    if (ts.TSFAC3 < 0 || ts.TSFAC4 < 0)
        warnOrCancel(s,
                     "You entered a negative value for TSFAC3 or TSFAC4 (data table 1 in TS.DAT).");
}

void readTable2(TableReader& r, TabuSettings& ts, int nwb, int ndb) {
    r.table(802);
    constexpr const char* kMissing =
        "TSFAC5 and TSFAC6 are entered incorrectly in TS.DAT (data table 2).";
    // Each pair needs both entries as numbers, or the run stops with the table-2 message. The
    // pumping pair is read only when there are pumping blocks, and the diversion pair only when
    // there are diversion blocks.
    const auto pair = [&](double& closeness, double& step) {
        closeness = step = 0;
        if (!r.tryDouble(closeness) || !r.tryDouble(step)) stopWith(kMissing, -1);
    };
    if (nwb > 0) {
        pair(ts.TSFAC5, ts.TSFAC6);
        // These are the values as entered, before a 0 becomes kNoStepLimit and before scaling;
        // applyAutoPreset restores them over a preset's tolerances.
        ts.enteredTSFAC5 = ts.TSFAC5;
        ts.enteredTSFAC6 = ts.TSFAC6;
        // A negative tolerance would reject every child (a step) or none (closeness), and no
        // relaxation can turn its sign.
        if (ts.TSFAC5 < 0 || ts.TSFAC6 < 0)
            stopWith("TSFAC5 and TSFAC6 cannot be negative (data table 2 in TS.DAT).", -1);
        // The replacement comes before the comparison, so any closeness passes it when the step is
        // entered as 0.
        if (ts.TSFAC6 == 0) ts.TSFAC6 = kNoStepLimit;
        if (ts.TSFAC5 > ts.TSFAC6) errorAndEnd("TSFAC5 cannot be larger than TSFAC6");
    }
    if (ndb > 0) {
        pair(ts.divTSFAC5, ts.divTSFAC6);
        if (ts.divTSFAC5 < 0 || ts.divTSFAC6 < 0)
            stopWith("The diversion TSFAC5 and TSFAC6 cannot be negative (data table 2 in TS.DAT).",
                     -1);
        if (ts.divTSFAC6 == 0) ts.divTSFAC6 = kNoStepLimit;
    }
    r.end();
}

void readTable3(TableReader& r, TabuSettings& ts, const TsReadRequest& q) {
    r.table(803);
    ts.subsetOption = r.readInt();
    if (ts.subsetOption != 0 && ts.subsetOption != 1)
        stopWith("Enter 0 or 1 in the first entry of data table 3 in TS.DAT.", -1);
    // These are cleared first, so option 0 leaves all four subset entries at 0.
    ts.multiPeriodFlag = ts.subsetStartGeneration = ts.feasibilitySubsets = ts.objectiveSubsets = 0;
    if (ts.subsetOption == 1) {
        ts.multiPeriodFlag = r.readInt();
        ts.subsetStartGeneration = r.readInt();
        ts.feasibilitySubsets = r.readInt();
        ts.objectiveSubsets = r.readInt();
        // The hand-over to the subsets happens after generation start - 1 of the run, so the
        // start must lie in 2 .. G.
        if (q.operation == 2 &&
            (ts.subsetStartGeneration < 2 || ts.subsetStartGeneration > q.generations))
            stopWith(format("The generation at which subset optimization starts (%d, data table 3 "
                            "in TS.DAT) must lie between 2 and the number of generations (%d).",
                            ts.subsetStartGeneration, q.generations),
                     -1);
        if (ts.feasibilitySubsets < 0 || ts.objectiveSubsets < 0)
            stopWith("The numbers of subsets (data table 3 in TS.DAT) cannot be negative.", -1);
    }
    // A flag below 1, including the 0 left by option 0, selects the pattern for all periods.
    ts.patternForAllPeriods = ts.multiPeriodFlag < 1;
    r.end();
}

void readTable4(TableReader& r, TabuSettings& ts) {
    r.table(804);
    ts.minRelaxFactor = single(r.readDouble());
    // The soft bound is on only for a positive factor; setUpSoftBound later multiplies
    // softBoundFactor by the best strategy's objective.
    ts.softBound = ts.minRelaxFactor > 0;
    ts.softBoundFactor = ts.minRelaxFactor;
    r.readInt();     // the tries interval, set when a run starts
    r.readDouble();  // the reduction, likewise
    r.readDouble();  // the smallest bound, likewise
    if (ts.minRelaxFactor < 0)
        stopWith(
            "MinRelaxFactor cannot have a negative value (data table 4 in TS.DAT). Enter a value "
            "between 0 and 1.",
            -1);
    r.end();
}

void readTable5(RunContext& s, TableReader& r, TabuSettings& ts) {
    r.table(805);
    ts.MMRP = single(r.readDouble());
    ts.MMRD = single(r.readDouble());
    ts.enteredMMRP = ts.MMRP;
    if (ts.MMRP < 0)
        stopWith(
            "MinMeaningfulPumpingRate must be greater than or equal to zero (data table 5 in "
            "TS.DAT).",
            -1);
    if (ts.MMRD < 0)
        stopWith(
            "The smallest meaningful diversion rate must be greater than or equal to zero (data "
            "table 5 in TS.DAT).",
            -1);
    const StimuliModel& st = s.problem.stimuli;
    const RhsModel& rhs = s.problem.rhs;
    // The NPMAX check uses the pumping rate when there are pumping blocks, otherwise the diversion
    // rate. Any negative NPMAX while that rate is 0 stops the run.
    const double applies = st.NWB > 0 ? ts.MMRP : ts.MMRD;
    if (rhs.NPMAX.allocated() && applies == 0)
        for (long g = rhs.NPMAX.rowLo(); g <= rhs.NPMAX.rowHi(); ++g)
            for (long p = rhs.NPMAX.colLo(); p <= rhs.NPMAX.colHi(); ++p)
                if (rhs.NPMAX(g, p) < 0)
                    errorAndEnd(
                        "Negative NPMAX value (data table 3 in RHS.DAT) requires MinAcceptPrate "
                        "> 0 (data table 5 in TS.DAT).");
    if (rhs.WBLO.allocated())
        for (int b = 1; b <= st.NWB; ++b)
            for (int p = 1; p <= st.NPER; ++p) {
                const double lo = rhs.WBLO(b, p), up = rhs.WBUP(b, p);
                if (ts.MMRP > std::max(std::fabs(lo), std::fabs(up)) &&
                    std::fabs(lo) - up > 0.00002)
                    stopWith(
                        "The smallest meaningful pumping rate can not be larger than the maximum "
                        "pumping rate for any pumping block.",
                        -1);
            }
    // The diversion bounds were checked against the rate of the previous reading (0 in a first
    // run): check them against the rate just read.
    if (rhs.DBLO.allocated())
        for (int b = 1; b <= st.NDB; ++b)
            for (int p = 1; p <= st.NPER; ++p) {
                // Fixed-rate locations, whose bounds differ by 0.00002 or less, are exempt.
                // Otherwise, DBLO 0, DBUP 2 and a rate of 3 stop the run.
                const double lo = rhs.DBLO(b, p), up = rhs.DBUP(b, p);
                if (ts.MMRD > std::max(std::fabs(lo), std::fabs(up)) &&
                    std::fabs(up - lo) > 0.00002)
                    stopWith(
                        "The smallest meaningful diversion rate cannot be larger than the "
                        "maximum diversion rate of any diversion location.",
                        -1);
            }
    r.end();
}

void readTable6(TableReader& r, TabuSettings& ts, const TsReadRequest& q) {
    r.table(806);
    ts.autoGaTs = r.readInt();
    ts.advanced = r.readInt();
    // A negative AutoGA-TS choice counts as 0, and a value above 3 stops the run. This keeps
    // applyAutoPreset's table index, autoGaTs - 1, within 0 to 2.
    if (ts.autoGaTs < 0) ts.autoGaTs = 0;
    const bool op3 = q.operation == 3;
    if (ts.autoGaTs > 3)
        stopWith(
            "An invalid number is entered in data entry 1 in data table 6 in TS.DAT. Enter a "
            "value from 0 to 3.",
            0);
    // OP3 allows neither AutoGA-TS nor the advanced option. The advanced option needs AutoGA-TS
    // above 0, and subset optimization excludes both.
    if (op3 && ts.autoGaTs > 0)
        stopWith(
            "Enter 0 for AutoGA-TS in data table 6 in TS.DAT when running OP3. AutoGA-TS can only "
            "be used when running OP2",
            0);
    if (ts.advanced != 0 && ts.advanced != 1)
        stopWith("You entered an invalid number in data table 6 in TS.DAT. Enter 0 or 1.", 0);
    if (op3 && ts.advanced == 1)
        stopWith(
            "Enter 0 for Advanced GA-TS option in data table 6 in TS.DAT when running OP3. "
            "Advanced GA-TS option can only be used when running OP2",
            0);
    if (ts.autoGaTs == 0 && ts.advanced == 1)
        stopWith(
            "Advanced GA-TS option can only be used when Auto GA-TS = 1. Check data table 6 in "
            "TS.DAT.",
            0);
    if (ts.subsetOption == 1 && ts.advanced == 1)
        stopWith(
            "You cannot yet use subset optimization (data table 3 in TS.DAT) when using Adaptive "
            "GA-TS (data table 6 in TS.DAT).",
            0);
    if (ts.subsetOption == 1 && ts.autoGaTs > 0)
        stopWith(
            "You cannot yet use subset optimization (data table 3 in TS.DAT) when using Auto "
            "GA-TS (data table 6 in TS.DAT)",
            0);
    // These entries are read after all the checks. P[0] is never filled, and only P[1] to P[4] and
    // P[7] are rounded through float.
    ts.adjustmentWindow = r.readInt();
    ts.maxAdjustments = r.readInt();
    for (int k = 1; k <= 4; ++k) ts.P[static_cast<size_t>(k)] = single(r.readDouble());
    ts.P[5] = r.readDouble();
    ts.P[6] = r.readDouble();
    ts.P[7] = single(r.readDouble());
    ts.P[8] = r.readDouble();
    // Without the advanced option, the adjustment window and count stay 0 whatever was entered.
    if (ts.advanced == 0) ts.adjustmentWindow = ts.maxAdjustments = 0;
    r.end();
}

// Declared here so that readTsDat, defined outside the anonymous namespace, can call it.
void readTsFile(RunContext& s, TabuSettings& ts, GaSettings* ga, const TsReadRequest& q);

}  // namespace

// For a negative fraction f, this is the generations minus the truncated |f| x generations. f =
// -0.75 with 100 generations gives 100 - 75 = 25, and f = -1 gives 0.
int tabuStartGeneration(double f, int generations) {
    return generations - static_cast<int>(-f * generations);
}

void readTsDat(RunContext& s, TabuSettings& ts, GaSettings* ga, const TsReadRequest& q) {
    // The file is read only while ts.read is false; readTsFile sets the flag, so later calls only
    // reapply the GA presets from the stored settings. The two smallest meaningful rates are
    // copied to the RHS model on every call, so a value changed by a preset reaches it.
    if (!ts.read)
        readTsFile(s, ts, ga, q);
    else if (ga)
        presetGaSettings(ts, *ga);
    s.problem.rhs.smallestMeaningfulPumpingRate = ts.MMRP;
    s.problem.rhs.smallestMeaningfulDiversionRate = ts.MMRD;
}

namespace {

void readTsFile(RunContext& s, TabuSettings& ts, GaSettings* ga, const TsReadRequest& q) {
    if (!fileExists(s.folders.data, "TS.DAT")) stopWith("You forgot to create TS.DAT.", 0);
    announceOpening(s, "TS.001");
    preprocess(s, "TS.DAT", "TS.001");
    TableReader r = TableReader::open(s, "TS.001", kTsFile, tsItemFailure);
    const StimuliModel& st = s.problem.stimuli;

    TabuSettings t;  // filled whole, kept only when every table is sound
    readTable1(s, r, t, q);
    readTable2(r, t, st.NWB, st.NDB);
    readTable3(r, t, q);
    readTable4(r, t);
    readTable5(s, r, t);
    readTable6(r, t, q);
    // Table 807 holds twelve integers, which are skipped.
    r.table(807);
    r.skipInts(12);
    r.end();
    r.reportTrailingText(s, "TS.DAT");

    // The presets run only after every table has been read. The advanced option copies the
    // adjustment window into the GA settings. AutoGA-TS without the advanced option applies a
    // preset, which changes t and raises the GA's NELITE to at least 2.
    if (ga && t.advanced == 1) ga->adaptiveWindow = t.adjustmentWindow;
    if (ga && t.autoGaTs > 0 && t.advanced == 0)
        applyAutoPreset(t, *ga, q.generations, s.problem.rhs.smallestWellBlockRange);
    // nelite is read after the preset, which leaves NELITE at least 2. So the next stop is reached
    // only with the advanced option, or without GA settings, where nelite counts as 0.
    const int nelite = ga ? ga->NELITE : 0;
    if (t.NTOP > 0 && nelite == 0 && t.autoGaTs > 0)
        stopWith(
            "ElitesNo (data table 5 in GA.DAT) must be greater than zero if AutoGA-TS is "
            "activated (data table 6 in TS.DAT).",
            -1);
    // OP2 with type-1 tabu search needs elites. NTOP here is its value after table 1 and any
    // preset.
    if (q.operation == 2 && t.NTOP > 0 && nelite == 0)
        stopWith(
            "Number of elites (data table 5 in GA.DAT) must be greater than zero if TS Type 1 is "
            "used (data table 1 in TS.DAT).",
            -1);
    // ts.read is set only here, after every check, so a later readTsDat does not read the file
    // again.
    t.read = true;
    ts = t;
}

}  // namespace

// Multiplies the tolerances by B for pumping and by D for diversion, and each call multiplies
// again. TSFAC1 to TSFAC4 are scaled only when type-1 tabu search is on, in operations 2 to 4,
// with pumping blocks present.
void scaleTolerances(TabuSettings& ts, int operation, int NWB, int NDB, double B, double D) {
    if (ts.NTOP > 0 && operation >= 2 && operation <= 4 && NWB > 0) {
        ts.TSFAC1 *= B;
        ts.TSFAC2 *= B;
        ts.TSFAC3 *= B;
        ts.TSFAC4 *= B;
    }
    if (NWB > 0) {
        // A closeness of 0 becomes 0.00001 before scaling. So the middle group's tolerance starts
        // above 0, and findNear does not stop at that group until relaxation zeroes it. A step of
        // no limit is left unscaled.
        if (ts.TSFAC5 == 0) ts.TSFAC5 = 0.00001;
        ts.TSFAC5 *= B;
        if (ts.TSFAC6 != kNoStepLimit) ts.TSFAC6 *= B;
    }
    if (NDB > 0) {
        ts.divTSFAC5 *= D;
        if (ts.divTSFAC6 != kNoStepLimit) ts.divTSFAC6 *= D;
    }
}

// Uses the same rank groups as findNear. With NTOP = 2 in a tabu generation, N = 10 and W = 25,
// ranks 1 and 2 take TSFAC1/TSFAC2 and ranks 8 to 10 take TSFAC3/TSFAC4 (10 x 0.75 = 7.5 < 8). The
// remaining ranks take TSFAC5/TSFAC6.
Tolerance tolerancesForRank(const TabuSettings& ts, int k, int N) {
    if (k <= ts.NTOP && ts.tabuGeneration) return {ts.TSFAC1, ts.TSFAC2};
    if (ts.W > kTiny && !(N * (1 - ts.W / 100.0) >= k)) return {ts.TSFAC3, ts.TSFAC4};
    return {ts.TSFAC5, ts.TSFAC6};
}

ParentTest testAgainstParent(const TabuSettings& ts, const double* child, const double* parent,
                             int nper, int nwb, int ndb, int k, int N) {
    const Tolerance t = tolerancesForRank(ts, k, N);
    const int ndv = nwb + ndb;
    bool close = true;
    // Pumping positions use the rank's pair and diversion positions the diversion pair. A step
    // beyond the limit ends the test at once, so TooLargeStep outranks TooClose.
    for (int i = 0; i < nper * ndv; ++i) {
        const bool pumping = i % ndv < nwb;
        const double d = std::fabs(child[i] - parent[i]);
        const double m = pumping ? t.maxChange : ts.divTSFAC6;
        const double c = pumping ? t.closeness : ts.divTSFAC5;
        if (d > m + kTiny) return ParentTest::TooLargeStep;
        if (!(d <= c + kTiny)) close = false;
    }
    // With closeness 0.5 and step 10: changes of 0.2 everywhere give TooClose, a single change of
    // 12 gives TooLargeStep, and changes of 3 give Acceptable.
    return close ? ParentTest::TooClose : ParentTest::Acceptable;
}

void clampToParent(const TabuSettings& ts, double* child, const double* parent, int nper, int nwb,
                   int ndb, int k, int N) {
    const Tolerance t = tolerancesForRank(ts, k, N);
    const int ndv = nwb + ndb;
    // Each rate is moved to the nearest point within the step of its parent's rate. Unlike
    // testAgainstParent, there is no 0.00001 slack here.
    for (int i = 0; i < nper * ndv; ++i) {
        const double m = i % ndv < nwb ? t.maxChange : ts.divTSFAC6;
        const double change = child[i] - parent[i];
        if (change < -m)
            child[i] = parent[i] - m;
        else if (change > m)
            child[i] = parent[i] + m;
    }
}

void relaxTolerances(TabuSettings& ts, RelaxKind kind, double B) {
    // Each closeness relaxation keeps 90 percent, the top and worst tolerances only during a tabu
    // generation. The tenth relaxation sets all three to 0, after which findNear finds no near
    // strategy.
    if (kind == RelaxKind::Closeness) {
        const int c = ++ts.closenessRelaxations;
        if (ts.tabuGeneration) {
            ts.TSFAC1 *= 0.9;
            ts.TSFAC3 *= 0.9;
        }
        ts.TSFAC5 *= 0.9;
        if (c == 10) ts.TSFAC1 = ts.TSFAC3 = ts.TSFAC5 = 0;
        return;
    }
    // Each step relaxation grows the steps by 10 percent, except a TSFAC6 of no limit. From the
    // tenth relaxation on, they are also multiplied by B every time.
    const int c = ++ts.stepRelaxations;
    if (ts.tabuGeneration) {
        ts.TSFAC2 *= 1.1;
        ts.TSFAC4 *= 1.1;
    }
    if (ts.TSFAC6 < kNoStepLimit) ts.TSFAC6 *= 1.1;
    if (c >= 10) {
        ts.TSFAC2 *= B;
        ts.TSFAC4 *= B;
        if (ts.TSFAC6 < kNoStepLimit) ts.TSFAC6 *= B;
    }
}

void setTabu(TabuSettings& ts, int& NELITE, const TabuPreset& p, int generations) {
    // An elite count below 2 raises both NTOP and the caller's NELITE to 2.
    ts.NTOP = p.a;
    if (p.a < 2) ts.NTOP = NELITE = 2;
    ts.tsCrossover = p.crossover;
    ts.tsMutation = p.mutation;
    ts.W = p.W;
    ts.TSFAC1 = p.t1;
    ts.TSFAC2 = p.t2;
    ts.TSFAC3 = p.t3;
    ts.TSFAC4 = p.t4;
    ts.TSFAC5 = p.t5;
    // A preset step of 0 means no limit. A positive activation becomes a percentage; only a
    // negative one sets the start generation, and otherwise the previous start is kept.
    ts.TSFAC6 = p.t6 == 0 ? kNoStepLimit : p.t6;
    if (p.activation < 0) {
        ts.activation = p.activation;
        ts.startGeneration = tabuStartGeneration(p.activation, generations);
    } else {
        ts.activation = 100.0 * p.activation;
    }
}

// Multiplies the current tolerances by the factors in f, with floors tied to B. TSFAC2 is at least
// 0.01 B and kept when the product would not exceed TSFAC1; TSFAC3 is at least 0.001 B. TSFAC4 is
// at least 0.8 B and kept when not above TSFAC2, TSFAC5 at least 0.00001 B, and TSFAC6 at least
// 0.01 B, kept when below TSFAC5. W is capped at 75. A negative activation gives a start of G x (1
// + f), truncated, so 100 and -0.75 give 25.
void rescaleTabu(TabuSettings& ts, const TabuPreset& f, int generations, double B) {
    ts.NTOP = f.a;
    ts.tsCrossover = f.crossover;
    ts.tsMutation = f.mutation;
    if (f.activation < 0) {
        ts.activation = f.activation;
        ts.startGeneration = static_cast<int>(generations * (1 + f.activation));
    } else {
        ts.activation = 100.0 * f.activation;
    }
    ts.W = std::min(ts.W * f.W, 75.0);
    ts.TSFAC1 *= f.t1;
    double t2 = ts.TSFAC2 * f.t2;
    if (t2 <= ts.TSFAC1) t2 = ts.TSFAC2;
    ts.TSFAC2 = std::max(t2, 0.01 * B);
    ts.TSFAC3 *= f.t3;
    if (ts.TSFAC3 <= 0.001 * B) ts.TSFAC3 = 0.001 * B;
    double t4 = std::max(ts.TSFAC4 * f.t4, 0.8 * B);
    if (t4 <= ts.TSFAC2) t4 = ts.TSFAC4;
    ts.TSFAC4 = t4;
    ts.TSFAC5 = std::max(ts.TSFAC5 * f.t5, 0.00001 * B);
    double t6 = ts.TSFAC6 * f.t6;
    if (t6 < ts.TSFAC5) t6 = ts.TSFAC6;
    t6 = std::max(t6, 0.01 * B);
    ts.TSFAC6 = t6 == 0 ? kNoStepLimit : t6;
}

void presetGaSettings(const TabuSettings& ts, GaSettings& ga) {
    if (ts.advanced == 1) ga.adaptiveWindow = ts.adjustmentWindow;
    // Only AutoGA-TS without the advanced option changes the GA settings. Choice 1 sets both
    // probabilities and their base values, choice 2 sets only elitesOnly, and choice 3 sets
    // elitesOnly and the probabilities but not their bases. In all three cases NELITE ends at
    // least 2.
    if (ts.autoGaTs == 0 || ts.advanced == 1) return;
    switch (ts.autoGaTs) {
        case 1:
            ga.crossoverProbability = ga.baseCrossover = 0.8;
            ga.mutationProbability = ga.baseMutation = 0.04;
            break;
        case 2:
            ga.elitesOnly = 1;
            break;
        default:
            ga.elitesOnly = 1;
            ga.crossoverProbability = 0.8;
            ga.mutationProbability = 0.04;
            break;
    }
    if (ga.NELITE < 2) ga.NELITE = 2;
}

void applyAutoPreset(TabuSettings& ts, GaSettings& ga, int generations, double smallestRange) {
    // The preset's NTOP is NELITE - 2 from 4 elites up, and 2 otherwise: 6 elites give 4, and 3
    // give 2. So setTabu's raise to 2 never applies here.
    const int a = ga.NELITE >= 4 ? ga.NELITE - 2 : 2;
    static constexpr TabuPreset kPresets[3] = {
        {0, 0.25, 0, 0.04, 25, 0.001, 0.2, 0.05, 1.0, 0.001, 0.3},
        {0, -0.75, 0, 0.04, 25, 0.005, 0.15, 0.05, 1.0, 0.005, 0.2},
        {0, 0.85, 0, 0.04, 30, 0.005, 0.1, 0.05, 1.0, 0.005, 0.15},
    };
    // autoGaTs must be 1 to 3 here: readTable6 keeps it at most 3, and readTsFile calls this only
    // when it is above 0.
    TabuPreset p = kPresets[ts.autoGaTs - 1];
    p.a = a;
    // Preset 2 keeps a nonzero entered activation. A stored percentage goes back to a fraction
    // because setTabu multiplies by 100 again (40 becomes 0.4, then 40), and a negative value
    // passes unchanged.
    if (ts.autoGaTs == 2 && ts.savedActivation != 0)
        p.activation = ts.savedActivation < 0 ? ts.savedActivation : ts.savedActivation / 100.0;
    setTabu(ts, ga.NELITE, p, generations);
    // These defaults apply only where the entered MinRelaxFactor is 0. Preset 1 also sets a
    // smallest pumping rate that is not positive to 0.001 of the smallest well-block range.
    switch (ts.autoGaTs) {
        case 1:
            if (ts.minRelaxFactor == 0) ts.minRelaxFactor = 0.005;
            if (!(ts.MMRP > 0)) ts.MMRP = 0.001 * smallestRange;
            break;
        case 2:
            if (ts.minRelaxFactor == 0) ts.minRelaxFactor = 0.004;
            break;
        default:
            if (ts.minRelaxFactor == 0) ts.minRelaxFactor = 0.0025;
            break;
    }
    // The entered TSFAC5 and TSFAC6, taken before kNoStepLimit and scaling, win over the preset
    // whenever they are positive.
    if (ts.enteredTSFAC6 > 0) ts.TSFAC6 = ts.enteredTSFAC6;
    if (ts.enteredTSFAC5 > 0) ts.TSFAC5 = ts.enteredTSFAC5;
    presetGaSettings(ts, ga);
    // The soft bound is switched on even when the entered factor was 0, since the defaults above
    // make it positive.
    ts.softBoundFactor = ts.minRelaxFactor;
    ts.softBound = true;
}

}  // namespace valto
