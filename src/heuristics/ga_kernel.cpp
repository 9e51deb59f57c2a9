/*
 * Runs a binary-coded genetic algorithm. Each decision variable of each period is rounded to an
 * L-bit code between its bounds, and the codes of a period are packed into NWORDS 32-bit words of
 * the chromosome. encode and decode convert between Individual::x and the chromosome, and
 * statistics turns objectives into fitness and records the best individual. preselect or
 * preselectElites fills a Selection, which select then empties draw by draw. crossover and
 * mutation change only the chromosome words, so decode must follow them before x reflects the new
 * bits.
 */
#include "heuristics/ga_kernel.h"

#include <cmath>

namespace valto {

namespace {

// Number of steps between the bounds: L = 4 gives 15.
double levels(int L) {
    return std::ldexp(1.0, L) - 1.0;
}

// b is a 1-based bit within period p, and each period owns NWORDS consecutive words. With NWORDS =
// 2, bit 33 of period 2 lies in word 3.
size_t wordOf(const GaLayout& g, int p, int b) {
    return size_t(p - 1) * g.NWORDS + size_t(b - 1) / 32;
}

// Codes of up to 32 bits are moved as a whole: position first of a period is bit 0 of the stream
// of its words, and a code's most significant bit comes first.
constexpr int kWholeCodeBits = 32;

// Swaps adjacent bits, then pairs, nibbles, bytes and halves, which reverses all 32 bits; the
// shift keeps the reversed low L bits. For example L = 3 and v = 0b110 gives 0b011. This is valid
// for L from 1 to 32 and puts the most significant code bit at the lowest position, as the
// bit-by-bit path for L > 32 does.
uint32_t reversed(uint32_t v, int L) {
    v = ((v >> 1) & 0x55555555u) | ((v & 0x55555555u) << 1);
    v = ((v >> 2) & 0x33333333u) | ((v & 0x33333333u) << 2);
    v = ((v >> 4) & 0x0F0F0F0Fu) | ((v & 0x0F0F0F0Fu) << 4);
    v = ((v >> 8) & 0x00FF00FFu) | ((v & 0x00FF00FFu) << 8);
    v = (v >> 16) | (v << 16);
    return v >> (32 - L);
}

// Computed in 64 bits so that L = 32 yields 0xFFFFFFFF without overflow.
uint64_t lowBits(int L) {
    return (uint64_t(1) << L) - 1;
}

// A code that crosses a word boundary is read through a 64-bit window. For example first = 30 and
// L = 4 takes bits 30 and 31 of word 0 and bits 0 and 1 of word 1.
uint32_t readCode(const uint32_t* words, size_t first, int L) {
    const size_t w = first / 32, off = first % 32;
    uint64_t stream = words[w];
    if (off + size_t(L) > 32) stream |= uint64_t(words[w + 1]) << 32;
    return reversed(static_cast<uint32_t>((stream >> off) & lowBits(L)), L);
}

// Clears the code's bits and sets the new ones; the next word is touched only when the code
// crosses into it.
void writeCode(uint32_t* words, size_t first, int L, uint32_t code) {
    const size_t w = first / 32, off = first % 32;
    const uint64_t mask = lowBits(L) << off;
    const uint64_t bits = uint64_t(reversed(code, L)) << off;
    words[w] = static_cast<uint32_t>((words[w] & ~mask) | bits);
    if (off + size_t(L) > 32)
        words[w + 1] = static_cast<uint32_t>(((words[w + 1] & ~(mask >> 32)) | (bits >> 32)));
}

}  // namespace

// LCHROM is the number of bits per period, and NWORDS rounds it up to whole words. NDV = 5 and L =
// 10 give 50 bits in 2 words.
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

// Bit b of a period is bit (b - 1) % 32 of its word, so the stream starts at the least significant
// bit.
bool chromBit(const GaLayout& g, const Individual& ind, int p, int b) {
    return (ind.chrom[wordOf(g, p, b)] >> ((b - 1) % 32)) & 1u;
}

void setChromBit(const GaLayout& g, Individual& ind, int p, int b, bool on) {
    const uint32_t mask = 1u << ((b - 1) % 32);
    uint32_t& w = ind.chrom[wordOf(g, p, b)];
    w = on ? (w | mask) : (w & ~mask);
}

namespace {

// The code of x with levels lv = 2^L - 1 (levels() computed once per chromosome).
long long codeOf(double x, double lo, double up, double lv) {
    // Equal bounds give code 0 and avoid a division by zero. Otherwise the code is rounded to the
    // nearest step: lv = 15, lo = 0, up = 30 and x = 10 give 5.5, which truncates to 5.
    if (lo == up) return 0;
    return static_cast<long long>(lv * (x - lo) / (up - lo) + 0.5);
}

}  // namespace

long long encodeValue(double x, double lo, double up, int L) {
    return codeOf(x, lo, up, levels(L));
}

// Inverse of encodeValue: code 0 gives lo and code 2^L - 1 gives up.
double decodeValue(long long code, double lo, double up, int L) {
    return static_cast<double>(code) / levels(L) * (up - lo) + lo;
}

// The L bits written for a code, most significant first: a negative code writes no bit, and a
// code beyond L bits keeps its top bit and the L - 1 bits below it.
void encode(const GaLayout& g, const GaBounds& b, Individual& ind) {
    // With no bits per variable the chromosome stays as it is.
    if (g.L <= 0) return;
    const double lv = levels(g.L);
    const long long top = 1LL << (g.L - 1);
    for (int p = 1; p <= g.NPER; ++p) {
        uint32_t* words = ind.chrom.data() + size_t(p - 1) * g.NWORDS;
        size_t bit = 0;  // 0-based position within the period
        for (int j = 1; j <= g.NDV; ++j) {
            long long code = codeOf(ind.value(g, j, p), b.lower(j, p), b.upper(j, p), lv);
            if (code < 0)
                code = 0;
            else if (code >= top)
                code = top | (code & (top - 1));
            if (g.L <= kWholeCodeBits) {
                writeCode(words, bit, g.L, static_cast<uint32_t>(code));
                bit += size_t(g.L);
                continue;
            }
            // For L above 32 the bits are written one by one with the most significant first,
            // which gives the same layout as the whole-code path.
            for (int d = g.L - 1; d >= 0; --d, ++bit) {
                const uint32_t mask = 1u << (bit % 32);
                if ((code >> d) & 1)
                    words[bit / 32] |= mask;
                else
                    words[bit / 32] &= ~mask;
            }
        }
    }
}

// Writes x for every variable, and returns false when any rate variable (j <= rateDvs) falls
// outside its bounds.
bool decode(const GaLayout& g, const GaBounds& b, Individual& ind) {
    bool within = true;
    const double lv = levels(g.L);
    for (int p = 1; p <= g.NPER; ++p) {
        const uint32_t* words = ind.chrom.data() + size_t(p - 1) * g.NWORDS;
        size_t bit = 0;
        for (int j = 1; j <= g.NDV; ++j) {
            long long code = 0;
            if (g.L <= kWholeCodeBits) {
                code = readCode(words, bit, g.L);
                bit += size_t(g.L);
            } else
                for (int k = 1; k <= g.L; ++k, ++bit)
                    code = code * 2 + ((words[bit / 32] >> (bit % 32)) & 1u);
            const double lo = b.lower(j, p), up = b.upper(j, p);
            const double x = static_cast<double>(code) / lv * (up - lo) + lo;
            ind.value(g, j, p) = x;
            if (j <= b.rateDvs && (x < lo || x > up)) within = false;
        }
    }
    return within;
}

// Turns an objective into a fitness for minimisation. REF = 100 and f = 50 give 2. With both
// values negative the ratio is inverted, so REF = -100 and f = -200 give 2 as well. statistics
// replaces a zero objective when REF > 0.
double fitnessOf(double REF, double f) {
    if (REF >= 0 || f >= 0) return std::fabs(REF / f);
    return std::fabs(f / REF);
}

// Stochastic remainder selection. Individual k expects e = fitness / average copies, gets the
// whole part of e at once and keeps the fraction; with average 2 and fitness 5 it gets two copies
// and keeps 0.5. When fewer individuals have a positive fraction than slots are free, the surplus
// slots are drawn at random, and the return value counts those slots.
int preselect(Random& random, const std::vector<Individual>& pop, double averageFitness,
              Selection& sel) {
    const int POP = static_cast<int>(pop.size());
    sel.choices.assign(POP, 0);
    sel.fraction.assign(POP, 0.0);
    int filled = 0;
    int randomOnly = 0;
    // With a zero average every individual gets exactly one slot, in order.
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
                    // Maps a draw onto 0..POP, and the clamp folds the top draw into the last
                    // individual.
                    k = static_cast<int>(static_cast<double>(random.next()) / Random::kMax * POP);
                    if (k > POP - 1) k = POP - 1;
                } while (positive > 0 && !(sel.fraction[k] > 0));
                sel.choices[filled++] = k;
            }
        }
        // A win drops a fraction below zero, so each individual can win at most one slot here. The
        // earlier step leaves no more free slots than individuals with a positive fraction, so the
        // loop can finish.
        for (int k = 0; filled < POP && positive > 0; k = (k + 1) % POP) {
            if (sel.fraction[k] > 0 && random.flip(sel.fraction[k])) {
                sel.choices[filled++] = k;
                sel.fraction[k] -= 1.0;
            }
        }
    }
    // Index of the last undrawn choice, as select expects.
    sel.remaining = POP - 1;
    return randomOnly;
}

// Expects the population sorted by fitness. Comparing the two ends shows which end holds the
// elites, and equal ends count as best at the back. All POP slots are filled by cycling over the
// elites and accepting each with probability fitness / S. With S <= 0 or no elites, every choice
// stays 0.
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

// The drawn entry is replaced by the last undrawn one and the range shrinks, so successive draws
// come without replacement.
int select(Random& random, Selection& sel) {
    const int i = random.rnd(0, sel.remaining);
    const int pick = sel.choices[i];
    sel.choices[i] = sel.choices[sel.remaining];
    --sel.remaining;
    return pick;
}

// For each period, with probability pc, cuts the bit stream at site and swaps the bits from site
// on between the children. With site = 40, word 0 and the low 8 bits of word 1 stay with their own
// parent and the rest is swapped. The function returns the site of the last period, or 0 when that
// period was copied.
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
                // When site is a multiple of 32, the whole word below the cut stays with its own
                // parent.
                const uint32_t mask = low >= 32 ? ~0u : ((1u << low) - 1u);
                c1.chrom[base + w] = (a & mask) | (b & ~mask);
                c2.chrom[base + w] = (b & mask) | (a & ~mask);
            }
        }
    }
    return site;
}

// Flips each bit with probability pm. Variable j occupies bits (j - 1) L to jL - 1 of its period
// in both encode paths, so a fixed variable is skipped as a whole.
void mutation(Random& random, const GaLayout& g, const GaBounds& b, double pm, Individual& child,
              GaCounters& counters) {
    for (int p = 1; p <= g.NPER; ++p) {
        uint32_t* words = child.chrom.data() + size_t(p - 1) * g.NWORDS;
        for (int j = 1; j <= g.NDV; ++j) {
            const size_t first = size_t(j - 1) * g.L;  // 0-based position of its first bit
            if (b.fixed(j, p)) continue;
            for (size_t bit = first; bit < first + size_t(g.L); ++bit)
                if (random.flip(pm)) {
                    words[bit / 32] ^= 1u << (bit % 32);
                    ++counters.mutations;
                }
        }
    }
}

// Recomputes every fitness and the sum, minimum, maximum and average. best is updated only for a
// strictly smaller objective, so among equal objectives the earliest wins. Returns true when best
// changed; an empty population leaves the average at its default.
bool statistics(std::vector<Individual>& pop, double REF, int generation, GaStatistics& stats,
                GaBest& best) {
    bool improved = false;
    stats = GaStatistics{};
    for (size_t i = 0; i < pop.size(); ++i) {
        Individual& ind = pop[i];
        // A zero objective would divide by zero in fitnessOf, so it is replaced by 0.000001 when
        // REF > 0.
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
