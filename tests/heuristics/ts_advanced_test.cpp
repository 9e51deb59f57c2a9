// The advanced option of AutoGA-TS (its schedule over the generations and the re-tuning after
// stagnation) and the tabu block of the OP2 input echo, with expectations worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "heuristics/ga_settings.h"
#include "heuristics/input_echo.h"
#include "heuristics/ts_settings.h"
#include "support/test_support.h"

namespace valto::test {
namespace {

// One stress period of pumping blocks, mean bound range B = 1000, smallest range s = 500, G = 20
// generations, P8 = 0.01.
AdvancedRun twentyGenerations() {
    AdvancedRun run;
    run.generations = 20;
    run.operation = 2;
    run.NWB = 2;
    run.B = 1000;
    run.smallestRange = 500;
    return run;
}

TabuSettings advancedSettings(int autoGaTs) {
    TabuSettings ts;
    ts.read = true;
    ts.autoGaTs = autoGaTs;
    ts.advanced = 1;
    ts.P[8] = 0.01;
    return ts;
}

TEST(AdvancedGaTs, FirstGenerationSetsThePresetOfTheOption) {
    GaSettings ga;
    ga.NELITE = 6;
    ga.elitesOnly = 1;
    TabuSettings one = advancedSettings(1);
    advancedSchedule(one, ga, 1, twentyGenerations());
    EXPECT_EQ(one.NTOP, 4);  // NELITE - 2
    EXPECT_DOUBLE_EQ(one.activation, -0.33);
    EXPECT_EQ(one.startGeneration, 14);  // 20 - int(0.33 x 20)
    EXPECT_DOUBLE_EQ(one.TSFAC1, 1);     // 0.001 x B
    EXPECT_DOUBLE_EQ(one.TSFAC2, 150);
    EXPECT_DOUBLE_EQ(one.TSFAC3, 100);
    EXPECT_DOUBLE_EQ(one.TSFAC4, 1000);
    EXPECT_DOUBLE_EQ(one.TSFAC5, 0);  // no closeness test for the other parents
    EXPECT_DOUBLE_EQ(one.TSFAC6, 300);
    EXPECT_DOUBLE_EQ(one.W, 25);
    EXPECT_DOUBLE_EQ(one.MMRP, 5);  // P8 x s
    EXPECT_EQ(ga.elitesOnly, 0);
    EXPECT_DOUBLE_EQ(ga.sameParentProbability, 0.05);
    EXPECT_DOUBLE_EQ(one.minRelaxFactor, 0.005);  // 0 in TS.DAT
    EXPECT_TRUE(one.softBound);
    EXPECT_DOUBLE_EQ(one.softBoundFactor, 0.005);

    // AutoGA-TS 2 keeps an entered activation and its MinRelaxFactor.
    TabuSettings two = advancedSettings(2);
    two.savedActivation = -0.25;
    two.minRelaxFactor = 0.02;
    advancedSchedule(two, ga, 1, twentyGenerations());
    EXPECT_DOUBLE_EQ(two.activation, -0.25);
    EXPECT_EQ(two.startGeneration, 15);
    EXPECT_DOUBLE_EQ(two.TSFAC1, 10);  // P8 x B, as TSFAC5
    EXPECT_DOUBLE_EQ(two.TSFAC5, 10);
    EXPECT_DOUBLE_EQ(two.TSFAC2, 150);
    EXPECT_DOUBLE_EQ(two.TSFAC6, 200);
    EXPECT_DOUBLE_EQ(two.softBoundFactor, 0.02);
}

// Later generations of G = 40 (quarters at 10, 20, 30): TSFAC5 set or lowered, TSFAC1 lowered
// from the second quarter on, MMRP by the part of the run.
TEST(AdvancedGaTs, ScheduleByThePartOfTheRun) {
    struct Case {
        int r;
        double TSFAC5, TSFAC1, MMRP;
    } cases[] = {
        {8, 10, 5, 3.333},  // r <= 0.2 G: TSFAC5 = P8 x B
        {9, 6.666, 5, 3.333},      {10, 2.222, 2.222, 1.111}, {20, 0.7406, 0.7406, 0.3703},
        {30, 0.246, 0.246, 0.123},
    };
    AdvancedRun run = twentyGenerations();
    run.generations = 40;
    for (const Case& c : cases) {
        GaSettings ga;
        ga.NELITE = 6;
        TabuSettings ts = advancedSettings(1);
        ts.TSFAC5 = 50;
        ts.TSFAC1 = 5;
        ts.NTOP = 4;
        ts.activation = -0.33;
        advancedSchedule(ts, ga, c.r, run);
        EXPECT_NEAR(ts.TSFAC5, c.TSFAC5, 1e-9) << c.r;
        EXPECT_NEAR(ts.TSFAC1, c.TSFAC1, 1e-9) << c.r;
        EXPECT_NEAR(ts.MMRP, c.MMRP, 1e-9) << c.r;
        const bool lastQuarter = c.r >= 30;
        EXPECT_EQ(ts.activation, lastQuarter ? 100 : -0.33) << c.r;
        EXPECT_EQ(ts.NTOP, lastQuarter ? 2 : 4) << c.r;
        EXPECT_EQ(ga.NELITE, lastQuarter ? 2 : 6) << c.r;
    }
    // Values already below the schedule stay; entered TSFAC5 and MMRP win.
    GaSettings ga;
    TabuSettings low = advancedSettings(1);
    low.TSFAC5 = low.TSFAC1 = 1;
    advancedSchedule(low, ga, 10, run);
    EXPECT_DOUBLE_EQ(low.TSFAC5, 1);
    EXPECT_DOUBLE_EQ(low.TSFAC1, 1);
    TabuSettings entered = advancedSettings(1);
    entered.enteredTSFAC5 = 0.002;
    entered.enteredMMRP = 7;
    advancedSchedule(entered, ga, 20, run);
    EXPECT_DOUBLE_EQ(entered.TSFAC5, 2);
    EXPECT_DOUBLE_EQ(entered.MMRP, 7);
}

// Window 3, POP 20 (h = 2), G' = 40 (e = 4), at most 5 adjustments.
TEST(AdvancedGaTs, StagnationCheckAdjustsAfterTheWindow) {
    GaSettings ga;
    ga.POP = 20;
    TabuSettings ts = advancedSettings(1);
    ts.adjustmentWindow = 3;
    ts.maxAdjustments = 5;
    ts.NTOP = 4;
    ts.W = 25;
    ts.TSFAC1 = 1, ts.TSFAC2 = 150, ts.TSFAC3 = 100, ts.TSFAC4 = 1000, ts.TSFAC5 = 10;
    ts.TSFAC6 = 300;
    ts.P = {0, 2, 2, 1, 1, 1, 1, 2, 0.01};
    const double REF = 7000, B = 1000;
    EXPECT_EQ(stagnationCheck(ts, ga, 1, REF, true, 40, B), "");
    EXPECT_EQ(ts.lastImprovement, 1);
    // No improvement since generation 1: the first adjustment at generation 4.
    for (int r : {2, 3}) stagnationCheck(ts, ga, r, REF, true, 40, B);
    EXPECT_EQ(ts.adjustments, 0);
    stagnationCheck(ts, ga, 4, REF, true, 40, B);
    EXPECT_EQ(ts.adjustments, 1);
    EXPECT_EQ(ts.lastCheck, 4);
    EXPECT_EQ(ts.NTOP, 2);                   // h
    EXPECT_DOUBLE_EQ(ts.activation, -0.33);  // re-scaled: start int(40 x 0.67)
    EXPECT_EQ(ts.startGeneration, 26);
    EXPECT_DOUBLE_EQ(ga.sameParentProbability, 0.1);

    // An improvement of at least one unit: the window runs from the last improvement.
    ts.lastBest = REF - 5;
    ts.lastImprovement = 6;
    stagnationCheck(ts, ga, 8, REF, true, 40, B);
    EXPECT_EQ(ts.adjustments, 1);
    stagnationCheck(ts, ga, 9, REF, false, 40, B);  // counted, nothing re-scaled: not feasible
    EXPECT_EQ(ts.adjustments, 2);
    EXPECT_EQ(ts.lastImprovement, 9);

    // In the last third, beyond the largest number of adjustments.
    ts.adjustments = 5;
    ts.lastImprovement = 20;
    EXPECT_EQ(stagnationCheck(ts, ga, 27, REF, true, 40, B), "\n###No more adjustments possible");
    // Within it: the last-third re-scale, W x P7, elites only.
    ts.adjustments = 3;
    ts.lastImprovement = 20;
    EXPECT_EQ(stagnationCheck(ts, ga, 27, REF, true, 40, B), "");
    EXPECT_DOUBLE_EQ(ts.activation, 85);
    EXPECT_DOUBLE_EQ(ts.W, 50);
    EXPECT_EQ(ga.elitesOnly, 1);
    EXPECT_DOUBLE_EQ(ga.sameParentProbability, 0.05);
}

std::string tabuBlock(const std::string& log) {
    const size_t from = log.find("\n**TS DATA:");
    return from == std::string::npos ? log : log.substr(from);
}

TEST(InputEcho, TabuBlockOfOp2) {
    SessionFixture f;
    f.s.problem.stimuli.NSIMS = 110;
    f.s.problem.stimuli.NWB = 6;
    f.s.problem.stimuli.NPER = 1;
    f.s.log.open(f.s.folders.work);
    GaSettings ga;
    ga.N1 = 50;
    ga.POP = 20;
    ga.tabuFlag = 1;
    TabuSettings ts;
    ts.NTOP = 2;
    ts.activation = 30;
    ts.tsCrossover = 0.8;
    ts.tsMutation = 0.06;
    ts.W = 25;
    ts.TSFAC1 = 0.002, ts.TSFAC2 = 0.2, ts.TSFAC3 = 0.02, ts.TSFAC4 = 0.5, ts.TSFAC5 = 0.004;
    ts.TSFAC6 = kNoStepLimit;
    ts.subsetOption = 1;
    ts.subsetStartGeneration = 3;
    ts.feasibilitySubsets = 2;
    ts.objectiveSubsets = 1;
    ts.minRelaxFactor = 0.01;
    ts.MMRP = 50;
    writeInputEchoOp2(f.s, ga, &ts);
    f.s.log.close();
    EXPECT_EQ(tabuBlock(readText(f.work("Msg.$$$"))),
              "\n**TS DATA:"
              "\nNumber of TS elites:                            2"
              "\nTS Activation flag   :                       0.300"
              "\nTS crossover probability:                    0.800"
              "\nTS mutation probability:                     0.060"
              "\nPerc. strategies counted towards tabu list:  25.00"
              "\nTSFAC1:                                      0.002000"
              "\nTSFAC2:                                      0.200000"
              "\nTSFAC3:                                      0.020000"
              "\nTSFAC4:                                      0.500000"
              "\nTSFAC5:                                      0.004000"
              "\nTSFAC6:                                         0"
              "\nPerform subset optimization:                    1"
              "\nMultiple stress periods flag:                   0"
              "\nGen. no. at which subset opt. starts:\t        3"
              "\nNumber of subsets ranked on feasibility:        2"
              "\nNumber of subsets ranked on obj. value:         1"
              "\nMinRelaxFactor:                              0.010000"
              "\nMiddel bound for pumping blocks:              50.00"
              "\n*** End echo of input data ***\n");

    // With AutoGA-TS the block is its flag alone.
    SessionFixture g;
    g.s.log.open(g.s.folders.work);
    ts.autoGaTs = 2;
    writeInputEchoOp2(g.s, ga, &ts);
    g.s.log.close();
    EXPECT_EQ(tabuBlock(readText(g.work("Msg.$$$"))),
              "\n**TS DATA:\nAutoGA-TS Flag:                                 2"
              "\n*** End echo of input data ***\n");
}

}  // namespace
}  // namespace valto::test
