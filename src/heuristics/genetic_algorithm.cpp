/*
 * Runs the genetic algorithm of OP2. Generation 1 is user strategies from STIR.001 and random
 * ones, simulated, ranked and loaded as the population. Each later generation draws parents,
 * crosses, mutates, repairs and screens children, simulates and records them, and appends elites
 * when places remain. afterGeneration then rereads or changes the settings, records the rows,
 * merges with the previous generation and sorts. The swap of oldPop_ and newPop_ at the end of
 * laterGeneration is what merge and the next generation's selection rely on. run calls readGaDat,
 * checkCounts and initializeKernel in that order, then loops over the generations and ends with
 * report.
 */
#include "heuristics/genetic_algorithm.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "core/folders.h"
#include "core/format.h"
#include "core/front_end.h"
#include "core/messages.h"
#include "core/preprocess.h"
#include "core/scanner.h"
#include "core/stop.h"
#include "core/stop_flag.h"
#include "formats/decision_index.h"
#include "formats/stir_file.h"
#include "heuristics/best_strategy.h"
#include "heuristics/decision_vector.h"
#include "heuristics/ga_kernel.h"
#include "heuristics/ga_settings.h"
#include "heuristics/group_check.h"
#include "heuristics/input_echo.h"
#include "heuristics/tabu.h"
#include "heuristics/ts_settings.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "models/archives.h"
#include "models/simulation.h"
#include "models/simulation_journal.h"
#include "models/simulators.h"
#include "models/well_package.h"
#include "parallel/simulation_batch.h"
#include "results/reports.h"
#include "strategies/campaign.h"
#include "strategies/objective.h"
#include "strategies/one_simulation.h"
#include "strategies/random_strategies.h"
#include "strategies/stir_evaluation.h"
#include "strategies/stir_writer.h"

namespace valto {

namespace {

constexpr const char* kUpdates = "Updates.$$$";
// The strategies of the subset in progress and their objective list and rankings.
constexpr const char* kSubsetStir = "STIR_subset.OUT";
constexpr const char* kSubsetObjectives = "STIR_Subset_OBJ.OUT";
constexpr const char* kSubsetRanked = "STIR_Subset_ranked.OUT";
constexpr const char* kSubsetRankedList = "STIR_Subset_ranked_OBJLIST.$$$";

}  // namespace

// For example, generation 7 gives STIR_007.$$$.
std::string generationFile(int r) {
    return format("STIR_%03d.$$$", r);
}

GeneticAlgorithm::~GeneticAlgorithm() = default;

void GeneticAlgorithm::checkCounts() {
    if (ga_.POP == 0)
        stopWith("The population size for GA Heuristic optimization cannot be zero", 0);
    // Simulation numbering starts at 1 at the earliest, even when STIMULI gives a smaller first
    // simulation.
    first_ = std::max(1, st_.firstSimulation);
    if (subset_) {
        // Generation 1 holds the subset's recorded strategies, completed with random ones.
        ga_.N1 = ga_.POP;
        ga_.initialPopulationOption = 1;
        generations_ = subset_->generations;
        // In a subset the row count of STIR.001 is capped at N1, so generation 1 never holds more
        // than POP rows.
        N0_ = std::min(ga_.N1, countStirRows(joinPath(s_.folders.work, "STIR.001"), layout_, true));
        return;
    }
    generations_ = gaGenerations(st_.NSIMS, first_, ga_);
    // The simulation numbers must end exactly at NSIMS. For example, first_ 1, N1 100, POP 50 and
    // 5 generations give 1 + 100 + 4 * 50 = 301 = NSIMS + 1, so NSIMS must be 300.
    if (first_ + ga_.N1 + (generations_ - 1) * ga_.POP != st_.NSIMS + 1)
        stopWith(
            "The Number of total simulations you entered in data table #1 in STIMULI.DAT does not "
            "match the population size for each generation!",
            0);
    if (ga_.initialPopulationOption == 1) {
        N0_ = countStirRows(joinPath(s_.folders.work, "STIR.001"), layout_, true);
        // Generation 1 has N1 simulation numbers; more user strategies would take those of
        // generation 2.
        if (N0_ > ga_.N1)
            stopWith(format("STIR.DAT holds %d strategies, more than the %d strategies of "
                            "generation 1 (data table 3 in GA.DAT).",
                            N0_, ga_.N1),
                     0);
    }
}

void GeneticAlgorithm::initializeKernel() {
    g_ = makeGaLayout(st_.NDV(), st_.NPER, ga_.L);
    bounds_ = rhsBounds(s_);
    // Both populations hold POP individuals shaped by the layout; Updates.$$$ is deleted so that
    // this run's appends start an empty file.
    oldPop_.assign(static_cast<size_t>(ga_.POP), makeIndividual(g_));
    newPop_ = oldPop_;
    counters_ = {};
    deleteFile(s_.folders.work, kUpdates);
}

void GeneticAlgorithm::firstGeneration() {
    const std::string& work = s_.folders.work;
    const int option = ga_.initialPopulationOption;
    const std::string title = format("Generation %d of %d (random generation)", 1, generations_);
    s_.ui().setStatus(1, title);
    s_.ui().setStatus(3, "");
    s_.ui().refresh();
    deleteFile(work, kStirWorking);
    if (option == 1) {
        // With option 1, generation 1 must be at least as large as later generations, since
        // loadPopulation takes POP individuals from it.
        if (ga_.N1 < ga_.POP)
            stopWith(
                "You cannot define a number of simulations for generation 1 smaller than later "
                "generation.",
                0);
        // Only the places the user strategies leave are filled at random. For example, N1 100 and
        // 30 rows in STIR.001 give 70 random simulations numbered first_ .. first_ + 69, after
        // which the user rows are appended to the working file.
        const int random = std::max(0, ga_.N1 - N0_);
        if (random > 0) {
            generateGaStrategies(s_, first_, random);
            simulateRandomStrategies(first_, random, ga_.N1);
        }
        copyFile(work, kStirWorking, work, "STIR_NoInitialPop.$$$");
        appendStirRows(joinPath(work, kStirWorking), joinPath(work, "STIR.001"), layout_, 1);
    } else {
        copyFile(work, kStirWorking, work, "STIR_beforeGASimulation.$$$");
        generateGaStrategies(s_, first_, ga_.N1);
        simulateRandomStrategies(first_, ga_.N1, ga_.N1);
    }

    // The objective scale is set from the whole generation before the best is found. The best's
    // row position maps to simulation first_ + position - 1.
    setObjectiveScale(s_.problem, e_, joinPath(work, kStirWorking));
    BestRequest request;
    request.folder = work;
    request.mode = 3;
    request.operation = 2;
    request.nsims = st_.NSIMS;
    request.rows = countStirRows(joinPath(work, kStirWorking), layout_, true);
    BestSimulation best;
    reportedFeasible_ = findBestSimulation(s_.problem, e_, request, best);
    reportedRows_ = ga_.N1;
    bestSimulation_ = first_ + best.position - 1;
    bestObjective_ = best.best;
    firstBestPure_ = best.pureObjective;
    s_.log.printf(
        "\n\n--- Best individual for Generation 1: Simulation %d. Obj. value is: %12.7lg. "
        "Fitness is: 1.000",
        bestSimulation_, bestObjective_);

    // The ranked copy STIR_001_RANK.$$$ is the file that loadPopulation reads here and that report
    // reads when the best stays in generation 1.
    copyFile(work, kStirWorking, work, "STIR_001.$$$");
    RankRequest rank;
    rank.folder = work;
    rank.stirFile = "STIR_001.$$$";
    rank.kind = 2;
    rank.objectiveList = "STIR_001_OBJ.$$$";
    evaluateAndRank(s_.problem, e_, rank);
    copyFile(work, kRankedStir, work, "STIR_001_RANK.$$$");
    copyFile(work, kRankedObjectiveList, work, "STIR_001_RANK_OBJ.$$$");
    loadPopulation("STIR_001_RANK.$$$", "STIR_001_RANK_OBJ.$$$");

    s_.log.printf("\nThe average fitness for the random generation is: %7.2f.",
                  stats_.averageFitness);
    RunProgress generation = progress(RunProgress::Unit::Generation, 1);
    generation.hasAverageFitness = true;
    generation.averageFitness = stats_.averageFitness;
    s_.ui().progressUpdate(generation);
    // Scientific notation is used once the best objective reaches 1e8 in magnitude.
    const char* summary =
        std::fabs(bestObjective_) >= 1e8
            ? "Info about random Generation:Avg. fitness: %5.2lf, Best ObjF: %12.8e"
            : "Info about random Generation:Avg. fitness: %5.2lf, Best ObjF: %12.8lf";
    s_.ui().setStatus(3, format(summary, stats_.averageFitness, bestObjective_));
    s_.ui().refresh();
    // The first generation's average and the reference objective set the baseline for the status
    // line and for adaptiveChange.
    previousAverage_ = stats_.averageFitness;
    adaptiveBest_ = REF_;
    adaptiveGeneration_ = 1;
}

// An individual loaded from a STIR row: its chromosome from its rates, its objective and
// feasibility from the next line (name, objective, flag) of the objective list.
void GeneticAlgorithm::loadObjective(Individual& ind, Scanner& list, const std::string& listName) {
    // The chromosome is encoded from the rates already set, before the list is read. A list line
    // lacking any of its three fields ends the run, and only the kFeasible flag counts as
    // feasible.
    encode(g_, bounds_, ind);
    std::string name;
    double objective = 0;
    int feasible = 0;
    if (!list.readWord(name) || !list.readDouble(objective) || !list.readInt(feasible))
        errorAndEnd("Error occurs while reading " + listName + ".");
    ind.objective = objective;
    ind.feasible = feasible == kFeasible ? 1 : 0;
    // Loaded individuals have no parents and no crossover site.
    ind.parent1 = ind.parent2 = ind.xsite = 0;
}

// The first POP strategies of the ranked first generation become the population; when there are
// fewer, the rest are copies of randomly drawn earlier rows.
void GeneticAlgorithm::loadPopulation(const std::string& rankedStir,
                                      const std::string& rankedList) {
    const std::string& work = s_.folders.work;
    // The ranked file and its objective list are read in step, row k with line k.
    StirReader reader(joinPath(work, rankedStir), layout_, true);
    File list = openOrStop(work, rankedList, "rt");
    Scanner objectives = Scanner::fromFile(list.path());
    const int pop = ga_.POP;
    int loaded = 0;
    StirRow row;
    while (loaded < pop && reader.next(row) == StirReader::Next::Row) {
        Individual& ind = oldPop_[static_cast<size_t>(loaded)];
        setRates(ind, row.values);
        loadObjective(ind, objectives, rankedList);
        ++loaded;
    }
    // REF_ is the objective of the first ranked row, so its fitness is the reference against which
    // every later fitness is measured.
    if (loaded == 0) errorAndEnd("Error occurs while reading " + rankedStir + ".");
    REF_ = oldPop_[0].objective;
    bestObjective_ = REF_;
    bestFeasible_ = oldPop_[0].feasible;
    feasibleBest_ = bestFeasible_ == 1;
    for (int k = loaded; k < pop; ++k) {
        // When fewer than POP rows exist, a random earlier row is copied into each remaining
        // place. next() * loaded / kMax can equal loaded when next() returns kMax (for example 3
        // with 3 rows), so it is clamped to loaded - 1.
        int drawn = static_cast<int>(static_cast<double>(s_.random.next()) * loaded / Random::kMax);
        drawn = std::min(drawn, loaded - 1);
        oldPop_[static_cast<size_t>(k)] = oldPop_[static_cast<size_t>(drawn)];
    }
    // The best-so-far starts as the first ranked row with fitness 1 before the statistics may
    // change it.
    gaBest_.objective = REF_;
    gaBest_.fitness = 1.0;
    gaBest_.generation = 1;
    gaBest_.feasible = bestFeasible_;
    gaBest_.chrom = oldPop_[0].chrom;
    gaBest_.x = oldPop_[0].x;
    statistics(oldPop_, REF_, 1, stats_, gaBest_);
}

// Too close: near a recorded strategy (with the tolerance of its rank), or within TSFAC5 of a
// child already made in this generation.
bool GeneticAlgorithm::tooClose(const std::vector<double>& rates) const {
    // The recorded strategies are checked first, then every child accepted earlier in this
    // generation.
    if (near_.findNear(rates, ts_)) return true;
    for (const std::vector<double>& other : generationChildren_)
        if (withinTolerance(rates, other, ts_.TSFAC5)) return true;
    return false;
}

// A rejected child is counted; every 2000th rejection of a kind relaxes that kind one step.
void GeneticAlgorithm::rejected(RelaxKind kind) {
    // Each rejection raises both the run-wide count of its kind, which drives relaxation, and the
    // per-generation count that laterGeneration logs.
    const bool close = kind == RelaxKind::Closeness;
    long& count = close ? tooClose_ : tooLargeStep_;
    ++(close ? generationClose_ : generationStep_);
    if (++count % kRejectionsPerRelaxation != 0) return;
    relaxTolerances(ts_, kind, s_.problem.rhs.meanWellBlockRange);
    if (close)
        s_.log.printf(
            "\n-- %ld children rejected as too close to simulated strategies: closeness "
            "tolerances relaxed (relaxation %d), TSFAC1 %lg, TSFAC3 %lg, TSFAC5 %lg",
            count, ts_.closenessRelaxations, ts_.TSFAC1, ts_.TSFAC3, ts_.TSFAC5);
    else
        s_.log.printf(
            "\n-- %ld children rejected for too large a step from their parents: step "
            "tolerances relaxed (relaxation %d), TSFAC2 %lg, TSFAC4 %lg, TSFAC6 %lg",
            count, ts_.stepRelaxations, ts_.TSFAC2, ts_.TSFAC4, ts_.TSFAC6);
}

// Crossover of the mates, mutation and decoding of the child, the step limits of mate1's rank,
// repair, and the screening: false when the child is rejected.
bool GeneticAlgorithm::makeChild(int /*r*/, Individual& child, int parent1, int parent2) {
    // The child arrives already crossed by nextChild. A decoded rate outside its bounds only logs
    // a warning, and the child goes on.
    mutation(s_.random, g_, bounds_, ga_.mutationProbability, child, counters_);
    if (!decode(g_, bounds_, child)) s_.log.warning(kDecodeBeyondBounds);
    const Individual& mate1 = oldPop_[static_cast<size_t>(parent1)];
    const Individual& mate2 = oldPop_[static_cast<size_t>(parent2)];
    const StrategyDatabase* db = session_.database.get();
    // The step tolerances depend on mate1's rank among N database strategies; without a database
    // the rank is 1 and N is 0.
    const int k = db ? db->rankOf(mate1.objective) : 1;
    const int N = db ? db->count() : 0;
    const int nper = st_.NPER, nwb = st_.NWB, ndb = st_.NDB;
    const std::vector<double> a = decisionsByPeriod(st_, mate1), b = decisionsByPeriod(st_, mate2);
    const auto test = [&](const std::vector<double>& c, const std::vector<double>& parent) {
        return testAgainstParent(ts_, c.data(), parent.data(), nper, nwb, ndb, k, N);
    };
    // Below 1e-5 crossover counts as off and the child is always clamped to mate1. Otherwise it is
    // clamped only when its step from mate1 is too large and mate2 does not accept it either.
    const bool crossoverOff = ga_.crossoverProbability <= 0.00001;
    std::vector<double> c = decisionsByPeriod(st_, child);
    if (crossoverOff ||
        (test(c, a) == ParentTest::TooLargeStep && test(c, b) != ParentTest::Acceptable)) {
        clampToParent(ts_, c.data(), a.data(), nper, nwb, ndb, k, N);
        const int ndv = st_.NDV();
        // The clamped vector is period-major, index (p - 1) NDV + (j - 1), while x is
        // variable-major. For example, with 3 variables, j 2 and p 2 read c[4].
        for (int p = 1; p <= nper; ++p)
            for (int j = 1; j <= ndv; ++j)
                child.value(g_, j, p) = c[static_cast<size_t>((p - 1) * ndv + (j - 1))];
    }
    // Repair can move the child again, so the step test is repeated on its new decisions.
    RepairSettings settings;
    settings.MMRP = ts_.MMRP;
    settings.MMRD = ts_.MMRD;
    settings.inSubset = s_.inSubset;
    repairStrategy(s_, session_.repair, settings, g_, bounds_, child, mate1, mate2,
                   RepairMode::Child);
    c = decisionsByPeriod(st_, child);
    // A child is rejected only when it is too far from mate1 and, with crossover on, also too far
    // from mate2.
    if (test(c, a) == ParentTest::TooLargeStep &&
        (crossoverOff || test(c, b) == ParentTest::TooLargeStep)) {
        rejected(RelaxKind::Step);
        return false;
    }
    // A soft-bound refusal sets softRefused_ so that nextChild does not count it towards the limit
    // of rejections in a row.
    if (!softBoundAccepts(s_, softBound_, e_, 2, sim_, child, bestObjective_, feasibleBest_)) {
        ++generationSoft_;
        softRefused_ = true;
        return false;
    }
    if (tooClose(c)) {
        rejected(RelaxKind::Closeness);
        return false;
    }
    // Only an accepted child joins the generation's list that tooClose checks later children
    // against.
    generationChildren_.push_back(std::move(c));
    return true;
}

void GeneticAlgorithm::updateBest(int r, int n, const Individual& child, SimulationContext& ranIn) {
    // A child replaces the best only with a strictly smaller objective, and once a best is
    // feasible only a feasible child can replace it. For example, a feasible best of 10 is kept
    // against an infeasible child of 8.
    if (!(child.objective < bestObjective_) || (feasibleBest_ && child.feasible != 1)) return;
    bestObjective_ = child.objective;
    bestFitness_ = child.fitness;
    bestFeasible_ = child.feasible;
    feasibleBest_ = feasibleBest_ || child.feasible == 1;
    bestSimulation_ = n;
    bestGeneration_ = r;
    ts_.lastBest = bestObjective_;
    ts_.lastImprovement = r;
    // The best strategy's files are copied from the folder it ran in, and in a periodloop the
    // phase 1 file actions run for it.
    if (s_.problem.master.bestStrategyFiles > 0) copyBestStrategyFiles(ranIn, n, sim_.folder);
    if (periodloop_ > 0) fileActions(1);
    s_.log.printf(
        "\n--- Update of the best individual: Simulation #%d of generation %d. Obj. value is: "
        "%12.7lg. Fitness is: %6.4lf",
        n, r, bestObjective_, bestFitness_);
    // Each update appends the generation, simulation number and objective to Updates.$$$.
    File updates = openOrStop(s_.folders.work, kUpdates, "at");
    updates.printf("\n %4d  %6d %20.6lf", r, n, bestObjective_);
    updates.close();
}

void GeneticAlgorithm::statusAfterChild() {
    // A is the previous generation's average fitness, F the best fitness and B the reference
    // objective. Large values switch the matching fields to %e: for example, B 2e8 with F 3e5
    // prints every field in scientific notation.
    const double A = previousAverage_, F = bestFitness_, B = REF_;
    const char* text;
    if (B > 1e8 && F > 1e5)
        text =
            "Avg. fitness of the prev. gen.: %5.2e, Best fitness: %5.2e Base ObjF:%8.4e Best "
            "ObjF:%8.4e";
    else if (B > 1e8 && A < 1e5)
        text =
            "Avg. fitness of the prev. gen.: %5.2f, Best fitness: %5.2f Base ObjF:%8.4e Best "
            "ObjF:%8.4e";
    else if (B < 1e8 && A > 1e5)
        text =
            "Avg. fitness of the prev. gen.: %5.2e, Best fitness: %5.2e Base ObjF:%8.4g Best "
            "ObjF:%8.4g";
    else
        text =
            "Avg. fitness of the prev. gen.: %5.2f, Best fitness: %5.2f Base ObjF:%8.4g Best "
            "ObjF:%8.4g";
    s_.ui().setStatus(2, format(text, A, F, B, bestObjective_));
    s_.ui().refresh();
}

void GeneticAlgorithm::recordChild(int r, int n, Individual& child, const std::vector<double>& row,
                                   File& objectives, SimulationContext& ranIn) {
    // The child's objective is the penalized value, with penalty coefficient C.
    Evaluation v = evaluateStrategy(s_.problem, e_, row, ValueSource::Simulation, ga_.C);
    addRealizationTerm(e_, n, v);
    child.objective = v.penalized;
    child.feasible = v.feasibility == kFeasible ? 1 : 0;
    // A zero objective under a positive REF_ is replaced by 1e-6 before fitnessOf is applied.
    const double f = (REF_ > 0 && child.objective == 0) ? 0.000001 : child.objective;
    child.fitness = fitnessOf(REF_, f);
    // Each line holds the simulation number with the suffix _4, the objective and the feasibility
    // flag.
    objectives.printf("%7d_4 %25.15e%5d\n", n, child.objective, child.feasible);
    objectives.flush();
    // In batch mode the child was added when it was made (screenLater).
    if (!tabuRanking(ts_) && !batches_) near_.add(decisionsOf(row));
    // The best is updated before the child's archives are deleted, so that copyBestStrategyFiles
    // still finds them.
    updateBest(r, n, child, ranIn);
    ++reportedRows_;
    reportedFeasible_ += child.feasible;
    s_.ui().progressUpdate(progress(RunProgress::Unit::Simulation, 0));
    if (s_.problem.master.keepATF != 1) deleteArchives(s_.folders.work, n);
    statusAfterChild();
}

// With a percentage of tabu generations every child is made; otherwise the elites fill the last
// places.
int GeneticAlgorithm::childrenPerGeneration() const {
    // For example, POP 50 with 5 elites and no tabu activation makes 45 children, and the elites
    // fill places 46 .. 50.
    return ga_.NELITE >= 1 && !(ts_.activation > 0) ? ga_.POP - ga_.NELITE : ga_.POP;
}

// Where the run stands: rows recorded out of the rows of all generations.
RunProgress GeneticAlgorithm::progress(RunProgress::Unit unit, int step) const {
    RunProgress p;
    p.unit = unit;
    p.step = step;
    p.simulationsDone = reportedRows_;
    // For example, N1 100, 5 generations and 45 children per generation give 100 + 4 * 45 = 280
    // rows.
    p.simulationsTotal = ga_.N1 + (generations_ - 1) * childrenPerGeneration();
    p.hasBest = true;
    p.bestObjective = bestObjective_;
    p.feasibleCount = reportedFeasible_;
    return p;
}

// Rejected children use up choices: when the list is spent, a new one is drawn.
int GeneticAlgorithm::drawParent() {
    // A negative remaining count means the list is spent, and a new list is drawn the same way as
    // at the start of the generation.
    if (selection_.remaining < 0) {
        if (elitesAsParents_)
            preselectElites(s_.random, oldPop_, ga_.NELITE, selection_);
        else
            preselect(s_.random, oldPop_, stats_.averageFitness, selection_);
    }
    return select(s_.random, selection_);
}

// The next child that passes the screening, its parents (1-based) and crossover site set.
// pairGoesOn: the second child of a new pair is kept to be made next.
const Individual& GeneticAlgorithm::nextChild(int r, bool pairGoesOn) {
    Mating& m = mating_;
    long rejectedInRow = 0;
    for (;;) {
        checkStopRequest();
        Individual* child = &m.c1;
        // The pair's second child, already crossed, is made without drawing new parents; it is
        // made only when pairGoesOn was true for the pair.
        if (m.secondPending) {
            child = &m.c2;
            m.secondPending = false;
        } else {
            m.mate1 = drawParent();
            m.mate2 = drawParent();
            // Only when it is positive, the same-parent probability can make mate2 equal to mate1.
            if (ga_.sameParentProbability > 0 && s_.random.flip(ga_.sameParentProbability))
                m.mate2 = m.mate1;
            if (s_.problem.master.GAlogOutput) {
                const Individual& m1 = oldPop_[static_cast<size_t>(m.mate1)];
                const Individual& m2 = oldPop_[static_cast<size_t>(m.mate2)];
                s_.log.printf("\n\nmate1: %d mate2: %7d", m.mate1, m.mate2);
                s_.log.printf("\nmate1: %d with fitness of %5.2lf and an obj. value of: %15.10e",
                              m.mate1, m1.fitness, m1.objective);
                s_.log.printf("\nmate2: %d with fitness of %5.2lf and an obj. value of: %15.10e",
                              m.mate2, m2.fitness, m2.objective);
                s_.log.flush();
            }
            m.site = crossover(s_.random, g_, ga_.crossoverProbability,
                               oldPop_[static_cast<size_t>(m.mate1)],
                               oldPop_[static_cast<size_t>(m.mate2)], m.c1, m.c2, counters_);
            m.secondPending = pairGoesOn;
        }
        softRefused_ = false;
        // A rejected child also discards a pending second child, so the next attempt draws a new
        // pair.
        if (!makeChild(r, *child, m.mate1, m.mate2)) {
            // Without tolerances to relax, a search space that holds no new strategy would be
            // searched for ever: the generation gives up after this many rejections in a row.
            // The soft decision bound lowers itself until it is off, so its refusals do not count.
            if (!softRefused_ && ++rejectedInRow > kGaRejectionsInRow)
                stopWith(kGaCannotCreateChildren, 0);
            m.secondPending = false;
            continue;
        }
        // Population positions are 0-based, and the parents are stored 1-based.
        child->parent1 = m.mate1 + 1;
        child->parent2 = m.mate2 + 1;
        child->xsite = m.site;
        return *child;
    }
}

void GeneticAlgorithm::childStatus(int r, int n, int position) {
    s_.ui().setProgressPosition(position);
    s_.ui().setStatus(1, format("Simulation %3d of %3d", n - first_ + 1, st_.NSIMS - first_ + 1));
    s_.ui().setStatus(2, format("Simulation %3d of %3d of Generation%4d", position, ga_.POP, r));
    s_.ui().refresh();
}

void GeneticAlgorithm::laterGeneration(int r) {
    const std::string& work = s_.folders.work;
    const int pop = ga_.POP;
    // For example, first_ 1, N1 100, POP 50 and r 3 give 151, so generation 3 uses simulations 151
    // .. 200.
    const int firstOfGeneration = first_ + ga_.N1 + (r - 2) * pop;
    deleteFile(work, kStirWorking);
    File objectives = openOrStop(work, format("STIR_%03d_%s.$$$", r, "OBJ"), "wt");
    const bool elites = ga_.NELITE >= 1;
    startGeneration(r);
    if (elitesAsParents_) {
        preselectElites(s_.random, oldPop_, ga_.NELITE, selection_);
    } else {
        const int randomOnly = preselect(s_.random, oldPop_, stats_.averageFitness, selection_);
        if (randomOnly > 0)
            s_.log.printf(
                "\n-- There are %5d individual(s) selected based on random selection only.\n",
                randomOnly);
    }
    const int children = childrenPerGeneration();
    s_.ui().setProgressRange(1, pop);

    mating_ = {makeIndividual(g_), makeIndividual(g_)};
    int made = 0;
    // In batch mode childrenSideBySide makes and records every child, so the loop below does not
    // run.
    if (batches_) {
        childrenSideBySide(r, firstOfGeneration, children, objectives);
        made = children;
    }
    while (made < children) {
        const Individual& child = nextChild(r, made + 1 < children);
        const int n = firstOfGeneration + made;
        childStatus(r, n, made + 1);
        const SimulatedStrategy one = simulateBase(ratesOfIndividual(child), n, -1);
        // An unqualified child does not advance made: the next child takes the same simulation
        // number n.
        if (!one.outcome.qualified()) {
            childUnqualified(n, one.outcome);
            continue;
        }
        Individual& recorded = newPop_[static_cast<size_t>(made)];
        recorded = child;
        recordChild(r, n, recorded, one.row, objectives, sim_);
        ++made;
    }
    objectives.close();
    if (ts_.read || generationClose_ + generationStep_ > 0)
        s_.log.printf(
            "\nGeneration %d: %ld children rejected as too close to simulated strategies, %ld for "
            "too large a step%s",
            r, generationClose_, generationStep_, ts_.tabuGeneration ? " (tabu generation)" : "");
    if (generationSoft_ > 0)
        s_.log.printf("\nGeneration %d: %ld children refused by the soft decision bound", r,
                      generationSoft_);

    // The elites fill the places children .. POP - 1, read with their objectives, for as long as
    // the elite file has rows.
    if (elites && children < pop) {
        appendElites(layout_, work, format("STIR_%03d_%s.$$$", r, "OBJ"));
        StirReader reader(joinPath(work, kElites), layout_, true);
        File list = openOrStop(work, kEliteObjectives, "rt");
        Scanner in = Scanner::fromFile(list.path());
        StirRow row;
        for (int k = children; k < pop && reader.next(row) == StirReader::Next::Row; ++k) {
            Individual& ind = newPop_[static_cast<size_t>(k)];
            setRates(ind, row.values);
            loadObjective(ind, in, kEliteObjectives);
        }
    }
    // Fitness and statistics are computed over the children together with the elites.
    statistics(newPop_, REF_, r, stats_, gaBest_);
    s_.log.printf("\nAverage fitness of generation %d: %5.4lf", r, stats_.averageFitness);
    RunProgress generation = progress(RunProgress::Unit::Generation, r);
    generation.hasAverageFitness = true;
    generation.averageFitness = stats_.averageFitness;
    s_.ui().progressUpdate(generation);
    previousAverage_ = stats_.averageFitness;
    // The rows are kept as STIR_r.$$$, which record and report read by number.
    copyFile(work, kStirWorking, work, generationFile(r));
    RankRequest list;
    list.folder = work;
    list.stirFile = kStirWorking;
    list.kind = 1;
    list.objectiveList = "STIR_OBJList_GASimulation_temp.$$$";
    evaluateAndRank(s_.problem, e_, list);
    // After the swap oldPop_ is the new generation and newPop_ the previous one, the roles that
    // merge relies on.
    std::swap(oldPop_, newPop_);
}

void GeneticAlgorithm::adaptiveChange(int r) {
    // The change happens at most once until a reread of GA.DAT clears adaptiveDone_.
    if (ga_.adaptiveFlag != 1 || adaptiveDone_ || r < 2) return;
    const double B = bestObjective_;
    const int b = bestGeneration_;
    bool change = false;
    // With an unchanged best, the change comes only when the best's generation is the one noted at
    // the last check and more than window + 2 generations have passed; otherwise the function
    // returns without moving the baseline.
    if (B == adaptiveBest_) {
        if (b == adaptiveGeneration_ && r - adaptiveGeneration_ > ga_.adaptiveWindow + 2)
            change = true;
        else
            return;
    } else if (std::fabs(B - adaptiveBest_) <= ga_.adaptiveThreshold &&
               r - adaptiveGeneration_ >= ga_.adaptiveWindow) {
        change = true;
    }
    if (change) {
        ga_.crossoverProbability = ga_.adaptiveCrossover;
        ga_.mutationProbability = ga_.adaptiveMutation;
        adaptiveDone_ = true;
        File updates = openOrStop(s_.folders.work, kUpdates, "at");
        updates.printf("\n New mutation is %2.2f and new crossover is %2.2f (Gen %5d)",
                       ga_.mutationProbability, ga_.crossoverProbability, r);
        updates.close();
    }
    // Every check that does not return early moves the baseline to the current best and
    // generation.
    adaptiveBest_ = B;
    adaptiveGeneration_ = r;
}

void GeneticAlgorithm::record(int r) {
    const std::string& work = s_.folders.work;
    const std::string source = r == 1 ? "STIR_001.$$$" : generationFile(r);
    // When STIR_UseThis.$$$ exists, its rows are recorded in place of the generation's rows and
    // the file is then deleted.
    if (fileExists(work, "STIR_UseThis.$$$")) {
        appendStirRows(joinPath(work, kStirOut), joinPath(work, "STIR_UseThis.$$$"), layout_, 3,
                       r == 1 ? nullptr : &recorded_);
        deleteFile(work, "STIR_UseThis.$$$");
    } else if (r == 1) {
        appendStirRows(joinPath(work, kStirOut), joinPath(work, source), layout_, 1);
    } else {
        // Later generations are appended in mode 3 against the recorded_ index; generation 1 is
        // appended in mode 1 without it.
        appendStirRows(joinPath(work, kStirOut), joinPath(work, source), layout_, 3, &recorded_);
    }
    if (r == 1) {
        // Read once; from here on the index follows what is appended.
        StirReader reader(joinPath(work, kStirOut), layout_, true);
        StirRow row;
        while (reader.nextDecisions(row) == StirReader::Next::Row) {
            recorded_.add(row.values);
            // Outside a subset and without tabu ranking, the recorded rows are also what children
            // are screened against.
            if (!tabuRanking(ts_) && !s_.inSubset) near_.add(row.values);
        }
    }
    if (s_.inSubset)
        recordSubset(r);
    else if (tabuRanking(ts_))
        rankRecorded(kStirOut, "STIR_OBJ.OUT", "STIR_ranked.OUT", "STIR_ranked_OBJLIST.OUT");
}

// In a subset the generation's rows also go to STIR_subset.OUT (generation 1 starts it, later
// ones are appended without duplicates), and the children are screened against the subset's
// strategies alone.
void GeneticAlgorithm::recordSubset(int r) {
    const std::string& work = s_.folders.work;
    const std::string subset = joinPath(work, kSubsetStir);
    if (r == 1) {
        // Generation 1 starts the subset file and its own index. The screen is loaded from that
        // file only, so children are compared with the subset's strategies alone.
        copyFile(work, "STIR_001.$$$", work, kSubsetStir);
        subsetRecorded_ = DecisionIndex();
        StirReader reader(subset, layout_, true);
        StirRow row;
        while (reader.nextDecisions(row) == StirReader::Next::Row) subsetRecorded_.add(row.values);
        if (!tabuRanking(ts_)) near_.load(subset, layout_);
    } else {
        appendStirRows(subset, joinPath(work, generationFile(r)), layout_, 3, &subsetRecorded_);
    }
    if (tabuRanking(ts_))
        rankRecorded(kSubsetStir, kSubsetObjectives, kSubsetRanked, kSubsetRankedList);
}

// The recorded rows evaluated and ranked, filling the run database; the ranked rows are what the
// next generation's children are screened against.
void GeneticAlgorithm::rankRecorded(const char* stir, const char* objectiveList, const char* ranked,
                                    const char* rankedList) {
    const std::string& work = s_.folders.work;
    // The database is created on first use and kept in the session, so later rankings fill the
    // same one.
    if (!session_.database)
        session_.database = std::make_unique<StrategyDatabase>(layout_, kDatabaseCapacity, work);
    RankRequest rank;
    rank.folder = work;
    rank.stirFile = stir;
    rank.kind = 2;
    rank.objectiveList = objectiveList;
    rank.statistics = true;
    rank.runDatabase = session_.database.get();
    rank.allPeriodsSetting = ts_.patternForAllPeriods;
    evaluateAndRank(s_.problem, e_, rank);
    copyFile(work, kRankedStir, work, ranked);
    copyFile(work, kRankedObjectiveList, work, rankedList);
    // The screen is loaded from the ranked rows, so the closeness tolerance can follow each row's
    // rank.
    near_.load(joinPath(work, ranked), layout_);
}

// Whether generation r is a tabu generation (elites only as parents, the tabu probabilities),
// and the start of its counts.
void GeneticAlgorithm::startGeneration(int r) {
    // The per-generation lists and counts start empty for every generation.
    generationChildren_.clear();
    generationClose_ = generationStep_ = generationSoft_ = 0;
    // The soft decision bound is set up once, before the first children, from generation 1's best
    // pure objective.
    if (r == 2) {
        const std::string line =
            setUpSoftBound(softBound_, ts_, s_.problem.objectives.softDecisionBoundsAllowed,
                           firstBestPure_, s_.config.maxHoConvergenceIterations);
        if (!line.empty()) s_.log.printf("%s", line.c_str());
    }
    const bool elitesOnly = ga_.elitesOnly == 1 && ga_.NELITE > 0;
    if (ts_.activation != 0) {
        // In a tabu generation the tabu probabilities apply and elites are the parents when there
        // are any; the early return skips restoring the base values.
        if (startTabuGeneration(ts_, r, s_.inSubset,
                                [this](double p) { return s_.random.flip(p); })) {
            ga_.crossoverProbability = ts_.tsCrossover;
            ga_.mutationProbability = ts_.tsMutation;
            elitesAsParents_ = ga_.NELITE > 0;
            return;
        }
    } else {
        ts_.tabuGeneration = false;
        if (elitesOnly) {
            elitesAsParents_ = true;
            return;
        }
    }
    // Any other generation returns to the base probabilities, with selection over the whole
    // population.
    ga_.crossoverProbability = ga_.baseCrossover;
    ga_.mutationProbability = ga_.baseMutation;
    elitesAsParents_ = false;
}

// Where the previous generation holds an individual at least as good as the new one at the same
// rank, the new one gives way.
void GeneticAlgorithm::merge(int r) {
    if (r <= 1) return;
    // The merge applies only without elites or with the elites-only option, so elites appended in
    // laterGeneration are not merged again.
    if (!(ga_.NELITE == 0 || ga_.elitesOnly == 1)) return;
    std::vector<Individual>& current = oldPop_;  // the generation just made
    std::vector<Individual>& previous = newPop_;
    std::stable_sort(current.begin(), current.end(), [](const Individual& a, const Individual& b) {
        return a.objective > b.objective;
    });
    std::stable_sort(
        previous.begin(), previous.end(),
        [](const Individual& a, const Individual& b) { return a.objective < b.objective; });
    // The current generation is sorted worst first and the previous one best first, and
    // replacement goes on while the previous entry is no worse. For example, current [9, 7, 3] and
    // previous [2, 5, 8] give [2, 5, 3]: the loop stops at 8 > 3.
    for (size_t i = 0; i < current.size() && previous[i].objective <= current[i].objective; ++i)
        current[i] = previous[i];
    // Fitness and statistics are recomputed, since selection for the next generation reads them.
    statistics(current, REF_, r, stats_, gaBest_);
    previousAverage_ = stats_.averageFitness;
}

void GeneticAlgorithm::sortByObjective() {
    // The population is sorted only with the elites-only option and at least one elite: an
    // exchange sort on ascending objective that keeps no order among equal objectives.
    if (!(ga_.elitesOnly == 1 && ga_.NELITE > 0)) return;
    std::vector<Individual>& pop = oldPop_;
    for (size_t i = 0; i < pop.size(); ++i)
        for (size_t j = i + 1; j < pop.size(); ++j)
            if (pop[j].objective < pop[i].objective) std::swap(pop[i], pop[j]);
}

void GeneticAlgorithm::afterGeneration(int r) {
    // Unless the probabilities follow a change schedule or the automatic GA-TS setting, GA.DAT is
    // read again before every generation but the last. Values edited in the file therefore apply
    // from the next generation, and the reread allows another adaptive change.
    if (ga_.changeFlag != 1 && ts_.autoGaTs == 0 && r < generations_) {
        const GaSettings reread = readGaDat(s_, 2);
        ga_ = reread;
        if (ts_.read) presetGaSettings(ts_, ga_);
        adaptiveDone_ = false;
    }
    if (ga_.NELITE > 0) selectElites(s_.problem, e_, s_.folders.work, r, ga_.NELITE);
    if (ga_.changeFlag == 1) {
        // The schedule acts one generation early. For example, a crossover change at generation 10
        // is made at the end of generation 9, and the base is set too, so tabu generations return
        // to the new value.
        if (r + 1 == ga_.crossoverChangeGeneration) {
            ga_.crossoverProbability = ga_.baseCrossover = ga_.changedCrossover;
            s_.log.printf("\nCrossover is changed to %2.2f at the end of generation %5d",
                          ga_.crossoverProbability, r);
        }
        if (r + 1 == ga_.mutationChangeGeneration) {
            ga_.mutationProbability = ga_.baseMutation = ga_.changedMutation;
            s_.log.printf("\nMutation is changed to %2.2f at the end of generation %5d",
                          ga_.mutationProbability, r);
        }
    }
    // Adaptive change comes before recording, and recording comes before merge, so the files hold
    // the children as simulated rather than the merged population.
    adaptiveChange(r);
    record(r);
    merge(r);
    sortByObjective();
}

void GeneticAlgorithm::run() {
    // TS.DAT settings, when read, override the GA settings before the counts are checked.
    ga_ = readGaDat(s_, 2);
    if (ts_.read) presetGaSettings(ts_, ga_);
    checkCounts();
    initializeKernel();
    prepareSimulationFolder(sim_.layout, sim_.folder);
    writeWellMassList(sim_);
    // Periodloops take the model files of the best strategy from the work folder: they stay one
    // at a time. Realizations put their model files in place in worker folders of their own.
    if ((s_.jobs > 1 || s_.mpi) && periodloop_ == 0)
        batches_ = std::make_unique<SimulationBatches>(sim_, session_.realizations.active());
    if (periodloop_ > 0) startPeriodloop();
    // The evaluation carries the penalty coefficient, the subset flag and the realization term for
    // every objective computed in this run.
    e_.penaltyCoefficient = ga_.C;
    e_.inSubset = s_.inSubset;
    e_.realizationTerm = session_.realizations.term;
    const bool advanced = ts_.autoGaTs > 0 && ts_.advanced == 1;
    const RhsModel& rhs = s_.problem.rhs;
    const AdvancedRun schedule{generations_,
                               2,
                               st_.NWB,
                               st_.NDB,
                               rhs.meanWellBlockRange,
                               rhs.meanDiversionBlockRange,
                               rhs.smallestWellBlockRange};
    for (int r = 1; r <= generations_; ++r) {
        checkStopRequest();
        if (advanced) advancedSchedule(ts_, ga_, r, schedule);
        if (r == 1)
            firstGeneration();
        else
            laterGeneration(r);
        afterGeneration(r);
        // Reaching the generation before the subset's start ends the loop early, and report still
        // runs.
        if (!s_.inSubset && ts_.subsetOption == 1 && r + 1 == ts_.subsetStartGeneration) {
            s_.log.printf("\nThe subset optimization starts after generation %d.", r);
            break;
        }
        if (advanced && r < generations_) {
            // The stagnation check gets the number of generations implied by NSIMS, for example
            // (300 - 100) / 50 + 1 = 5.
            const std::string line =
                stagnationCheck(ts_, ga_, r, REF_, feasibleBest_,
                                (st_.NSIMS - ga_.N1) / ga_.POP + 1, rhs.meanWellBlockRange);
            if (!line.empty()) s_.log.printf("%s", line.c_str());
        }
        checkpointReached(s_, "generation", r);
    }
    // The batches are released before report, which simulates the best strategy, when needed, in
    // sim_ alone.
    batches_.reset();
    report();
}

void runGeneticAlgorithm(RunContext& s, HeuristicsSession& session, int periodloop,
                         const SubsetRun* subset) {
    // One GeneticAlgorithm object serves each call, so no state carries over from one call to the
    // next.
    GeneticAlgorithm ga(s, session, periodloop, subset);
    ga.run();
}
}  // namespace valto
