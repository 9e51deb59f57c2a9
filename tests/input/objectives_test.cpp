/*
 * Tests the OBJECTIVES.DAT reader. ObjectivesFolder rewrites STIMULI.DAT into an OP0 file with one
 * strategy, then reads STIMULI.DAT, CONSTRAINTS.DAT and OBJECTIVES.DAT in that order. The tests
 * check the parsed arrays, indexed from 1, and the two flags that follow from the objective codes.
 * They also check that a second reading replaces rather than adds, and which stop each kind of bad
 * record raises.
 */
#include <gtest/gtest.h>

#include "input/problem_folder.h"

namespace valto::test {
namespace {

struct ObjectivesFolder : ProblemFolder {
    ObjectivesFolder() { makeStimuliOp0WithOneStrategy(); }
    void read() {
        readStimuli();
        readConstraintsDat(s);
        readObjectivesDat(s);
    }
};

TEST(ObjectivesReader, ReadsTheFixture) {
    ObjectivesFolder f;
    f.read();
    const ObjectivesModel& o = f.s.problem.objectives;
    ASSERT_EQ(o.NOBJ, 4);
    EXPECT_EQ(o.OBJTYPE[3], 13);
    EXPECT_EQ(o.OBJTEST[1], kObjWeightedRates);
    EXPECT_EQ(o.OBJTEST[2], kObjLiftCost);
    EXPECT_EQ(o.OBJTEST[3], kObjGoalSumAbs);
    EXPECT_EQ(o.OBJTEST[4], kObjExtreme);
    EXPECT_EQ(o.NVAR[3], 2);
    EXPECT_EQ(o.NVAR[1], 0);
    EXPECT_DOUBLE_EQ(o.OBJLO[1], -1e30);
    EXPECT_DOUBLE_EQ(o.CWB(3, 2), 2.0);
    EXPECT_DOUBLE_EQ(o.CDB(1, 1), 0.5);
    EXPECT_EQ(o.WBHDQOBJ[2], 2);
    EXPECT_DOUBLE_EQ(o.WBPGSELEV(3, 2), 102.0);
    EXPECT_DOUBLE_EQ(o.CWBQ(2, 1), 0.2);
    EXPECT_EQ(o.DBSTGQOBJ[1], 1);
    EXPECT_DOUBLE_EQ(o.CDBQ(1, 2), 0.4);
    EXPECT_EQ(o.maxGoalItems, 2);
    EXPECT_DOUBLE_EQ(o.HDGOAL(2, 2), 96);
    EXPECT_DOUBLE_EQ(o.PP(2, 1), 3);
    EXPECT_DOUBLE_EQ(o.PN(1, 2), 2);
    // Objectives 3 (heads) depends on simulated state variables.
    EXPECT_FALSE(o.decisionVariablesOnly);
    EXPECT_FALSE(o.softDecisionBoundsAllowed);

    // NOBJ stays 4 rather than 8 after a second call, so the model is set afresh on each reading.
    readObjectivesDat(f.s);
    EXPECT_EQ(o.NOBJ, 4);
    EXPECT_DOUBLE_EQ(o.HDGOAL(2, 2), 96);
}

TEST(ObjectivesReader, GoalArraysAndSwitches) {
    ObjectivesFolder f;
    // Two goal objectives over 2 heads and 2 drains; a code-79 goal reads one triple; a
    // code-8 (groups) sum of squares.
    f.put("OBJECTIVES.DAT",
          "1 1 0 1\n1 1 1\n2 1 1\n3 1 1\n1 1 1\nEND\n"
          "21 1 0 1\n1 -5 1 1 -6 1 1\n2 -7 1 1 -8 1 1\nEND\n"
          "79 1 0 1\n1 3 4 5\nEND\n"
          "8 1 0 1\n1 10 1 11 1\n2 20 2 21 2\nEND\n"
          "600 1 0 1\nEND\n"
          "trailing words\n");
    // The file has words after its last END, and reading still succeeds.
    f.read();
    const ObjectivesModel& o = f.s.problem.objectives;
    ASSERT_EQ(o.NOBJ, 5);
    // Code 600 is still counted as the fifth objective, with the test kind kObjNone.
    EXPECT_EQ(o.OBJTEST[5], kObjNone);
    // The code-21 record for item 2 lists the goals -7 and then -8, and DRIGOAL(2, 2) takes the
    // second.
    EXPECT_DOUBLE_EQ(o.DRIGOAL(2, 2), -8);
    EXPECT_DOUBLE_EQ(o.UserDefinedVariableGoal(1, 2), 3);
    EXPECT_DOUBLE_EQ(o.PGRPGOAL(2, 2), 21);
    // PS keeps the last goal objective's weights.
    EXPECT_DOUBLE_EQ(o.PS(2, 1), 2);
    EXPECT_FALSE(o.decisionVariablesOnly);

    ObjectivesFolder g;
    g.put("OBJECTIVES.DAT", "1 1 0 1\n1 1 1\n2 1 1\n3 1 1\n1 1 1\nEND\n382 1 0 1\nEND\n");
    // With only a code-1 objective and code 382, both flags are set: decisionVariablesOnly and
    // softDecisionBoundsAllowed.
    g.read();
    EXPECT_TRUE(g.s.problem.objectives.decisionVariablesOnly);
    EXPECT_TRUE(g.s.problem.objectives.softDecisionBoundsAllowed);

    ObjectivesFolder h;
    h.put("OBJECTIVES.DAT", "700 1 0 1\n1 2.5\nEND\n");
    // A single code-700 objective, whose item 1 carries 2.5, clears decisionVariablesOnly but
    // still allows soft decision bounds.
    h.read();
    EXPECT_FALSE(h.s.problem.objectives.decisionVariablesOnly);
    EXPECT_TRUE(h.s.problem.objectives.softDecisionBoundsAllowed);
    EXPECT_DOUBLE_EQ(h.s.problem.objectives.cUserDefinedVariable[1], 2.5);
}

TEST(ObjectivesReader, Stops) {
    const std::string generic =
        "Data is missing or incorretly entered in a data table in one of the VALTO *.DAT files.";
    struct Case {
        std::string from, to, message;
        int exitCode;
    } cases[] = {
        {"3 2.0 2.0", "4 2.0 2.0",
         "An item number of OBJECTIVES.DAT is out of sequence: Pumping Blocks Weights -- "
         "Expected = 3 -- Found = 4",
         0},
        {"1 0.5 0.5", "2 0.5 0.5",
         "An item number of OBJECTIVES.DAT is out of sequence: Diversions Blocks Weights -- "
         "Expected = 1 -- Found = 2",
         0},
        {"3 1 102.0", "4 1 102.0",
         "An item number of OBJECTIVES.DAT is out of sequence: Block Pumping Cells Lift Weights "
         "-- Expected = 3 -- Found = 4",
         0},
        {"2 95 3 4", "1 95 3 4",
         "An item number of OBJECTIVES.DAT is out of sequence: Goal Prog. Sum Abs. Dev. -- "
         "Expected = 2 -- Found = 1",
         0},
        {"1 0.5 0.5\nEND", "1 0.5 0.5 0.5\nEND", generic, -1},
        {"382 1.0 -1e30 1e30\nEND", "382 1.0 -1e30 1e30\n", generic, -1},
        {"2 95 3 4  96 3 4", "2 95 3 4  96 3", generic, -1},
    };
    // Out-of-sequence item numbers stop with a message naming the table, the found number and the
    // expected number, with exit code 0. Extra, short or unterminated data stops with the generic
    // message and exit code -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        ObjectivesFolder f;
        f.edit("OBJECTIVES.DAT", c.from, c.to);
        // Stimuli and constraints are read outside the lambda, so any stop the check sees comes
        // from readObjectivesDat itself.
        f.readStimuli();
        readConstraintsDat(f.s);
        auto read = [&] { readObjectivesDat(f.s); };
        // The message picks the checker: for the generic one, only the start is compared, together
        // with the file name and its working copy OBJECTIVES.001.
        if (c.message == generic)
            EXPECT_TRUE(stopsWithGenericAt(read, "OBJECTIVES.DAT", "OBJECTIVES.001"));
        else
            EXPECT_TRUE(stopsWith(read, c.message, c.exitCode));
    }
}

}  // namespace
}  // namespace valto::test
