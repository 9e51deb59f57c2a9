#pragma once
// The robustness evaluator of OP0: every user strategy simulated under every realization of the
// stochastic model, and ROBUSTESS.OUT with, per strategy, the realizations in which every
// constrained state variable stays strictly within its bounds.
#include <string>
#include <vector>

namespace valto {

struct RunContext;
struct ResultModel;
struct SmiSettings;

inline constexpr const char* kRobustnessReport = "ROBUSTESS.OUT";

// What became of strategy q under realization r.
enum class RealizationResult { Feasible, Infeasible, NotSimulated };

struct RobustnessTable {
    std::vector<double> multipliers;  // per realization
    std::string evaluatedVariable;
    std::vector<int> strategies;                          // strategy numbers, in row order
    std::vector<std::vector<RealizationResult>> results;  // per strategy, per realization
};

// Every constrained state variable (kinds 11 to 14 at time index 1) strictly between its bounds.
bool withinBounds(const ResultModel& m);

// Simulates strategies F .. NSIMS under realizations 1 .. R into STIR.$$$ (rows of the simulated
// pairs only, strategy by strategy and realization by realization); returns, per strategy and
// realization, whether it was simulated.
std::vector<std::vector<bool>> runRobustnessCampaign(RunContext& s, const SmiSettings& smi);

// Reads the rows of STIR.OUT in the work folder in the order of `simulated` (all pairs when it is
// empty) and judges each against the bounds of RHS.DAT.
RobustnessTable robustnessTable(RunContext& s, const SmiSettings& smi,
                                const std::vector<std::vector<bool>>& simulated);

// Appends the table to ROBUSTESS.OUT in folder.
void writeRobustnessReport(const RobustnessTable& t, const std::string& dataFolder,
                           const std::string& folder);

}  // namespace valto
