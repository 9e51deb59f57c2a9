#include "heuristics/soft_bound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "heuristics/ga_kernel.h"
#include "heuristics/ts_settings.h"
#include "models/simulation.h"
// after simulation.h, which declares what the support header uses
#include "models/model_test_support.h"

namespace valto {
namespace {

TabuSettings withFactor(double factor) {
    TabuSettings ts;
    ts.minRelaxFactor = ts.softBoundFactor = factor;
    ts.softBound = factor > 0;
    return ts;
}

TEST(SoftDecisionBound, SetUp) {
    struct Case {
        const char* what;
        double factor;
        bool objectivesAllow;
        double pure;
        int configuredTries;
        bool on;
        double bound;
        long triesLimit;
    } cases[] = {
        {"factor 0: off", 0, true, 7000, 0, false, 0, 0},
        {"an objective of state variables: off", 0.01, false, 7000, 0, false, 0, 0},
        {"best objective 0: nothing to bound", 0.01, true, 0, 0, false, 0, 0},
        {"bound |factor x u|, 200 tries when the configuration has none", 0.01, true, -7000, 0,
         true, 70, 200},
        {"the configured tries limit", 0.005, true, 8000, 50, true, 40, 50},
    };
    for (const Case& c : cases) {
        SoftDecisionBound b;
        const std::string line =
            setUpSoftBound(b, withFactor(c.factor), c.objectivesAllow, c.pure, c.configuredTries);
        EXPECT_EQ(b.on, c.on) << c.what;
        EXPECT_EQ(line.empty(), c.factor == 0) << c.what;
        if (!c.on) continue;
        EXPECT_DOUBLE_EQ(b.test.tolerance, c.bound) << c.what;
        EXPECT_DOUBLE_EQ(b.smallest, 0.005 * c.bound) << c.what;
        EXPECT_EQ(b.triesLimit, c.triesLimit) << c.what;
    }
    // An off bound accepts every candidate without evaluating it.
    SoftDecisionBound off;
    EXPECT_EQ(softBoundRefused(off), "");
    EXPECT_EQ(off.reductions, 0);
}

// Every tries-limit refusals the bound loses 10 percent of itself; 0.9^51 is the first power at or
// below 0.005, so the 51st lowering switches it off.
TEST(SoftDecisionBound, LoweredEveryTriesLimitAndSwitchedOffAtHalfAPercent) {
    SoftDecisionBound b;
    setUpSoftBound(b, withFactor(0.01), true, 10000, 3);  // bound 100, a lowering every 3 refusals
    double expected = 100;
    for (int lowering = 1; lowering <= 51; ++lowering) {
        for (int k = 1; k <= 3; ++k) {
            ++b.test.rejected;  // as the test counts a refused candidate
            const std::string line = softBoundRefused(b);
            if (k < 3) {
                EXPECT_EQ(line, "") << lowering << " " << k;
                continue;
            }
            expected *= 0.9;
            EXPECT_NEAR(b.test.tolerance, expected, 1e-9 * expected);
            EXPECT_EQ(b.reductions, lowering);
            if (lowering < 51) {
                EXPECT_TRUE(b.on) << lowering;
                EXPECT_NE(line.find("the bound is lowered to"), std::string::npos) << line;
            }
        }
    }
    EXPECT_FALSE(b.on);
    EXPECT_LE(b.test.tolerance, 0.5);
    EXPECT_GT(b.test.tolerance / 0.9, 0.5);
    // Once off, refusals change nothing.
    EXPECT_EQ(softBoundRefused(b), "");
    EXPECT_EQ(b.reductions, 51);
}

TEST(SoftDecisionBound, LogLines) {
    SoftDecisionBound b;
    EXPECT_EQ(setUpSoftBound(b, withFactor(0.01), true, -7000, 0),
              "\nSoft decision bound: 70 (MinRelaxFactor 0.01 x -7000, the objective without "
              "penalties of the best strategy); lowered by 10 percent after every 200 strategies "
              "it refuses, off at 0.35");
    EXPECT_EQ(setUpSoftBound(b, withFactor(0.01), false, -7000, 0),
              "\nSoft decision bound: off, an objective of OBJECTIVES.DAT depends on simulated "
              "state variables");
    setUpSoftBound(b, withFactor(0.01), true, 1000, 1);  // bound 10, smallest 0.05
    b.test.rejected = 7;
    EXPECT_EQ(softBoundRefused(b),
              "\n-- 7 strategies refused by the soft decision bound: the bound is lowered to 9");
    b.test.tolerance = 0.055;
    EXPECT_EQ(softBoundRefused(b),
              "\n-- 7 strategies refused by the soft decision bound: the bound (0.0495) has fallen "
              "to 0.5 percent of its start (10) and is switched off");
}

// One pumping block of one cell and one user-defined state variable, the objective (code 700).
// The soft-bound program reads the candidate's rate from the well package written for it and
// gives its withdrawal as the variable's value, so the prediction is the candidate's own.
TEST(SoftDecisionBound, UserDefinedValuesComeFromTheSoftBoundProgram) {
    test::SessionFixture f;
    Session& s = f.s;
    test::setGrid(s, 1, 3, 3, 1);
    test::setPumpingBlocks(s, {{{1, 2, 2, 1.0, 0.1}}});
    test::writeText(f.data("wells.wel"), "0");
    test::setModelFiles(s, {{"WEL", 12, "wells.wel"}});
    s.log.open(s.folders.work);
    ConstraintsModel& c = s.problem.constraints;
    c.NUserDefinedVariable = 1;
    c.UserSVoption.create(1, 1, "UserSVoption");
    c.UserSVoption[1] = 1;
    for (Vec<std::string>* v : {&c.UserSVProgram, &c.UserSVBoundsProgram, &c.UserSVInputFile,
                                &c.UserSVValueFile, &c.UserSVArchiveFile, &c.UserSVName})
        v->create(1, 1, "UserSV");
    c.UserSVProgram[1] = "absent.sh";  // the simulation's program, which cannot start
    c.UserSVBoundsProgram[1] = "bound.sh";
    c.UserSVInputFile[1] = "none";
    c.UserSVValueFile[1] = "value.txt";
    c.UserSVArchiveFile[1] = "value.txt";
    const std::filesystem::path script = std::filesystem::path(s.folders.program) / "bound.sh";
    test::writeText(script, "#!/bin/sh\nawk 'NR == 3 { print -$4 }' wells.wel > value.txt\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    ObjectivesModel& o = s.problem.objectives;
    o.NOBJ = 1;
    for (Vec<int>* v : {&o.OBJTYPE, &o.OBJTEST}) v->create(1, 1, "OBJ");
    for (Vec<double>* v : {&o.OBJWT, &o.OBJLO, &o.OBJUP}) v->create(1, 1, "OBJ");
    o.OBJTYPE[1] = 700;
    o.OBJTEST[1] = kObjUserDefined;
    o.OBJWT[1] = 1;
    o.OBJLO[1] = -1e30;
    o.OBJUP[1] = 1e30;
    o.cUserDefinedVariable.create(1, 1, "cUserDefinedVariable");
    o.cUserDefinedVariable[1] = 1;

    SoftDecisionBound b;
    setUpSoftBound(b, withFactor(0.1), true, 100, 0);  // bound 10
    SimulationContext sim(s, s.folders.work);
    EvaluationState e;
    const GaLayout g = makeGaLayout(1, 1, 8);
    Individual candidate = makeIndividual(g);
    struct Case {
        double rate, best;
        bool feasibleBest, accepted;
    } cases[] = {
        {-50, 100, true, true},   // 50 < 100 - 10
        {-95, 100, true, false},  // 95 does not beat 100 by 10
        {-90, 100, true, false},  // equal to best - bound: refused
        {-95, 100, false, true},  // no feasible best yet: no test
        {-80, 200, true, true},
    };
    int refused = 0;
    for (const Case& k : cases) {
        candidate.value(g, 1, 1) = k.rate;
        EXPECT_EQ(softBoundAccepts(s, b, e, 2, sim, candidate, k.best, k.feasibleBest), k.accepted)
            << k.rate << " " << k.best;
        if (!k.accepted) ++refused;
    }
    EXPECT_EQ(b.test.rejected, refused);
}

}  // namespace
}  // namespace valto
