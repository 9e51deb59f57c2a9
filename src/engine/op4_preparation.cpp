// OP4 before its cycles: the input read and checked, STIR.DAT's strategies simulated or taken
// as they stand and ranked, the networks trained, and the first search on them.
#include "engine/op4_run.h"

namespace valto::op4_detail {

// Reads and checks every input file in a fixed order and stops the run before anything is
// simulated. Each preprocess call produces the .001 file in the work folder that the later steps
// read; STIR.001 is counted from there.
void Op4Run::readInput() {
    Session& s = s_;
    const std::string& work = s.folders.work;
    preprocess(s, "STIMULI.DAT", "STIMULI.001");
    s.announce = true;
    readStimuliDat(s, {writeModelSuperfile, writeModelFiles});
    // The OP flag is known only after STIMULI.DAT has been read. OP 0–3 are sent to their own
    // buttons, and any other value than 4 stops the run.
    if (st_.OP == 2 || st_.OP == 3)
        stopWith("For running the GA (OP2) or SA (OP3) click the |OP2 AND OP3| button!", 0);
    if (st_.OP == 0 || st_.OP == 1)
        stopWith("For running simulations only (OP0 or OP1) click the |OP0 AND OP1| button!", 0);
    if (st_.OP != 4) stopWith("You specified an incorrect OP flag for ISTO optimization (OP4).", 0);
    deleteFile(work, "simulation_config.$$$");
    if (!fileExists(s.folders.data, "STIR.DAT"))
        stopWith(
            "You forgot to create STIR.DAT. This file requires at least one strategy to "
            "initialize the Intelligent Space Tube Optimization",
            -1);
    if (!fileExists(s.folders.data, "ANN.DAT"))
        stopWith("You must create ANN.DAT for running OP4.", -1);
    if (!fileExists(s.folders.data, "GA.DAT"))
        stopWith("You must create GA.DAT for running OP4.", -1);

    preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
    s.announce = false;
    readConstraintsDat(s);
    s.announce = true;
    // The layout has to be taken after STIMULI.DAT and CONSTRAINTS.DAT have been read, and before
    // STIR.001 is counted against it.
    layout_ = stirLayout(s.problem);
    preprocess(s, "STIR.DAT", "STIR.001");
    const int strategies = countStirRows(joinPath(work, "STIR.001"), layout_, true);
    s.log.printf("\n ***Total number of simulations in STIR.DAT: %d", strategies);
    // Under the stochastic model with realization option 3 or 4, STIR.DAT lists the stored
    // realizations of each strategy one after another.
    const int rowsPerStrategy = !smi_                          ? 1
                                : smi_->realizationOption == 3 ? smi_->storedRealizations
                                : smi_->realizationOption == 4 ? smi_->realizations
                                                               : 1;
    // With NSIMS 5 and realization option 3 with 4 stored realizations, STIR.DAT must hold 20
    // rows. Without the stochastic model, or with options 1 and 2, it must hold 5 rows.
    if (strategies != st_.NSIMS * rowsPerStrategy)
        stopWith(
            "You specified the wrong number of simulations [NSIMS] in data table #1 in "
            "STIMULI.DAT. For OP4 NSIMS should correspond to the number of simulations in "
            "STIR.DAT. Check msg.$$$ for the correct NSIMS value",
            -1);
    preprocess(s, "RHS.DAT", "RHS.001");
    readRhsDat(s, 2);
    preprocess(s, "OBJECTIVES.DAT", "OBJECTIVES.001");
    readObjectivesDat(s);
    // With 150 decision variables over 20 periods, 150 * 20 = 3000 exceeds 2000, so the run stops.
    if (st_.NDV() > 200 || st_.NDV() * st_.NPER > 2000)
        stopWith(
            "The problem size is more than 200 DVs (1 period) or 2000 Dvs (multiple "
            "periods). Contact Developer.",
            -1);
    // ANALYSIS.DAT is read here only for realization option 1. checkStochasticCycles reads it for
    // the other options when the cycles need it.
    if (smi_) {
        if (smi_->realizationOption == 1) {
            preprocess(s, "ANALYSIS.DAT", "ANALYSIS.001");
            fields_ = readAnalysisDat(s);
        }
        checkRealizationInput(s, *smi_, fields_);
    }
    ann_ = readAnnDat(s);
    // This comes after ANN.DAT because the check uses the number of cycles read from it.
    if (smi_) checkStochasticCycles();
    ga_.ga = readGaDat(s, 4);
    // TS.DAT is read only with the GA's tabu flag 1. Otherwise tabu_ keeps its initial settings,
    // and subset cycling stays off.
    if (ga_.ga.tabuFlag == 1) {
        readTsDat(s, tabu_, nullptr, {4, ga_.ga.maxGenerations});
        subsetCycling_ = tabu_.subsetOption == 1;
        if (!subsetCycling_)
            s.log.warning(
                "Tabu search has no part in OP4 (the genetic algorithm on the networks screens "
                "no children); of TS.DAT only the subset settings are used, and they are off.");
    }
    s.log.flush();
}

// STIR.$$$ evaluated and ranked with its statistics; with subsetFiles also into the subsets of
// decision variables that its strategies switch on.
void Op4Run::rankStrategies(EvaluationState& e, bool subsetFiles) {
    RankRequest rank;
    rank.folder = s_.folders.work;
    rank.stirFile = kCycleStir;
    rank.kind = 2;
    rank.objectiveList = "STIR_objList.$$$";
    rank.statistics = true;
    rank.subsetFiles = subsetFiles;
    // This is TS.DAT's pattern setting, which holds a read value only when TS.DAT was read in
    // readInput.
    rank.allPeriodsSetting = tabu_.patternForAllPeriods;
    evaluateAndRank(s_.problem, e, rank);
}

// Resets everything a run or a subset learns, so it can be called again for each subset. Only
// nextSimulation_, realSimulations_ and feasibleSimulations_ carry over, through the max calls
// below.
void Op4Run::prepare() {
    const std::string& work = s_.folders.work;
    // Everything a run (or a subset) learns about its subspace starts afresh.
    bestSimulated_ = {};
    networkOptimum_ = {};
    previousLo_.clear();
    previousUp_.clear();
    centre_.clear();
    previousCentre_.clear();
    previousGaOptimum_.clear();
    subspaceMode_ = kBoundsReselected;
    T_ = 0;
    adaptive_ = {};
    sim_.emplace(s_, work);
    prepareSimulationFolder(sim_->layout, work);
    writeWellMassList(*sim_);
    // Both the cycle's strategy file and the all-simulations file start as STIR.DAT's rows.
    copyFile(work, "STIR.001", work, kCycleStir);
    copyFile(work, "STIR.001", work, kAllSim);
    // This must follow the copies. Under the stochastic model it deletes both files and rebuilds
    // them with a row per realization, which the scale and the reading below then use.
    if (smi_) prepareRealizations();
    e_.penaltyCoefficient = ga_.ga.C;
    e_.inSubset = false;
    setObjectiveScale(s_.problem, e_, joinPath(work, kCycleStir));

    // The user's bounds of the pumping blocks, which the subspace never leaves.
    const size_t n = static_cast<size_t>(st_.NWB) * st_.NPER;
    L_.resize(n);
    U_.resize(n);
    width_.resize(n);
    for (int j = 1; j <= st_.NWB; ++j)
        for (int p = 1; p <= st_.NPER; ++p) {
            const size_t i = static_cast<size_t>(j - 1) * st_.NPER + (p - 1);
            L_[i] = s_.problem.rhs.WBLO(j, p);
            U_[i] = s_.problem.rhs.WBUP(j, p);
            width_[i] = U_[i] - L_[i];
        }
    // The subspace starts as the user's full bounds.
    lo_ = L_;
    up_ = U_;
    radius_ = ann_.radiusPumping;
    adaptive_.on = ann_.adaptive == 1;
    adaptive_.cyclesBeforeReduction = ann_.adaptiveCycles;
    adaptive_.decrement = ann_.adaptiveDecrement;
    adaptive_.enlarge = ann_.adaptiveEnlarge == 1;
    adaptive_.minimum = ann_.adaptiveMinimum;

    StirReader reader(joinPath(work, kCycleStir), layout_, true);
    StirRow row;
    int feasible = 0;
    std::vector<double> first;
    // Under the stochastic model a strategy's rows (one per realization) follow each other.
    std::string strategy;
    std::vector<std::vector<double>> rows;
    File averages, perRealization;
    if (smi_) {
        averages = openOrStop(work, "STIR_OBJ_avg.$$$", "wt");
        perRealization = openOrStop(work, "STIR_SIM.$$$", "wt");
    }
    // Closes the group of rows of one strategy: it writes the averages line and the
    // per-realization objectives, then offers the strategy as best. The reliable count is rounded:
    // 75 % of 4 realizations gives 3.0 + 0.5, which truncates to 3.
    const auto closeStrategy = [&] {
        if (rows.empty()) return;
        const Strategy v = evaluateRealizations(rows);
        averages.printf("%11s %5d %15.6lf %15.6lf\n", strategy.c_str(),
                        static_cast<int>(v.reliability * realizations() / 100.0 + 0.5),
                        v.reliability, v.objective);
        perRealization.printf("%11s", strategy.c_str());
        for (const std::vector<double>& r : rows)
            perRealization.printf(
                " %*.*lg ", kStirWidth, kStirPrecision,
                evaluateStrategy(s_.problem, e_, r, ValueSource::StirRow, ga_.ga.C).objective);
        perRealization.printf("\n");
        consider(v);
        rows.clear();
    };
    // A short row stops the run. Every complete row counts towards the feasible total, whether or
    // not the stochastic model groups it.
    for (;;) {
        const StirReader::Next next = reader.next(row);
        if (next == StirReader::Next::End) break;
        if (next == StirReader::Next::Short)
            stopWith("Error occurs evaluating STIR.$$$. Check this file.", 0);
        const Strategy v = evaluateRow(row.values, ValueSource::StirRow);
        if (v.feasibility == kFeasible) ++feasible;
        // The first row's values serve as the networks' background with training target 2.
        if (first.empty()) first = row.values;
        if (!smi_) {
            consider(v);
            continue;
        }
        // A strategy's rows must follow each other. If a name comes back after another strategy,
        // it opens a separate group.
        if (strategyOfRow(row.name) != strategy) closeStrategy();
        strategy = strategyOfRow(row.name);
        rows.push_back(row.values);
    }
    if (smi_) {
        // The loop only closes a group when the name changes, so the last group is closed here.
        closeStrategy();
        averages.close();
        perRealization.close();
        s_.log.printf("\n **** RELIABILITY OF SELECTED STRATEGY: %2.2lf %%",
                      bestSimulated_.reliability);
    }
    rankStrategies(e_, false);
    s_.log.printf("\n-- total number of feasible strategies in STIR.$$$ is %d", feasible);

    // The networks: one per needed state variable.
    const int D = layout_.dvPerPeriod();
    const int N = D * layout_.nper;
    Mat<int> links = fullLinks(N, ann_.hidden);
    // Links are read from ANN.DAT only when the networks are not fully linked and there is no
    // subset cycling. Otherwise every link is on.
    if (ann_.fullyLinked != 1 && !subsetCycling_) readAnnLinks(s_, N, ann_.hidden, true, links);
    DecisionRanges ranges;
    // Unlike L_ and U_, the ranges run period by period, pumping blocks first and then the other
    // blocks. With NWB 2 and NPER 2, period 1 takes L_[0] and L_[2].
    for (int p = 1; p <= st_.NPER; ++p) {
        for (int j = 1; j <= st_.NWB; ++j) {
            ranges.lo.push_back(L_[static_cast<size_t>(j - 1) * st_.NPER + (p - 1)]);
            ranges.up.push_back(U_[static_cast<size_t>(j - 1) * st_.NPER + (p - 1)]);
        }
        for (int j = 1; j <= st_.NDB; ++j) {
            ranges.lo.push_back(s_.problem.rhs.DBLO(j, p));
            ranges.up.push_back(s_.problem.rhs.DBUP(j, p));
        }
    }
    sur_ = std::make_unique<Surrogate>(layout_, neededColumns(s_.problem, layout_), links, ranges,
                                       ann_.target == 2);
    // Both lists hold networks of the previous preparation. ga_.realizationNets keeps raw pointers
    // to sur_ and realizationNets_, so it is rebuilt together with them.
    realizationNets_.clear();
    ga_.realizationNets.clear();
    if (ownNetworks()) {
        if (ann_.target == 2)
            stopWith(
                "Realization handling 2 of SMI.DAT (networks of their own for each realization) "
                "trains on the state variables themselves: enter training target 1 (ANN.DAT, "
                "entry 16).",
                -1);
        // Realization 1 uses sur_. Realizations 2 to R get networks of their own, at index r - 2
        // of realizationNets_.
        ga_.realizationNets.push_back(sur_.get());
        for (int r = 2; r <= realizations(); ++r) {
            realizationNets_.push_back(std::make_unique<Surrogate>(
                layout_, neededColumns(s_.problem, layout_), links, ranges, false));
            ga_.realizationNets.push_back(realizationNets_.back().get());
        }
    }
    if (ann_.target == 2) sur_->setBackground(first);
    // The search starts from the best simulated strategy's decision values.
    optimum_ = xOf(bestSimulated_.row);
    optimumObjective_ = bestSimulated_.objective;
    // Subsets go on numbering where the previous one stopped; their strategies are STIR.DAT's.
    nextSimulation_ = std::max(nextSimulation_, st_.NSIMS + 1);
    // Under the stochastic model, prepareRealizations has already counted the stored and simulated
    // realizations.
    if (!smi_) realSimulations_ = std::max(realSimulations_, st_.NSIMS);
    feasibleSimulations_ = std::max(feasibleSimulations_, feasible);
    // Where the run stands before the first cycle; the total is an estimate at the cycles' least
    // size.
    s_.ui().progressUpdate({RunProgress::Unit::Simulation, 0, realSimulations_,
                            realSimulations_ + ann_.maxCycles * (ann_.additionalPerCycle + 2),
                            bestSimulated_.found, bestSimulated_.objective, false, 0,
                            feasibleSimulations_});
}

// Without cycles: one training on STIR.DAT's strategies and one search on the networks.
void Op4Run::initialSearch() {
    const std::string& work = s_.folders.work;
    if (ownNetworks())
        trainRealizationNetworks({1, 0, 0});
    else
        trainNetworks(s_, *sur_, ann_, joinPath(work, kCycleStir), {1, 0, 0});
    writeWeightFile(joinPath(work, kWeightFile), *sur_, ann_);
    // Every row of the cycle's strategy file seeds the genetic algorithm's population.
    std::vector<std::vector<double>> seeds;
    StirReader reader(joinPath(work, kCycleStir), layout_, true);
    StirRow row;
    while (reader.next(row) == StirReader::Next::Row) seeds.push_back(xOf(row.values));
    runSurrogateGa(s_, ga_, *sur_, e_, s_.heuristics.repair, {1, 0, 0}, seeds);
    // The networks fill the state variables for the GA's best decision values. The evaluated
    // optimum is therefore predicted, not simulated.
    std::vector<double> predicted = rowOf(ga_.best.x);
    sur_->predict(predicted);
    optimum_ = ga_.best.x;
    networkOptimum_ = evaluateRow(predicted, ValueSource::StirRow);
    writeReport(networkOptimum_);
}

}  // namespace valto::op4_detail
