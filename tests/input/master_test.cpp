/*
 * Tests the MASTER.DAT reader on a copy of the fixture data folder. Each test may replace one
 * fragment of the file, then runs preprocess and readMasterDat, and checks either the parsed
 * MasterOptions or the text and exit code of the stop. Every folder starts with OP 2 and QERN 3 in
 * the stimuli settings, and the stop cases set OP again before reading.
 */
#include <gtest/gtest.h>

#include "core/preprocess.h"
#include "engine/run_steps.h"
#include "input/problem_folder.h"

namespace valto::test {
namespace {

struct MasterFolder : ProblemFolder {
    MasterFolder() {
        s.problem.stimuli.QERN = 3;
        s.problem.stimuli.OP = 2;
    }
    // preprocess runs first, with the input name and the working-copy name, and then
    // readMasterDat, in the same order as the OP2 run of the fuzz test; each call to read repeats
    // both steps.
    void read() {
        preprocess(s, "MASTER.DAT", "MASTER.001");
        readMasterDat(s);
    }
};

TEST(MasterReader, ReadsTheFixture) {
    MasterFolder f;
    f.read();
    const MasterOptions& m = f.s.problem.master;
    EXPECT_EQ(m.automatedCount, 0);
    EXPECT_EQ(m.simulationLog, 1);
    EXPECT_EQ(m.keepEliteFiles, 0);  // always 0, whatever the file says
    EXPECT_EQ(m.KeepPreviousRuns, 0);
    ASSERT_EQ(m.extraFiles.size(), 2u);
    // Two extra files are listed, but only extra.txt reaches the work folder. The reader still
    // finishes without a stop although missing.txt is never copied.
    EXPECT_EQ(readText(f.work("extra.txt")), "extra data\n");
    EXPECT_FALSE(std::filesystem::exists(f.work("missing.txt")));
    EXPECT_EQ(m.stirCreationFlag, 1);
    EXPECT_EQ(m.computeObjectives, 1);
    EXPECT_DOUBLE_EQ(m.penaltyCoefficient, 1000.0);
    EXPECT_EQ(m.periodloops, 0);
    EXPECT_TRUE(m.read);
}

TEST(MasterReader, AutomatedOperationsAndPeriodloops) {
    MasterFolder f;
    // Two automated operations, followed by two batch file names; the periodloops edit gives two
    // update entries of an action and a file each, the second being myprog with file none.
    f.edit("MASTER.DAT", "/* Automated operations */\n0", "2 1 2 first.bat second.bat");
    f.edit("MASTER.DAT", "/* Data table 7: periodloops */\n0",
           "2 1 2 UpdateFromDataFolder well.dat myprog none");
    f.read();
    // extraFiles and batchFiles still hold two names after the second call, so a repeated reading
    // replaces the lists rather than adding to them.
    f.read();  // a second reading sets everything afresh
    const MasterOptions& m = f.s.problem.master;
    EXPECT_EQ(m.automatedOperations[2], 2);
    ASSERT_EQ(m.batchFiles.size(), 2u);
    EXPECT_EQ(m.batchFiles[1], "second.bat");
    EXPECT_EQ(m.periodloops, 2);
    EXPECT_EQ(m.patternOption, 1);
    ASSERT_EQ(m.updates.size(), 2u);
    EXPECT_EQ(m.updates[0].action, "UpdateFromDataFolder");
    EXPECT_EQ(m.updates[1].file, "none");
    EXPECT_EQ(m.extraFiles.size(), 2u);

    // One automated operation has no batch file names.
    MasterFolder g;
    g.edit("MASTER.DAT", "/* Automated operations */\n0", "1 3");
    g.read();
    EXPECT_TRUE(g.s.problem.master.batchFiles.empty());
}

TEST(MasterReader, Stops) {
    const char* table7 = "/* Data table 7: periodloops */\n0";
    struct Case {
        const char* from;
        const char* to;
        int op;
        const char* message;
        int exitCode;
    } cases[] = {
        {table7, "2 1 x", 2, "Data is missing for using periodloops (data table 7 in MASTER.DAT",
         0},
        {table7, "x", 2, "Input data is missing in data table 7 in MASTER.DAT", -1},
        {table7, "2 0 0", 3, "Periodloops can only be used for OP2", 0},
        // The file ends inside the last update entry.
        {"/* Data table 7: periodloops */\n0\n/* unused */\n0 0 0 0 0 0 0 0 0 0 0 0\nEND\n",
         "1 0 2 MoveToWorkFolder a.dat b.dat", 2,
         "Input data is missing in data table 7 in MASTER.DAT", -1},
        {"0 0 0 0 0 0 0 0 0 0 0 0\nEND", "0 0 0 0 0 0 0 0 0 0 0 0 0\nEND", 2,
         "Data is missing or there is more data than necessary in MASTER.DAT.", -1},
        {"1 1 1000.0", "1 x 1000.0", 2,
         "Data is missing or there is more data than necessary in MASTER.DAT.", -1},
    };
    // Each case starts from a fresh fixture copy, so only its own edit is in effect, and its OP
    // overrides the 2 set by the constructor.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        MasterFolder f;
        f.s.problem.stimuli.OP = c.op;
        f.edit("MASTER.DAT", c.from, c.to);
        EXPECT_TRUE(stopsWith([&] { f.read(); }, c.message, c.exitCode));
    }
    // OP3 with a single periodloop is accepted.
    MasterFolder f;
    f.s.problem.stimuli.OP = 3;
    f.edit("MASTER.DAT", table7, "1 0 0");
    f.read();
    EXPECT_EQ(f.s.problem.master.periodloops, 1);
}

}  // namespace
}  // namespace valto::test
