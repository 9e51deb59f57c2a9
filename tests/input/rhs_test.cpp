/*
 * Tests the RHS.DAT reader in its three modes. RhsFolder makes STIMULI.DAT an OP0 file with one
 * strategy and reads it and CONSTRAINTS.DAT before readRhsDat. Mode 2 reads every table, and mode
 * 3 reads tables 1 and 2 and keeps the rest of the model. Mode 1 first rebuilds the simulated
 * extremes in ConstraintsModel from STIR.$$$ in the work folder, then reads as in mode 2. The
 * remaining tests edit one record and check the stop's text and exit code.
 */
#include <gtest/gtest.h>

#include "input/problem_folder.h"

namespace valto::test {
namespace {

struct RhsFolder : ProblemFolder {
    RhsFolder() { makeStimuliOp0WithOneStrategy(); }
    void readInputs() {
        readStimuli();
        readConstraintsDat(s);
    }
};

TEST(RhsReader, ReadsTheFixture) {
    RhsFolder f;
    f.readInputs();
    readRhsDat(f.s, 2);
    const RhsModel& r = f.s.problem.rhs;
    // Indices are (item, period). WBLO(2, 1) comes from the table-1 record that starts with item
    // 2, which holds a lower and an upper bound for each of the two periods.
    EXPECT_DOUBLE_EQ(r.WBLO(2, 1), -800);
    EXPECT_DOUBLE_EQ(r.WBUP(3, 2), -100);
    EXPECT_DOUBLE_EQ(r.DBUP(1, 2), 250);
    EXPECT_DOUBLE_EQ(r.UPSUMDB[2], 250);
    // Ranges 1000, 1000, 800, 800, 600, 500 over 3 blocks and 2 periods.
    EXPECT_DOUBLE_EQ(r.meanWellBlockRange, 4700.0 / 6);
    EXPECT_DOUBLE_EQ(r.smallestWellBlockRange, 500);
    // The diversion record 1 0 200  0 250 gives ranges 200 and 250 over the two periods, so the
    // mean is (200 + 250) / 2 = 225.
    EXPECT_DOUBLE_EQ(r.meanDiversionBlockRange, 225);
    EXPECT_EQ(r.NPMAX(2, 2), 2);
    EXPECT_EQ(r.PGFLAG(1, 1), 1);
    EXPECT_DOUBLE_EQ(r.PGLO(2, 1), -2000);
    EXPECT_EQ(r.HDFLAG(1, 2), 1);
    EXPECT_DOUBLE_EQ(r.HDUP(1, 2), 110);
    EXPECT_DOUBLE_EQ(r.GRDCONST[1], 1.5);
    EXPECT_DOUBLE_EQ(r.GRDUP(1, 2), 0.4);
    EXPECT_DOUBLE_EQ(r.SFLUP(1, 1), 1e9);
    EXPECT_DOUBLE_EQ(r.DRILO(1, 2), -50);
    EXPECT_DOUBLE_EQ(r.DRIGRPLO(1, 1), -80);
    EXPECT_DOUBLE_EQ(r.RVIUP(1, 2), 10);
    // One triple for a zone stands for every period.
    EXPECT_EQ(r.CMAXFLAG(1, 2), 1);
    EXPECT_DOUBLE_EQ(r.CMAXUP(1, 2), 0.05);
    EXPECT_DOUBLE_EQ(r.CONCUP(1, 2), 0.1);
    EXPECT_DOUBLE_EQ(r.UserDefinedVariableUp[1], 7.5);
    EXPECT_EQ(r.EIRAT, 0);
    EXPECT_DOUBLE_EQ(r.LOSUMWB[1], -2500);
    EXPECT_DOUBLE_EQ(r.UPSUMWB[2], 0);
    EXPECT_TRUE(r.read);

    // Mode 3 reads tables 1 and 2 only and leaves the rest as it is.
    f.s.problem.rhs.HDUP(1, 1) = 1234;
    // The edit moves block 2's period-1 lower bound in table 1 from -800 to -700, and the mode-3
    // reading picks up the new value.
    f.edit("RHS.DAT", "2  -800 0   -800 0", "2  -700 0   -800 0");
    readRhsDat(f.s, 3);
    EXPECT_DOUBLE_EQ(r.WBLO(2, 1), -700);
    EXPECT_DOUBLE_EQ(r.HDUP(1, 1), 1234);
    EXPECT_DOUBLE_EQ(r.LOSUMWB[1], -2500);

    // A second full reading gives the file's values again.
    readRhsDat(f.s, 2);
    EXPECT_DOUBLE_EQ(r.HDUP(1, 1), 110);
}

// Each case puts the ACTIVATION FLAG, with any list after it, into the STIMULI.DAT header, and
// replaces group 2's record in table 3. A case with a message must stop with exit code 0; any
// other case must read to the end.
TEST(RhsReader, GroupCountChecksAndActivation) {
    const std::string kind5 =
        "Using ACTIVATION FLAG = 2 (data table 1 in STIMULI.DAT) only allows blocks activation in "
        "user specified stress periods. Check data table 3 in RHS.DAT.";
    struct Case {
        std::string activation;  // ACTIVATION FLAG and its list in STIMULI.DAT
        std::string group2;      // record of group 2 in RHS.DAT table 3
        std::string message;     // empty: accepted
    } cases[] = {
        // |NPMAX| = 2 of 3 members; -2 passes the member check like 2.
        {"0", "2 -2 1 -2000 0   3 1 -2000 0", ""},
        {"0", "2 4 1 -2000 0   2 1 -2000 0",
         "NPMAX value is larger than the actual number of blocks defined in a group. Check data  "
         "table 3 in RHS.DAT."},
        {"0", "2 2 1 -2000 0   2 1 -2000", "Data input error in data table 3 in RHS.DAT."},
        {"0", "2 2 1 -2000 -2100   2 1 -2000 0",
         "Lower bound on group constraint is defined larger than the upper bound. Check data "
         "table 3 in RHS.DAT."},
        {"1", "2 2 1 -2000 0   3 1 -2000 0",
         "Lower bound on group constraint is defined larger than the upper bound. Check data "
         "table 3 in RHS.DAT."},
        {"2 1 1", "2 2 1 -2000 0   3 1 -2000 0", kind5},
        {"2 1 2", "2 2 1 -2000 0   3 1 -2000 0", ""},
        {"2 1 1", "2 3 1 -2000 0   1 1 -2000 0", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.activation + " / " + c.group2);
        RhsFolder f;
        // kOp0Header ends in the activation field, so the replacement keeps its first seven fields
        // and appends the case's flag and list.
        f.edit("STIMULI.DAT", ProblemFolder::kOp0Header, "3 1 7 2 1 0 1 " + c.activation);
        f.edit("RHS.DAT", "2 3 1 -2000 0   2 1 -2000 0", c.group2);
        f.readInputs();
        // Under flag 2, a group 2 whose NPMAX goes from 2 to 3 stops with list 1 1 and passes with
        // 1 2, while 3 then 1 passes with 1 1.
        if (c.message.empty())
            readRhsDat(f.s, 2);
        else
            EXPECT_TRUE(stopsWith([&] { readRhsDat(f.s, 2); }, c.message, 0));
    }
}

TEST(RhsReader, SmallestMeaningfulDiversionRate) {
    for (const auto& [bounds, rate, stops] :
         {std::tuple{"1 0 200  0 250", 10.0, false}, std::tuple{"1 0 0  0 5", 10.0, true},
          std::tuple{"1 0 0  0 0", 1e6, false}}) {
        RhsFolder f;
        f.edit("RHS.DAT", "1 0 200  0 250", bounds);
        f.readInputs();
        // The rate is set between the input readers and readRhsDat. Against upper bounds 200 and
        // 250 a rate of 10 passes, against 5 it stops with -1, and when every bound is 0 even 1e6
        // passes.
        f.s.problem.rhs.smallestMeaningfulDiversionRate = rate;
        if (stops)
            EXPECT_TRUE(stopsWith([&] { readRhsDat(f.s, 2); },
                                  "The smallest meaningful diversion rate cannot be larger than "
                                  "the maximum diversion rate of any diversion location.",
                                  -1));
        else
            readRhsDat(f.s, 2);
    }
}

TEST(RhsReader, Stops) {
    // Builds the table-specific message; these stops carry exit code 0.
    auto dataError = [](int table) {
        return "Data input error (data is missing or incorrectly entered) in data table " +
               std::to_string(table) + " in RHS.DAT.";
    };
    const std::string generic =
        "Data is missing or incorretly entered in a data table in one of the VALTO *.DAT files.";
    struct Case {
        std::string from, to, message;
        int exitCode;
    } cases[] = {
        {"2  -800 0   -800 0", "3  -800 0   -800 0", dataError(1), 0},
        {"2  -800 0   -800 0", "2  -800 0   -800", dataError(1), 0},
        {"0 200  0 250\nEND", "0 200  0\nEND",
         "You forgot to enter upper bound or lower bound on total diversion rate in data table 2 "
         "in RHS.DAT",
         -1},
        {"0 200  0 250\nEND", "0 200  300 250\nEND",
         "LOTOTP is larger than HITOTP in data table 2 in RHS.DAT", -1},
        {"2 3 1 -2000 0", "3 3 1 -2000 0", dataError(3), 0},
        {"2 0 0 0  0 0 0", "2 0 0 0  0 0", dataError(6), 0},
        {"1 1.5  1", "2 1.5  1", dataError(7), 0},
        {"1 1 0 0.05", "1 1 0", dataError(16), 0},
        {"1 1 0 7.5", "0 1 0 7.5", dataError(20), 0},
        {"/* Data table 21 */\n0", "/* Data table 21 */\n", generic, -1},
        {"0 -2500 0", "0 1 0",
         "TotalpumpingLo must be smaller than TotalpumpingUp in data table 22 in RHS.DAT.", 0},
        {"0 -2500 0\nEND", "0 -2500 0 0\nEND", generic, -1},
        {"0 0 0 0 0 0 0 0 0 0 0 0\nEND", "0 0 0 0 0 0 0 0 0 0 0 0", generic, -1},
    };
    // Each case edits RHS.DAT in a fresh folder. The total-diversion checks of table 2 and the
    // generic message stop with -1, and the generic one is matched only by its start and its
    // RHS.DAT / RHS.001 naming.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        RhsFolder f;
        f.edit("RHS.DAT", c.from, c.to);
        f.readInputs();
        auto read = [&] { readRhsDat(f.s, 2); };
        if (c.message == generic)
            EXPECT_TRUE(stopsWithGenericAt(read, "RHS.DAT", "RHS.001"));
        else
            EXPECT_TRUE(stopsWith(read, c.message, c.exitCode));
    }
}

TEST(RhsReader, MixedGroupTables) {
    // One group of wells and diversions (counts -1 and -1: both empty) and its bounds.
    struct Case {
        const char* record;
        const char* message;  // empty: accepted
    } cases[] = {
        {"1 0  1 -5 5  0 0 0", ""},
        {"2 0  1 -5 5  0 0 0",
         "A group number of RHS.DAT is out of sequence: Wells & Diversions Groups -- Expected = 1 "
         "-- Found = 2"},
        {"1 0  1 -5 5  0 0", "Input data are missing at Item #  7 of RHS.DAT."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        RhsFolder f;
        // This edit and the next give CONSTRAINTS.DAT the one mixed group, whose member table goes
        // where the heads-table heading was.
        f.edit("CONSTRAINTS.DAT", "2 0 0 2 1 1", "2 0 1 2 1 1");
        f.edit("CONSTRAINTS.DAT", "/* Data table 5: heads */", "1 -1 -1\nEND\n");
        // The group's RHS.DAT record takes the place of the heads-table heading. A first field of
        // 2 breaks the group sequence, and a record one value short stops at item 7, both with
        // exit code 0.
        f.edit("RHS.DAT", "/* Data table 6: heads */", std::string(c.record) + "\nEND\n");
        f.readInputs();
        if (*c.message) {
            EXPECT_TRUE(stopsWith([&] { readRhsDat(f.s, 2); }, c.message, 0));
        } else {
            readRhsDat(f.s, 2);
            // The accepted record gives the group flag 1 and lower bound -5 in period 1.
            EXPECT_EQ(f.s.problem.rhs.PDGFLAG(1, 1), 1);
            EXPECT_DOUBLE_EQ(f.s.problem.rhs.PDGLO(1, 1), -5);
        }
    }
}

// STIR.$$$ for the fixture's layout: per period NWB = 3 pumping blocks, NDB = 1 diversion block,
// then 2 heads, 1 gradient, 1 stream flow, 1 stage, 2 drains, 1 drain group, 1 river, 1 stream
// reach, 1 CMAX zone, 1 concentration and 1 user-defined variable: 17 values, two periods.
constexpr const char* kRowA =
    "     1_4 \n"
    " -100 -80 -60 10  95 50  0.2  500  30  -40 -5  -45  3  -1  0.01  0.02  4\n"
    "  -90 -70 -50 20  96 52  0.3  600  31  -30 -6  -36  4  -2  0.03  0.04  6\n";
// kRowB supplies the other end of most extremes. Block 1 in period 1 is -100 in kRowA and -200
// here, giving WBSMIN -200 and WBSMAX -100.
constexpr const char* kRowB =
    "     2_4 \n"
    " -200 -10 -60  0  91 55 -0.1  700  29  -20 -7  -27 -3   1  0.02  0.01  5\n"
    " -150 -75   0 25  97 51  0.1  650  32  -35 -4  -39  2  -3  0.05  0.03  2\n";
// Would move every extreme if it were taken in.
constexpr const char* kRowC =
    "     3_4 \n"
    " 999 999 999 999 999 999 999 999 999 999 999 999 999 999 999 999 999\n"
    " -999 -999 -999 -999 -999 -999 -999 -999 -999 -999 -999 -999 -999 -999 -999 -999 -999\n";

// A trailer whose minima and maxima are all `v` and -`v`, as a stale one would be.
std::string trailer(int v) {
    std::string minima, maxima;
    // Holds 34 values per label: 17 per period over the fixture's two periods.
    for (int i = 0; i < 34; ++i) {
        minima += " " + std::to_string(v);
        maxima += " " + std::to_string(-v);
    }
    return " Minimum" + minima + "\n Maximum" + maxima + "\n";
}

struct RebuildFolder : RhsFolder {
    // Writes STIR.$$$ into the work folder and reads the inputs. It then sets NSIMS, the number of
    // strategy rows mode 1 expects, just before readRhsDat.
    void run(int nsims, const std::string& stir) {
        writeText(work("STIR.$$$"), stir);
        readInputs();
        s.problem.stimuli.NSIMS = nsims;
        readRhsDat(s, 1);
    }
};

TEST(RhsReaderMode1, RebuildsTheExtremesFromTheRowsBeforeTheFirstTrailer) {
    // The NSIMS rows may run past a trailer in the middle; the rebuild stops at it either way.
    const std::string stir = std::string(kRowA) + kRowB + trailer(-5000) + kRowC + trailer(7000);
    for (int nsims : {2, 3}) {
        SCOPED_TRACE(nsims);
        RebuildFolder f;
        f.run(nsims, stir);
        const ConstraintsModel& c = f.s.problem.constraints;
        struct Expected {
            const char* what;
            const Mat<double>& min;
            const Mat<double>& max;
            int i, p;
            double lo, hi;
        } expected[] = {
            {"WB", c.WBSMIN, c.WBSMAX, 1, 1, -200, -100},
            {"WB", c.WBSMIN, c.WBSMAX, 2, 1, -80, -10},
            {"WB", c.WBSMIN, c.WBSMAX, 3, 1, -60, -60},
            {"WB", c.WBSMIN, c.WBSMAX, 1, 2, -150, -90},
            {"WB", c.WBSMIN, c.WBSMAX, 2, 2, -75, -70},
            {"WB", c.WBSMIN, c.WBSMAX, 3, 2, -50, 0},
            {"DB", c.DBSMIN, c.DBSMAX, 1, 1, 0, 10},
            {"DB", c.DBSMIN, c.DBSMAX, 1, 2, 20, 25},
            {"HD", c.HDSMIN, c.HDSMAX, 1, 1, 91, 95},
            {"HD", c.HDSMIN, c.HDSMAX, 2, 1, 50, 55},
            {"HD", c.HDSMIN, c.HDSMAX, 1, 2, 96, 97},
            {"HD", c.HDSMIN, c.HDSMAX, 2, 2, 51, 52},
            {"GRD", c.GRDSMIN, c.GRDSMAX, 1, 1, -0.1, 0.2},
            {"GRD", c.GRDSMIN, c.GRDSMAX, 1, 2, 0.1, 0.3},
            {"SFL", c.SFLSMIN, c.SFLSMAX, 1, 1, 500, 700},
            {"SFL", c.SFLSMIN, c.SFLSMAX, 1, 2, 600, 650},
            {"STG", c.STGSMIN, c.STGSMAX, 1, 1, 29, 30},
            {"STG", c.STGSMIN, c.STGSMAX, 1, 2, 31, 32},
            {"DRI", c.DRISMIN, c.DRISMAX, 1, 1, -40, -20},
            {"DRI", c.DRISMIN, c.DRISMAX, 2, 1, -7, -5},
            {"DRI", c.DRISMIN, c.DRISMAX, 1, 2, -35, -30},
            {"DRI", c.DRISMIN, c.DRISMAX, 2, 2, -6, -4},
            {"DRIGRP", c.DRIGRPSMIN, c.DRIGRPSMAX, 1, 1, -45, -27},
            {"DRIGRP", c.DRIGRPSMIN, c.DRIGRPSMAX, 1, 2, -39, -36},
            {"RVI", c.RVISMIN, c.RVISMAX, 1, 1, -3, 3},
            {"RVI", c.RVISMIN, c.RVISMAX, 1, 2, 2, 4},
            {"STI", c.STISMIN, c.STISMAX, 1, 1, -1, 1},
            {"STI", c.STISMIN, c.STISMAX, 1, 2, -3, -2},
            {"CMAX", c.CMAXSMIN, c.CMAXSMAX, 1, 1, 0.01, 0.02},
            {"CMAX", c.CMAXSMIN, c.CMAXSMAX, 1, 2, 0.03, 0.05},
            {"CR", c.CRSMIN, c.CRSMAX, 1, 1, 0.01, 0.02},
            {"CR", c.CRSMIN, c.CRSMAX, 1, 2, 0.03, 0.04},
        };
        // Each pair is the min and max over kRowA and kRowB for one item and period. For example,
        // HD(1, 1) is 95 in kRowA and 91 in kRowB, so 91 and 95.
        for (const Expected& e : expected) {
            SCOPED_TRACE(std::string(e.what) + "(" + std::to_string(e.i) + ", " +
                         std::to_string(e.p) + ")");
            EXPECT_DOUBLE_EQ(e.min(e.i, e.p), e.lo);
            EXPECT_DOUBLE_EQ(e.max(e.i, e.p), e.hi);
        }
        // One pair per user-defined variable over both periods: values 4, 6, 5, 2.
        EXPECT_DOUBLE_EQ(c.UserDefinedVariableMin[1], 2);
        EXPECT_DOUBLE_EQ(c.UserDefinedVariableMax[1], 6);
        // Then the file is read as in mode 2.
        EXPECT_DOUBLE_EQ(f.s.problem.rhs.HDUP(1, 2), 110);
        EXPECT_TRUE(f.s.problem.rhs.read);
    }
}

TEST(RhsReaderMode1, RebuildsOnlyWhenATrailerFollowsTheStrategies) {
    struct Case {
        int nsims;
        std::string stir;
        double wbMin, hdMax, userMax;  // WBSMIN(1, 1), HDSMAX(2, 2), UserDefinedVariableMax[1]
    } cases[] = {
        // A row follows the NSIMS rows: the extremes keep the values of CONSTRAINTS.DAT.
        {1, std::string(kRowA) + kRowB + trailer(0), 1e30, -1e30, -1e30},
        {2, std::string(kRowA) + kRowB, 1e30, -1e30, -1e30},
        // A trailer in front of every row: reset, nothing taken in.
        {0, trailer(0) + kRowA, 1e307, -1e307, -1e307},
        {1, std::string(kRowA) + trailer(0), -100, 52, 6},
    };
    // In the last case only kRowA is taken in: its period-2 head 2 is 52 and its user-defined
    // values are 4 and 6. That gives HDSMAX(2, 2) = 52, a maximum of 6, and WBSMIN(1, 1) = -100.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stir);
        RebuildFolder f;
        f.run(c.nsims, c.stir);
        const ConstraintsModel& cs = f.s.problem.constraints;
        EXPECT_DOUBLE_EQ(cs.WBSMIN(1, 1), c.wbMin);
        EXPECT_DOUBLE_EQ(cs.HDSMAX(2, 2), c.hdMax);
        EXPECT_DOUBLE_EQ(cs.UserDefinedVariableMax[1], c.userMax);
    }
}

TEST(RhsReaderMode1, Stops) {
    const std::string rows = std::string(kRowA) + kRowB;
    std::string shortRow = kRowB;
    // Replaces a period-2 value of kRowB with x.
    shortRow.replace(shortRow.find(" 0.03 "), 6, " x ");
    std::string noMaximum = trailer(0);
    // Maximum becomes Max, so this trailer loses its second label.
    noMaximum.replace(noMaximum.find("Maximum"), 7, "Max");
    struct Case {
        int nsims;
        std::string stir;
    } cases[] = {
        {3, rows + trailer(0)},                       // fewer strategies than NSIMS
        {2, kRowA + shortRow + trailer(0)},           // a value that is not a number
        {2, kRowA + noMaximum + kRowB + trailer(0)},  // a broken trailer between the rows
    };
    // All three cases must stop with the same warning: the same text, exit code 0, the warning
    // caption and the warning icon.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stir);
        RebuildFolder f;
        try {
            f.run(c.nsims, c.stir);
            // Reached only when run returns, meaning the broken STIR.$$$ was accepted.
            ADD_FAILURE() << "did not stop";
        } catch (const Stop& stop) {
            EXPECT_EQ(stop.text, "Error while reading STIR.$$$");
            EXPECT_EQ(stop.exitCode, 0);
            EXPECT_EQ(stop.caption, kWarningCaption);
            EXPECT_EQ(stop.icon, Icon::Warning);
        }
    }

    // No STIR.$$$ is written here, so mode 1 stops when opening it, naming the full work-folder
    // path, with exit code 1.
    RebuildFolder f;
    f.readInputs();
    EXPECT_TRUE(stopsWith([&] { readRhsDat(f.s, 1); },
                          "Cannot open " + f.work("STIR.$$$").string() + ".", 1));
}

}  // namespace
}  // namespace valto::test
