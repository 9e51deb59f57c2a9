#pragma once
// The genetic-algorithm kernel: binary chromosomes per stress period, their conversion to and
// from decision-variable rates, fitness, stochastic remainder selection, crossover, mutation and
// population statistics. It knows nothing of simulations: the driver gives it objectives.
#include <cstdint>
#include <vector>

#include "core/random.h"

namespace valto {

// Dimensions of a run. Period p (1-based) owns NWORDS words; bit position b (1-based) of a
// period is bit (b - 1) % 32 of word (b - 1) / 32, and decision variable j owns positions
// (j - 1) L + 1 .. j L, most significant bit first.
struct GaLayout {
    int NDV = 0;
    int NPER = 0;
    int L = 0;
    int LCHROM = 0;
    int NWORDS = 0;
};

GaLayout makeGaLayout(int NDV, int NPER, int L);

// Bounds of every decision variable in every period (1-based j and p).
struct GaBounds {
    int NPER = 0;
    // Decision variables 1 .. rateDvs (the pumping rates) are checked after decoding.
    int rateDvs = 0;
    std::vector<double> lo, up;  // index (j - 1) NPER + (p - 1)

    GaBounds(int NDV, int nper) : NPER(nper), lo(size_t(NDV) * nper), up(size_t(NDV) * nper) {}
    double& lower(int j, int p) { return lo[size_t(j - 1) * NPER + (p - 1)]; }
    double& upper(int j, int p) { return up[size_t(j - 1) * NPER + (p - 1)]; }
    double lower(int j, int p) const { return lo[size_t(j - 1) * NPER + (p - 1)]; }
    double upper(int j, int p) const { return up[size_t(j - 1) * NPER + (p - 1)]; }
    bool fixed(int j, int p) const { return lower(j, p) == upper(j, p); }
};

struct Individual {
    std::vector<double> x;        // index (j - 1) NPER + (p - 1)
    std::vector<uint32_t> chrom;  // period p in words (p - 1) NWORDS .. p NWORDS - 1
    double fitness = 0;
    double objective = 0;
    int xsite = 0;
    int parent1 = 0;
    int parent2 = 0;
    int feasible = 0;

    double& value(const GaLayout& g, int j, int p) { return x[size_t(j - 1) * g.NPER + (p - 1)]; }
};

Individual makeIndividual(const GaLayout& g);

bool chromBit(const GaLayout& g, const Individual& ind, int p, int b);
void setChromBit(const GaLayout& g, Individual& ind, int p, int b, bool on);

// The L-bit code of value x between lo and up: integer part of (2^L - 1)(x - lo)/(up - lo) + 0.5
// (0 for equal bounds).
long long encodeValue(double x, double lo, double up, int L);
double decodeValue(long long code, double lo, double up, int L);

inline constexpr const char* kDecodeBeyondBounds =
    "Something wrong with the GA search because it searches beyond the decision variables bounds";

// x -> chrom and chrom -> x for every period. decode returns false when a decoded pumping rate
// lies outside its bounds (the caller warns with kDecodeBeyondBounds and goes on).
void encode(const GaLayout& g, const GaBounds& b, Individual& ind);
bool decode(const GaLayout& g, const GaBounds& b, Individual& ind);

// Fitness of objective f against the reference objective REF (smaller objective = fitter).
double fitnessOf(double REF, double f);

struct GaCounters {
    long crossovers = 0;
    long mutations = 0;
};

// The choices list of a generation and the number of entries still to be drawn.
struct Selection {
    std::vector<int> choices;
    std::vector<double> fraction;
    int remaining = 0;
};

// Stochastic remainder selection over pop with its average fitness. Returns the number of places
// filled by random selection only (the caller logs it when positive).
int preselect(Random& random, const std::vector<Individual>& pop, double averageFitness,
              Selection& sel);
// Elite variant: the choices are drawn from the first or the last NELITE individuals.
void preselectElites(Random& random, const std::vector<Individual>& pop, int NELITE,
                     Selection& sel);
// One parent position, drawn without replacement from the choices list.
int select(Random& random, Selection& sel);

// Crosses every period independently with probability pc; returns the site of the last period
// (0 when it was not crossed).
int crossover(Random& random, const GaLayout& g, double pc, const Individual& p1,
              const Individual& p2, Individual& c1, Individual& c2, GaCounters& counters);
// Inverts each bit of a decision variable with differing bounds with probability pm.
void mutation(Random& random, const GaLayout& g, const GaBounds& b, double pm, Individual& child,
              GaCounters& counters);

struct GaBest {
    double objective = 0;
    double fitness = 1.0;
    int generation = 0;
    int feasible = 0;
    std::vector<uint32_t> chrom;
    std::vector<double> x;
};

struct GaStatistics {
    double minFitness = 0, maxFitness = 0, sumFitness = 0, averageFitness = 0;
};

// Fitness of every individual from its objective, the smallest, largest, sum and average
// fitness, and the best-so-far update. Returns whether the best changed.
bool statistics(std::vector<Individual>& pop, double REF, int generation, GaStatistics& stats,
                GaBest& best);

}  // namespace valto
