/*
 * Tests the reading of CONSTRAINTS.DAT from a problem folder prepared for OP0 with one strategy.
 * Stimuli are read first, and readConstraintsDat then fills the problem's constraints model. Later
 * tests change the file with edit, a text replacement, before reading. They check the parsed
 * locations, group expansions and running extremes, and they check that a second reading starts
 * the extremes afresh. The error cases check each refusal either by its exact message and exit
 * code or through the generic message helper.
 */
#include <gtest/gtest.h>

#include "input/problem_folder.h"

namespace valto::test {
namespace {

struct ConstraintsFolder : ProblemFolder {
    ConstraintsFolder() { makeStimuliOp0WithOneStrategy(); }
    // Stimuli must be read before the constraints, because the reader uses their counts; the -1
    // group count expands to the number of pumping blocks, for example.
    void read() {
        readStimuli();
        readConstraintsDat(s);
    }
};

TEST(ConstraintsReader, ReadsTheFixture) {
    ConstraintsFolder f;
    f.read();
    const ConstraintsModel& cs = f.s.problem.constraints;
    EXPECT_EQ(cs.NGROUPS, 2);
    EXPECT_EQ(cs.NHD, 2);
    EXPECT_EQ(cs.NDRI, 2);
    EXPECT_EQ(cs.NUserDefinedVariable, 1);
    // Count -1 expands to every pumping block, written -1 to -NWB.
    EXPECT_EQ(cs.NPINPGRP[2], 3);
    EXPECT_EQ(cs.PINPGRP(2, 1), -1);
    EXPECT_EQ(cs.PINPGRP(2, 3), -3);
    EXPECT_EQ(cs.HDROW[2], 6);
    EXPECT_EQ(cs.HDGRD2[1], 2);
    EXPECT_EQ(cs.SFLRCH[1], 2);
    EXPECT_EQ(cs.STGSEG[1], 1);
    EXPECT_EQ(cs.DRICOL[2], 9);
    EXPECT_EQ(cs.NINDRIGRP[1], 1);
    EXPECT_EQ(cs.DDRIGRP(1, 1), 2);
    EXPECT_EQ(cs.RVICOL[1], 2);
    EXPECT_EQ(cs.STIRCH[1], 2);
    EXPECT_EQ(cs.CMAXDMN[1], 3);
    EXPECT_EQ(cs.CMAXZoneFile[1], "zone.dat");
    EXPECT_DOUBLE_EQ(cs.CMAXDMNTime[1], 365.0);
    EXPECT_EQ(cs.CRCOL[1], 5);
    EXPECT_EQ(cs.UserSVoption[1], 2);
    EXPECT_EQ(cs.UserSVName[1], "myvar");
    // Minima start at 1.0E30 and maxima at -1.0E30, so the first observed value replaces them.
    EXPECT_DOUBLE_EQ(cs.HDSMIN(2, 2), 1.0E30);
    EXPECT_DOUBLE_EQ(cs.HDSMAX(1, 1), -1.0E30);
    EXPECT_DOUBLE_EQ(cs.WBSMIN(3, 2), 1.0E30);
    EXPECT_DOUBLE_EQ(cs.DRIGRPSMAX(1, 2), -1.0E30);
    EXPECT_DOUBLE_EQ(cs.UserDefinedVariableMin[1], 1.0E30);
    EXPECT_TRUE(cs.read);

    // A second reading resets the running extremes and gives the same locations.
    f.s.problem.constraints.HDSMIN(1, 1) = 5;
    readConstraintsDat(f.s);
    EXPECT_DOUBLE_EQ(cs.HDSMIN(1, 1), 1.0E30);
    EXPECT_EQ(cs.NPINPGRP[2], 3);
    EXPECT_EQ(cs.CMAXZoneFile[1], "zone.dat");
}

TEST(ConstraintsReader, VariantsOfRecords) {
    {
        // Zone -1 has no file name.
        ConstraintsFolder f;
        // Zone -1 is written without a file name, and the reader then stores an empty name.
        f.edit("CONSTRAINTS.DAT", "1 1 3 zone.dat 0 365.0", "1 1 -1 0 365.0");
        f.read();
        EXPECT_EQ(f.s.problem.constraints.CMAXZoneFile[1], "");
        EXPECT_EQ(f.s.problem.constraints.CMAXDMNFLAG[1], 0);
    }
    {
        // Option 1 names five files and copies the program input to the work folder.
        ConstraintsFolder f;
        // The program input must exist in the folder, because option 1 copies it into the work
        // folder.
        f.put("prog.in", "input");
        f.edit("CONSTRAINTS.DAT", "1 2 myvar",
               "1 1 prog.exe bounds.exe prog.in value.out arch.out");
        f.read();
        EXPECT_EQ(f.s.problem.constraints.UserSVValueFile[1], "value.out");
        EXPECT_EQ(readText(f.work("prog.in")), "input");
    }
    for (int nper : {2, 1}) {
        // OP4 reads the "JustPassNoOfPeriod" integers; one stress period makes them 1.
        ConstraintsFolder f;
        f.readStimuli();
        // Set after readStimuli, so the constraints reader sees OP4 and the number of stress
        // periods chosen here. With one period the trailing integers 4, 6 and 7 are read but
        // stored as 1.
        f.s.problem.stimuli.OP = 4;
        f.s.problem.stimuli.NPER = nper;
        f.edit("CONSTRAINTS.DAT", "1 1 3 zone.dat 0 365.0", "1 1 3 zone.dat 0 365.0 4");
        f.edit("CONSTRAINTS.DAT", "1 1 2 5 5 365.0", "1 1 2 5 5 365.0 6");
        f.edit("CONSTRAINTS.DAT", "1 2 myvar", "1 2 myvar 7");
        readConstraintsDat(f.s);
        const ConstraintsModel& cs = f.s.problem.constraints;
        EXPECT_EQ(cs.CmaxJustPassNoOfPeriod[1], nper == 1 ? 1 : 4);
        EXPECT_EQ(cs.crJustPassNoOfPeriod[1], nper == 1 ? 1 : 6);
        EXPECT_EQ(cs.UserDefinedVariableJustPassNoOfPeriod[1], nper == 1 ? 1 : 7);
    }
}

TEST(ConstraintsReader, Stops) {
    // Per-table messages carry the table number and are checked with their exit code.
    auto dataError = [](int table) {
        return "Data input error (data is missing or incorrectly entered) in data table " +
               std::to_string(table) + " in CONSTRAINTS.DAT.";
    };
    // The generic message is checked by a separate helper that is given the file name and a second
    // name.
    const std::string generic =
        "Data is missing or incorretly entered in a data table in one of the VALTO *.DAT files.";
    // The count record, which the cases below change. Its last entry, 21, exceeds the limit of 20
    // user-defined variables; dropping an entry or adding one is refused generically.
    const std::string counts = "2 0 0 2 1 1 1 2 1 1 0 1 0 1 0 1 0 1";
    struct Case {
        std::string from, to, message;
        int exitCode;
    } cases[] = {
        {"1 2 -1 -2", "2 2 -1 -2", dataError(2), 0},
        {"1 2 -1 -2", "1 4 -1 -2 -3 -1", dataError(2), 0},
        {"1 2 -1 -2", "1 2 -1 -4", dataError(2), 0},
        {"1 2 -1 -2", "1 0", dataError(2), 0},
        {"2 2 6 6", "3 2 6 6", dataError(5), 0},
        {"1 1 2\nEND\n/* Data table 7", "1 1 3\nEND\n/* Data table 7", dataError(6), 0},
        {"1 1 2\nEND\n/* Data table 7", "1 0 2\nEND\n/* Data table 7", dataError(6), 0},
        // A drain group listing as many members as there are drains is rejected.
        {"/* Data table 10: drain groups */\n1 1 2", "/* Data table 10: drain groups */\n1 2 1 2",
         "An invalid count was found in a group definition: Drain Groups", 0},
        {"1 1 8 8", "1 1 8", dataError(9), 0},
        {"1 1 3 zone.dat 0 365.0", "1 1 3 zone.dat 0 day", dataError(15), 0},
        {counts, "2 0 0 2 1 1 1 2 1 1 0 1 0 1 0 1 0 21",
         "The maximum number of user-defined variables is 20.", 0},
        {counts, "2 0 0 2 1 1 1 2 1 1 0 1 0 1 0 1 0", generic, -1},
        {"0 0 0\n0 0 0", "0 0 0\n0 0", generic, -1},
        {"0 0 0 0 0 0 0 0 0 0 0 0\nEND", "0 0 0 0 0 0 0 0 0 0 0\nEND", generic, -1},
        {counts, "2 0 0 2 1 1 1 2 1 1 0 1 0 1 0 1 0 1 99999999999", generic, -1},
        {counts, "2 0 0 2000000000 1 1 1 2 1 1 0 1 0 1 0 1 0 1", dataError(5), 0},
    };
    for (const Case& c : cases) {
        // Labels any failure with the replacement text of its case.
        SCOPED_TRACE(c.to);
        ConstraintsFolder f;
        f.readStimuli();
        f.edit("CONSTRAINTS.DAT", c.from, c.to);
        auto read = [&] { readConstraintsDat(f.s); };
        if (c.message == generic)
            EXPECT_TRUE(stopsWithGenericAt(read, "CONSTRAINTS.DAT", "CONSTRAINTS.001"));
        else
            EXPECT_TRUE(stopsWith(read, c.message, c.exitCode));
    }
}

}  // namespace
}  // namespace valto::test
