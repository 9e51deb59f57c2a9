#pragma once
// The genetic algorithm of OP2 over simulated strategies: its state through a run (population,
// best strategy, adaptive and tabu bookkeeping) and its steps, generation by generation. The
// OP2 branch (op2.cpp) runs it through runGeneticAlgorithm.
#include <memory>
#include <string>
#include <vector>

#include "core/front_end.h"
#include "formats/decision_index.h"
#include "formats/stir_file.h"
#include "heuristics/decision_vector.h"
#include "heuristics/ga_kernel.h"
#include "heuristics/ga_settings.h"
#include "heuristics/op2.h"
#include "heuristics/soft_bound.h"
#include "heuristics/tabu.h"
#include "heuristics/ts_settings.h"
#include "models/simulation.h"
#include "strategies/objective.h"
#include "strategies/one_simulation.h"

namespace valto {

// "STIR_%03d.$$$": the rows of generation r.
std::string generationFile(int r);

class File;
class Scanner;
class SimulationBatches;

class GeneticAlgorithm {
  public:
    GeneticAlgorithm(RunContext& s, HeuristicsSession& session, int periodloop,
                     const SubsetRun* subset)
        : s_(s),
          subset_(subset),
          session_(session),
          periodloop_(periodloop),
          st_(s.problem.stimuli),
          layout_(stirLayout(s.problem)),
          sim_(s, s.folders.work),
          bounds_(st_.NDV(), st_.NPER),
          ts_(session.tabu),
          near_(st_.NPER, st_.NWB, st_.NDB) {}
    ~GeneticAlgorithm();

    void run();

  private:
    // ---- set-up ----
    void checkCounts();
    void initializeKernel();
    // ---- generation 1 ----
    void firstGeneration();
    void simulateRandomStrategies(int first, int count, int generationSize);
    void loadPopulation(const std::string& rankedStir, const std::string& rankedList);
    void loadObjective(Individual& ind, Scanner& list, const std::string& listName);
    // ---- later generations ----
    void laterGeneration(int r);
    int drawParent();
    const Individual& nextChild(int r, bool pairGoesOn);
    bool makeChild(int r, Individual& child, int parent1, int parent2);
    void childStatus(int r, int n, int position);
    void childUnqualified(int n, const SimulationOutcome& out);
    void childrenSideBySide(int r, int firstOfGeneration, int children, File& objectives);
    void screenLater(const BlockRates& rates);
    bool tooClose(const std::vector<double>& rates) const;
    void rejected(RelaxKind kind);
    void startGeneration(int r);
    // The recorded rows (STIR.OUT, or the subset's STIR_subset.OUT) evaluated and ranked.
    void rankRecorded(const char* stir, const char* objectiveList, const char* ranked,
                      const char* rankedList);
    void recordChild(int r, int n, Individual& child, const std::vector<double>& row,
                     File& objectives, SimulationContext& ranIn);
    void afterGeneration(int r);
    void adaptiveChange(int r);
    void record(int r);
    void recordSubset(int r);
    void merge(int r);
    void sortByObjective();
    // ---- the end ----
    void report();
    // ---- periodloops ----
    void startPeriodloop();
    void keepPeriodloopFiles();
    void endPeriodloop();
    void fileActions(int phase);

    void simulateFailed(const SimulationOutcome& out);
    SimulatedStrategy simulateBase(const BlockRates& rates, int n, int reportedAs);
    void simulateSideBySide(const std::vector<StrategyToSimulate>& strategies,
                            const AnnounceSimulation& announce, const DeliverSimulated& deliver);
    SimulatedStrategy simulateAgain(SimulationContext& ranIn, const StrategyToSimulate& strategy);
    BlockRates ratesOfIndividual(const Individual& ind) const { return blockRatesOf(st_, ind); }
    std::vector<double> decisionsOf(const std::vector<double>& row) const {
        return rowDecisions(layout_, g_.NDV, row);
    }
    void setRates(Individual& ind, const std::vector<double>& row) const {
        setRatesFromRow(layout_, g_.NDV, ind, row);
    }
    void updateBest(int r, int n, const Individual& child, SimulationContext& ranIn);
    void statusAfterChild();
    int childrenPerGeneration() const;
    RunProgress progress(RunProgress::Unit unit, int step) const;

    RunContext& s_;
    const SubsetRun* subset_;
    HeuristicsSession& session_;
    int periodloop_ = 0;
    StimuliModel& st_;
    StirLayout layout_;
    SimulationContext sim_;
    GaSettings ga_;
    GaLayout g_;
    GaBounds bounds_;
    EvaluationState e_;
    DecisionIndex recorded_;        // the rows of STIR.OUT
    DecisionIndex subsetRecorded_;  // the rows of STIR_subset.OUT while in a subset

    // Tabu search: the run's settings, the recorded strategies a child is screened against
    // (in rank order when ranking is on) and the children made in this generation.
    TabuSettings& ts_;
    NearStrategies near_;
    std::vector<std::vector<double>> generationChildren_;
    bool elitesAsParents_ = false;
    long tooClose_ = 0, tooLargeStep_ = 0;           // in the run
    long generationClose_ = 0, generationStep_ = 0;  // in the generation

    // The soft decision bound, set up at the start of generation 2 from the objective without
    // penalties of generation 1's best strategy.
    SoftDecisionBound softBound_;
    double firstBestPure_ = 0;
    long generationSoft_ = 0;
    bool softRefused_ = false;  // the last child was refused by the soft decision bound

    int first_ = 1;
    int generations_ = 0;
    int N0_ = 0;
    std::vector<Individual> oldPop_, newPop_;
    Selection selection_;
    GaCounters counters_;
    GaStatistics stats_;
    GaBest gaBest_;
    double REF_ = 0;
    double previousAverage_ = 0;

    // The best strategy of the run.
    int bestSimulation_ = 0;
    int bestGeneration_ = 1;
    double bestObjective_ = kLargestPenalized;
    double bestFitness_ = 1.0;
    int bestFeasible_ = 0;
    bool feasibleBest_ = false;

    // Adaptive GA: the best objective at the last recorded improvement and its generation.
    double adaptiveBest_ = 0;
    int adaptiveGeneration_ = 1;
    bool adaptiveDone_ = false;

    int unqualifiedChildren_ = 0;
    // For the progress display: rows recorded (generation 1's strategies, then the simulated
    // children; elites are copies) and those judged feasible.
    int reportedRows_ = 0;
    int reportedFeasible_ = 0;

    // The pair of children in the making: the second child of a crossover is made next.
    struct Mating {
        Individual c1, c2;
        bool secondPending = false;
        int mate1 = 0, mate2 = 0, site = 0;
    };
    Mating mating_;

    // With several jobs the children of a generation are made first and simulated side by side
    // (batch mode); without, or in runs whose simulations depend on each other (realizations,
    // periodloops), one child after the other.
    std::unique_ptr<SimulationBatches> batches_;
};

}  // namespace valto
