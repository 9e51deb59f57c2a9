#include "heuristics/ga_kernel.h"

#include <cmath>

namespace valto {

namespace {

double levels(int L) {
    return std::ldexp(1.0, L) - 1.0;
}

size_t wordOf(const GaLayout& g, int p, int b) {
    return size_t(p - 1) * g.NWORDS + size_t(b - 1) / 32;
}

}  // namespace

GaLayout makeGaLayout(int NDV, int NPER, int L) {
    GaLayout g;
    g.NDV = NDV;
    g.NPER = NPER;
    g.L = L;
    g.LCHROM = NDV * L;
    g.NWORDS = (g.LCHROM + 31) / 32;
    return g;
}

Individual makeIndividual(const GaLayout& g) {
    Individual ind;
    ind.x.assign(size_t(g.NDV) * g.NPER, 0.0);
    ind.chrom.assign(size_t(g.NWORDS) * g.NPER, 0u);
    return ind;
}

bool chromBit(const GaLayout& g, const Individual& ind, int p, int b) {
    return (ind.chrom[wordOf(g, p, b)] >> ((b - 1) % 32)) & 1u;
}

void setChromBit(const GaLayout& g, Individual& ind, int p, int b, bool on) {
    const uint32_t mask = 1u << ((b - 1) % 32);
    uint32_t& w = ind.chrom[wordOf(g, p, b)];
    w = on ? (w | mask) : (w & ~mask);
}

long long encodeValue(double x, double lo, double up, int L) {
    if (lo == up) return 0;
    return static_cast<long long>(levels(L) * (x - lo) / (up - lo) + 0.5);
}

double decodeValue(long long code, double lo, double up, int L) {
    return static_cast<double>(code) / levels(L) * (up - lo) + lo;
}

void encode(const GaLayout& g, const GaBounds& b, Individual& ind) {
    for (int p = 1; p <= g.NPER; ++p)
        for (int j = 1; j <= g.NDV; ++j) {
            long long code = encodeValue(ind.value(g, j, p), b.lower(j, p), b.upper(j, p), g.L);
            for (int d = g.L - 1; d >= 0; --d) {
                const long long weight = 1LL << d;
                const bool on = code / weight >= 1;
                if (on) code %= weight;
                setChromBit(g, ind, p, (j - 1) * g.L + (g.L - d), on);
            }
        }
}

bool decode(const GaLayout& g, const GaBounds& b, Individual& ind) {
    bool within = true;
    for (int p = 1; p <= g.NPER; ++p)
        for (int j = 1; j <= g.NDV; ++j) {
            long long code = 0;
            for (int k = 1; k <= g.L; ++k)
                code = code * 2 + (chromBit(g, ind, p, (j - 1) * g.L + k) ? 1 : 0);
            const double x = decodeValue(code, b.lower(j, p), b.upper(j, p), g.L);
            ind.value(g, j, p) = x;
            if (j <= b.rateDvs && (x < b.lower(j, p) || x > b.upper(j, p))) within = false;
        }
    return within;
}

double fitnessOf(double REF, double f) {
    if (REF >= 0 || f >= 0) return std::fabs(REF / f);
    return std::fabs(f / REF);
}

int preselect(Random& random, const std::vector<Individual>& pop, double averageFitness,
              Selection& sel) {
    const int POP = static_cast<int>(pop.size());
    sel.choices.assign(POP, 0);
    sel.fraction.assign(POP, 0.0);
    int filled = 0;
    int randomOnly = 0;
    if (averageFitness == 0) {
        for (int i = 0; i < POP; ++i) sel.choices[i] = i;
        filled = POP;
    } else {
        for (int k = 0; k < POP; ++k) {
            const double e = pop[k].fitness / averageFitness;
            const int whole = static_cast<int>(e);
            for (int n = 0; n < whole && filled < POP; ++n) sel.choices[filled++] = k;
            sel.fraction[k] = e - whole;
        }
    }
    if (filled < POP) {
        int positive = 0;
        for (double f : sel.fraction)
            if (f > 0) ++positive;
        const int free = POP - filled;
        if (positive < free) {
            randomOnly = free - positive;
            for (int n = 0; n < randomOnly; ++n) {
                int k;
                // Without any positive fraction the first draw is taken.
                do {
                    k = static_cast<int>(static_cast<double>(random.next()) / Random::kMax * POP);
                    if (k > POP - 1) k = POP - 1;
                } while (positive > 0 && !(sel.fraction[k] > 0));
                sel.choices[filled++] = k;
            }
        }
        for (int k = 0; filled < POP && positive > 0; k = (k + 1) % POP) {
            if (sel.fraction[k] > 0 && random.flip(sel.fraction[k])) {
                sel.choices[filled++] = k;
                sel.fraction[k] -= 1.0;
            }
        }
    }
    sel.remaining = POP - 1;
    return randomOnly;
}

void preselectElites(Random& random, const std::vector<Individual>& pop, int NELITE,
                     Selection& sel) {
    const int POP = static_cast<int>(pop.size());
    if (NELITE > POP) NELITE = POP;
    sel.choices.assign(POP, 0);
    sel.fraction.assign(POP, 0.0);
    const bool first = pop.front().fitness > pop.back().fitness;
    double S = 0;
    for (int n = 0; n < NELITE; ++n) S += pop[first ? n : POP - 1 - n].fitness;
    int filled = 0;
    for (int n = 0; filled < POP && NELITE > 0 && S > 0; n = (n + 1) % NELITE) {
        const int k = first ? n : POP - 1 - n;
        if (random.flip(pop[k].fitness / S)) sel.choices[filled++] = k;
    }
    sel.remaining = POP - 1;
}

int select(Random& random, Selection& sel) {
    const int i = random.rnd(0, sel.remaining);
    const int pick = sel.choices[i];
    sel.choices[i] = sel.choices[sel.remaining];
    --sel.remaining;
    return pick;
}

int crossover(Random& random, const GaLayout& g, double pc, const Individual& p1,
              const Individual& p2, Individual& c1, Individual& c2, GaCounters& counters) {
    int site = 0;
    for (int p = 1; p <= g.NPER; ++p) {
        const size_t base = size_t(p - 1) * g.NWORDS;
        if (!random.flip(pc)) {
            for (int w = 0; w < g.NWORDS; ++w) {
                c1.chrom[base + w] = p1.chrom[base + w];
                c2.chrom[base + w] = p2.chrom[base + w];
            }
            site = 0;
            continue;
        }
        site = random.rnd(1, g.LCHROM - 1);
        ++counters.crossovers;
        const int siteWord = (site - 1) / 32;  // 0-based word holding the site
        for (int w = 0; w < g.NWORDS; ++w) {
            const uint32_t a = p1.chrom[base + w];
            const uint32_t b = p2.chrom[base + w];
            if (w < siteWord) {
                c1.chrom[base + w] = a;
                c2.chrom[base + w] = b;
            } else if (w > siteWord) {
                c1.chrom[base + w] = b;
                c2.chrom[base + w] = a;
            } else {
                const int low = site - 32 * w;
                const uint32_t mask = low >= 32 ? ~0u : ((1u << low) - 1u);
                c1.chrom[base + w] = (a & mask) | (b & ~mask);
                c2.chrom[base + w] = (b & mask) | (a & ~mask);
            }
        }
    }
    return site;
}

void mutation(Random& random, const GaLayout& g, const GaBounds& b, double pm, Individual& child,
              GaCounters& counters) {
    for (int p = 1; p <= g.NPER; ++p)
        for (int bit = 1; bit <= g.LCHROM; ++bit) {
            if (b.fixed((bit - 1) / g.L + 1, p)) continue;
            if (random.flip(pm)) {
                setChromBit(g, child, p, bit, !chromBit(g, child, p, bit));
                ++counters.mutations;
            }
        }
}

bool statistics(std::vector<Individual>& pop, double REF, int generation, GaStatistics& stats,
                GaBest& best) {
    bool improved = false;
    stats = GaStatistics{};
    for (size_t i = 0; i < pop.size(); ++i) {
        Individual& ind = pop[i];
        const double f = (REF > 0 && ind.objective == 0) ? 0.000001 : ind.objective;
        ind.fitness = fitnessOf(REF, f);
        stats.sumFitness += ind.fitness;
        if (i == 0 || ind.fitness < stats.minFitness) stats.minFitness = ind.fitness;
        if (i == 0 || ind.fitness > stats.maxFitness) stats.maxFitness = ind.fitness;
        if (ind.objective < best.objective) {
            best.objective = ind.objective;
            best.fitness = ind.fitness;
            best.feasible = ind.feasible;
            best.chrom = ind.chrom;
            best.x = ind.x;
            best.generation = generation;
            improved = true;
        }
    }
    if (!pop.empty()) stats.averageFitness = stats.sumFitness / static_cast<double>(pop.size());
    return improved;
}

}  // namespace valto
