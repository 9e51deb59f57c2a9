#pragma once
// OP2: the genetic algorithm over simulated strategies. Generation 1 is simulated from random
// strategies (and the user's strategies of STIR.DAT); every later generation is made by
// selection, crossover, mutation and repair, screened against the strategies already simulated,
// and every child is simulated, evaluated and recorded. The best strategy is kept with its files
// and reported at the end.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "heuristics/repair.h"
#include "heuristics/ts_settings.h"
#include "strategies/objective.h"
#include "strategies/one_simulation.h"
#include "strategies/strategy_database.h"

namespace valto {

struct RunContext;

inline constexpr const char* kGaTooManyUnqualified =
    "Too many strategies have been disqualified. A simulation is unqualified if: a) MODFLOW "
    "simulation has a large volume balance errors; b) MT3DMS simulation has a large mass balance "
    "errors; or c) One of the simulation models did not properly converge. \t\t\t\t\t\t\t\tPlease "
    "check the decision variables and the related constraints. Also check the MODFLOW and MT3DMS "
    "input files.";
inline constexpr const char* kGaCannotCreateChildren =
    "The GA is unable to create new strategies (children). Check all decision variable related "
    "constraints. The optimization problem might be too tightly formulated.";
// Children in a row that are rejected, after which a generation gives up. Ten relaxations of the
// closeness tolerances (one per 2000 rejections) switch the closeness test off before this.
inline constexpr long kGaRejectionsInRow = 40000;
// Unqualified children after which the run ends.
inline constexpr int kGaUnqualifiedLimit = 2500;

struct BlockRates;
struct ResultModel;
struct SimulationContext;

// The stochastic model's part in an OP2 run with several realizations; empty otherwise. The base
// simulation of every strategy is realization 1.
struct RealizationHooks {
    // Puts realization 1 in place before a strategy's base simulation.
    std::function<void()> beforeBaseSimulation;
    // After the base simulation of strategy n qualified: the other realizations simulated and
    // recorded.
    std::function<void(int n, const BlockRates& rates)> otherRealizations;
    // The term of the other realizations in a strategy's objective.
    RealizationTerm term;
    // The best strategy's report (its base row given): the realizations' objectives and values
    // added to OPT.OUT.
    std::function<void(int n, const std::vector<double>& row, ResultModel& report)> report;
    // Side by side (batches made with data views): runSimulations and runOneSimulationAgain with
    // every strategy simulated under every realization. A strategy is delivered with its base
    // simulation's result once its last realization is recorded, with the context that one ran
    // in.
    std::function<void(SimulationBatches& batches, SimulationContext& work,
                       const std::vector<StrategyToSimulate>& strategies,
                       const std::string& stirName, const AnnounceSimulation& announce,
                       const DeliverSimulated& deliver)>
        simulateSideBySide;
    std::function<SimulatedStrategy(SimulationBatches& batches, SimulationContext& sim,
                                    SimulationContext& work, const StrategyToSimulate& strategy,
                                    const std::string& stirName)>
        simulateAgain;

    bool active() const { return static_cast<bool>(otherRealizations); }
};

// What an OP2 run keeps for the whole program session.
struct HeuristicsSession {
    RepairCounters repair;
    RealizationHooks realizations;
    // TS.DAT as read (once per program session) and the settings of the run in progress, scaled
    // into rates and changed by relaxations and the automatic modes.
    TabuSettings tabuRead;
    TabuSettings tabu;
    // The run database: every strategy ranked in OP2 and OP3 with tabu search, for the ranks of
    // parents and the distance of neighbours.
    std::unique_ptr<StrategyDatabase> database;
    // The analysis step (mode 3) of the best strategy of the first periodloop when it lies in
    // generation 1, run in the given simulation folder on the problem as it stands. Without it the
    // genetic algorithm simulates that strategy again itself, for the model files that the
    // periodloop file actions take.
    void (*analyzeBest)(SimulationContext& sim) = nullptr;
};

// Whether tabu search ranks the recorded strategies (NTOP or W above 0).
inline bool tabuRanking(const TabuSettings& ts) {
    return ts.NTOP > 0 || ts.W > 0;
}

// The run's working tabu settings: those of TS.DAT (or the defaults of a run without it), scaled
// by the mean bound ranges of RHS.DAT as they stand. Every run, subset and periodloop starts from
// the values as read, so that a tolerance is never scaled twice. Without useTabu (the tabu flag
// of GA.DAT or SA.DAT is 0) the defaults of a run without TS.DAT apply.
void startTabuSettings(RunContext& s, HeuristicsSession& session, int operation, bool useTabu);

// The steps of the run that belong to the engine: the housekeeping step after periodloop n, and
// reading the problem again (model set-up and STIMULI.DAT) before the next periodloop.
struct Op2Steps {
    std::function<void(int n)> periodloopHousekeeping;
    std::function<void()> rereadProblem;
    // Subset optimization: the housekeeping before the subsets and after subset n.
    std::function<void()> beforeSubsetHousekeeping;
    std::function<void(int n)> subsetHousekeeping;
};

// A run of the genetic algorithm on one subset: generation 1 starts from the subset's STIR file
// (STIR.001) with N1 = POP, and the run has this many generations.
struct SubsetRun {
    int number = 0;
    int generations = 0;
};

// The OP2 branch of the run driver, up to the end-of-run housekeeping, which the driver does.
void runOp2Branch(RunContext& s, HeuristicsSession& session, const Op2Steps& steps);

// Runs the generations of one periodloop (0 for a run without periodloops, else 1 .. P) and
// reports the best strategy.
void runGeneticAlgorithm(RunContext& s, HeuristicsSession& session, int periodloop,
                         const SubsetRun* subset = nullptr);

inline constexpr const char* kSubsetTooLarge =
    "The problem size is more than 200 DVs (1 period) or 2000 Dvs (multiple periods). Contact "
    "Developer.";

}  // namespace valto
