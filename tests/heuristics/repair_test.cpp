/*
 * Tests for repairStrategy, which brings a decoded strategy back within several rules, and for
 * singleVariableChange, which moves a single rate. The rules are block bounds, group member counts
 * and totals, total-pumping limits, meaningful-rate sizes and activation rules across periods.
 * Problem builds a session whose stimuli, right-hand sides and constraints give every block the
 * same bounds in every period. Tests then tighten these with groups and totalPumping, build
 * individuals from rate tables and run the repair. Results are read back through rate and
 * activeMembers, by comparing chromosomes with a fresh encode, or from stops, warnings and the
 * log. Many tests loop over seeds because the repair draws from the session's random generator.
 */
#include "heuristics/repair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace valto {
namespace {

using test::stopsWith;

// A rate whose magnitude is at most this counts as inactive. Group and total sums get this much
// slack per member when checked against their bounds.
constexpr double kTiny = 0.00001;

// Group description for Problem::groups. npmax holds either one value for every period or one
// value per period. As the tests use it, a positive value caps the active members, a negative
// value fixes their exact count and 0 sets no count.
struct Group {
    std::vector<int> blocks;     // pumping block numbers
    std::vector<int> npmax;      // per period (one value: every period)
    double lo = -1e9, up = 1e9;  // bounds of the group total
};

// A problem of pumping blocks (and diversion blocks after them) with equal bounds in every
// period, no total-pumping limit and ACTIVATION FLAG -1, on a session seeded with seed.
struct Problem : test::SessionFixture {
    // Every DV gets 8 bits. Pumping blocks are DVs 1..nwb and diversion blocks follow them.
    GaLayout g;
    GaBounds b;
    RepairCounters counters;
    RepairSettings settings;

    // Gives every block the bounds lo and up in every period, opens the total-pumping limits to
    // ±1e9 and seeds the generator. Tests tighten these afterwards, before calling repair.
    Problem(int nwb, int nper, double lo, double up, int ndb = 0, unsigned seed = 2000)
        : g(makeGaLayout(nwb + ndb, nper, 8)), b(nwb + ndb, nper) {
        StimuliModel& st = s.problem.stimuli;
        st.NWB = nwb;
        st.NDB = ndb;
        st.NPER = nper;
        st.activationFlag = -1;
        for (int j = 1; j <= nwb + ndb; ++j)
            for (int p = 1; p <= nper; ++p) {
                b.lower(j, p) = lo;
                b.upper(j, p) = up;
            }
        // Only the first nwb DVs are pumping rates; the diversion blocks after them are not.
        b.rateDvs = nwb;
        RhsModel& rhs = s.problem.rhs;
        // The total-pumping arrays are indexed by period from 1 and must exist before totalPumping
        // fills them.
        rhs.LOSUMWB.create(1, nper, "LOSUMWB");
        rhs.UPSUMWB.create(1, nper, "UPSUMWB");
        totalPumping(-1e9, 1e9);
        s.random.seed(seed);
    }

    // Sets the same lower and upper total in every period.
    void totalPumping(double lo, double up) {
        for (int p = 1; p <= g.NPER; ++p) {
            s.problem.rhs.LOSUMWB[p] = lo;
            s.problem.rhs.UPSUMWB[p] = up;
        }
    }

    // Sizes PINPGRP's member dimension to the largest group. NPMAX, PGLO and PGUP get one value
    // per group and period.
    void groups(const std::vector<Group>& list) {
        ConstraintsModel& cs = s.problem.constraints;
        RhsModel& rhs = s.problem.rhs;
        const int n = static_cast<int>(list.size());
        cs.NGROUPS = n;
        s.problem.stimuli.NGROUPS = n;
        size_t width = 1;
        for (const Group& grp : list) width = std::max(width, grp.blocks.size());
        cs.NPINPGRP.create(1, n, "NPINPGRP");
        cs.PINPGRP.create(1, n, 1, static_cast<long>(width), "PINPGRP");
        rhs.NPMAX.create(1, n, 1, g.NPER, "NPMAX");
        rhs.PGLO.create(1, n, 1, g.NPER, "PGLO");
        rhs.PGUP.create(1, n, 1, g.NPER, "PGUP");
        for (int k = 1; k <= n; ++k) {
            const Group& grp = list[size_t(k - 1)];
            cs.NPINPGRP[k] = static_cast<int>(grp.blocks.size());
            for (size_t m = 0; m < grp.blocks.size(); ++m)
                cs.PINPGRP(k, static_cast<long>(m + 1)) = -grp.blocks[m];
            for (int p = 1; p <= g.NPER; ++p) {
                // A one-element npmax repeats for every period. For example, with {2} and three
                // periods, period 3 reads index min(2, 0) = 0.
                rhs.NPMAX(k, p) = grp.npmax[std::min(size_t(p - 1), grp.npmax.size() - 1)];
                rhs.PGLO(k, p) = grp.lo;
                rhs.PGUP(k, p) = grp.up;
            }
        }
    }

    // rates[p - 1][j - 1]
    Individual strategy(const std::vector<std::vector<double>>& rates) const {
        // Only x is filled. The chromosome stays as makeIndividual left it until repair or encode
        // writes it.
        Individual ind = makeIndividual(g);
        for (int p = 1; p <= g.NPER; ++p)
            for (int j = 1; j <= g.NDV; ++j)
                ind.value(g, j, p) = rates[size_t(p - 1)][size_t(j - 1)];
        return ind;
    }

    // Child mode is the default. A false return means the repair was abandoned.
    bool repair(Individual& child, const Individual& p1, const Individual& p2,
                RepairMode mode = RepairMode::Child) {
        return repairStrategy(s, counters, settings, g, b, child, p1, p2, mode);
    }
    // A copy of the child serves as both parents, so the parent totals equal the child's totals
    // before repair.
    bool repair(Individual& child, RepairMode mode = RepairMode::Child) {
        const Individual parent = child;
        return repair(child, parent, parent, mode);
    }
};

// x is DV-major: one DV's periods are contiguous. For example, DV 2 in period 1 with NPER 3 is
// x[3].
double rate(const Problem& pr, const Individual& ind, int j, int p) {
    return ind.x[size_t(j - 1) * pr.g.NPER + (p - 1)];
}

// Counts the listed blocks whose rate magnitude exceeds kTiny in period p.
int activeMembers(const Problem& pr, const Individual& ind, const std::vector<int>& blocks, int p) {
    int a = 0;
    for (int j : blocks) a += std::fabs(rate(pr, ind, j, p)) > kTiny;
    return a;
}

// Each case gives a current rate v, a requested change d, a choice count, an activity sign,
// bounds, a direction and a meaningful size. The call says whether the change is taken and leaves
// the applied change in d. In the first case, 10 moved down by 15 would pass 0, so d is cut to 10.
// In the first must-stay-active case, 10 moves down by 9.5 and stops at 0.5.
TEST(SingleVariableChange, CutsAtBoundsAndKeepsRatesMeaningful) {
    const Direction down = Direction::Down, up = Direction::Up;
    struct Case {
        const char* what;
        double v, d;
        int count, sign;
        double lo, up;
        Direction dir;
        double meaningful;
        bool yes;
        double applied;
    };
    const std::vector<Case> cases = {
        {"below the lower bound: cut to reach it", 10, 15, 0, 1, 0, 100, down, 0.5, true, 10},
        {"above the upper bound: cut to reach it", 90, 20, 0, 1, 0, 100, up, 0.5, true, 10},
        {"already at the bound: nothing to change", 100, 5, 0, 1, 0, 100, up, 0.5, false, 0},
        {"would leave 0.3 below the size 0.5", 10, 9.7, 0, 1, 0, 100, down, 0.5, false, 9.7},
        {"chosen ten times: anything goes", 10, 9.7, 10, 1, 0, 100, down, 0.5, true, 9.7},
        {"chosen nine times: still refused", 10, 9.7, 9, 1, 0, 100, down, 0.5, false, 9.7},
        {"activity sign 0 lets a small rate through", 10, 9.7, 0, 0, 0, 100, down, 0.5, true, 9.7},
        {"must stay active: stops at the size going down", 10, 9.7, 0, -2, 0, 100, down, 0.5, true,
         9.5},
        {"must stay active: stops at the size going up", -10, 9.7, 0, -2, -100, 0, up, 0.5, true,
         9.5},
        {"must stay active: a small rate cannot grow into place", 0.1, 0.1, 0, -2, 0, 100, up, 0.5,
         false, 0.1},
        {"a change that reaches the size is taken whole", 10, 9.5, 0, 1, 0, 100, down, 0.5, true,
         9.5},
    };
    for (const Case& c : cases) {
        // A copy is taken because the call rewrites d.
        double d = c.d;
        EXPECT_EQ(singleVariableChange(c.v, d, c.count, c.sign, c.lo, c.up, c.dir, c.meaningful),
                  c.yes)
            << c.what;
        EXPECT_NEAR(d, c.applied, 1e-9) << c.what;
    }
    // A rate of 0 that must stay active and is asked to move by a negative amount is a fault of
    // the caller.
    double d = -0.3;
    EXPECT_TRUE(
        stopsWith([&] { singleVariableChange(0, d, 0, -1, -10, 10, up, 0.5); }, kRuleError, 0));
}

TEST(Repair, SmallRatesAreClearedByTheirOwnKind) {
    // Pumping block 1 at 0.3 below MMRP 0.5; diversion block 2 at 0.3 above MMRD 0.2.
    Problem pr(1, 1, 0, 100, 1);
    pr.settings.MMRP = 0.5;
    pr.settings.MMRD = 0.2;
    // EIRAT 999 keeps total pumping out of it, so only the size rules act.
    pr.s.problem.rhs.EIRAT = 999;
    Individual child = pr.strategy({{0.3, 0.3}});
    ASSERT_TRUE(pr.repair(child));
    EXPECT_EQ(rate(pr, child, 1, 1), 0.0);
    EXPECT_EQ(rate(pr, child, 2, 1), 0.3);
}

TEST(Repair, NeighbourThatMeetsEveryRuleComesOutUnchanged) {
    // Two periods, a group without a member count, every total within bounds.
    Problem pr(4, 2, -100, 0);
    pr.settings.MMRP = 5;
    pr.groups({{{1, 2}, {0}, -150, -20}});
    pr.totalPumping(-300, -10);
    const std::vector<std::vector<double>> rates = {{-50, 0, -40, -5}, {-60, -70, 0, -20}};
    for (unsigned seed : {1u, 2u, 3u, 2000u}) {
        pr.s.random.seed(seed);
        Individual neighbour = pr.strategy(rates);
        // Filling the chromosome with a marker shows whether Neighbour mode writes it.
        neighbour.chrom.assign(neighbour.chrom.size(), 0xA5A5A5A5u);
        ASSERT_TRUE(pr.repair(neighbour, RepairMode::Neighbour));
        EXPECT_EQ(neighbour.x, pr.strategy(rates).x) << "seed " << seed;
        // A neighbour is never encoded.
        for (uint32_t w : neighbour.chrom) EXPECT_EQ(w, 0xA5A5A5A5u);
    }
}

TEST(Repair, GroupAboveItsUpperBoundIsBroughtWithinAndEncoded) {
    // Members 100 + 100 + 50 = 250 in a group of 100 .. 200; parents sum to 150 and 240.
    for (unsigned seed = 1; seed <= 30; ++seed) {
        Problem pr(3, 1, 0, 100, 0, seed);
        pr.settings.MMRP = 10;
        pr.groups({{{1, 2, 3}, {3}, 100, 200}});
        Individual child = pr.strategy({{100, 100, 50}});
        const Individual p1 = pr.strategy({{50, 50, 50}});
        const Individual p2 = pr.strategy({{80, 80, 80}});
        ASSERT_TRUE(pr.repair(child, p1, p2)) << "seed " << seed;
        const double tolerance = 3 * 3 * kTiny;
        double total = 0;
        for (int j = 1; j <= 3; ++j) {
            const double v = rate(pr, child, j, 1);
            total += v;
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 100.0);
            EXPECT_FALSE(v > kTiny && v < 10 - kTiny) << "member " << j << " at " << v;
        }
        EXPECT_GE(total, 100 - tolerance) << "seed " << seed;
        EXPECT_LE(total, 200 + tolerance) << "seed " << seed;
        Individual encoded = child;
        encode(pr.g, pr.b, encoded);
        // The stored chromosome must equal a fresh encode of the repaired x.
        EXPECT_EQ(child.chrom, encoded.chrom);
    }
}

TEST(Repair, NegativeNpmaxLeavesExactlyThatManyActiveMembers) {
    struct Case {
        const char* what;
        std::vector<double> rates;
        double MMRP;
    };
    // Every case must end with exactly two active members, whether repair has to add one, cut two,
    // add two from none or work with no meaningful size.
    const std::vector<Case> cases = {
        {"one active: a second is drawn", {0, 0, 0, -300}, 20},
        {"four active: the two largest stay", {-300, -100, -400, -200}, 20},
        {"none active", {0, 0, 0, 0}, 20},
        {"no meaningful size yet", {0, 0, 0, -300}, 0},
    };
    for (const Case& c : cases)
        for (unsigned seed = 1; seed <= 10; ++seed) {
            Problem pr(4, 1, -1000, 0, 0, seed);
            pr.settings.MMRP = c.MMRP;
            pr.groups({{{1, 2, 3, 4}, {-2}, -2500, -400}});
            Individual child = pr.strategy({c.rates});
            const Individual parent = pr.strategy({{-500, -500, 0, 0}});
            ASSERT_TRUE(pr.repair(child, parent, parent)) << c.what << ", seed " << seed;
            EXPECT_EQ(activeMembers(pr, child, {1, 2, 3, 4}, 1), 2) << c.what << ", seed " << seed;
        }
    // With four active members the two of largest magnitude are kept (blocks 3 and 1); the
    // parent's total is theirs, so nothing else moves.
    Problem pr(4, 1, -1000, 0);
    pr.groups({{{1, 2, 3, 4}, {-2}, -2500, -400}});
    Individual child = pr.strategy({{-300, -100, -400, -200}});
    const Individual parent = pr.strategy({{-300, 0, -400, 0}});
    ASSERT_TRUE(pr.repair(child, parent, parent));
    EXPECT_EQ(rate(pr, child, 2, 1), 0.0);
    EXPECT_EQ(rate(pr, child, 4, 1), 0.0);
    EXPECT_EQ(rate(pr, child, 1, 1), -300.0);
    EXPECT_EQ(rate(pr, child, 3, 1), -400.0);
}

TEST(Repair, ExactCountHoldsWhenALaterPeriodChoosesFromEarlierBlocks) {
    // Three blocks used in period 1, exactly two wanted in period 2 where the child uses one:
    // the second is drawn from the blocks of period 1 and made active.
    for (int flag : {0, 1})
        for (unsigned seed = 1; seed <= 5; ++seed) {
            Problem pr(3, 2, -100, 0, 0, seed);
            // The exact count must hold under ACTIVATION FLAG 0 and 1 alike.
            pr.s.problem.stimuli.activationFlag = flag;
            pr.settings.MMRP = 5;
            // npmax -3 then -2 asks for exactly three active members in period 1 and exactly two
            // in period 2.
            pr.groups({{{1, 2, 3}, {-3, -2}, -300, 0}});
            Individual child = pr.strategy({{-40, -30, -20}, {-50, 0, 0}});
            ASSERT_TRUE(pr.repair(child)) << "flag " << flag << ", seed " << seed;
            EXPECT_EQ(activeMembers(pr, child, {1, 2, 3}, 2), 2)
                << "flag " << flag << ", seed " << seed;
        }
}

TEST(Repair, TotalPumpingIsSteeredOnlyWithEirat0) {
    // Three free blocks summing to -30 against a total of -200 .. -100.
    for (int eirat : {0, 999}) {
        Problem pr(3, 2, -100, 0);
        pr.s.problem.rhs.EIRAT = eirat;
        pr.totalPumping(-200, -100);
        const std::vector<std::vector<double>> rates = {{-10, -10, -10}, {-10, -10, -10}};
        Individual child = pr.strategy(rates);
        ASSERT_TRUE(pr.repair(child));
        if (eirat == 999) {
            EXPECT_EQ(child.x, pr.strategy(rates).x);
            continue;
        }
        for (int p = 1; p <= 2; ++p) {
            const double T = rate(pr, child, 1, p) + rate(pr, child, 2, p) + rate(pr, child, 3, p);
            EXPECT_GE(T, -200 - kTiny) << "period " << p;
            EXPECT_LE(T, -100 + kTiny) << "period " << p;
        }
    }
}

TEST(Repair, ParentTotalOutsideTheBoundsIsLogged) {
    Problem pr(2, 1, -100, 0);
    pr.s.log.open(pr.s.folders.work);
    // The parents sum to -200 against a limit of -50 .. -10.
    pr.totalPumping(-50, -10);
    const Individual parent = pr.strategy({{-100, -100}});
    bool logged = false;
    // The message may not be written for every seed, so seeds are tried until Msg.$$$ holds it.
    // The log is flushed before each read.
    for (unsigned seed = 1; seed <= 5 && !logged; ++seed) {
        pr.s.random.seed(seed);
        Individual child = pr.strategy({{-20, -10}});
        ASSERT_TRUE(pr.repair(child, parent, parent));
        pr.s.log.flush();
        logged = test::readText(pr.work("Msg.$$$")).find(kParentTotalOutside) != std::string::npos;
    }
    EXPECT_TRUE(logged);
}

TEST(Repair, ManagementPeriodsShareTheirRates) {
    // ACTIVATION FLAG 3 with management periods 1, 1, 2.
    Problem pr(2, 3, -100, 0);
    StimuliModel& st = pr.s.problem.stimuli;
    st.activationFlag = 3;
    st.PeriodFlagForEqualRate.create(1, 3, "PeriodFlagForEqualRate");
    // Periods 1 and 2 share management period 1, so their rates must match after repair.
    st.PeriodFlagForEqualRate[1] = 1;
    st.PeriodFlagForEqualRate[2] = 1;
    st.PeriodFlagForEqualRate[3] = 2;
    pr.groups({{{1, 2}, {2}, -150, -20}});
    Individual child = pr.strategy({{-60, -30}, {-90, -10}, {-5, -70}});
    ASSERT_TRUE(pr.repair(child));
    EXPECT_EQ(rate(pr, child, 1, 2), rate(pr, child, 1, 1));
    EXPECT_EQ(rate(pr, child, 2, 2), rate(pr, child, 2, 1));
    // activationFlagState must read 0 after the repair.
    EXPECT_EQ(st.activationFlagState, 0);
}

TEST(Repair, LaterPeriodsKeepToTheBlocksOfEarlierOnes) {
    // Group {1, 2, 3, 4} used through blocks 1 and 2 in period 1; the child switches to 3 and 4
    // in period 2. Block 5 (no group) is off in period 1 and on in period 2.
    struct Case {
        int flag;
        bool freeBlockSwitchedOff;  // the activation rules hold for blocks outside groups too
    };
    // Under flags 0 and 1, block 5, which is in no group, must also be off in period 2. Under flag
    // 2 it stays on.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}})
        for (unsigned seed = 1; seed <= 5; ++seed) {
            Problem pr(5, 2, -100, 0, 0, seed);
            StimuliModel& st = pr.s.problem.stimuli;
            st.activationFlag = c.flag;
            // Flag 2 needs this table; its single entry is left as created.
            if (c.flag == 2) st.NoOfPeriodsNewItemCanBeActivated.create(1, 1, "periods");
            pr.settings.MMRP = 5;
            pr.groups({{{1, 2, 3, 4}, {2}, -200, -10}});
            Individual child = pr.strategy({{-40, -50, 0, 0, 0}, {0, 0, -30, -60, -20}});
            const Individual parent = pr.strategy({{-40, -50, 0, 0, 0}, {-40, -50, 0, 0, 0}});
            ASSERT_TRUE(pr.repair(child, parent, parent)) << "flag " << c.flag;
            EXPECT_EQ(activeMembers(pr, child, {3, 4}, 2), 0) << "flag " << c.flag;
            EXPECT_GE(activeMembers(pr, child, {1, 2}, 2), 1) << "flag " << c.flag;
            EXPECT_EQ(rate(pr, child, 5, 2) == 0.0, c.freeBlockSwitchedOff) << "flag " << c.flag;
            if (c.flag == 2) {
                // After a repair under flag 2, activationFlagState must be 4.
                EXPECT_EQ(st.activationFlagState, 4);
            }
        }
}

TEST(Repair, TotalIsSpreadOverTheGroupsWhenNoBlockOutsideThemCanMove) {
    // Every block is in the one group, so the total pumping (-70 against -150 .. -100) can only
    // be met through a new group target and a second pass over the period. Under ACTIVATION
    // FLAG 1 the second pass of period 2 must not count the blocks of the first twice.
    for (int flag : {-1, 1})
        for (unsigned seed = 1; seed <= 5; ++seed) {
            Problem pr(3, 2, -100, 0, 0, seed);
            pr.s.problem.stimuli.activationFlag = flag;
            pr.groups({{{1, 2, 3}, {2}, -300, 0}});
            pr.totalPumping(-150, -100);
            Individual child = pr.strategy({{-40, -30, 0}, {-40, -30, 0}});
            ASSERT_TRUE(pr.repair(child)) << "flag " << flag << ", seed " << seed;
            for (int p = 1; p <= 2; ++p) {
                const double T =
                    rate(pr, child, 1, p) + rate(pr, child, 2, p) + rate(pr, child, 3, p);
                EXPECT_GE(T, -150 - 3 * kTiny) << "flag " << flag << ", period " << p;
                EXPECT_LE(T, -100 + 3 * kTiny) << "flag " << flag << ", period " << p;
                EXPECT_LE(activeMembers(pr, child, {1, 2, 3}, p), 2);
            }
            // Under flag 1, block 3, unused in period 1, must stay off in period 2.
            if (flag == 1) {
                EXPECT_EQ(rate(pr, child, 3, 2), 0.0) << "seed " << seed;
            }
        }
}

TEST(Repair, BlockNewInALaterPeriodHandsItsRateToABlockUsedBefore) {
    // ACTIVATION FLAG 0; the group may use one block in period 1 and two in period 2. Block 3 is
    // new in period 2 and kept by its bounds (they exclude 0 there); block 1, used in period 1,
    // is marked but off. The group total already suits the parents, so only the transfer moves.
    Problem pr(3, 2, -100, 0);
    pr.s.problem.stimuli.activationFlag = 0;
    pr.b.upper(3, 2) = -10;
    pr.groups({{{1, 2, 3}, {1, 2}, -300, 0}});
    Individual child = pr.strategy({{-50, 0, 0}, {0, 0, -40}});
    ASSERT_TRUE(pr.repair(child));
    EXPECT_EQ(rate(pr, child, 1, 2), -40.0);
    EXPECT_EQ(rate(pr, child, 2, 2), 0.0);
    EXPECT_EQ(rate(pr, child, 3, 2), 0.0);
    EXPECT_EQ(rate(pr, child, 1, 1), -50.0);
}

TEST(Repair, AbandonedGroupStepLeavesTheChildUnencodedAndIsCounted) {
    // Two blocks of at most 100 cannot make a group total of 300.
    Problem pr(2, 1, 0, 100);
    pr.groups({{{1, 2}, {2}, 300, 400}});
    Individual child = pr.strategy({{50, 60}});
    // A marker in every word shows that the abandoned child is not encoded.
    child.chrom.assign(child.chrom.size(), 7u);
    EXPECT_FALSE(pr.repair(child));
    EXPECT_EQ(pr.counters.abandonedGroupSteps, 1);
    for (uint32_t w : child.chrom) EXPECT_EQ(w, 7u);

    // At 1999 abandoned group steps, the next abandonment stops with kGroupDifficulty and exit
    // code -1.
    pr.counters.abandonedGroupSteps = 1999;
    Individual again = pr.strategy({{50, 60}});
    EXPECT_TRUE(stopsWith([&] { pr.repair(again); }, kGroupDifficulty, -1));
}

TEST(Repair, UnreachableTotalWarnsThenGivesThePeriodUp) {
    // Block 1 sits at the upper bound of its group, block 2 is fixed, and the total must rise
    // from 25 to 100 .. 200: the fallback asks ten times, the period is abandoned and the final
    // check ends the program.
    Problem pr(2, 1, 0, 100);
    pr.b.lower(2, 1) = pr.b.upper(2, 1) = 5;
    pr.groups({{{1}, {0}, 0, 20}});
    pr.totalPumping(100, 200);
    Individual child = pr.strategy({{20, 5}});
    EXPECT_TRUE(stopsWith([&] { pr.repair(child); }, kTotalViolated, 0));
    EXPECT_EQ(pr.counters.abandonedTotalPeriods, 1);
    // Ten warnings, each with the warning prefix, come before the period is abandoned.
    ASSERT_EQ(pr.ui.warnings.size(), 10u);
    EXPECT_EQ(pr.ui.warnings[0], std::string("VALTO Warning Message: ") + kSpreadDifficulty);

    // With 1999 periods already abandoned, the next abandonment stops with kTotalDifficulty and
    // exit code -1.
    pr.counters.abandonedTotalPeriods = 1999;
    child = pr.strategy({{20, 5}});
    EXPECT_TRUE(stopsWith([&] { pr.repair(child); }, kTotalDifficulty, -1));

    pr.counters.abandonedTotalPeriods = 0;
    // Declining the first warning stops the program at once with kSpreadDifficulty, after only
    // that one warning.
    pr.ui.answerOk = false;
    pr.ui.warnings.clear();
    child = pr.strategy({{20, 5}});
    EXPECT_TRUE(stopsWith([&] { pr.repair(child); }, kSpreadDifficulty, 0));
    EXPECT_EQ(pr.ui.warnings.size(), 1u);
}

// Every setting is refused with exit code 0. A second repair is run to catch the Stop and read its
// caption: an error caption for all cases except the activation count case, which gets a notice
// caption.
TEST(Repair, Refusals) {
    struct Case {
        const char* what;
        int eirat, flag;
        std::vector<int> npmax;  // per period of the two
        double memberLo;
        const char* text;
        const char* caption;
    };
    const std::vector<Case> cases = {
        {"EIRAT 1", 1, -1, {2}, 0, kEirat1, kErrorCaption},
        {"EIRAT -1", -1, -1, {2}, 0, kEiratMinus1, kErrorCaption},
        {"three members that cannot be 0, at most two active",
         999,
         -1,
         {2},
         10,
         kForcedMembers,
         kErrorCaption},
        {"more activations than members", 999, 0, {1, 4}, 0, kTooManyActivations, kNoticeCaption},
        {"a rising count under ACTIVATION FLAG 1",
         999,
         1,
         {1, 2},
         0,
         kActivationOption1,
         kErrorCaption},
    };
    for (const Case& c : cases) {
        // A member lower bound of 10 keeps all three members away from 0 in the third case.
        Problem pr(3, 2, c.memberLo, 100);
        pr.s.problem.rhs.EIRAT = c.eirat;
        pr.s.problem.stimuli.activationFlag = c.flag;
        // npmax {1, 4} asks for four activations from three members, and {1, 2} is a count that
        // rises between periods.
        pr.groups({{{1, 2, 3}, c.npmax, 0, 300}});
        Individual child = pr.strategy({{50, 0, 0}, {50, 0, 0}});
        EXPECT_TRUE(stopsWith([&] { pr.repair(child); }, c.text, 0)) << c.what;
        try {
            child = pr.strategy({{50, 0, 0}, {50, 0, 0}});
            pr.repair(child);
        } catch (const Stop& stop) {
            EXPECT_EQ(stop.caption, c.caption) << c.what;
        }
    }
}

TEST(Repair, ChildrenOfRepairedParentsMeetEveryRule) {
    // Six blocks in two groups (at most two of 1..3, exactly two of 4..6 with a total of
    // -2500 .. -400), a total of -2000 .. -100 in each of three periods, for every ACTIVATION
    // FLAG with and without a meaningful size. Children are crossed and mutated from repaired
    // parents, as the genetic algorithm makes them; an abandoned repair is allowed, a stop is not.
    for (int flag : {-1, 0, 1, 2, 3})
        for (double MMRP : {0.0, 50.0}) {
            Problem pr(6, 3, -1500, 0);
            StimuliModel& st = pr.s.problem.stimuli;
            st.activationFlag = flag;
            // Both activation tables are filled for every flag, so whichever one a flag reads is
            // present.
            st.NoOfPeriodsNewItemCanBeActivated.create(1, 1, "activation periods");
            st.NoOfPeriodsNewItemCanBeActivated[1] = 3;
            st.PeriodFlagForEqualRate.create(1, 3, "management periods");
            st.PeriodFlagForEqualRate[1] = st.PeriodFlagForEqualRate[2] = 1;
            st.PeriodFlagForEqualRate[3] = 2;
            // Block 2 may not go below -1000, narrower than the -1500 of the other blocks.
            for (int p = 1; p <= 3; ++p) pr.b.lower(2, p) = -1000;
            pr.groups({{{1, 2, 3}, {2}, -2500, 0}, {{4, 5, 6}, {-2}, -2500, -400}});
            pr.totalPumping(-2000, -100);
            pr.settings.MMRP = MMRP;
            pr.s.config.seedOption = 2000;
            std::vector<Individual> parents;
            // Parents are random chromosomes, decoded and repaired. Only successful repairs are
            // kept, until there are four.
            while (parents.size() < 4) {
                Individual ind = makeIndividual(pr.g);
                // Each word combines two draws, the first shifted up 15 bits.
                for (uint32_t& w : ind.chrom)
                    w = uint32_t(pr.s.random.next()) << 15 | pr.s.random.next();
                decode(pr.g, pr.b, ind);
                if (pr.repair(ind)) parents.push_back(ind);
            }
            int broken = 0;
            // Whole words are swapped with p2 and single bits flipped. A repaired child replaces
            // p1, so later children descend from repaired strategies.
            for (size_t k = 0; k < 500; ++k) {
                const Individual& p1 = parents[k % 4];
                const Individual& p2 = parents[(k + 1) % 4];
                Individual child = p1;
                for (size_t w = 0; w < child.chrom.size(); ++w) {
                    if (pr.s.random.flip(0.5)) child.chrom[w] = p2.chrom[w];
                    if (pr.s.random.flip(0.3)) child.chrom[w] ^= 1u << pr.s.random.rnd(0, 31);
                }
                decode(pr.g, pr.b, child);
                if (!pr.repair(child, p1, p2)) continue;
                for (int p = 1; p <= 3; ++p) {
                    double total = 0, sum1 = 0, sum2 = 0;
                    for (int j = 1; j <= 6; ++j) {
                        const double v = rate(pr, child, j, p);
                        total += v;
                        (j <= 3 ? sum1 : sum2) += v;
                        broken += v < pr.b.lower(j, p) || v > pr.b.upper(j, p);
                        // A nonzero rate below the meaningful size breaks the size rule.
                        broken += std::fabs(v) > kTiny && std::fabs(v) < MMRP - kTiny;
                    }
                    broken += activeMembers(pr, child, {1, 2, 3}, p) > 2;
                    broken += activeMembers(pr, child, {4, 5, 6}, p) != 2;
                    // Group sums get 9 kTiny of slack and the overall total gets kTiny.
                    broken += sum1 < -2500 - 9 * kTiny || sum1 > 9 * kTiny;
                    broken += sum2 < -2500 - 9 * kTiny || sum2 > -400 + 9 * kTiny;
                    broken += total < -2000 - kTiny || total > -100 + kTiny;
                    if (flag == 3) broken += rate(pr, child, 1, 2) != rate(pr, child, 1, 1);
                }
                parents[k % 4] = child;
            }
            EXPECT_EQ(broken, 0) << "flag " << flag << ", MMRP " << MMRP;
        }
}

TEST(Repair, SeededRepairsRepeat) {
    // Group 1 needs exactly two of its three members active and group 2 at most one of its two.
    auto run = [](unsigned seed) {
        Problem pr(6, 2, -100, 0, 0, seed);
        pr.settings.MMRP = 5;
        pr.groups({{{1, 2, 3}, {-2}, -150, -50}, {{4, 5}, {1}, -80, -10}});
        pr.totalPumping(-200, -80);
        Individual child = pr.strategy({{-90, -80, -70, -60, -50, -40}, {0, 0, -3, -60, 0, -90}});
        const Individual p1 = pr.strategy({{-10, -20, 0, -30, 0, -40}, {-10, -20, 0, -30, 0, -40}});
        const Individual p2 = pr.strategy({{0, -50, -50, 0, -10, 0}, {0, -50, -50, 0, -10, 0}});
        pr.repair(child, p1, p2);
        return child.x;
    };
    // Seed 7 must repeat the same rates, and seed 8 must give different ones for this child.
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

}  // namespace
}  // namespace valto
