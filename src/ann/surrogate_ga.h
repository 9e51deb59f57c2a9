#pragma once
// The genetic algorithm with the networks in place of the simulators: every child is repaired
// and evaluated on the networks; nothing is simulated, no STIR row is written and no child is
// screened against earlier strategies.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "heuristics/ga_kernel.h"
#include "heuristics/ga_settings.h"
#include "heuristics/repair.h"
#include "strategies/objective.h"

namespace valto {

struct RunContext;
class Surrogate;

// What the evaluation of one set of rates on the networks gave. An evaluation depends on nothing
// but the rates while one search runs (networks, scales, bounds and penalty coefficient are
// fixed), and the children of a search repeat rates most of the time: once the population has
// settled, four children in five carry rates already evaluated. Rates are compared bit for bit.
class EvaluationMemo {
  public:
    struct Result {
        double objective = 0;  // penalized
        int feasible = 0;
        int feasibility = 0;  // the evaluation's state, as the evaluation leaves it
    };
    const Result* find(const std::vector<double>& x) const;
    void remember(const std::vector<double>& x, const Result& r);
    void clear() { results_.clear(); }
    size_t size() const { return results_.size(); }

  private:
    struct Bits {
        size_t operator()(const std::vector<double>& x) const;
    };
    struct SameBits {
        bool operator()(const std::vector<double>& a, const std::vector<double>& b) const;
    };
    std::unordered_map<std::vector<double>, Result, Bits, SameBits> results_;
};

// The kernel state, kept from one run to the next within an OP4 operation.
struct SurrogateGa {
    GaSettings ga;
    GaLayout g;
    std::vector<Individual> oldPop, newPop;
    Selection selection;
    GaCounters counters;
    GaStatistics stats;
    GaBest best;
    double REF = 0;
    bool initialized = false;
    // Each realization's networks (realization handling 2 of the stochastic model): a strategy's
    // evaluation is then the average of its evaluations on them. Empty: the one set of networks.
    std::vector<const Surrogate*> realizationNets;
    std::vector<size_t> mergeOrder;  // working array of a generation's merge
    EvaluationMemo memo;             // of the current search only
};

struct SurrogateGaCall {
    int kind = 1;  // 1 after the initial training, 3 in a cycle
    int cycle = 1;
    int cycles = 0;
    int subset = 0;  // the subset of subset cycling, 0 outside
};

inline constexpr const char* kGaUpdates = "GA_Updates.$$$";

// Evaluates the rates of ind (kernel layout) with the networks' state variables and penalty
// coefficient c.
Evaluation evaluateOnNetworks(const RunContext& s, const Surrogate& sur, EvaluationState& e,
                              const Individual& ind, double c);

// evaluateOnNetworks, or with realization networks the average of the evaluations on each
// (objective and penalized objective; feasible only when feasible on every one).
Evaluation evaluateOnAllNetworks(const RunContext& s, const SurrogateGa& run, const Surrogate& sur,
                                 EvaluationState& e, const Individual& ind, double c);

// Runs G generations (GA.DAT) inside the bounds of RHS.DAT, which hold the subspace. The
// population is loaded from `seeds` (rates in the kernel layout, each within the bounds): the
// POP best on the networks, topped up with copies of randomly drawn ones. Returns whether the
// best individual changed during the generations. GA_Updates.$$$ gets every improvement.
bool runSurrogateGa(RunContext& s, SurrogateGa& run, const Surrogate& sur, EvaluationState& e,
                    RepairCounters& repair, const SurrogateGaCall& call,
                    const std::vector<std::vector<double>>& seeds);

}  // namespace valto
