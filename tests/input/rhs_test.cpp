#include <gtest/gtest.h>

#include "input/problem_folder.h"

namespace valto::test {
namespace {

struct RhsFolder : ProblemFolder {
    RhsFolder() { makeStimuliOp0WithoutStrategies(); }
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
    EXPECT_DOUBLE_EQ(r.WBLO(2, 1), -800);
    EXPECT_DOUBLE_EQ(r.WBUP(3, 2), -100);
    EXPECT_DOUBLE_EQ(r.DBUP(1, 2), 250);
    EXPECT_DOUBLE_EQ(r.UPSUMDB[2], 250);
    // Ranges 1000, 1000, 800, 800, 600, 500 over 3 blocks and 2 periods.
    EXPECT_DOUBLE_EQ(r.meanWellBlockRange, 4700.0 / 6);
    EXPECT_DOUBLE_EQ(r.smallestWellBlockRange, 500);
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
    f.edit("RHS.DAT", "2  -800 0   -800 0", "2  -700 0   -800 0");
    readRhsDat(f.s, 3);
    EXPECT_DOUBLE_EQ(r.WBLO(2, 1), -700);
    EXPECT_DOUBLE_EQ(r.HDUP(1, 1), 1234);
    EXPECT_DOUBLE_EQ(r.LOSUMWB[1], -2500);

    // A second full reading gives the file's values again.
    readRhsDat(f.s, 2);
    EXPECT_DOUBLE_EQ(r.HDUP(1, 1), 110);
}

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
        f.edit("STIMULI.DAT", "3 1 7 2 0 0 1 0", "3 1 7 2 0 0 1 " + c.activation);
        f.edit("RHS.DAT", "2 3 1 -2000 0   2 1 -2000 0", c.group2);
        f.readInputs();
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        RhsFolder f;
        f.edit("RHS.DAT", c.from, c.to);
        f.readInputs();
        EXPECT_TRUE(stopsWith([&] { readRhsDat(f.s, 2); }, c.message, c.exitCode));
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
        f.edit("CONSTRAINTS.DAT", "2 0 0 2 1 1", "2 0 1 2 1 1");
        f.edit("CONSTRAINTS.DAT", "/* Data table 5: heads */", "1 -1 -1\nEND\n");
        f.edit("RHS.DAT", "/* Data table 6: heads */", std::string(c.record) + "\nEND\n");
        f.readInputs();
        if (*c.message) {
            EXPECT_TRUE(stopsWith([&] { readRhsDat(f.s, 2); }, c.message, 0));
        } else {
            readRhsDat(f.s, 2);
            EXPECT_EQ(f.s.problem.rhs.PDGFLAG(1, 1), 1);
            EXPECT_DOUBLE_EQ(f.s.problem.rhs.PDGLO(1, 1), -5);
        }
    }
}

}  // namespace
}  // namespace valto::test
