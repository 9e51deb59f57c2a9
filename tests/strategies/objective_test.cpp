/*
 * Checks how evaluateStrategy scores a strategy for a small two-block, two-period problem, and how
 * it reports feasibility. It also covers penaltyFactor, setObjectiveScale, softDecisionBoundTest,
 * the save and restore of block rates, and keepZoneViolationFile. Two parameterized tables drive
 * most checks. In each, a case gets a fresh tinyProblem, changes it through its setUp callback,
 * and is then evaluated with tinyStrategy. The first table uses a penalty coefficient of 0, so the
 * penalized value must equal the objective. The second uses a coefficient of 10 with a scale and
 * offset whose penalty factor is 3, so one unit of violation costs 30. evaluateStrategy writes its
 * feasibility and rule-violation results back into the EvaluationState the caller passes, so the
 * tests read results from both the returned Evaluation and that state.
 */
#include "strategies/objective.h"

#include <gtest/gtest.h>

#include <functional>

#include "models/model_layout.h"
#include "strategies/evaluation_problem.h"
#include "support/test_support.h"

namespace valto {
namespace {

using test::addGroupOfBothBlocks;
using test::addObjective;
using test::makeMat;
using test::makeVec;
using test::tinyProblem;
using test::tinyStrategy;

// ---- Objective kinds, without penalties (C = 0) ----

struct KindCase {
    // Readable case label; the name generator turns it into the gtest parameter name.
    const char* what;
    // Changes the freshly built tiny problem before it is evaluated, usually by adding one
    // objective and its coefficient arrays.
    std::function<void(ProblemModel&)> setUp;
    // With no penalty coefficient this one number is checked as the objective, the penalized value
    // and the last entry of objectiveValues.
    double expected;
};

class ObjectiveKinds : public ::testing::TestWithParam<KindCase> {};

// Each case must be feasible, because nothing in the kind table sets a bound that the tiny
// strategy breaks.
TEST_P(ObjectiveKinds, ValueOfTheTinyStrategy) {
    const KindCase& k = GetParam();
    ProblemModel pm = tinyProblem();
    k.setUp(pm);
    EvaluationState e;
    // The last argument is the penalty coefficient C; with 0, no bound or rule can add to the
    // penalized value.
    const Evaluation r = evaluateStrategy(pm, e, tinyStrategy(), ValueSource::StirRow, 0);
    EXPECT_DOUBLE_EQ(r.objective, k.expected);
    EXPECT_DOUBLE_EQ(r.penalized, k.expected);
    EXPECT_EQ(r.feasibility, kFeasible);
    // back() is the value of the objective the case added last; per-objective values are stored
    // without their weights.
    EXPECT_DOUBLE_EQ(r.objectiveValues.back(), k.expected);
}

// Adds objective code 1 of the weighted-rate kind; the tests below reuse it as a known -11
// baseline.
void weightedRates(ProblemModel& pm) {
    addObjective(pm, 1, kObjWeightedRates);
    // The matrix is indexed (block, period) from 1: CWB(2,1)=3 meets b2's first-period rate 0, and
    // CWB(1,2)=2 meets b1's second-period rate -2.
    makeMat(pm.objectives.CWB, 2, 2, 1.0);
    pm.objectives.CWB(1, 2) = 2;
    pm.objectives.CWB(2, 1) = 3;
}

// PP weighs heads above the goal and PN heads below it. With goal 98, head 100 gives 2 x 2 and
// head 95 gives 3 x 3.
void headGoals(ProblemModel& pm, int code, int kind, double goal) {
    addObjective(pm, code, kind);
    // One goal row holding a value for each of the two periods.
    makeMat(pm.objectives.HDGOAL, 1, 2, goal);
    makeMat(pm.objectives.PP, 1, 2, 2.0);
    makeMat(pm.objectives.PN, 1, 2, 3.0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ObjectiveKinds,
    ::testing::Values(
        // CWB (1,1)=1 (1,2)=2 (2,1)=3 (2,2)=1: -3x1 + 0x3 + -2x2 + -4x1 = -11
        KindCase{"weighted rates", weightedRates, -11},
        // elevation 120, lift weight 1, head location 1:
        // p1 -3x(120-100) = -60; p2 -2x(120-95) + -4x(120-95) = -150; total -210
        KindCase{"lift cost",
                 [](ProblemModel& pm) {
                     // Code 2 selects the lift-cost form; the result is negative because the tiny
                     // strategy's rates are extraction (negative).
                     addObjective(pm, 2, kObjLiftCost);
                     // Both blocks point at head location 1, so both are lifted from the heads of
                     // location 1 (100 and 95).
                     makeVec(pm.objectives.WBHDQOBJ, 2, 1);
                     makeMat(pm.objectives.WBPGSELEV, 2, 2, 120.0);
                     makeMat(pm.objectives.CWBQ, 2, 2, 1.0);
                 },
                 -210},
        // CIWB b1 (5, 7), b2 (11, 13): b1 first active in p1 -> 5 (once, though it pumps in
        // both periods), b2 first active in p2 -> 13; total 18
        KindCase{"installation",
                 [](ProblemModel& pm) {
                     addObjective(pm, 500, kObjInstallation);
                     makeMat(pm.objectives.CIWB, 2, 2, 0.0);
                     // Only (1,1) and (2,2) reach the expected 18. b1 is already installed when it
                     // pumps again in period 2, so 7 is skipped, and b2's period-1 rate is 0, so
                     // 11 is skipped.
                     pm.objectives.CIWB(1, 1) = 5;
                     pm.objectives.CIWB(1, 2) = 7;
                     pm.objectives.CIWB(2, 1) = 11;
                     pm.objectives.CIWB(2, 2) = 13;
                 },
                 18},
        KindCase{"previous value of nothing", [](ProblemModel& pm) { addObjective(pm, 0, 4); }, 0},
        // heads 100, 95, goal 98, PP 2, PN 3: 2x2 + 3x3 = 13
        KindCase{"goal sum of absolute deviations",
                 [](ProblemModel& pm) { headGoals(pm, 13, kObjGoalSumAbs, 98); }, 13},
        // goal 99: 1^2 + 4^2 = 17 (code 14 uses the head category of code 13)
        KindCase{"goal sum of squared deviations",
                 [](ProblemModel& pm) { headGoals(pm, 14, kObjGoalSumSqr, 99); }, 17},
        // goal 99: max(|1|, |-4|) = 4
        KindCase{"goal maximum deviation",
                 [](ProblemModel& pm) { headGoals(pm, 113, kObjGoalMaxAbs, 99); }, 4},
        // group totals -3 and -6: minus the smallest of 0, -3, -6 = 6
        KindCase{"extreme of group totals",
                 [](ProblemModel& pm) {
                     // The third argument 0 leaves the group total unconstrained and the fourth
                     // caps the active members at 2, so the group only supplies totals for the
                     // extreme.
                     addGroupOfBothBlocks(pm, -100, 100, 0, 2);
                     addObjective(pm, 307, kObjExtreme);
                 },
                 6},
        // heads 100 and 95 are positive: minus the smallest of 0, 100, 95 = 0
        KindCase{"extreme of positive heads",
                 [](ProblemModel& pm) { addObjective(pm, 313, kObjExtreme); }, 0},
        KindCase{"extreme of an even code",
                 [](ProblemModel& pm) { addObjective(pm, 314, kObjExtreme); }, 0},
        // total absolute pumping 3 and 6: 6
        KindCase{"extreme total pumping",
                 [](ProblemModel& pm) { addObjective(pm, 382, kObjExtreme); }, 6},
        // first-period values: cmax 5 x 2 = 10
        KindCase{"cmax",
                 [](ProblemModel& pm) {
                     // Each transport case below expects its coefficient times a first-period
                     // value of the tiny problem: 5 x 2 = 10 here.
                     addObjective(pm, 601, kObjConcentrationMax);
                     makeVec(pm.objectives.CCMAX, 1, 2.0);
                 },
                 10},
        KindCase{"residual mass",
                 [](ProblemModel& pm) {
                     // 0.1 times a first-period residual mass of 50 gives the expected 5.
                     addObjective(pm, 602, kObjResidualMass);
                     makeVec(pm.objectives.CRESMAS, 1, 0.1);
                 },
                 5},
        KindCase{"concentration",
                 [](ProblemModel& pm) {
                     // 4 times a first-period concentration of 0.5 gives 2.
                     addObjective(pm, 603, kObjConcentration);
                     makeVec(pm.objectives.CCRCNT, 1, 4.0);
                 },
                 2},
        KindCase{"mass removal",
                 [](ProblemModel& pm) {
                     // 3 times a first-period mass removal of 7 gives 21.
                     addObjective(pm, 604, kObjMassRemoval);
                     makeVec(pm.objectives.cMassRemoval, 1, 3.0);
                 },
                 21},
        KindCase{"user defined",
                 [](ProblemModel& pm) {
                     // 5 times the user-defined value 3 gives 15; the same value 3 appears in the
                     // penalty table.
                     addObjective(pm, 700, kObjUserDefined);
                     makeVec(pm.objectives.cUserDefinedVariable, 1, 5.0);
                 },
                 15}),
    [](const auto& info) {
        // gtest parameter names may hold only letters, digits and underscores, so every other
        // character in the label becomes an underscore.
        std::string n = info.param.what;
        // The cast to unsigned char keeps isalnum defined for bytes above 127.
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST(ObjectiveSum, KindFourRepeatsThePreviousValue) {
    // -11 of the weighted rates, then kind 4 with weight 3 repeats it: -11 + 3 x (-11) = -44
    ProblemModel pm = tinyProblem();
    weightedRates(pm);
    // Kind 4 added with weight 3, after the weighted-rate objective, which has the default weight.
    addObjective(pm, 0, 4, 3);
    EvaluationState e;
    const Evaluation r = evaluateStrategy(pm, e, tinyStrategy(), ValueSource::StirRow, 0);
    EXPECT_DOUBLE_EQ(r.objective, -44);
    // The second stored value is the repeated -11, not -33: the weight applies only to the sum.
    EXPECT_DOUBLE_EQ(r.objectiveValues[1], -11);
}

TEST(ObjectiveSum, WeightsAndAddsEveryObjective) {
    // 2 x (-11) + 0.5 x 10 = -17; the values are unweighted without penalties
    ProblemModel pm = tinyProblem();
    weightedRates(pm);
    // OBJWT is indexed from 1 and can be changed after addObjective; this doubles the first
    // objective.
    pm.objectives.OBJWT[1] = 2;
    // The fourth argument of addObjective is the weight, here 0.5 on the cmax value 10.
    addObjective(pm, 601, kObjConcentrationMax, 0.5);
    makeVec(pm.objectives.CCMAX, 1, 2.0);
    EvaluationState e;
    const Evaluation r = evaluateStrategy(pm, e, tinyStrategy(), ValueSource::StirRow, 0);
    EXPECT_DOUBLE_EQ(r.objective, -17);
    // The per-objective values come back unweighted and in the order the objectives were added.
    EXPECT_EQ(r.objectiveValues, (std::vector<double>{-11, 10}));
}

// ---- Penalties: C = 10, scale 1 and offset -3 give F = 3, so C x F = 30 ----

struct PenaltyCase {
    const char* what;
    // Gets the problem, the evaluation state and the strategy values, so a case can break a bound,
    // set a state switch or change a rate or head.
    std::function<void(ProblemModel&, EvaluationState&, std::vector<double>&)> setUp;
    // Picks where evaluateStrategy takes the simulated states from, and whether penalties apply at
    // all.
    ValueSource source;
    // Expected objective and penalized value. They differ when a penalty is kept apart from the
    // objective and agree when it joins it.
    double objective, penalized;
    // Expected feasibility code, checked both in the returned Evaluation and in the
    // EvaluationState.
    int state;
};

class Penalties : public ::testing::TestWithParam<PenaltyCase> {};

TEST_P(Penalties, PenalizedObjectiveAndState) {
    const PenaltyCase& k = GetParam();
    ProblemModel pm = tinyProblem();
    weightedRates(pm);  // objective -11 for the tiny strategy
    EvaluationState e;
    // Scale 1 and offset -3 give penaltyFactor 3, so with C = 10 each unit of violation costs 30.
    e.scale = 1;
    e.offset = -3;
    std::vector<double> values = tinyStrategy();
    k.setUp(pm, e, values);
    const Evaluation r = evaluateStrategy(pm, e, values, k.source, 10);
    // A tolerance is used because some expected values come from float products such as 0.45f.
    EXPECT_NEAR(r.objective, k.objective, 1e-5);
    EXPECT_NEAR(r.penalized, k.penalized, 1e-5);
    EXPECT_EQ(r.feasibility, k.state);
    // The state passed in must carry the same feasibility code as the returned result.
    EXPECT_EQ(e.feasibility, k.state);
}

// Matches the tolerance the cases rely on. A rate 0.000009 past its bound, and a two-member group
// total 2 x kTol past its bound, are both accepted.
constexpr double kTol = 0.00001;

INSTANTIATE_TEST_SUITE_P(Table, Penalties,
                         ::testing::Values(PenaltyCase{"all bounds met", [](auto&, auto&, auto&) {},
                                                       ValueSource::StirRow, -11, -11, kFeasible},
                                           // W = -11 is 2 below OBJLO -9: 30 x 2 = 60 joins the
                                           // objective itself
                                           PenaltyCase{"objective below its lower bound",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           // OBJLO is indexed from 1, like OBJWT. The objective
                                                           // -11 is 2 below -9, so 60 is added.
                                                           pm.objectives.OBJLO[1] = -9;
                                                       },
                                                       ValueSource::StirRow, 49, 49,
                                                       kObjectiveBoundViolated},
                                           PenaltyCase{"objective above its upper bound",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           // An upper bound of -13 lies 2 below the objective
                                                           // -11, so this also costs 2 x 30 and gives 49.
                                                           pm.objectives.OBJUP[1] = -13;
                                                       },
                                                       ValueSource::StirRow, 49, 49,
                                                       kObjectiveBoundViolated},
                                           // source 5 adds no penalty of any kind and keeps the
                                           // state 1
                                           PenaltyCase{
                                               "no penalty from source 5",
                                               [](ProblemModel& pm, auto&, std::vector<double>& v) {
                                                   // Both the objective bound and b1's rate bound are
                                                   // broken, yet the NoPenalty source leaves the value
                                                   // at the plain objective -20.
                                                   pm.objectives.OBJLO[1] = -9;
                                                   v[0] = -12;
                                               },
                                               ValueSource::NoPenalty, -20, -20, kFeasible},
                                           // the objective-only switch keeps the objective-bound
                                           // penalty only
                                           PenaltyCase{"objective-only switch",
                                                       [](ProblemModel& pm, EvaluationState& e,
                                                          std::vector<double>& v) {
                                                           // With this switch set, the rate, head and rule
                                                           // checks are skipped and only the objective-bound
                                                           // penalty remains.
                                                           e.objectiveOnly = true;
                                                           pm.objectives.OBJLO[1] = -9;
                                                           // v[2] is the period-1 head. Raising it to 200 would
                                                           // cost a large penalty if head bounds were checked.
                                                           v[2] = 200;
                                                       },
                                                       ValueSource::StirRow, 49, 49,
                                                       kObjectiveBoundViolated},
                                           // b1 p1 = -12, 2 below -10: objective -12 - 4 - 4 = -20,
                                           // penalty 30 x 2 = 60
                                           PenaltyCase{"rate below its bound",
                                                       [](auto&, auto&, std::vector<double>& v) {
                                                           // v[0] is b1's period-1 rate. The objective changes
                                                           // to -20, but the rate penalty of 60 is kept apart
                                                           // from it, giving 40.
                                                           v[0] = -12;
                                                       },
                                                       ValueSource::StirRow, -20, 40,
                                                       kBoundViolated},
                                           PenaltyCase{"rate within the tolerance",
                                                       [](auto&, auto&, std::vector<double>& v) {
                                                           // v[1] is b2's period-1 rate. It shifts the
                                                           // objective by 3 x 0.000009 through CWB(2,1), but it
                                                           // lies within kTol of its bound, so it is not
                                                           // penalized.
                                                           v[1] = 0.000009;
                                                       },
                                                       ValueSource::StirRow, -11 + 3 * 0.000009,
                                                       -11 + 3 * 0.000009, kFeasible},
                                           // an inactive member of a group may lie outside its
                                           // bounds: b2 p1 = 0 with WBLO -10..-1
                                           PenaltyCase{"inactive group member below its bound",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           addGroupOfBothBlocks(pm, -100, 100, 0,
                                                                                2);
                                                           // b2's period-1 rate 0 is now above its upper bound
                                                           // -1. Being in a group excuses it, because it is
                                                           // inactive.
                                                           pm.rhs.WBUP(2, 1) = -1;
                                                       },
                                                       ValueSource::StirRow, -11, -11, kFeasible},
                                           PenaltyCase{
                                               "inactive block outside groups below its bound",
                                               [](ProblemModel& pm, auto&, auto&) {
                                                   // Without a group, the same inactive rate 0 above -1
                                                   // costs 30, so the value is 19.
                                                   pm.rhs.WBUP(2, 1) = -1;
                                               },
                                               ValueSource::StirRow, -11, 19, kBoundViolated},
                                           // head 100 in p1 over HDUP 99 by 1: 30
                                           PenaltyCase{"head above its bound",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           pm.rhs.HDUP(1, 1) = 99;
                                                       },
                                                       ValueSource::StirRow, -11, 19,
                                                       kBoundViolated},
                                           PenaltyCase{
                                               "unconstrained head",
                                               [](ProblemModel& pm, auto&, auto&) {
                                                   pm.rhs.HDUP(1, 1) = 99;
                                                   // A zero flag switches off the head check, so the
                                                   // head 100 over 99 is no longer penalized.
                                                   pm.rhs.HDFLAG(1, 1) = 0;
                                               },
                                               ValueSource::StirRow, -11, -11, kFeasible},
                                           // the transport kinds are tested once, with the first
                                           // period: cmax 5 over 4 by 1 -> 30; period 2 (6) is not
                                           // tested a second time
                                           PenaltyCase{"cmax of the first period",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           // fill sets the flag and bound for every entry; only
                                                           // the first period's cmax is compared with the
                                                           // bound.
                                                           pm.rhs.CMAXFLAG.fill(1);
                                                           pm.rhs.CMAXUP.fill(4);
                                                       },
                                                       ValueSource::StirRow, -11, 19,
                                                       kBoundViolated},
                                           // user value 3 below 5 by 2: 60
                                           PenaltyCase{"user-defined variable",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           // The user-defined bound is one-based, and its flag
                                                           // must be 1 for the lower bound 5 to be checked.
                                                           pm.rhs.UserDefinedVariableFlag[1] = 1;
                                                           pm.rhs.UserDefinedVariableLo[1] = 5;
                                                       },
                                                       ValueSource::StirRow, -11, 49,
                                                       kBoundViolated},
                                           // group total of p2 is -6; lower bound -5 - 2 x 0.00001
                                           // is met within the tolerance
                                           PenaltyCase{"group total within members x tolerance",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           // The period-2 total -6 falls short of the bound by
                                                           // 2 x kTol. Two members allow 2 x kTol, so the total
                                                           // passes.
                                                           addGroupOfBothBlocks(pm, -6 + 2 * kTol,
                                                                                100, 1, 2);
                                                       },
                                                       ValueSource::StirRow, -11, -11, kFeasible},
                                           // -6 is 1 below -5: 30 x float(0.45 x 1)
                                           PenaltyCase{"group total below its bound",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           // The factor 0.45 passes through float before it
                                                           // multiplies 30 x 1, so the expected value rebuilds
                                                           // the same rounding.
                                                           addGroupOfBothBlocks(pm, -5, 100, 1, 2);
                                                       },
                                                       ValueSource::StirRow, -11,
                                                       -11 + 30 * static_cast<double>(0.45f),
                                                       kBoundViolated},
                                           PenaltyCase{"group total not constrained",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           // The same bound -5 with a constraint flag of 0 adds
                                                           // nothing.
                                                           addGroupOfBothBlocks(pm, -5, 100, 0, 2);
                                                       },
                                                       ValueSource::StirRow, -11, -11, kFeasible},
                                           // NPMAX 1 and two active members in p2: 30 x 0.45 x 1
                                           // = 13.5
                                           PenaltyCase{
                                               "too many active members",
                                               [](ProblemModel& pm, auto&, auto&) {
                                                   // Both blocks pump in period 2 (-2 and -4), one more
                                                   // than the cap of 1. The value is -11 + 30 x 0.45 =
                                                   // 2.5.
                                                   addGroupOfBothBlocks(pm, -100, 100, 1, 1);
                                               },
                                               ValueSource::StirRow, -11, 2.5, kBoundViolated},
                                           // both blocks change their rate between periods of one
                                           // management period: 2 x 30
                                           PenaltyCase{
                                               "linked periods",
                                               [](ProblemModel& pm, auto&, auto&) {
                                                   pm.stimuli.activationFlag = 3;
                                                   // Both periods carry management-period flag 1. b1
                                                   // (-3 to -2) and b2 (0 to -4) must then keep equal
                                                   // rates, and both break that rule.
                                                   makeVec(pm.stimuli.PeriodFlagForEqualRate, 2, 1);
                                               },
                                               ValueSource::StirRow, -11, 49, kRuleViolatedKind2},
                                           PenaltyCase{
                                               "separate management periods",
                                               [](ProblemModel& pm, auto&, auto&) {
                                                   pm.stimuli.activationFlag = 3;
                                                   makeVec(pm.stimuli.PeriodFlagForEqualRate, 2, 1);
                                                   // Giving period 2 its own flag 2 splits the periods,
                                                   // so the rate changes are allowed.
                                                   pm.stimuli.PeriodFlagForEqualRate[2] = 2;
                                               },
                                               ValueSource::StirRow, -11, -11, kFeasible},
                                           // b2 starts in p2 with ACTIVATION FLAG 1: 30
                                           PenaltyCase{"late activation",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           pm.stimuli.activationFlag = 1;
                                                       },
                                                       ValueSource::StirRow, -11, 19,
                                                       kRuleViolatedKind2},
                                           PenaltyCase{"late activation of a group member",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           pm.stimuli.activationFlag = 1;
                                                           // Group membership excuses b2's late start from the
                                                           // activation rule.
                                                           addGroupOfBothBlocks(pm, -100, 100, 0,
                                                                                2);
                                                       },
                                                       ValueSource::StirRow, -11, -11, kFeasible},
                                           PenaltyCase{
                                               "late activation inside a subset",
                                               [](ProblemModel& pm, EvaluationState& e, auto&) {
                                                   pm.stimuli.activationFlag = 1;
                                                   // With inSubset set, the same late start is not
                                                   // penalized either.
                                                   e.inSubset = true;
                                               },
                                               ValueSource::StirRow, -11, -11, kFeasible},
                                           // total of p2 -6 below -5 by 1 with EIRAT 0: 30 x
                                           // float(0.45)
                                           PenaltyCase{"total pumping",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           // EIRAT 0 turns the total-pumping check on. The next
                                                           // case shows that its default 999 leaves the check
                                                           // off.
                                                           pm.rhs.EIRAT = 0;
                                                           // Period 1 totals -3, which is within -5; only
                                                           // period 2's -6 falls 1 short.
                                                           pm.rhs.LOSUMWB.fill(-5);
                                                       },
                                                       ValueSource::StirRow, -11,
                                                       -11 + 30 * static_cast<double>(0.45f),
                                                       kBoundViolated},
                                           PenaltyCase{"total pumping not checked with EIRAT 999",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           pm.rhs.LOSUMWB.fill(-5);
                                                       },
                                                       ValueSource::StirRow, -11, -11, kFeasible},
                                           // the simulation source is penalized like a STIR row
                                           PenaltyCase{"simulation source",
                                                       [](ProblemModel& pm, auto&, auto&) {
                                                           // The same head violation as the STIR-row case,
                                                           // giving the same 19 from the Simulation source.
                                                           pm.rhs.HDUP(1, 1) = 99;
                                                       },
                                                       ValueSource::Simulation, -11, 19,
                                                       kBoundViolated}),
                         [](const auto& info) {
                             std::string n = info.param.what;
                             for (char& ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

// C = 0 removes penalties and also keeps the state feasible, though both an objective bound and a
// rate bound are broken.
TEST(Penalties, NoneWithoutPenaltyCoefficient) {
    ProblemModel pm = tinyProblem();
    weightedRates(pm);
    pm.objectives.OBJLO[1] = -9;
    std::vector<double> v = tinyStrategy();
    // b1's period-1 rate goes below its bound -10, and the objective becomes -20, below OBJLO -9.
    v[0] = -12;
    EvaluationState e;
    const Evaluation r = evaluateStrategy(pm, e, v, ValueSource::StirRow, 0);
    EXPECT_DOUBLE_EQ(r.penalized, -20);
    EXPECT_EQ(r.feasibility, kFeasible);
}

TEST(Penalties, NetworkSourceUsesPredictedStates) {
    // the prediction puts the head of p1 at 120, 10 above its bound: 30 x 10 = 300
    ProblemModel pm = tinyProblem();
    weightedRates(pm);
    EvaluationState e;
    e.scale = 1;
    e.offset = -3;
    // The predict callback rewrites the period-1 head before penalties are checked. The objective
    // still comes from the rates (-11), so the value is -11 + 300 = 289.
    e.predict = [](std::vector<double>& values) { values[2] = 120; };
    const Evaluation r = evaluateStrategy(pm, e, tinyStrategy(), ValueSource::Networks, 10);
    EXPECT_DOUBLE_EQ(r.penalized, 289);
}

// With no predict callback set, the Networks source must stop with this message.
TEST(Penalties, NetworkSourceWithoutNetworksStops) {
    ProblemModel pm = tinyProblem();
    EvaluationState e;
    EXPECT_TRUE(
        test::stopsWith([&] { evaluateStrategy(pm, e, tinyStrategy(), ValueSource::Networks, 10); },
                        "Something wrong with determining the obj. value", 0));
}

TEST(Penalties, TooLargePenalizedObjectiveStops) {
    ProblemModel pm = tinyProblem();
    weightedRates(pm);
    // An objective bound near 1e300, times C = 1e10, pushes the penalized value past the 1e307
    // limit, so evaluation stops.
    pm.objectives.OBJLO[1] = 1e300;
    EvaluationState e;
    EXPECT_TRUE(test::stopsWith(
        [&] { evaluateStrategy(pm, e, tinyStrategy(), ValueSource::StirRow, 1e10); },
        "Penalized OF value is too large (> 1.0E307). Check the penalty coefficient.", 0));
}

TEST(Penalties, RuleViolationFlagOfTheRun) {
    ProblemModel pm = tinyProblem();
    weightedRates(pm);
    EvaluationState e;
    // The same EvaluationState is reused across both runs, and its ruleViolation flag reports the
    // latest run.
    evaluateStrategy(pm, e, tinyStrategy(), ValueSource::StirRow, 10);
    EXPECT_FALSE(e.ruleViolation);
    // The late-activation rule from the penalty table makes b2's period-2 start a rule violation.
    pm.stimuli.activationFlag = 1;
    evaluateStrategy(pm, e, tinyStrategy(), ValueSource::StirRow, 10);
    EXPECT_TRUE(e.ruleViolation);
}

// ---- Penalty factor and objective scale ----

TEST(PenaltyFactor, MidpointOrLargestValue) {
    struct Case {
        double scale, offset, expected;
    } cases[] = {
        {1, -3, 3},               // |O / S| = 3
        {0.5, 2, 4},              // |2 / 0.5| = 4
        {1.6, 0, 0.8},            // midpoint 0: max((0.8 - 0) / 1.6, 0.8) = 0.8
        {0.16, 0, 5},             // range 10 around 0: max(0.8 / 0.16, 0.8) = 5
        {1.6 / 0.00001, 0, 0.8},  // equal objectives at 0
    };
    for (const Case& c : cases) {
        EvaluationState e;
        e.scale = c.scale;
        e.offset = c.offset;
        // Streaming scale and offset names the failing row, because the loop gives no other label.
        EXPECT_NEAR(penaltyFactor(e), c.expected, 1e-12) << c.scale << " " << c.offset;
    }
}

class ObjectiveScale : public ::testing::Test {
  protected:
    // Temporary folder holding the STIR file that setObjectiveScale reads.
    test::TempDir dir;
    ProblemModel pm = tinyProblem();
    EvaluationState e;

    // Every scale test scores its rows with the weighted-rate objective, so only b1's period-1
    // rate, times CWB(1,1)=1, affects each row's objective.
    void SetUp() override { weightedRates(pm); }
    // A STIR row whose objective is the given sum of b1 p1 (the other rates 0).
    static std::string row(const char* name, double b1) {
        // The fields after b1's rate are fixed for every row. Some break bounds, but C = 0 here,
        // so they do not change the objective.
        return std::string(name) + " " + std::to_string(b1) +
               " 0 100 5 50 0.5 7 3 0 0 95 6 60 0.6 8 4\n";
    }
};

TEST_F(ObjectiveScale, MapsTheObservedRangeOntoMinusPoint8ToPoint8) {
    // objectives -2, -6, -4 (C = 0: the rows' bound violations do not count): m = -6, x = -2
    // S = 1.6 / 4 = 0.4, O = -0.8 - (-6 x 0.4) = 1.6
    test::writeText(dir / "STIR.$$$", row("a", -2) + row("b", -6) + row("c", -4));
    setObjectiveScale(pm, e, (dir / "STIR.$$$").string());
    // Check of the map: -6 x 0.4 + 1.6 = -0.8 and -2 x 0.4 + 1.6 = 0.8.
    EXPECT_DOUBLE_EQ(e.scale, 0.4);
    EXPECT_DOUBLE_EQ(e.offset, 1.6);
    EXPECT_DOUBLE_EQ(penaltyFactor(e), 4);  // the midpoint of -6 .. -2
}

TEST_F(ObjectiveScale, EqualObjectivesGiveTheSmallestRange) {
    test::writeText(dir / "STIR.$$$", row("a", -2) + row("b", -2));
    setObjectiveScale(pm, e, (dir / "STIR.$$$").string());
    // A zero range is replaced by 0.00001, so S = 1.6 / 0.00001 = 160000.
    EXPECT_DOUBLE_EQ(e.scale, 1.6 / 0.00001);
    // The offset follows from mapping the minimum -2 onto -0.8: O = -0.8 - (-2 x S).
    EXPECT_DOUBLE_EQ(e.offset, -0.8 + 2 * 1.6 / 0.00001);
}

TEST_F(ObjectiveScale, EmptyFileKeepsTheScale) {
    test::writeText(dir / "STIR.$$$", "");
    e.scale = 2;
    e.offset = 3;
    // A file with no rows leaves the earlier scale and offset as they were.
    setObjectiveScale(pm, e, (dir / "STIR.$$$").string());
    EXPECT_DOUBLE_EQ(e.scale, 2);
    EXPECT_DOUBLE_EQ(e.offset, 3);
}

TEST_F(ObjectiveScale, ShortRowStops) {
    // Row b has only three numbers after its name; the stop message names the row that failed.
    test::writeText(dir / "STIR.$$$", row("a", -2) + "b 1 2 3\n");
    EXPECT_TRUE(test::stopsWith([&] { setObjectiveScale(pm, e, (dir / "STIR.$$$").string()); },
                                "Error occurs while reading b in evaluating contvar objectives",
                                0));
}

// ---- Soft decision bounds, saved rates, zone violation files ----

TEST(SoftDecisionBound, AcceptsOnlyClearlyBetterStrategies) {
    ProblemModel pm = tinyProblem();
    weightedRates(pm);  // objective -11, without penalties even when bounds are violated
    EvaluationState e;
    // The bound is -10 with a tolerance of 0.5; the last field counts rejected strategies.
    SoftBound bound{-10, 0.5, 0};
    int programsRun = 0;
    // Counts the callback runs: each test call runs it once before deciding.
    auto programs = [&] { ++programsRun; };
    // The strategy passes because the bound minus the tolerance, -10.5, is above its objective
    // -11.
    EXPECT_TRUE(softDecisionBoundTest(pm, e, 2, bound, tinyStrategy(), programs));  // -10.5 > -11
    bound.tolerance = 1;
    // With tolerance 1 the threshold equals -11. Equality is not enough, so the strategy is
    // rejected and counted.
    EXPECT_FALSE(softDecisionBoundTest(pm, e, 3, bound, tinyStrategy(), programs));  // -11 = -11
    EXPECT_EQ(bound.rejected, 1);
    EXPECT_EQ(programsRun, 2);
    EXPECT_TRUE(
        test::stopsWith([&] { softDecisionBoundTest(pm, e, 1, bound, tinyStrategy(), programs); },
                        "Soft decision bounds is not used for specified OP.", 0));
}

TEST(SavedRates, RestoreGoesBackToTheSavedStrategy) {
    BlockRates current = zeroRates(2, 1, 2);
    // Sets one pumping and one diversion entry so that both arrays are shown to come back on
    // restore.
    current.pumping(1, 2) = -4;
    current.diversion(1, 1) = 3;
    SavedRates saved;
    saveRates(current, saved);
    // The saved arrays keep their own names.
    EXPECT_EQ(saved.WBrate2.name(), "WBrate2");
    // Changes made after saving must not reach the saved copy.
    current.pumping(1, 2) = -9;
    current.diversion(1, 1) = 0;
    restoreRates(saved, current);
    EXPECT_EQ(current.pumping(1, 2), -4);
    EXPECT_EQ(current.diversion(1, 1), 3);
}

TEST(ZoneViolation, KeptOnlyWithKeepZV) {
    test::SessionFixture f;
    test::writeText(f.work("ZoneViolation.out"), "zone\n");
    // Without KeepZV the file is not kept under a numbered name.
    EXPECT_FALSE(keepZoneViolationFile(f.s, f.s.folders.work, 7));
    f.s.problem.master.KeepZV = 1;
    EXPECT_TRUE(keepZoneViolationFile(f.s, f.s.folders.work, 7));
    // The kept file has the same contents under a name holding the run number 7 padded to six
    // digits.
    EXPECT_EQ(test::readText(f.work("ZoneViolation000007.out")), "zone\n");
}

}  // namespace
}  // namespace valto
