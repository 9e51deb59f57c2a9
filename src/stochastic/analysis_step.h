#pragma once
// The analysis of an optimal strategy: the strategy of VALTO.SIM simulated with the models and
// every state variable as predicted compared with its simulated value (ANALYSIS.OUT), then,
// when ANALYSIS.DAT asks for it, a Monte Carlo analysis of the strategy under random parameter
// fields or prepared parameter files with the reliability of every constrained state variable.
#include <array>
#include <vector>

#include "results/reports.h"

namespace valto {

struct RunContext;
struct SimulationContext;

inline constexpr int kAnalysisSimulation = 29999;

// Mode 1: started by the user, ANALYSIS.OUT is shown at the end; mode 3: after OP2, silent and
// without ANALYSIS.DAT. The run header of STIMULI.DAT (QERN and OP flags) is already read.
void analyzeOptimalStrategy(RunContext& s, int mode);

// Mode 3 inside a run: the strategy of the VALTO.SIM the run has just written, simulated in sim's
// folder on the problem as the run holds it (bounds, patterns and model files are left as they
// are; nothing but VALTO.SIM is read), compared in ANALYSIS.OUT of the work folder. The genetic
// algorithm calls it after the first periodloop; the simulation leaves the strategy's model
// output in sim's folder for the periodloop file actions.
void analyzeRunOptimum(SimulationContext& sim);

// The check of an OP4 cycle's optimum, whose values (as the networks predict them) are in m:
// the strategy simulated as simulation 29999 and compared in ANALYSIS.OUT. m takes the simulated
// values as its second values and the simulated objective; returns the simulated STIR row. Over
// several realizations (m.stochastic) the section is that of the given realization.
std::vector<double> analyzeCycleOptimum(RunContext& s, ResultModel& m, int realization = 1);

// The Monte Carlo accumulators of the 15 state-variable kinds with the count of simulations
// that left a bound.
struct MonteCarloTotals {
    std::array<MonteCarloKind, 15> kinds;
    int simulations = 0;
    int failures = 0;
    double reliabilityPercent() const {
        return simulations > 0 ? (simulations - failures) * 100.0 / simulations : 0.0;
    }
};
// Accumulators sized for the result model, minimum and maximum ready to be replaced.
MonteCarloTotals startMonteCarlo(const ResultModel& m);

// Adds one simulation, whose values are in simulated (values in OBJ, bounds and flags beside
// them), with the relative bound tolerance t: a value v counts as outside a bound L or U when
// v < L and |L - v| > t |v|, or v > U and |U - v| > t |v|. Decision variables and the totals of
// the groups of pumping blocks are tested too. Returns whether any bound was left, and counts
// the simulation as failed if so.
bool accumulateSimulation(MonteCarloTotals& totals, const ResultModel& simulated, double t);

}  // namespace valto
