#pragma once
// Multiple-realization OP2: every strategy the genetic algorithm simulates (its base simulation
// is realization 1) is simulated again under realizations 2 .. R. The bound violations of those
// realizations, weighted by their objective-value coefficients of SMI.DAT, join its objective;
// a violation in any realization makes it infeasible. Each realization keeps its own STIR file
// (STIR_MR%d.OUT), objective list (STIR_MR%d_OBJ.OUT) and, for the best strategy, its result
// file (VALTO_MR%d.SIM) and block of OPT.OUT. Strategies the user supplies in STIR.DAT take
// their other realizations from STIR_MR%d.DAT of the data folder (rows of the same names); one
// without such a row is named in the run log, since those realizations cannot weigh on it.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "heuristics/op2.h"
#include "models/simulation.h"
#include "stochastic/realization_folders.h"
#include "stochastic/smi_file.h"
#include "strategies/objective.h"

namespace valto {

struct RunContext;

inline constexpr const char* kRealizationsDisqualified =
    "Too many strategies have been disqualified. A simulation is unqualified if: a) MODFLOW "
    "simulation has a large volume balance errors; b) MT3DMS simulation has a large mass balance "
    "errors; or c) One of the simulation models did not properly converge. \t\t\t\t\tPlease check "
    "the decision variables and the related constraints. Also check the MODFLOW and MT3DMS input "
    "files.";

class MultiRealizationOp2 {
  public:
    MultiRealizationOp2(RunContext& s, const SmiSettings& smi);

    // The hooks OP2 calls; they refer to this object, which must outlive the run.
    RealizationHooks hooks();

    // Called once, before the first simulation (when the run log of the run is open).
    std::function<void()> onFirstSimulation;

    // Realization r's STIR row of the strategy with this key (see RealizationTerm; empty when
    // it has none).
    const std::vector<double>& row(const std::string& key, int r) const;

  private:
    void beforeBaseSimulation();
    void otherRealizations(int n, const BlockRates& rates);
    double term(const std::string& key, const EvaluationState& e, bool& violated);
    void readUserRealizations();
    void report(int n, const std::vector<double>& baseRow, ResultModel& m);
    void keepArchives(int n, int r);
    std::vector<std::string> holdArchives(const std::vector<std::string>& archives);
    void restoreArchives(const std::vector<std::string>& archives);

    // Side by side: strategy after strategy, realization 1 to R, each realization put in place
    // in the worker folder that simulates it (see realization_folders.h).
    void sideBySide(SimulationBatches& batches, SimulationContext& work,
                    const std::vector<StrategyToSimulate>& strategies, const std::string& stirName,
                    const AnnounceSimulation& announce, const DeliverSimulated& deliver);
    SimulatedStrategy again(SimulationBatches& batches, SimulationContext& sim,
                            SimulationContext& work, const StrategyToSimulate& strategy,
                            const std::string& stirName);
    SimulationRequest request(const StrategyToSimulate& strategy, int r);
    // Realization r of simulation n, judged and with its archives in the work folder, recorded:
    // realization 1 in stirName, the others in STIR_MR<r>.OUT with their archives kept or
    // deleted (the base simulation's held meanwhile).
    std::vector<double> recordRealization(SimulationContext& work, int n, int r,
                                          const std::string& stirName);

    RunContext& s_;
    SmiSettings smi_;
    SimulationContext sim_;
    RealizationFolders folders_;
    // Realizations 2 .. R of every strategy simulated under them or given in STIR_MR%d.DAT
    // (index r - 2), by key.
    std::map<std::string, std::vector<std::vector<double>>> rows_;
    // Strategies whose lines are in the realizations' objective lists, or that were named in
    // the run log for having no realization rows.
    std::map<std::string, bool> listed_;
    int applied_ = 0;
    // The objective scale and penalty coefficient of the last evaluation, for the report.
    struct {
        double scale = 1.0, offset = 0.0, penaltyCoefficient = kDefaultPenaltyCoefficient;
    } scale_;  // the realization whose programs ran last (0: none yet)
};

// VALTO_MR%d.SIM of realization r in folder: its objective value, then the value of every
// constrained state variable in kind, location and period order.
void writeRealizationSim(const ResultModel& m, double objective, int r, const std::string& folder);

}  // namespace valto
