/*
 * Runs the OP3 branch: after reading the input files, SimulatedAnnealing ranks the strategies of
 * STIR.DAT, takes the first ranked one as the current and best strategy, then runs trials until a
 * stopping rule holds. Each trial makes NT neighbours. Each neighbour is stepped, repaired,
 * screened against the tabu rules and the strategies already simulated, simulated, evaluated, and
 * accepted or not by the Metropolis rule against the initial best cost R_. After each trial its
 * rows join STIR.OUT and are ranked again, the steps and temperature are adapted, and SA.DAT is
 * reread. At the end, report writes the best strategy to HO.out.
 */
#include "heuristics/sa.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/folders.h"
#include "core/format.h"
#include "core/front_end.h"
#include "core/messages.h"
#include "core/preprocess.h"
#include "core/stop.h"
#include "core/stop_flag.h"
#include "formats/decision_index.h"
#include "formats/stir_file.h"
#include "heuristics/best_strategy.h"
#include "heuristics/decision_vector.h"
#include "heuristics/group_check.h"
#include "heuristics/input_echo.h"
#include "heuristics/reseed.h"
#include "heuristics/sa_rules.h"
#include "heuristics/sa_settings.h"
#include "heuristics/soft_bound.h"
#include "heuristics/ts_settings.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "models/archives.h"
#include "models/simulation.h"
#include "models/simulation_journal.h"
#include "models/well_package.h"
#include "results/reports.h"
#include "results/run_checkpoint.h"
#include "strategies/objective.h"
#include "strategies/stir_evaluation.h"
#include "strategies/stir_writer.h"

namespace valto {

namespace {

// Work-folder file of best-strategy lines, cleared in start and appended to by appendUpdate.
constexpr const char* kUpdates = "Updates.$$$";
// Copies of the initial ranking, read back in start for the initial best strategy, its name and
// its cost.
constexpr const char* kInitialRanked = "STIR000_Rank.$$$";
constexpr const char* kInitialRankedList = "STIR000_RankOBJ.$$$";
// The archives of the best strategy are kept under this simulation number.
constexpr int kBestArchive = 999999;

// The 32-bit finalizer of MurmurHash3 over the seed option and the neighbour count.
uint32_t neighbourSeed(int seedOption, long count) {
    // Distinct counts give distinct words here, and each mixing step below can be undone, so
    // within one seed option every neighbour count yields a different seed.
    uint32_t h = static_cast<uint32_t>(seedOption) * 0x9E3779B9u ^ static_cast<uint32_t>(count);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Holds the state of one OP3 run: run() calls start once, then trial for k = 1, 2, ... until stop_
// is set, then report. The members carry the current and best strategies, the temperature and the
// step sizes from one trial to the next.
class SimulatedAnnealing {
  public:
    // first_ and sa_ start as the same settings and only sa_ is replaced on rereading. ts_ refers
    // to the session's tabu settings, so relaxations made here stay in the session.
    SimulatedAnnealing(RunContext& s, HeuristicsSession& session, const SaSettings& settings)
        : s_(s),
          session_(session),
          st_(s.problem.stimuli),
          layout_(stirLayout(s.problem)),
          sim_(s, s.folders.work),
          g_(makeGaLayout(st_.NDV(), st_.NPER, 2)),
          bounds_(rhsBounds(s)),
          first_(settings),
          sa_(settings),
          ts_(session.tabu) {}

    void run();

  private:
    void start();
    void trial(int k);
    void makeNeighbour(Individual& neighbour);
    int simulateNeighbour(Individual& neighbour);
    void updateBest(int n, int k, double cost, bool feasible, const std::vector<double>& row);
    void appendUpdate(const std::string& line);
    void recordTrial(int k);
    // Evaluates a STIR file of the work folder into an objective list (ranked with kind 2).
    void evaluate(const char* stirFile, int kind, const char* objectiveList);
    // Evaluates and ranks a STIR file with statistics, filling the run database.
    void evaluateIntoDatabase(const char* stirFile, const char* objectiveList);
    // The tabu screening of a neighbour: false when it is rejected.
    bool tabuAccepts(const Individual& neighbour);
    void rejected(RelaxKind kind);
    void report();

    // Grows as the temperature falls but never goes below CMIN: with CSA = 10 and CMIN = 3, T = 5
    // gives 3 and T = 1 gives 10.
    double penaltyCoefficient() const { return std::max(sa_.CSA / T_, double(sa_.CMIN)); }

    RunContext& s_;
    HeuristicsSession& session_;
    const StimuliModel& st_;
    StirLayout layout_;
    SimulationContext sim_;
    GaLayout g_;
    GaBounds bounds_;
    EvaluationState e_;
    DecisionIndex simulated_;  // every strategy of STIR.DAT and every neighbour simulated
    DecisionIndex recorded_;   // the rows of STIR.OUT
    SaSettings first_;         // as read at the start: NT and NTRIALS cannot grow beyond it
    SaSettings sa_;
    TabuSettings& ts_;
    // Cost of current_, used only to find its rank in the run database for the tabu step test.
    double currentCost_ = 0;
    // Rejections of each kind over the whole run; every kRejectionsPerRelaxation-th one relaxes
    // that kind's tolerances.
    long tooClose_ = 0, tooLargeStep_ = 0;
    SoftDecisionBound softBound_;
    bool softRefused_ = false;  // the last neighbour was refused by the soft decision bound

    Individual current_;
    double R_ = 0;  // reference cost: the best cost of the initial strategies
    double bestCost_ = kLargestPenalized;
    bool bestFeasible_ = false;
    bool bestFound_ = false;  // a neighbour improved on the initial best
    std::vector<double> bestRow_;

    // Temperature of the trial under way: T0 in start, replaced by nextTemperature at the end of
    // each trial.
    double T_ = 0;
    std::vector<double> temperatures_;
    // One step per decision variable (index j - 1), used in every period; starts at S0 and is
    // adapted after each trial.
    std::vector<double> steps_;
    // Trials whose cost deviation fell below 0.00001; five of them end the run under stopping
    // criterion 2.
    int frozenStages_ = 0;
    int simulation_ = 0;  // number of the last simulated neighbour
    long neighboursMade_ = 0;
    // Unqualified simulations over the whole run, never reset; reaching kSaUnqualifiedLimit ends
    // the run.
    int unqualified_ = 0;
    int feasibleNeighbours_ = 0;  // simulated neighbours judged feasible
    bool stop_ = false;           // the last trial is done
};

// Each line goes to the log and to Updates.$$$. The file is opened in append mode and closed again
// for every line, so it keeps each line written before the run stops.
void SimulatedAnnealing::appendUpdate(const std::string& line) {
    s_.log.printf("%s", line.c_str());
    File updates = openOrStop(s_.folders.work, kUpdates, "at");
    updates.printf("%s", line.c_str());
    updates.close();
}

// Must run before any trial. It ranks STIR.DAT, records its rows, and sets R_, the current and
// best strategies, the soft decision bound and the initial steps, then prepares the simulation
// folder.
void SimulatedAnnealing::start() {
    const std::string& work = s_.folders.work;
    preprocess(s_, "STIR.DAT", "STIR.001");
    const std::string initial = joinPath(work, "STIR.001");
    if (countStirRows(initial, layout_, true) == 0)
        stopWith(
            "You must create STIR.DAT for running OP3. It must have at least one strategy "
            "(decision and state variable values).",
            -1);
    T_ = first_.T0;
    setObjectiveScale(s_.problem, e_, initial);
    // The coefficient at T0 must be in place before the initial strategies are ranked with it.
    e_.penaltyCoefficient = penaltyCoefficient();
    RankRequest rank;
    rank.folder = work;
    rank.stirFile = "STIR.001";
    rank.kind = 2;
    rank.objectiveList = "STIR000_OBJ.$$$";
    rank.statistics = true;
    // The run database is made once per session and only when tabu settings were read; tabuAccepts
    // relies on it existing.
    if (ts_.read) {
        if (!session_.database)
            session_.database =
                std::make_unique<StrategyDatabase>(layout_, kDatabaseCapacity, work);
        rank.runDatabase = session_.database.get();
        rank.allPeriodsSetting = ts_.patternForAllPeriods;
    }
    evaluateAndRank(s_.problem, e_, rank);
    // recorded_ learns the initial rows here, so a later appendStirRows skips any of them that
    // reappear.
    appendStirRows(joinPath(work, kStirOut), initial, layout_, 3, &recorded_);
    copyFile(work, kRankedStir, work, kInitialRanked);
    copyFile(work, kRankedObjectiveList, work, kInitialRankedList);
    deleteFile(s_.folders.work, kUpdates);

    StirReader strategies(initial, layout_, true);
    StirRow row;
    while (strategies.nextDecisions(row) == StirReader::Next::Row) simulated_.add(row.values);

    StirReader ranked(joinPath(work, kInitialRanked), layout_, true);
    // The first row of the ranked copy becomes the current and best strategy; an empty file ends
    // the run.
    if (ranked.next(row) != StirReader::Next::Row)
        errorAndEnd(std::string("Error occurs while reading ") + kInitialRanked + ".");
    File list = openOrStop(work, kInitialRankedList, "rt");
    Scanner objectives = Scanner::fromFile(list.path());
    list.close();
    std::string name;
    int feasible = 0;
    // The first entries of the ranked objective list are the strategy's name, its cost, which
    // becomes R_, and its feasibility flag.
    if (!objectives.readWord(name) || !objectives.readDouble(R_) || !objectives.readInt(feasible))
        errorAndEnd(std::string("Error occurs while reading ") + kInitialRankedList + ".");
    current_ = makeIndividual(g_);
    setRatesFromRow(layout_, st_.NDV(), current_, row.values);
    bestRow_ = row.values;
    bestCost_ = R_;
    currentCost_ = R_;
    bestFeasible_ = feasible == kFeasible;
    // The simulation number is the one in the strategy's name ("12_4", "user3").
    const size_t digits = name.find_first_of("0123456789");
    // For "12_4" the first digit is at index 0 and atoi reads 12; for "user3" it reads 3; a name
    // without digits gives 0.
    const int number = digits == std::string::npos ? 0 : std::atoi(name.c_str() + digits);
    appendUpdate(format("\nInitial Best Strategy (sim. no. %d): Cost: %15.8E", number, R_));
    // The objective of the best row evaluated with a penalty coefficient of 0 sets up the soft
    // decision bound.
    const double pure =
        evaluateStrategy(s_.problem, e_, bestRow_, ValueSource::StirRow, 0).objective;
    const std::string softBound =
        setUpSoftBound(softBound_, ts_, s_.problem.objectives.softDecisionBoundsAllowed, pure,
                       s_.config.maxHoConvergenceIterations);
    if (!softBound.empty()) s_.log.printf("%s", softBound.c_str());

    steps_.assign(static_cast<size_t>(st_.NDV()), first_.S0);
    prepareSimulationFolder(sim_.layout, sim_.folder);
    writeWellMassList(sim_);
}

// The neighbour before screening: a uniform step from the current strategy in every decision
// variable of every period, kept in the bounds, then repaired with itself as both parents.
void SimulatedAnnealing::makeNeighbour(Individual& neighbour) {
    // With a seed option of 2 and above every neighbour gets a sequence of its own, so that a
    // rejected neighbour is not made again exactly as it was, and a seeded run still repeats.
    // The seed is a mix of the option and the neighbour's count: the generator's first draws
    // after seeds that differ by one are nearly the same.
    ++neighboursMade_;
    // Below 2, reseed handles it: option 1 draws the seed from the generator itself and 0 leaves
    // it alone.
    if (s_.config.seedOption >= 2)
        s_.random.seed(neighbourSeed(s_.config.seedOption, neighboursMade_));
    else
        reseed(s_.random, s_.config.seedOption);
    neighbour = current_;
    for (int p = 1; p <= st_.NPER; ++p)
        for (int j = 1; j <= st_.NDV(); ++j) {
            // u is uniform in -1 .. 1. A draw of 0 gives -1, kMax gives 1 and kMax / 4 gives -0.5,
            // so each value moves by at most its variable's step.
            const double u = -1.0 + 2.0 * s_.random.next() / Random::kMax;
            double& x = neighbour.value(g_, j, p);
            // A step past a bound stops at it: with bounds 0 .. 10, a value of 9 and a step of 3
            // with u = 1 gives 10, not 12.
            x = std::clamp(x + steps_[static_cast<size_t>(j - 1)] * u, bounds_.lower(j, p),
                           bounds_.upper(j, p));
        }
    // The parents are a copy taken before repair, so they keep the stepped values while neighbour
    // itself is changed.
    const Individual parent = neighbour;
    RepairSettings settings;
    settings.MMRP = ts_.MMRP;
    settings.MMRD = ts_.MMRD;
    settings.inSubset = s_.inSubset;
    // An abandoned repair leaves the neighbour as it stands; it is screened and simulated so.
    repairStrategy(s_, session_.repair, settings, g_, bounds_, neighbour, parent, parent,
                   RepairMode::Neighbour);
}

// Counts a rejection of its kind. Only every kRejectionsPerRelaxation-th one relaxes that kind's
// tolerances and is logged; the counts are never reset, so relaxations go on through the whole
// run.
void SimulatedAnnealing::rejected(RelaxKind kind) {
    const bool close = kind == RelaxKind::Closeness;
    long& count = close ? tooClose_ : tooLargeStep_;
    if (++count % kRejectionsPerRelaxation != 0) return;
    relaxTolerances(ts_, kind, s_.problem.rhs.meanWellBlockRange);
    s_.log.printf("\n-- %ld neighbours rejected %s: %s tolerances relaxed (relaxation %d)", count,
                  close ? "as too close to simulated strategies" : "for too large a step",
                  close ? "closeness" : "step",
                  close ? ts_.closenessRelaxations : ts_.stepRelaxations);
}

// Too large a step from the current strategy (with the tolerances of its cost's rank), or too
// close to a strategy of the run database.
bool SimulatedAnnealing::tabuAccepts(const Individual& neighbour) {
    // Dereferenced without a check: this is only called when ts_.read, and start creates the
    // database in that case.
    const StrategyDatabase& db = *session_.database;
    const std::vector<double> c = decisionsByPeriod(st_, neighbour);
    const std::vector<double> a = decisionsByPeriod(st_, current_);
    const ParentTest step = testAgainstParent(ts_, c.data(), a.data(), st_.NPER, st_.NWB, st_.NDB,
                                              db.rankOf(currentCost_), db.count());
    if (step == ParentTest::TooLargeStep) {
        rejected(RelaxKind::Step);
        return false;
    }
    // The soft bound test sits between the two tabu tests. Its refusal sets softRefused_, which
    // simulateNeighbour does not count as a rejection.
    if (!softBoundAccepts(s_, softBound_, e_, 3, sim_, neighbour, bestCost_, bestFeasible_)) {
        softRefused_ = true;
        return false;
    }
    DistanceTolerances t;
    t.c5 = ts_.TSFAC5, t.m5 = ts_.TSFAC6, t.c1 = ts_.TSFAC1, t.m1 = ts_.TSFAC2;
    t.c3 = ts_.TSFAC3, t.m3 = ts_.TSFAC4;
    // The distance to the database's strategies is checked only after the step and soft bound
    // tests pass.
    if (db.checkDistance(c, t, ts_.NTOP, ts_.W, ts_.tabuGeneration) == Distance::TooClose) {
        rejected(RelaxKind::Closeness);
        return false;
    }
    return true;
}

// Makes neighbours until one is new and its simulation qualified; returns its number.
int SimulatedAnnealing::simulateNeighbour(Individual& neighbour) {
    // n stays fixed over every attempt of this call and becomes simulation_ only once a simulation
    // qualifies, so an unqualified attempt's number is reused after its archives are deleted.
    const int n = simulation_ + 1;
    long rejectedInRow = 0;
    for (;;) {
        // Checked on every attempt, since screening can loop many times without simulating.
        checkStopRequest();
        makeNeighbour(neighbour);
        // Reset before screening, since tabuAccepts only ever sets it.
        softRefused_ = false;
        // Without tabu settings, only a repeat of an already simulated strategy is rejected.
        if ((ts_.read && !tabuAccepts(neighbour)) ||
            simulated_.contains(decisionsByPeriod(st_, neighbour))) {
            // The soft decision bound lowers itself until it is off, so its refusals do not count.
            if (!softRefused_ && ++rejectedInRow > kSaRejectionsInRow)
                stopWith(kSaCannotCreateNeighbours, 0);
            continue;
        }
        rejectedInRow = 0;
        const BlockRates rates = blockRatesOf(st_, neighbour);
        SimulationRequest request;
        request.rates = &rates;
        request.number = n;
        const SimulationOutcome out = simulateStrategy(sim_, request);
        if (out.qualified()) break;
        // Only a transport failure is named MT3DMS; any other unqualified result is logged as
        // MODFLOW's.
        const bool transport = out.result == SimulationResult::TransportUnqualified;
        s_.log.printf(
            "\nVALTO could not evaluate the cost of the current strategy because %s was not "
            "completed. A different strategy will be generated and evaluated.",
            transport ? "MT3DMS" : "MODFLOW");
        deleteArchives(s_.folders.work, n);
        // The run stops on reaching kSaUnqualifiedLimit, with a message chosen by the kind of the
        // last failure.
        if (++unqualified_ >= kSaUnqualifiedLimit)
            stopWith(transport ? kSaTooManyUnqualifiedTransport : kSaTooManyUnqualifiedFlow, 0);
    }
    simulation_ = n;
    return n;
}

// A new best needs a strictly lower cost and may not trade a feasible best for an infeasible one.
// With a feasible best of 5, an infeasible 4 is refused; with an infeasible best of 5, a feasible
// 4 is taken and the best becomes feasible. Once feasible, the best stays so.
void SimulatedAnnealing::updateBest(int n, int k, double cost, bool feasible,
                                    const std::vector<double>& row) {
    if (!(cost < bestCost_) || (bestFeasible_ && !feasible)) return;
    bestCost_ = cost;
    bestFeasible_ = bestFeasible_ || feasible;
    bestFound_ = true;
    bestRow_ = row;
    appendUpdate(
        format("\nBest Strategy: Simulation No.%5d, Cost: %15.8E  Trial No. %4d", n, cost, k));
    // The neighbour's archives are copied to those of simulation number kBestArchive, skipping any
    // that are missing. trial calls this before it may delete the neighbour's archives.
    const std::vector<std::string> from = archiveFiles(n);
    const std::vector<std::string> to = archiveFiles(kBestArchive);
    for (size_t i = 0; i < from.size() && i < to.size(); ++i)
        if (fileExists(sim_.folder, from[i])) copyFile(sim_.folder, from[i], sim_.folder, to[i]);
    if (s_.problem.master.bestStrategyFiles > 0) copyBestStrategyFiles(sim_, n);
}

// The trial's rows join STIR.OUT (without repeats), which is evaluated and ranked again.
void SimulatedAnnealing::recordTrial(int k) {
    const std::string& work = s_.folders.work;
    // k = 7 gives STIR_007.$$$; the copy keeps the trial's rows after the next trial deletes the
    // working file.
    const std::string trialFile = format("STIR_%03d.$$$", k);
    copyFile(work, kStirWorking, work, trialFile);
    appendStirRows(joinPath(work, kStirOut), joinPath(work, trialFile), layout_, 3, &recorded_);
    // With tabu settings, the ranking also fills the run database that tabuAccepts checks.
    if (ts_.read)
        evaluateIntoDatabase(kStirOut, "STIR_OBJ.OUT");
    else
        evaluate(kStirOut, 2, "STIR_OBJ.OUT");
}

void SimulatedAnnealing::evaluateIntoDatabase(const char* stirFile, const char* objectiveList) {
    RankRequest request;
    request.folder = s_.folders.work;
    request.stirFile = stirFile;
    request.kind = 2;
    request.objectiveList = objectiveList;
    request.statistics = true;
    request.runDatabase = session_.database.get();
    request.allPeriodsSetting = ts_.patternForAllPeriods;
    evaluateAndRank(s_.problem, e_, request);
}

void SimulatedAnnealing::evaluate(const char* stirFile, int kind, const char* objectiveList) {
    RankRequest request;
    request.folder = s_.folders.work;
    request.stirFile = stirFile;
    request.kind = kind;
    request.objectiveList = objectiveList;
    evaluateAndRank(s_.problem, e_, request);
}

// Runs one trial at a fixed temperature and penalty coefficient. NT neighbours are simulated and
// judged, then the rows are recorded, and the steps, temperature, stopping state and settings are
// updated for the next trial.
void SimulatedAnnealing::trial(int k) {
    const std::string& work = s_.folders.work;
    s_.log.printf("\n TRIAL #%d", k);
    // Each trial starts a new tabu generation; the lambda gives it coin flips of probability p
    // from the run's generator.
    if (ts_.read)
        startTabuGeneration(ts_, k, s_.inSubset, [this](double p) { return s_.random.flip(p); });
    std::vector<double> costs;
    int notAboveR = 0;
    // Cleared so that the working file holds only this trial's rows.
    deleteFile(work, kStirWorking);
    // Ct holds for the whole trial, since T_ changes only at its end.
    const double Ct = penaltyCoefficient();
    e_.penaltyCoefficient = Ct;
    Individual neighbour = makeIndividual(g_);
    for (int move = 1; move <= sa_.NT; ++move) {
        const int n = simulateNeighbour(neighbour);
        const std::vector<double> row = simulatedRow(sim_, layout_, n);
        const Evaluation v = evaluateStrategy(s_.problem, e_, row, ValueSource::Simulation, Ct);
        const double c = v.penalized;
        appendBatchRow(sim_, kStirWorking, n, row);
        // The simulated decisions join simulated_ at once, so the rest of this trial cannot repeat
        // them.
        simulated_.add(rowDecisions(layout_, st_.NDV(), row));

        costs.push_back(c);
        // Only moves not above R_ are counted, so worse moves accepted by chance do not raise the
        // acceptance ratio.
        if (c - R_ <= 0) ++notAboveR;
        // A draw is taken only for a move above R_. A move not above R_ is accepted without one
        // and leaves the generator's sequence unchanged.
        const double draw = c - R_ > 0 ? double(s_.random.next()) / Random::kMax : 0.0;
        // The comparison is always with R_, the initial best cost set in start, not with the
        // current strategy's cost.
        if (metropolisAccepts(c, R_, T_, draw)) {
            current_ = neighbour;
            currentCost_ = c;
        }

        s_.ui().setStatus(1, format("Simulation No. %5d, Cost: %15.8E. Trial No. %4d", n, c, k));
        s_.ui().refresh();
        // Runs before the archives may be deleted below, so a new best's archives are copied
        // first.
        updateBest(n, k, c, v.feasibility == kFeasible, row);
        if (v.feasibility == kFeasible) ++feasibleNeighbours_;
        if (s_.problem.master.keepATF != 1) deleteArchives(work, n);
    }
    // The objective list of the trial's rows, once they are all written: nothing reads it while
    // the trial runs.
    evaluate(kStirWorking, 1, "STIR_objlist.$$$");
    recordTrial(k);
    // The total is the most the run may take: it ends earlier when frozen.
    s_.ui().progressUpdate({RunProgress::Unit::Trial, k, k * sa_.NT, sa_.NTRIALS * sa_.NT, true,
                            bestCost_, false, 0, feasibleNeighbours_});
    checkpointReached(s_, "trial", k);

    const TrialStatistics t = trialStatistics(costs, notAboveR);
    // The adapted steps take effect with the next trial's neighbours.
    adaptSteps(steps_, bounds_, t.acceptanceRatio, sa_.FMAX);
    temperatures_.push_back(T_);
    // The next temperature is computed from this trial's T_ and deviation, and the
    // final-temperature test below also uses this trial's T_; T_ is replaced only afterwards.
    const double next = nextTemperature(sa_.coolingOption, T_, k, t.deviation);
    // A trial with NT = 1 has a deviation of 0, so it always counts as frozen.
    if (t.deviation < 0.00001) {
        s_.log.printf("\n- SA has reached the frozen stage.");
        ++frozenStages_;
    }
    // The stopping criteria are checked only while trials remain; the first that holds logs its
    // reason.
    stop_ = k >= sa_.NTRIALS;
    if (!stop_ && sa_.stoppingCriterion == 1 && T_ <= kSaFinalTemperature) {
        s_.log.printf("\n-- SA is terminated because the final temperature has been reached.");
        stop_ = true;
    }
    if (!stop_ && sa_.stoppingCriterion == 2 && frozenStages_ >= 5) {
        s_.log.printf("\n-- SA is terminated because it has reached the the frozen stage 5 times.");
        stop_ = true;
    }
    if (!stop_ && sa_.stoppingCriterion == 3 && t.acceptanceRatio < 0.01) {
        s_.log.printf("\n-- SA is terminated because the acceptance ratio is less than 0.01.");
        stop_ = true;
    }
    T_ = next;
    if (!stop_) {
        // SA.DAT is read again after each trial that does not end the run. NT and NTRIALS may only
        // fall, T0 and S0 keep their first values, and the other settings apply from the next
        // trial.
        sa_ = rereadSaSettings(first_, readSaDat(s_));
        // A reread NTRIALS at or below k ends the run at once.
        stop_ = k >= sa_.NTRIALS;
    }
}

// The best row is evaluated again with CSA as the penalty coefficient. OPT.OUT is written, then
// renamed to HO.out after any old HO.out is deleted, and shown.
void SimulatedAnnealing::report() {
    const std::string& work = s_.folders.work;
    const Evaluation v = evaluateStrategy(s_.problem, e_, bestRow_, ValueSource::StirRow, sa_.CSA);
    const ResultModel results =
        resultModel(s_, bestRow_, v.feasibility, v.penalized, v.objectiveValues);
    writeOptOut(results, work);
    deleteFile(work, "HO.out");
    std::filesystem::rename(joinPath(work, "OPT.OUT"), joinPath(work, "HO.out"));
    s_.ui().showFile(joinPath(work, "HO.out"));
}

// stop_ is set only in trial, so at least one trial always runs.
void SimulatedAnnealing::run() {
    start();
    for (int k = 1; !stop_; ++k) trial(k);
    report();
}

}  // namespace

void runOp3Branch(RunContext& s, HeuristicsSession& session) {
    s.ui().setTitle("VALTO: SA Screening Simulation Model....");
    s.ui().refresh();
    if (s.config.type1a == 1 || s.config.type1ForAnn == 1 || s.config.type1b == 1)
        stopWith(
            "You cannot select the Type 1 strategies configuration in the Random Simulation "
            "Configuration when using OP3",
            0, Icon::Warning);
    preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
    preprocess(s, "RHS.DAT", "RHS.001");
    preprocess(s, "OBJECTIVES.DAT", "OBJECTIVES.001");
    s.announce = false;
    readConstraintsDat(s);
    readRhsDat(s, 2);
    s.announce = true;
    readObjectivesDat(s);
    preprocess(s, "MASTER.DAT", "MASTER.001");
    readMasterDat(s);
    const SaSettings sa = readSaDat(s);
    if (sa.tabuFlag == 1) readTsDat(s, session.tabuRead, nullptr, {3, sa.NTRIALS});
    writeInputEchoOp3(s, sa.tabuFlag == 1 ? &session.tabuRead : nullptr);
    s.log.flush();
    s.announce = false;
    checkGroupDefinitions(s);
    std::optional<OptimizationCheckpoint> checkpoint;
    // The checkpoint exists only for the simulation category and lives until this function
    // returns, across the whole run.
    if (s.category == kCategorySimulation) checkpoint.emplace(s);
    startTabuSettings(s, session, 3, sa.tabuFlag == 1);
    // Deleted so that STIR.OUT holds only this run's rows, starting with those start appends.
    deleteFile(s.folders.work, kStirOut);
    SimulatedAnnealing annealing(s, session, sa);
    annealing.run();
    s.log.close();
}

}  // namespace valto
