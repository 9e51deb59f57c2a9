#pragma once
// The random strategy generator: fills a series of strategies (a rate per item and stress
// period) that respect the item bounds, the smallest meaningful rate, the group rules (how many
// members may be active, bounds on each group total), the bounds on the total of all items and
// the ACTIVATION FLAG rules of later periods. Strategy numbers fall into type ranges that cover
// the decision space differently: one-variable strategies (1a, 1b), few active items (2), near
// the lower bounds (3a), near the upper bounds (3b), near the middle (3c), uniform (4).
#include <string>
#include <vector>

#include "core/arrays.h"
#include "formats/stir_file.h"

namespace valto {

class FrontEnd;
class Random;
struct RunContext;

struct StrategyGroup {
    std::vector<int> members;      // item numbers, 1-based, in member-list order
    std::vector<double> lo, hi;    // bounds on the group total, per period (index p - 1)
    std::vector<int> activations;  // members to activate per period; empty: no count array
};

// One category of decision variables and its constraints.
struct StrategySpace {
    int items = 0;  // N
    int nper = 0;
    Mat<double> lo, hi;                    // (item, period); the setup may tighten them
    std::vector<double> totalLo, totalHi;  // bounds on the total of all items, per period
    std::vector<StrategyGroup> groups;
};

enum class GeneratorEntry { Shared, CallersGroups };

struct GeneratorOptions {
    GeneratorEntry entry = GeneratorEntry::Shared;
    int mode = 1;             // 1: typed strategies and Simulation_Config.$$$; 2: plain fill from 1
    int first = 1;            // F, the first simulation number (mode 1)
    int count = 0;            // T, the last strategy number to fill
    int nsims = 0;            // NSIMS (type 1b fills no spares)
    bool afterOp1 = false;    // the genetic algorithm's first generation
    bool reseed = true;       // apply the seed option before filling
    double smallestRate = 0;  // R0
    bool inSubset = false;
    int activationFlag = 0;              // working state at the start of the fill
    std::vector<int> activationPeriods;  // ACTIVATION FLAG 2
    std::vector<int> managementPeriod;   // ACTIVATION FLAG 3, per period (index p - 1)
    // Run configuration: type percentages (0..100), type 1 flags, U, seed option.
    double percentType2 = 0, percentType3a = 0, percentType3b = 0, percentType3c = 0;
    bool type1a = false, type1b = false;
    double maxUnqualifiedPercent = 0;
    int seedOption = 0;
    // Where Simulation_Config.$$$ is written in mode 1; empty: not written.
    std::string configFolder;
};

// rates[s - first][(p - 1) * items + (i - 1)] for s = first .. last.
struct GeneratedStrategies {
    int first = 1, last = 0, items = 0;
    TypeBoundaries boundaries;
    int finalActivationFlag = 0;  // the working state the fill leaves
    std::vector<std::vector<double>> rates;
    double rate(int s, int period, int item) const {
        return rates[static_cast<size_t>(s - first)]
                    [static_cast<size_t>((period - 1) * items + item - 1)];
    }
};

// Type boundaries of mode 1 (setup step 1): S = T / (1 + U/100), E1 = F + K - 1 (0 when K = 0),
// each later boundary adds the truncated share of S.
TypeBoundaries typeBoundaries(const GeneratorOptions& o, int items);

// Upper limit on the passes of the total repair; a strategy that exhausts it counts as a failed
// attempt.
inline constexpr int kTotalRepairPasses = 200;
// Consecutive OK answers to the type 4 difficulty question after which the fill gives up.
inline constexpr int kType4Questions = 10;

GeneratedStrategies generateStrategies(StrategySpace& space, const GeneratorOptions& o,
                                       Random& random, FrontEnd& ui);

// OP1: the pumping-block strategies into WBRATES (tightened bounds written back to LOWBRATE and
// UPWBRATE) and the diversion-block strategies into DBRATES, strategies F .. capacity.
void generateOp1Strategies(RunContext& s);
// The first generation of the genetic algorithm: n1 strategies from `first` on, with the spares
// for unqualified simulations after them (within the strategy table's capacity).
void generateGaStrategies(RunContext& s, int first, int n1);
// Fills the strategy table with the options given.
void generateStrategyTable(RunContext& s, GeneratorOptions o);

}  // namespace valto
