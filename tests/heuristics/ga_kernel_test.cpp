#include "heuristics/ga_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace valto {
namespace {

TEST(GaKernel, LayoutCountsWordsPerPeriod) {
    const GaLayout g = makeGaLayout(5, 3, 7);  // 35 bits need two words
    EXPECT_EQ(g.LCHROM, 35);
    EXPECT_EQ(g.NWORDS, 2);
    EXPECT_EQ(makeGaLayout(4, 1, 8).NWORDS, 1);
    EXPECT_EQ(makeGaLayout(4, 1, 9).NWORDS, 2);
}

TEST(GaKernel, EncodeAndDecodeLevels) {
    struct Case {
        double x, lo, up;
        int L;
        long long code;
        double decoded;
    };
    const std::vector<Case> cases = {
        // Two bits: four levels lo, lo + (up - lo)/3, lo + 2(up - lo)/3, up.
        {0.0, 0.0, 300.0, 2, 0, 0.0},
        {100.0, 0.0, 300.0, 2, 1, 100.0},
        {200.0, 0.0, 300.0, 2, 2, 200.0},
        {300.0, 0.0, 300.0, 2, 3, 300.0},
        // Halfway between two levels rounds up; just below halfway rounds down.
        {150.0, 0.0, 300.0, 2, 2, 200.0},
        {149.0, 0.0, 300.0, 2, 1, 100.0},
        // Negative bounds (extraction).
        {-50.0, -100.0, 0.0, 4, 8, -100.0 + 8.0 / 15.0 * 100.0},
        // Equal bounds always give the bound.
        {7.0, 7.0, 7.0, 5, 0, 7.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeValue(c.x, c.lo, c.up, c.L), c.code) << c.x;
        EXPECT_NEAR(decodeValue(c.code, c.lo, c.up, c.L), c.decoded, 1e-9) << c.x;
    }
}

TEST(GaKernel, ChromosomeBitOrderAcrossWordsAndPeriods) {
    // 3 DVs of 12 bits: DV 3 spans words 1 and 2 (bits 25..36).
    const GaLayout g = makeGaLayout(3, 2, 12);
    GaBounds b(3, 2);
    for (int j = 1; j <= 3; ++j)
        for (int p = 1; p <= 2; ++p) b.upper(j, p) = 4095.0;
    Individual ind = makeIndividual(g);
    ind.value(g, 1, 1) = 1;     // lowest bit of DV 1: position 12
    ind.value(g, 3, 1) = 2048;  // highest bit of DV 3: position 25
    ind.value(g, 3, 2) = 1;     // lowest bit of DV 3 in period 2: position 36
    encode(g, b, ind);
    ASSERT_EQ(ind.chrom.size(), 4u);
    EXPECT_EQ(ind.chrom[0], (1u << 11) | (1u << 24));
    EXPECT_EQ(ind.chrom[1], 0u);
    EXPECT_EQ(ind.chrom[2], 0u);
    EXPECT_EQ(ind.chrom[3], 1u << 3);

    Individual back = makeIndividual(g);
    back.chrom = ind.chrom;
    decode(g, b, back);
    EXPECT_EQ(back.x, ind.x);
}

TEST(GaKernel, CodesLongerThanAWord) {
    // 2 DVs of 36 bits: DV 1 takes positions 1..36 (words 0 and 1), DV 2 positions 37..72.
    const GaLayout g = makeGaLayout(2, 1, 36);
    GaBounds b(2, 1);
    b.upper(1, 1) = b.upper(2, 1) = std::ldexp(1.0, 36) - 1.0;  // code = value
    Individual ind = makeIndividual(g);
    ind.value(g, 1, 1) = std::ldexp(1.0, 35) + 1.0;  // positions 1 and 36
    ind.value(g, 2, 1) = 6.0;                        // positions 70 and 71
    encode(g, b, ind);
    ASSERT_EQ(ind.chrom.size(), 3u);
    EXPECT_EQ(ind.chrom[0], 1u);
    EXPECT_EQ(ind.chrom[1], 1u << 3);
    EXPECT_EQ(ind.chrom[2], (1u << 5) | (1u << 6));

    Individual back = makeIndividual(g);
    back.chrom = ind.chrom;
    decode(g, b, back);
    EXPECT_EQ(back.x, ind.x);
}

TEST(GaKernel, EncodeOfValuesOutsideTheBounds) {
    // 3 bits on 0..7 (code = value), two DVs in one word whose spare bits 6..31 stay as they were.
    // A negative code writes no bit; a code beyond 3 bits keeps its top bit and the 2 bits below.
    const GaLayout g = makeGaLayout(2, 1, 3);
    GaBounds b(2, 1);
    b.upper(1, 1) = b.upper(2, 1) = 7.0;
    struct Case {
        double x;
        uint32_t bits;  // DV 1's positions 1..3, most significant first
    };
    const std::vector<Case> cases = {
        {5.0, 0b101}, {-0.4, 0b000}, {-3.0, 0b000}, {8.0, 0b100},
        {9.0, 0b101}, {15.0, 0b111}, {14.0, 0b110}, {20.0, 0b100},
    };
    for (const Case& c : cases) {
        Individual ind = makeIndividual(g);
        ind.chrom[0] = ~0u;
        ind.value(g, 1, 1) = c.x;
        ind.value(g, 2, 1) = 0.0;
        encode(g, b, ind);
        const uint32_t dv1 =
            ((ind.chrom[0] & 1u) << 2) | (ind.chrom[0] & 2u) | ((ind.chrom[0] >> 2) & 1u);
        EXPECT_EQ(dv1, c.bits) << c.x;
        EXPECT_EQ(ind.chrom[0] & 0x38u, 0u) << c.x;     // DV 2 is code 0
        EXPECT_EQ(ind.chrom[0] >> 6, ~0u >> 6) << c.x;  // spare bits untouched
    }
}

TEST(GaKernel, DecodeReportsPumpingRatesBeyondTheirBounds) {
    // Reversed bounds put code 0 above the upper bound; only the pumping rates are checked.
    const GaLayout g = makeGaLayout(2, 1, 3);
    GaBounds b(2, 1);
    b.lower(1, 1) = 0.0;
    b.upper(1, 1) = 70.0;
    b.lower(2, 1) = 10.0;
    b.upper(2, 1) = 0.0;
    Individual ind = makeIndividual(g);
    b.rateDvs = 1;
    EXPECT_TRUE(decode(g, b, ind));
    b.rateDvs = 2;
    EXPECT_FALSE(decode(g, b, ind));
    EXPECT_EQ(ind.value(g, 2, 1), 10.0);  // decoding goes on
}

TEST(GaKernel, FitnessAgainstTheReference) {
    EXPECT_DOUBLE_EQ(fitnessOf(10.0, 10.0), 1.0);
    EXPECT_DOUBLE_EQ(fitnessOf(10.0, 20.0), 0.5);
    EXPECT_DOUBLE_EQ(fitnessOf(-10.0, 5.0), 2.0);
    EXPECT_DOUBLE_EQ(fitnessOf(-10.0, -20.0), 2.0);  // both negative: the larger gain is fitter
    EXPECT_DOUBLE_EQ(fitnessOf(-10.0, -5.0), 0.5);
}

struct Parents {
    GaLayout g = makeGaLayout(2, 2, 20);  // 40 bits: two words per period
    Individual p1 = makeIndividual(g), p2 = makeIndividual(g);
    Individual c1 = makeIndividual(g), c2 = makeIndividual(g);
    Parents() {
        std::fill(p1.chrom.begin(), p1.chrom.end(), 0u);
        std::fill(p2.chrom.begin(), p2.chrom.end(), ~0u);
    }
};

TEST(GaKernel, CrossoverSitesSplitTheWordsAtTheSite) {
    // With every period crossed the children take the straight parent's bits 1..s and the other
    // parent's bits s+1..LCHROM in every period.
    Parents t;
    Random random;
    random.seed(17);
    GaCounters counters;
    for (int round = 0; round < 200; ++round) {
        const int site = crossover(random, t.g, 1.0, t.p1, t.p2, t.c1, t.c2, counters);
        ASSERT_GE(site, 1);
        ASSERT_LE(site, t.g.LCHROM - 1);
        // The last period's site is returned; check it bit by bit.
        for (int b = 1; b <= t.g.LCHROM; ++b) {
            ASSERT_EQ(chromBit(t.g, t.c1, 2, b), b > site) << "site " << site << " bit " << b;
            ASSERT_EQ(chromBit(t.g, t.c2, 2, b), b <= site) << "site " << site << " bit " << b;
        }
    }
    EXPECT_EQ(counters.crossovers, 400);
}

TEST(GaKernel, NoCrossoverAndNoMutationCopyTheParents) {
    Parents t;
    t.p1.chrom = {0x12345678u, 0x9u, 0xabcdefu, 0x3u};
    t.p2.chrom = {0x0u, 0xffu, 0x1u, 0x0u};
    GaBounds b(2, 2);
    for (int j = 1; j <= 2; ++j)
        for (int p = 1; p <= 2; ++p) b.upper(j, p) = 10.0;
    Random random;
    GaCounters counters;
    EXPECT_EQ(crossover(random, t.g, 0.0, t.p1, t.p2, t.c1, t.c2, counters), 0);
    EXPECT_EQ(t.c1.chrom, t.p1.chrom);
    EXPECT_EQ(t.c2.chrom, t.p2.chrom);
    mutation(random, t.g, b, 0.0, t.c1, counters);
    EXPECT_EQ(t.c1.chrom, t.p1.chrom);
    EXPECT_EQ(counters.crossovers, 0);
    EXPECT_EQ(counters.mutations, 0);
}

TEST(GaKernel, MutationNeverTouchesAFixedDecisionVariable) {
    // DV 1 is fixed in period 1 only, DV 2 in period 2 only; with p = 1 every other bit flips.
    const GaLayout g = makeGaLayout(2, 2, 3);
    GaBounds b(2, 2);
    b.lower(1, 1) = b.upper(1, 1) = 5.0;
    b.upper(1, 2) = 10.0;
    b.upper(2, 1) = 10.0;
    b.lower(2, 2) = b.upper(2, 2) = -3.0;
    Individual ind = makeIndividual(g);
    Random random;
    GaCounters counters;
    mutation(random, g, b, 1.0, ind, counters);
    EXPECT_EQ(counters.mutations, 6);
    EXPECT_EQ(ind.chrom[0], 0b111000u);  // period 1: bits 4..6 (DV 2)
    EXPECT_EQ(ind.chrom[1], 0b000111u);  // period 2: bits 1..3 (DV 1)
    decode(g, b, ind);
    EXPECT_EQ(ind.value(g, 1, 1), 5.0);
    EXPECT_EQ(ind.value(g, 2, 2), -3.0);
    EXPECT_EQ(ind.value(g, 1, 2), 10.0);
}

std::vector<Individual> population(const std::vector<double>& fitness) {
    std::vector<Individual> pop(fitness.size());
    for (size_t i = 0; i < fitness.size(); ++i) pop[i].fitness = fitness[i];
    return pop;
}

std::vector<int> sorted(std::vector<int> v) {
    std::sort(v.begin(), v.end());
    return v;
}

TEST(GaKernel, PreselectWithEqualOrZeroFitnessChoosesEveryIndividualOnce) {
    std::vector<int> everyone(12);
    std::iota(everyone.begin(), everyone.end(), 0);
    Random random;
    Selection sel;
    EXPECT_EQ(preselect(random, population(std::vector<double>(12, 0.8)), 0.8, sel), 0);
    EXPECT_EQ(sorted(sel.choices), everyone);
    for (double f : sel.fraction) EXPECT_EQ(f, 0.0);
    EXPECT_EQ(sel.remaining, 11);

    preselect(random, population(std::vector<double>(12, 0.0)), 0.0, sel);
    EXPECT_EQ(sel.choices, everyone);

    // Select draws every choice exactly once.
    std::vector<int> drawn;
    for (int i = 0; i < 12; ++i) drawn.push_back(select(random, sel));
    EXPECT_EQ(sorted(drawn), everyone);
}

TEST(GaKernel, PreselectGivesWholeSharesAndDrawsTheRemainders) {
    // Average 1: individual 0 gets two sure places, 1 one, 2 and 3 compete on fractions.
    const auto pop = population({2.0, 1.0, 0.5, 0.5});
    Random random;
    random.seed(5);
    for (int round = 0; round < 50; ++round) {
        Selection sel;
        EXPECT_EQ(preselect(random, pop, 1.0, sel), 0);
        ASSERT_EQ(sel.choices.size(), 4u);
        EXPECT_EQ(sel.choices[0], 0);
        EXPECT_EQ(sel.choices[1], 0);
        EXPECT_EQ(sel.choices[2], 1);
        EXPECT_TRUE(sel.choices[3] == 2 || sel.choices[3] == 3) << sel.choices[3];
    }
}

TEST(GaKernel, PreselectFillsShortfallByRandomDraws) {
    // An average larger than the population's (fitness changed after it was taken) leaves more
    // free places than positive fractions: individual 0 gets one sure place, individual 3 the
    // only positive fraction, and the two places short are drawn until individual 3 comes up.
    Random random;
    Selection sel;
    EXPECT_EQ(preselect(random, population({1.0, 0.0, 0.0, 0.5}), 1.0, sel), 2);
    EXPECT_EQ(sel.choices, (std::vector<int>{0, 3, 3, 3}));
}

TEST(GaKernel, ElitePreselectDrawsOnlyFromTheFitterEnd) {
    struct Case {
        std::vector<double> fitness;
        int NELITE;
        std::vector<int> allowed;
    };
    const std::vector<Case> cases = {
        {{3.0, 2.0, 1.0, 0.5, 0.2, 0.1}, 2, {0, 1}},  // fitter first: the first NELITE
        {{0.1, 0.2, 0.5, 1.0, 2.0, 3.0}, 2, {4, 5}},  // fitter last: the last NELITE
        {{2.0, 1.0, 1.0, 1.0}, 9, {0, 1, 2, 3}},      // NELITE capped at POP
    };
    Random random;
    random.seed(3);
    for (const Case& c : cases) {
        Selection sel;
        preselectElites(random, population(c.fitness), c.NELITE, sel);
        ASSERT_EQ(sel.choices.size(), c.fitness.size());
        EXPECT_EQ(sel.remaining, static_cast<int>(c.fitness.size()) - 1);
        for (int k : sel.choices)
            EXPECT_TRUE(std::find(c.allowed.begin(), c.allowed.end(), k) != c.allowed.end()) << k;
    }
}

TEST(GaKernel, StatisticsTrackFitnessAndTheBest) {
    std::vector<Individual> pop(3);
    pop[0].objective = 10.0;
    pop[1].objective = 5.0;
    pop[1].feasible = 1;
    pop[1].x = {1.5, 2.5};
    pop[2].objective = 0.0;  // taken as 0.000001 against a positive reference
    GaBest best;
    best.objective = 8.0;
    GaStatistics st;
    EXPECT_TRUE(statistics(pop, 10.0, 4, st, best));
    EXPECT_DOUBLE_EQ(pop[0].fitness, 1.0);
    EXPECT_DOUBLE_EQ(pop[1].fitness, 2.0);
    EXPECT_DOUBLE_EQ(pop[2].fitness, 1e7);
    EXPECT_DOUBLE_EQ(st.minFitness, 1.0);
    EXPECT_DOUBLE_EQ(st.maxFitness, 1e7);
    EXPECT_DOUBLE_EQ(st.averageFitness, (1.0 + 2.0 + 1e7) / 3.0);
    EXPECT_EQ(best.objective, 0.0);  // the smallest objective wins
    EXPECT_EQ(best.generation, 4);

    pop[2].objective = 20.0;
    EXPECT_FALSE(statistics(pop, 10.0, 5, st, best));
    EXPECT_EQ(best.generation, 4);
}

}  // namespace
}  // namespace valto
