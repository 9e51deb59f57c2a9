#pragma once
// The OP4 run: its state and steps, shared by the cycle driver (op4_steps.cpp) and the steps of
// the stochastic model (op4_realization_steps.cpp). For those two files only.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "ann/ann_settings.h"
#include "ann/subspace.h"
#include "ann/surrogate.h"
#include "ann/surrogate_ga.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/preprocess.h"
#include "core/stop.h"
#include "core/stop_flag.h"
#include "engine/housekeeping.h"
#include "engine/op4_housekeeping.h"
#include "engine/operations.h"
#include "engine/run_steps.h"
#include "engine/session.h"
#include "heuristics/decision_vector.h"
#include "heuristics/ga_settings.h"
#include "heuristics/subset_pattern.h"
#include "heuristics/ts_settings.h"
#include "input/readers.h"
#include "input/stimuli_reader.h"
#include "models/archives.h"
#include "models/model_input.h"
#include "models/simulation.h"
#include "models/simulation_journal.h"
#include "models/well_package.h"
#include "parallel/simulation_batch.h"
#include "results/reports.h"
#include "results/run_checkpoint.h"
#include "stochastic/analysis_settings.h"
#include "stochastic/analysis_step.h"
#include "stochastic/op4_realizations.h"
#include "stochastic/smi_file.h"
#include "strategies/objective.h"
#include "strategies/one_simulation.h"
#include "strategies/stir_evaluation.h"
#include "strategies/stir_writer.h"

namespace valto::op4_detail {

constexpr const char* kAllSim = "STIR_AllSim.$$$";
constexpr const char* kCycleStir = "STIR.$$$";
constexpr int kGradientSimulation = 30000;
// Unqualified simulations per wanted one after which a cycle gives up.
constexpr int kUnqualifiedPerSimulation = 10;

struct Strategy {
    std::vector<double> row;  // STIR values (simulated, or as the networks predict them)
    double objective = kLargestPenalized;
    double penalized = kLargestPenalized;
    int feasibility = 0;
    bool found = false;
    // Percentage of realizations in which every bound holds (100 or 0 for one realization), and
    // the value that decides among equally reliable strategies: the penalized objective, over
    // several realizations the average objective.
    double reliability = 0;
    double rank = kLargestPenalized;
    std::vector<std::vector<double>> rows;  // over several realizations: the row of each
};

// The more reliable (for one realization: feasible before infeasible), then the smaller rank.
inline bool better(const Strategy& a, const Strategy& b) {
    if (!b.found) return a.found;
    if (a.reliability != b.reliability) return a.reliability > b.reliability;
    return a.rank < b.rank;
}

class Op4Run {
  public:
    Op4Run(Session& s, const SmiSettings* smi) : s_(s), st_(s.problem.stimuli) {
        if (smi) smi_ = *smi;
    }
    void run();
    std::function<void()> onStarted;  // once the run log of the run is open

  private:
    void readInput();
    void prepare();
    void rankStrategies(EvaluationState& e, bool subsetFiles);
    void initialSearch();
    void optimize();
    void runSubsets();
    bool cycle(int n);
    void saveOutputs();
    void rankRunStrategies(const char* source, const std::string& what);

    // Decision variables: the kernel layout x ((j - 1) NPER + p - 1) and STIR rows.
    std::vector<double> xOf(const std::vector<double>& row) const;
    std::vector<double> rowOf(const std::vector<double>& x) const;
    BlockRates ratesOf(const std::vector<double>& x) const;
    bool insideSubspace(const std::vector<double>& row) const;
    void applyBounds(const std::vector<double>& lo, const std::vector<double>& up);
    Strategy evaluateRow(const std::vector<double>& row, ValueSource source);
    void consider(const Strategy& candidate);
    void considerSimulated(const Strategy& candidate);
    void writeReport(const Strategy& strategy);
    void writeStochasticReport(const Strategy& strategy, const std::string& folder);
    void nonImproving(int n);

    int simulateNew(int count, int n);
    void gradientStrategy(int n);
    int gatherReusable();
    Strategy verify(const std::vector<double>& x, int n);
    void writeBackground(const std::vector<double>& row, int n);
    void archiveCycle(int n, int first, int last);

    Session& s_;
    StimuliModel& st_;
    // Made once the problem is read: it takes the model layout from it.
    std::optional<SimulationContext> sim_;
    StirLayout layout_;
    AnnSettings ann_;
    SurrogateGa ga_;
    EvaluationState e_;
    std::unique_ptr<Surrogate> sur_;

    std::vector<double> L_, U_, width_;  // the user's bounds of the pumping blocks
    std::vector<double> lo_, up_, previousLo_, previousUp_;
    std::vector<double> centre_, previousCentre_, previousGaOptimum_;
    std::vector<double> optimum_;  // the optimum to date (kernel layout)
    double optimumObjective_ = kLargestPenalized;
    Strategy bestSimulated_;
    Strategy networkOptimum_;  // without cycles: the search's optimum as the networks see it
    int subspaceMode_ = kBoundsReselected;
    double radius_ = 0;
    AdaptiveRadius adaptive_;
    int T_ = 0;
    int nextSimulation_ = 1;
    int realSimulations_ = 0;
    int feasibleSimulations_ = 0;  // of realSimulations_, those judged feasible

    // Subset cycling (the subset settings of TS.DAT): the steps from the ranking on run once per
    // subset of decision variables.
    TabuSettings tabu_;
    bool subsetCycling_ = false;
    int subset_ = 0;     // the subset being worked on, from 1
    int cyclesRun_ = 0;  // cycles of the current subset (or run)
    Strategy bestOverall_, networkOverall_;

    // The stochastic model: every strategy simulated under every realization, whose rows are
    // named "<strategy>_mr_<r>"; with realization handling 2 each realization has its networks.
    std::optional<SmiSettings> smi_;
    AnalysisSettings fields_;  // realization option 1: the random parameters of ANALYSIS.DAT
    std::vector<std::unique_ptr<Surrogate>> realizationNets_;  // realizations 2 .. R
    int realizations() const { return smi_ ? smi_->realizations : 1; }
    bool ownNetworks() const { return smi_ && smi_->handling == 2; }
    void prepareRealizations();
    void regenerateFields(int n);
    struct RealizationRun {
        bool qualified = true;
        bool flowQualified = true;
        int failed = 0;  // the realization that did not qualify
        std::vector<std::vector<double>> rows;
    };
    RealizationRun simulateRealizations(const BlockRates& rates, int number, int first,
                                        const std::function<std::string(int)>& status);
    void keepRealizationArchives(int number, const std::string& tag);
    void recordRealizations(const std::string& strategy,
                            const std::vector<std::vector<double>>& rows);
    Strategy evaluateRealizations(const std::vector<std::vector<double>>& rows,
                                  std::vector<Evaluation>* each = nullptr);
    using RealizationGroup =
        std::pair<std::string, std::vector<std::pair<int, std::vector<double>>>>;
    static std::vector<RealizationGroup> realizationGroups(const std::vector<StirRow>& rows);
    void trainRealizationNetworks(const TrainingCall& call);
    Strategy verifyRealizations(const std::vector<double>& x, int n);
    // The last cycle's analysis over ANALYSIS.DAT's Nsim realizations (regeneration 11 or 22).
    bool fieldAnalysis(int n) const {
        return smi_ && analysisOverFields(*smi_) && n == ann_.maxCycles;
    }
    void checkStochasticCycles();
    Strategy combineRealizations(int n);
    // Subset cycling: STIR.DAT's strategies are simulated under every realization once, before
    // the ranking into subsets; each subset's file then holds all their rows.
    bool realizationsGiven_ = false;
    void simulateBeforeSubsets();
};

}  // namespace valto::op4_detail
