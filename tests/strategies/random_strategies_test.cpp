/*
 * Tests random strategy generation: spaceOf builds a StrategySpace with one lower and upper bound
 * for every item and period, generate seeds a fresh Random and calls generateStrategies through a
 * recording front end, and expectFeasible checks each result. The checks cover item bounds, period
 * totals, group sums, group activation counts and that no two non-zero strategies are equal. The
 * generator may tighten the space it is given, so several tests inspect the space after the call
 * as well as the returned rates. Other tests cover type boundaries, the smallest meaningful rate,
 * the stop messages for impossible rules and repeatability for one seed.
 */
#include "strategies/random_strategies.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/random.h"
#include "support/test_support.h"

namespace valto {
namespace {

using test::RecordingFrontEnd;
using test::stopsWith;
using test::TempDir;

// Serves twice: a rate whose magnitude exceeds it counts as active, and each bound check is
// loosened by it (by it times the number of summed values for totals and group sums).
constexpr double kTol = 0.00001;

// The matrices are 1-based in both item and period, while totalLo and totalHi are plain vectors
// read at p - 1; the totals of ±1e9 never bind unless a test overrides them.
StrategySpace spaceOf(int items, int nper, double lo, double hi) {
    StrategySpace sp;
    sp.items = items;
    sp.nper = nper;
    sp.lo.create(1, items, 1, nper, "lo");
    sp.hi.create(1, items, 1, nper, "hi");
    for (int i = 1; i <= items; ++i)
        for (int p = 1; p <= nper; ++p) {
            sp.lo(i, p) = lo;
            sp.hi(i, p) = hi;
        }
    sp.totalLo.assign(static_cast<size_t>(nper), -1e9);
    sp.totalHi.assign(static_cast<size_t>(nper), 1e9);
    return sp;
}

// Strategies of every random type: 20 % type 2, 10 % each of types 3a, 3b and 3c.
GeneratorOptions allTypes(int count) {
    GeneratorOptions o;
    o.count = count;
    o.percentType2 = 20;
    o.percentType3a = 10;
    o.percentType3b = 10;
    o.percentType3c = 10;
    return o;
}

// Takes the space by non-const reference because generation can tighten its bounds; a new Random
// seeded here makes two calls with the same seed and equal inputs comparable, with 7 as the
// default.
GeneratedStrategies generate(StrategySpace& sp, const GeneratorOptions& o, uint32_t seed = 7) {
    Random random;
    random.seed(seed);
    RecordingFrontEnd ui;
    return generateStrategies(sp, o, random, ui);
}

// Counts the group members of strategy s in period p whose rate is non-zero beyond kTol.
int activeMembers(const GeneratedStrategies& g, const StrategyGroup& grp, int s, int p) {
    int active = 0;
    for (int m : grp.members)
        if (std::fabs(g.rate(s, p, m)) > kTol) ++active;
    return active;
}

// Every property a generated strategy must have, checked against the (tightened) space.
void expectFeasible(const StrategySpace& sp, const GeneratedStrategies& g) {
    // Strategies are numbered g.first..g.last while g.rates is indexed from 0, hence the s -
    // g.first offsets below.
    const int n = sp.items;
    for (int s = g.first; s <= g.last; ++s) {
        for (int p = 1; p <= sp.nper; ++p) {
            double total = 0;
            for (int i = 1; i <= n; ++i) {
                const double v = g.rate(s, p, i);
                total += v;
                // An exact zero is skipped: an inactive item may rest at 0 even where its lower
                // bound is positive, e.g. after the smallest rate lifted 0 to 1.
                if (v != 0) {
                    EXPECT_GE(v, sp.lo(i, p) - kTol) << "s " << s << " p " << p << " i " << i;
                    EXPECT_LE(v, sp.hi(i, p) + kTol) << "s " << s << " p " << p << " i " << i;
                }
            }
            EXPECT_GE(total, sp.totalLo[p - 1] - n * kTol) << "s " << s << " p " << p;
            EXPECT_LE(total, sp.totalHi[p - 1] + n * kTol) << "s " << s << " p " << p;
            for (const StrategyGroup& grp : sp.groups) {
                double sum = 0;
                bool open = false, mayVanish = false;  // a member can be active / can reach 0
                for (int m : grp.members) {
                    sum += g.rate(s, p, m);
                    // A member closed at 0..0 in this period cannot be active, so it neither opens
                    // the group nor counts as able to vanish.
                    if (sp.lo(m, p) == 0 && sp.hi(m, p) == 0) continue;
                    open = true;
                    mayVanish = mayVanish || (sp.lo(m, p) <= 0 && sp.hi(m, p) >= 0);
                }
                const double tol = static_cast<double>(grp.members.size()) * kTol;
                EXPECT_GE(sum, grp.lo[p - 1] - tol) << "s " << s << " p " << p;
                EXPECT_LE(sum, grp.hi[p - 1] + tol) << "s " << s << " p " << p;
                const int a = grp.activations[p - 1];
                const int active = activeMembers(g, grp, s, p);
                // A negative activation value asks for an exact count: -2 means exactly two active
                // members, while a non-negative value is only an upper limit.
                if (a < 0) {
                    EXPECT_EQ(active, -a) << "s " << s << " p " << p;
                } else {
                    EXPECT_LE(active, a) << "s " << s << " p " << p;
                    // At least one member is drawn; one whose bounds exclude 0 stays active.
                    if (a > 0 && open && !mayVanish) {
                        EXPECT_GE(active, 1) << "s " << s << " p " << p;
                    }
                }
            }
        }
        // An all-zero strategy is left out of the uniqueness check; any other is compared element
        // by element, within kTol, with every earlier one.
        bool nonZero = false;
        for (double v : g.rates[s - g.first]) nonZero = nonZero || std::fabs(v) > kTol;
        if (!nonZero) continue;
        for (int d = g.first; d < s; ++d) {
            bool same = true;
            for (size_t k = 0; k < g.rates[s - g.first].size(); ++k)
                same = same && std::fabs(g.rates[s - g.first][k] - g.rates[d - g.first][k]) <= kTol;
            EXPECT_FALSE(same) << "strategies " << d << " and " << s << " are equal";
        }
    }
}

// Repeats over 200 seeds; most keeps the largest number of active group 2 members seen per period,
// so the end checks show the limits are reached and not just respected.
TEST(RandomStrategiesTest, EveryStrategyMeetsBoundsGroupsTotalsAndIsUniqueOverManySeeds) {
    int most[3] = {};  // the most active members of group 2 seen in each period
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        StrategySpace sp = spaceOf(7, 3, 0, 10);
        // Setting both bounds to 0 closes block 5 in period 2, which every strategy must then
        // leave at exactly 0.
        sp.lo(5, 2) = sp.hi(5, 2) = 0;  // block 5 is closed in period 2
        // Group 1: exactly two of blocks 1..3 with a total of 6..15; group 2: up to 3 of 4..6,
        // whose total may be 0 in period 1.
        sp.groups.push_back({{1, 2, 3}, {6, 6, 6}, {15, 15, 15}, {-2, -2, -2}});
        // Group 2 allows at most 3, 2 and 3 active members in periods 1 to 3, and its total may
        // fall to 0 only in period 1.
        sp.groups.push_back({{4, 5, 6}, {0, 2, 2}, {25, 25, 25}, {3, 2, 3}});
        sp.totalLo = {10, 10, 10};
        sp.totalHi = {30, 30, 30};
        GeneratorOptions o = allTypes(33);
        o.nsims = 30;
        o.maxUnqualifiedPercent = 10;
        // With a smallest meaningful rate of 1, a lower bound of 0 is raised to 1, which the check
        // after generation confirms.
        o.smallestRate = 1;
        // Odd seeds use activation flag -1 and even seeds 0, so both settings share the same
        // checks.
        o.activationFlag = seed % 2 == 0 ? 0 : -1;
        GeneratedStrategies g;
        try {
            g = generate(sp, o, seed);
        } catch (const Stop& st) {
            FAIL() << st.text;
        }
        ASSERT_EQ(g.rates.size(), 33u);
        EXPECT_EQ(sp.lo(1, 1), 1.0);  // the smallest meaningful rate lifted the lower bounds
        for (int s = 1; s <= 33; ++s) EXPECT_EQ(g.rate(s, 2, 5), 0.0);
        expectFeasible(sp, g);
        // Ends at the first failing seed and names it, so the output is not flooded by the seeds
        // after it.
        if (HasFailure()) {
            ADD_FAILURE() << "seed " << seed;
            return;
        }
        for (int s = 1; s <= 33; ++s)
            for (int p = 1; p <= 3; ++p)
                most[p - 1] = std::max(most[p - 1], activeMembers(g, sp.groups[1], s, p));
    }
    EXPECT_EQ(most[0], 3);
    EXPECT_EQ(most[1], 2);
    EXPECT_EQ(most[2], 3);
}

TEST(RandomStrategiesTest, ExactCountStaysWhenRepairsMeetAZeroBound) {
    // The groups of the confined example: rates -1500..0 (-1000..0 for block 2) with no
    // smallest meaningful rate; up to two of blocks 1..3 with a total of -2500..0, exactly two
    // of blocks 4..6 with a total of -2500..-400. Raising a total toward its bounds must not
    // take a member of an exact count to its upper bound 0.
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        StrategySpace sp = spaceOf(6, 1, -1500, 0);
        sp.lo(2, 1) = -1000;
        sp.groups.push_back({{1, 2, 3}, {-2500}, {0}, {2}});
        sp.groups.push_back({{4, 5, 6}, {-2500}, {-400}, {-2}});
        sp.totalLo = {-5000};
        sp.totalHi = {-300};
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Four hundred strategies of every random type per seed give many chances for a repair to
        // push an exact-count member to 0.
        const GeneratedStrategies g = generate(sp, allTypes(400), seed);
        ASSERT_EQ(g.rates.size(), 400u);
        expectFeasible(sp, g);
        // Stops at the first seed that fails; SCOPED_TRACE has already put its number into each
        // message.
        if (HasFailure()) return;
    }
}

TEST(RandomStrategiesTest, TypeBoundariesAndSimulationConfig) {
    TempDir dir;
    StrategySpace sp = spaceOf(2, 1, 0, 5);
    GeneratorOptions o;
    o.count = 110;
    o.maxUnqualifiedPercent = 10;
    o.percentType2 = 20;
    o.percentType3a = 5;
    o.percentType3c = 2.5;
    o.configFolder = dir.str();
    const GeneratedStrategies g = generate(sp, o);
    // The cumulative boundaries step by 20, 5, 0 and 2 after a leading 0, so type 3b with no
    // percentage gets an empty range and 2.5 % gives 2 strategies.
    EXPECT_EQ(g.boundaries, (TypeBoundaries{0, 20, 25, 25, 27}));
    // The boundaries are also written to the config folder and must read back equal.
    EXPECT_EQ(readTypeBoundaries(dir.str()), g.boundaries);

    o.first = 5;
    o.type1a = true;
    // With first set to 5 and type 1a over two items, every boundary lies 6 above the first case.
    EXPECT_EQ(typeBoundaries(o, 2), (TypeBoundaries{6, 26, 31, 31, 33}));
    o.type1b = true;
    EXPECT_EQ(typeBoundaries(o, 2).e1, 10);
}

// Each case sets up a single item with bounds lo..hi and a smallest rate of 1, then expects the
// tightened bounds newLo..newHi or a stop with the given text.
TEST(RandomStrategiesTest, SmallestMeaningfulRateTightensOrStops) {
    const struct {
        GeneratorEntry entry;
        double lo, hi, newLo, newHi;
        const char* stop;
    } cases[] = {
        {GeneratorEntry::Shared, 0, 5, 1, 5, nullptr},
        {GeneratorEntry::Shared, -5, 0, -5, -1, nullptr},
        {GeneratorEntry::Shared, -1, 1, 0, 0,
         "Error occurs during developing random strategies while satisfying smallest meaniful "
         "pumping rate change constraint. Check all decision variable related constraints."},
        {GeneratorEntry::Shared, 0, 0.5, 0, 0,
         "The upper bound on block #1 is larger than the smallest meaningful pumping rate change "
         "as defined RHS.DAT"},
        {GeneratorEntry::CallersGroups, 0, 0.5, 0, 0.5, nullptr},
        {GeneratorEntry::CallersGroups, -1, 1, 0, 0,
         "Error occurs during developing random pumping rates while meeting smallest meaniful "
         "pumping rate change constraint. Contact Developers."},
    };
    // A count of 0 runs only the setup, so just the bound tightening is observed: 0..5 becomes
    // 1..5 and -5..0 becomes -5..-1 under the shared entry.
    for (const auto& c : cases) {
        StrategySpace sp = spaceOf(1, 1, c.lo, c.hi);
        GeneratorOptions o;
        o.entry = c.entry;
        o.mode = 2;
        o.count = 0;  // only the setup
        o.smallestRate = 1;
        if (c.stop) {
            // A range that straddles 0, or a shared-entry upper bound below the smallest rate,
            // must stop; the caller-groups entry keeps 0..0.5 unchanged instead.
            EXPECT_TRUE(stopsWith([&] { generate(sp, o); }, c.stop, -1)) << c.lo << " " << c.hi;
            continue;
        }
        // The returned strategies are discarded; only the bounds left in sp are checked.
        generate(sp, o);
        EXPECT_EQ(sp.lo(1, 1), c.newLo) << c.lo << " " << c.hi;
        EXPECT_EQ(sp.hi(1, 1), c.newHi) << c.lo << " " << c.hi;
    }
}

// Over 200 seeds the caller-groups entry lifts the lower bound from 0 to 1 in some runs and leaves
// it at 0 in the rest; 60..140 brackets an even split of 100.
TEST(RandomStrategiesTest, SecondEntryLiftsTheLowerBoundAboutHalfTheTime) {
    int lifted = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        StrategySpace sp = spaceOf(1, 1, 0, 5);
        GeneratorOptions o;
        o.entry = GeneratorEntry::CallersGroups;
        o.mode = 2;
        o.count = 1;
        o.smallestRate = 1;
        generate(sp, o, seed);
        if (sp.lo(1, 1) == 1)
            ++lifted;
        else
            EXPECT_EQ(sp.lo(1, 1), 0);
    }
    EXPECT_GT(lifted, 60);
    EXPECT_LT(lifted, 140);
}

TEST(RandomStrategiesTest, TypeOneStrategiesSetOneItemAtATime) {
    // Item 1 ranges 2..10 and item 2 ranges -9..-3, so each sign's extreme bound can be checked.
    StrategySpace sp = spaceOf(2, 1, 2, 10);
    sp.lo(2, 1) = -9;
    sp.hi(2, 1) = -3;
    GeneratorOptions o;
    o.count = 10;
    o.type1a = true;
    GeneratedStrategies g = generate(sp, o);
    // Type 1a yields one strategy per item here: strategy 1 sets only item 1 and strategy 2 sets
    // item 2.
    EXPECT_EQ(g.boundaries.e1, 2);
    EXPECT_EQ(g.rate(1, 1, 1), 10);  // upper bound of a non-negative item
    EXPECT_EQ(g.rate(1, 1, 2), 0);
    EXPECT_EQ(g.rate(2, 1, 2), -9);  // lower bound of a negative item

    StrategySpace second = spaceOf(1, 1, 2, 10);
    o.entry = GeneratorEntry::CallersGroups;
    o.type1b = true;
    o.nsims = 10;
    // Through the caller-groups entry with type 1b, the single item takes 2, 6 and 10: steps of 4
    // from its lower to its upper bound.
    g = generate(second, o);
    EXPECT_EQ(g.rate(1, 1, 1), 2);
    EXPECT_EQ(g.rate(2, 1, 1), 6);
    EXPECT_EQ(g.rate(3, 1, 1), 10);
}

TEST(RandomStrategiesTest, ActivationFlagThreeCopiesThePeriodsOfOneManagementPeriod) {
    StrategySpace sp = spaceOf(4, 3, 1, 10);
    GeneratorOptions o;
    o.count = 10;
    o.activationFlag = 3;
    // Periods 1 and 2 share management period 1, so with flag 3 the second must repeat the first
    // for every item.
    o.managementPeriod = {1, 1, 2};
    const GeneratedStrategies g = generate(sp, o);
    for (int s = 1; s <= 10; ++s)
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(g.rate(s, 2, i), g.rate(s, 1, i));
    expectFeasible(sp, g);
}

TEST(RandomStrategiesTest, WithoutGroupsLaterPeriodsOnlyKeepEarlierActiveItems) {
    StrategySpace sp = spaceOf(5, 3, 0, 4);
    GeneratorOptions o;
    o.count = 20;
    const GeneratedStrategies g = generate(sp, o);
    for (int s = 1; s <= 20; ++s)
        for (int i = 1; i <= 5; ++i) {
            EXPECT_GE(g.rate(s, 1, i), 0);
            EXPECT_LE(g.rate(s, 1, i), 4);
            // Without groups, an item at 0 in period 1 must also be 0 in period 2.
            const bool before = g.rate(s, 1, i) != 0;
            if (!before) {
                EXPECT_EQ(g.rate(s, 2, i), 0) << s << " " << i;
            }
        }
    expectFeasible(sp, g);
}

TEST(RandomStrategiesTest, GroupRulesThatCannotBeMetStopWithTheirMessages) {
    StrategySpace sp = spaceOf(3, 1, 1, 5);
    // Closing block 3 leaves only two usable members while the group asks for exactly three, so
    // generation cannot succeed.
    sp.lo(3, 1) = sp.hi(3, 1) = 0;
    sp.groups.push_back({{1, 2, 3}, {0}, {100}, {-3}});
    GeneratorOptions o;
    o.count = 2;
    EXPECT_TRUE(stopsWith([&] { generate(sp, o); },
                          "Check the group constraint, especially the number of block "
                          "activations.",
                          0));
    o.entry = GeneratorEntry::CallersGroups;
    StrategySpace again = spaceOf(3, 1, 1, 5);
    again.lo(3, 1) = again.hi(3, 1) = 0;
    again.groups = sp.groups;
    // The caller-groups entry stops with a slightly different text, so each entry is matched
    // against its own message.
    EXPECT_TRUE(stopsWith([&] { generate(again, o); },
                          "Check the group constraint,especially the number of blocks "
                          "activations.",
                          0));
}

TEST(RandomStrategiesTest, UnreachableTotalAsksAndCancelEnds) {
    // Two items of at most 2 each reach 4 at most, far below the required total of 50..60.
    StrategySpace sp = spaceOf(2, 1, 1, 2);
    sp.totalLo = {50};
    sp.totalHi = {60};
    GeneratorOptions o;
    o.count = 1;
    Random random;
    RecordingFrontEnd ui;
    // Answering Cancel to the warning makes the run stop with the question as its text, after
    // exactly one warning.
    ui.answerOk = false;
    const std::string question =
        "Check the decision variables related constraints and RHS values and check Tabu Search "
        "settings. VALTO has difficulty generating Type 4 random strategies. Click 'OK' to "
        "continue, click 'Cancel' to exit VALTO.";
    EXPECT_TRUE(stopsWith([&] { generateStrategies(sp, o, random, ui); }, question, 0));
    ASSERT_EQ(ui.warnings.size(), 1u);
    EXPECT_EQ(ui.warnings[0], std::string("VALTO Warning Message: ") + question);
}

TEST(RandomStrategiesTest, SameSeedGivesSameStrategies) {
    // Two identical spaces and the same seed must give identical rates.
    StrategySpace a = spaceOf(4, 2, 0, 3), b = spaceOf(4, 2, 0, 3);
    GeneratorOptions o;
    o.count = 15;
    EXPECT_EQ(generate(a, o, 99).rates, generate(b, o, 99).rates);
}

}  // namespace
}  // namespace valto
