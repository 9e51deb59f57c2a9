#include "heuristics/sa_rules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace valto {
namespace {

TEST(SaRules, MetropolisAcceptsEveryMoveNotAboveTheReferenceAndWorseOnesByTheDraw) {
    // Not above R: accepted whatever the draw.
    EXPECT_TRUE(metropolisAccepts(100.0, 100.0, 5.0, 0.999));
    EXPECT_TRUE(metropolisAccepts(90.0, 100.0, 5.0, 0.999));
    // d = 1, R = 100, T = 2: exp(-100 x 1 / 100 / 2) = exp(-0.5) = 0.60653.
    EXPECT_TRUE(metropolisAccepts(101.0, 100.0, 2.0, 0.6065));
    EXPECT_FALSE(metropolisAccepts(101.0, 100.0, 2.0, 0.6066));
    // A colder temperature takes fewer worse moves: T = 0.5 gives exp(-2) = 0.13534.
    EXPECT_TRUE(metropolisAccepts(101.0, 100.0, 0.5, 0.1353));
    EXPECT_FALSE(metropolisAccepts(101.0, 100.0, 0.5, 0.1354));
}

TEST(SaRules, TrialStatisticsGiveTheShareNotAboveTheReferenceAndTheSampleDeviation) {
    // Costs 2, 4, 4, 4, 5, 5, 7, 9: mean 5, squares sum 32, sample deviation sqrt(32 / 7).
    const TrialStatistics t = trialStatistics({2, 4, 4, 4, 5, 5, 7, 9}, 3);
    EXPECT_DOUBLE_EQ(t.acceptanceRatio, 3.0 / 8.0);
    EXPECT_NEAR(t.deviation, std::sqrt(32.0 / 7.0), 1e-12);
    EXPECT_DOUBLE_EQ(trialStatistics({3, 3, 3}, 3).deviation, 0.0);
}

TEST(SaRules, CoolingOptionOneDividesByTheTrialNumber) {
    // T0 = 100: trials 1 to 4 run at 100, 100, 50 and 16.67.
    double T = 100;
    const double expected[] = {100, 100, 50, 100.0 / 6.0};
    for (int k = 1; k <= 4; ++k) {
        EXPECT_NEAR(T, expected[k - 1], 1e-9) << k;
        T = nextTemperature(1, T, k, 3.0);
    }
}

TEST(SaRules, CoolingOptionTwoFollowsTheSpreadOfTheCostsButAtLeastHalves) {
    // T = 10, s = 100: f = exp(-0.07) = 0.932394.
    EXPECT_NEAR(nextTemperature(2, 10.0, 1, 100.0), 9.32394, 1e-5);
    // T = 10, s = 5: f = exp(-1.4) = 0.2466 is below 0.5, so the temperature halves.
    EXPECT_DOUBLE_EQ(nextTemperature(2, 10.0, 1, 5.0), 5.0);
    // No spread at all: halved as well.
    EXPECT_DOUBLE_EQ(nextTemperature(2, 10.0, 3, 0.0), 5.0);
}

TEST(SaRules, StepsGrowByTenPercentPerPeriodUpToFmaxAndShrinkDownToTwoPercentOfTheRange) {
    GaBounds bounds(2, 2);
    for (int p = 1; p <= 2; ++p) {
        bounds.lower(1, p) = 0;
        bounds.upper(1, p) = 10;
        bounds.lower(2, p) = -100;
        bounds.upper(2, p) = 0;
    }
    // a = 1: the factor 1.1 once per period (2 periods).
    std::vector<double> steps{1.0, 20.0};
    adaptSteps(steps, bounds, 1.0, 0.5);
    EXPECT_NEAR(steps[0], 1.21, 1e-12);
    EXPECT_NEAR(steps[1], 20.0 * 1.21, 1e-12);
    // Growing on, variable 1 stops at FMAX x range = 5.
    for (int k = 0; k < 20; ++k) adaptSteps(steps, bounds, 1.0, 0.5);
    EXPECT_DOUBLE_EQ(steps[0], 5.0);
    EXPECT_DOUBLE_EQ(steps[1], 50.0);
    // a = 0: divided by 1.1 per period, never below 0.02 x range.
    adaptSteps(steps, bounds, 0.0, 0.5);
    EXPECT_NEAR(steps[0], 5.0 / 1.21, 1e-12);
    for (int k = 0; k < 40; ++k) adaptSteps(steps, bounds, 0.0, 0.5);
    EXPECT_DOUBLE_EQ(steps[0], 0.2);
    EXPECT_DOUBLE_EQ(steps[1], 2.0);
    // Between 0.4 and 0.6 nothing changes.
    adaptSteps(steps, bounds, 0.5, 0.5);
    EXPECT_DOUBLE_EQ(steps[0], 0.2);
}

}  // namespace
}  // namespace valto
