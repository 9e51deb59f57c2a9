/*
 * Checks computeSubspace and adaptRadius. computeSubspace sets the lower and upper bounds of a
 * search tube around a centre of pumping rates, from a margin, a radius and a tolerance given in
 * percent of each rate's width. adaptRadius shrinks or enlarges that radius from cycle to cycle.
 * computeSubspace writes its bounds into the vectors it is given and reports through an int flag
 * whether it reselected, kept or relaxed them. adaptRadius changes the radius and the counters in
 * its settings in place and returns the message lines to log.
 */
#include "ann/subspace.h"

#include <gtest/gtest.h>

namespace valto::test {
namespace {

// Three pumping rates in -2000..0 (width 2000); margin 0.1 %, radius 10 %, tolerance 5.
SubspaceInput tube(std::vector<double> centre) {
    SubspaceInput in;
    in.margin = 0.1;
    in.radius = 10;
    in.tight = 5;
    // Each width equals upper minus lower, 0 - (-2000).
    in.width = {2000, 2000, 2000};
    in.lower = {-2000, -2000, -2000};
    in.upper = {0, 0, 0};
    in.centre = std::move(centre);
    return in;
}

TEST(Subspace, ModesAsATable) {
    struct Case {
        const char* what;
        int mode;
        std::vector<double> centre, lo0, up0, lo, up;
        int modeAfter;
    };
    // (m + r) / 100 w = 10.1 % of 2000 = 202; r (1 + m / 100) / 100 w = 200.2; r m / 10^4 w = 0.2.
    const Case cases[] = {
        {"mode 1 around the centre",
         1,
         {-1000, -1950, -100},
         {},
         {},
         {-1202, -2000, -302},
         {-798, -1748, 0},
         kBoundsReselected},
        {"mode 1: a centre of 0 keeps the rate at 0",
         1,
         {0, -500, -1000},
         {},
         {},
         {0, -702, -1202},
         {0, -298, -798},
         kBoundsReselected},
        {"mode 3 fixes only the zero rates",
         3,
         {0, -500, -1000},
         {-2000, -2000, -2000},
         {0, 0, 0},
         {0, -2000, -2000},
         {0, 0, 0},
         kBoundsKept},
        {"mode 4 relaxes a tight lower bound",
         4,
         {-1202, -1000, -500},
         {-1204, -1202, -600},
         {-798, -798, -400},
         {-1402.2, -1202.2, -600.2},
         {-797.8, -797.8, -399.8},
         kTightRelaxed},
        {"mode 4 relaxes a tight upper bound within the user's bounds",
         4,
         {-1000, -100, -1000},
         {-1202, -302, -1000},
         {-798, -98, -1000},
         {-1202.2, -302.2, -1000},
         {-797.8, 0, -1000},
         kTightRelaxed},
        {"mode 4 without a tight bound",
         4,
         {-1000, -1000, -1000},
         {-1202, -1100, -1000},
         {-798, -900, -1000},
         {-1202.2, -1100.2, -1000},
         {-797.8, -899.8, -1000},
         kBoundsKept},
    };
    // Modes 3 and 4 start from the bounds lo0 and up0, while mode 1 fills vectors that start
    // empty.
    for (const Case& c : cases) {
        std::vector<double> lo = c.lo0, up = c.up0;
        // mode is only an output: it starts at kBoundsKept, and the call sets it to the outcome
        // the table expects.
        int mode = kBoundsKept;
        computeSubspace(c.mode, tube(c.centre), lo, up, mode);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(lo[i], c.lo[i], 1e-9) << c.what << " lower " << i;
            EXPECT_NEAR(up[i], c.up[i], 1e-9) << c.what << " upper " << i;
        }
        EXPECT_EQ(mode, c.modeAfter) << c.what;
    }
}

// Re-centring: the tube follows the centre and keeps its width wherever the user's bounds allow.
TEST(Subspace, ReCentringMovesTheTubeWithTheCentre) {
    std::vector<double> lo, up;
    int mode = 0;
    computeSubspace(1, tube({-1000, -1000, -1000}), lo, up, mode);
    computeSubspace(1, tube({-1150, -1000, -10}), lo, up, mode);
    // The second call replaces the bounds of the first: -1150 ± 202 gives -1352 and -948, and for
    // the third rate -10 + 202 is cut to 0 while -10 - 202 = -212 stays.
    EXPECT_NEAR(lo[0], -1352, 1e-9);
    EXPECT_NEAR(up[0], -948, 1e-9);
    EXPECT_NEAR(up[2], 0, 1e-9);
    EXPECT_NEAR(lo[2], -212, 1e-9);
}

TEST(AdaptiveRadius, ShrinksAfterKMaxNonImprovingCyclesDownToTheMinimum) {
    AdaptiveRadius a;
    a.on = true;
    a.cyclesBeforeReduction = 2;
    a.decrement = 4;
    a.minimum = 5;
    double r = 12;
    // nonImproving is still 0, below cyclesBeforeReduction 2, so cycle 1 changes nothing and
    // returns no lines.
    EXPECT_TRUE(adaptRadius(a, r, 1).empty());
    a.nonImproving = 2;  // two cycles without improvement
    const std::vector<std::string> lines = adaptRadius(a, r, 3);
    // 12 - 4 = 8.
    EXPECT_DOUBLE_EQ(r, 8);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\n Subspace radius is reduced to 8.00 percent in Cycle #3 ");
    EXPECT_TRUE(a.reduced);
    EXPECT_EQ(a.nonImproving, 0);
    // The next cycle clears the reduction; two more non-improving cycles reach the minimum.
    EXPECT_TRUE(adaptRadius(a, r, 4).empty());
    a.nonImproving = 2;
    const std::vector<std::string> last = adaptRadius(a, r, 6);
    // 8 - 4 = 4 would fall below the minimum 5, so the radius is set to 5 and the option switches
    // itself off, with one line for each of those steps.
    EXPECT_DOUBLE_EQ(r, 5);
    EXPECT_FALSE(a.on);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0], "\n Subspace radius is fixed to a minimum value of 5.00 in Cycle #6 ");
    EXPECT_EQ(last[1], "\n Adaptive solution space option is deactivated ");
    a.nonImproving = 2;
    // Once the option is off, non-improving cycles no longer change the radius.
    EXPECT_TRUE(adaptRadius(a, r, 7).empty());
    EXPECT_DOUBLE_EQ(r, 5);
}

TEST(AdaptiveRadius, EnlargesByHalfADecrementInTheCycleAfterAReduction) {
    AdaptiveRadius a;
    a.on = true;
    a.cyclesBeforeReduction = 1;
    a.decrement = 4;
    a.enlarge = true;
    a.minimum = 1;
    double r = 10;
    a.nonImproving = 1;
    adaptRadius(a, r, 2);
    // 10 - 4 = 6 in cycle 2; in cycle 3 it grows by half the decrement, 2, to 8.
    EXPECT_DOUBLE_EQ(r, 6);
    const std::vector<std::string> lines = adaptRadius(a, r, 3);
    EXPECT_DOUBLE_EQ(r, 8);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "\n Subspace radius is adjusted to (8.00) percent in Cycle #3");
}

}  // namespace
}  // namespace valto::test
