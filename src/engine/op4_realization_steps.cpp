// OP4 under the stochastic model: realizations applied to STIR.DAT's strategies, to the
// training and gradient strategies and to the verification of each cycle's optimum; fields made
// again between cycles; networks of their own per realization.
#include <map>

#include "engine/op4_run.h"
#include "stochastic/random_field.h"

namespace valto::op4_detail {

// Kept archives of a realization's simulation carry the realization ("MH000012_MR2.ATF").
void Op4Run::keepRealizationArchives(int number, const std::string& tag) {
    const std::string& work = s_.folders.work;
    for (const char* p : {"MH", "MR", "MD", "MS", "MC", "Mass", "UserOBJ", "MW", "DV"}) {
        const std::string from = format("%s%06d.ATF", p, number);
        if (fileExists(work, from))
            std::filesystem::rename(joinPath(work, from),
                                    joinPath(work, format("%s%06d%s.ATF", p, number, tag.c_str())));
    }
}

// The strategy x simulated as simulation `number` under realizations first .. R, each put in
// place by copying its files over the base names; status(r) is the progress text. A realization
// that does not qualify ends the attempt (its archives are gone).
Op4Run::RealizationRun Op4Run::simulateRealizations(const BlockRates& rates, int number, int first,
                                                    const std::function<std::string(int)>& status) {
    const std::string& work = s_.folders.work;
    RealizationRun run;
    for (int r = first; r <= realizations(); ++r) {
        checkStopRequest();
        applyRealization(s_, *smi_, r);
        s_.ui().setStatus(2, status(r));
        s_.ui().refresh();
        deleteFile(work, "STIR_tmp.$$$");
        const SimulatedStrategy one = runOneSimulation(*sim_, rates, number, "STIR_tmp.$$$");
        ++realSimulations_;
        if (!one.outcome.qualified()) {
            deleteArchives(work, number);
            run.qualified = false;
            run.flowQualified = one.outcome.flowQualified;
            run.failed = r;
            break;
        }
        if (s_.problem.master.keepATF == 1)
            keepRealizationArchives(number, format("_MR%d", r));
        else
            deleteArchives(work, number);
        run.rows.push_back(one.row);
    }
    deleteFile(work, "STIR_tmp.$$$");
    return run;
}

// Rows of one strategy, realization by realization from 1, into the cycle's strategies, the
// run's and each realization's STIR file.
void Op4Run::recordRealizations(const std::string& strategy,
                                const std::vector<std::vector<double>>& rows) {
    const std::string& work = s_.folders.work;
    for (size_t k = 0; k < rows.size(); ++k) {
        const int r = static_cast<int>(k) + 1;
        const std::string name = realizationRowName(strategy, r);
        for (const std::string& file :
             {std::string(kCycleStir), std::string(kAllSim), format("STIR%d.$$$", r)})
            appendNamedRow(joinPath(work, file), layout_, name, rows[k]);
    }
}

// A strategy over its realizations: its reliability, the average objective and penalized
// objective; its row is that of realization 1.
Strategy Op4Run::evaluateRealizations(const std::vector<std::vector<double>>& rows,
                                      std::vector<Evaluation>* each) {
    std::vector<Evaluation> all;
    for (const std::vector<double>& row : rows)
        all.push_back(evaluateStrategy(s_.problem, e_, row, ValueSource::Simulation, ga_.ga.C));
    const Reliability r = reliabilityOf(all);
    if (each) *each = all;
    Strategy v;
    v.row = rows.front();
    v.objective = r.averageObjective;
    v.penalized = r.averagePenalized;
    v.feasibility = r.reliable == r.realizations ? kFeasible : 0;
    v.found = true;
    v.reliability = r.percent;
    v.rank = r.averageObjective;
    v.rows = rows;
    return v;
}

// STIR.$$$ of the run's start: every strategy of STIR.DAT under every realization. Option 1
// makes the realizations as random fields first; option 3 takes the first realizations of each
// strategy from STIR.DAT, option 4 all of them (STIR.DAT then lists each strategy's
// realizations one after another).
void Op4Run::prepareRealizations() {
    const std::string& work = s_.folders.work;
    const SmiSettings& smi = *smi_;
    const int R = realizations();
    if (smi.realizationOption == 1) {
        s_.log.printf("\n *** Random field algorithm is invoked for %d realizations", R);
        regenerateFields(0);
    }
    const int stored = smi.realizationOption == 3   ? smi.storedRealizations
                       : smi.realizationOption == 4 ? R
                                                    : 0;
    if (smi.realizationOption == 4)
        s_.log.printf(
            "\n *** It is not required to simulate strategies for the defined realizations");
    std::vector<StirRow> given;
    {
        StirReader reader(joinPath(work, "STIR.001"), layout_, true);
        StirRow row;
        while (reader.next(row) == StirReader::Next::Row) given.push_back(row);
    }
    for (const char* name : {kCycleStir, kAllSim}) deleteFile(work, name);
    for (int r = 1; r <= R; ++r) deleteFile(work, format("STIR%d.$$$", r));
    if (realizationsGiven_) {
        // A subset's strategies, simulated under every realization before the ranking, whose
        // rows the ranking put in objective order: each strategy's rows gathered again.
        for (const auto& [strategy, rows] : realizationGroups(given)) {
            std::vector<std::vector<double>> values;
            for (const auto& [r, row] : rows) {
                if (r != static_cast<int>(values.size()) + 1)
                    stopWith("Error while reading STIR.$$$ files for Stochastic Model", 0);
                values.push_back(row);
            }
            if (static_cast<int>(values.size()) != R)
                stopWith("Error while reading STIR.$$$ files for Stochastic Model", 0);
            recordRealizations(strategy, values);
        }
        copyFile(work, kCycleStir, work, "STIR_init.$$$");
        return;
    }
    int kept = 0;
    for (int k = 1; k <= st_.NSIMS; ++k) {
        const StirRow& head = given[static_cast<size_t>((k - 1) * std::max(1, stored))];
        const std::string strategy = stored > 0 ? strategyOfRow(head.name) : head.name;
        std::vector<std::vector<double>> rows;
        for (int r = 1; r <= stored; ++r)
            rows.push_back(given[static_cast<size_t>((k - 1) * stored + r - 1)].values);
        realSimulations_ += stored;
        if (stored < R) {
            for (int r = stored + 1; r <= R; ++r)
                s_.log.printf("\n Strategy %d of %d; Realization #%d of %d", k, st_.NSIMS, r, R);
            const RealizationRun run =
                simulateRealizations(ratesOf(xOf(head.values)), k, stored + 1, [&](int r) {
                    return format(
                        "Running simulations for strategies in STIR.DAT...Realization "
                        "%d of %d for strategy %d of %d",
                        r, R, k, st_.NSIMS);
                });
            if (!run.qualified) {
                s_.log.printf(run.flowQualified
                                  ? "\n !!! MT3DMS simulated strategy #%d did not meet the mass "
                                    "balance requirement.\n"
                                  : "\n !!! MODFLOW simulated strategy #%d did not meet the volume "
                                    "balance requirement.\n",
                              k);
                s_.log.printf(
                    "\n -- Strategy %s of STIR.DAT is left out: realization %d could "
                    "not be simulated.",
                    strategy.c_str(), run.failed);
                continue;
            }
            rows.insert(rows.end(), run.rows.begin(), run.rows.end());
        }
        recordRealizations(strategy, rows);
        ++kept;
    }
    if (kept == 0)
        stopWith(
            "None of the strategies of STIR.DAT could be simulated under every realization "
            "of SMI.DAT; OP4 has no strategy to start from.",
            0);
    for (const char* name : {"STIR_init.$$$"}) copyFile(work, kCycleStir, work, name);
}

// Rows grouped by strategy in the order of their first row, each strategy's rows by realization.
std::vector<Op4Run::RealizationGroup> Op4Run::realizationGroups(const std::vector<StirRow>& rows) {
    std::vector<RealizationGroup> groups;
    std::map<std::string, size_t> index;
    for (const StirRow& row : rows) {
        const std::string strategy = strategyOfRow(row.name);
        const auto [at, added] = index.emplace(strategy, groups.size());
        if (added) groups.push_back({strategy, {}});
        groups[at->second].second.emplace_back(realizationOfRow(row.name), row.values);
    }
    for (RealizationGroup& g : groups)
        std::stable_sort(g.second.begin(), g.second.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    return groups;
}

// The run's realization rows combined when the optimum gives way to the best simulated strategy:
// STIR_MRcy<n>.$$$ holds every strategy simulated so far with its rows realization by
// realization; STIR_objMRcy<n>.$$$ a line per strategy with its name, realizations, reliable
// realizations, reliability and average objective, then each realization's objective and
// feasibility (1 or 0). The most reliable strategy (the better average objective among equals) is
// returned.
Strategy Op4Run::combineRealizations(int n) {
    const std::string& work = s_.folders.work;
    std::vector<StirRow> rows;
    {
        StirReader reader(joinPath(work, kAllSim), layout_, true);
        StirRow row;
        while (reader.next(row) == StirReader::Next::Row) rows.push_back(row);
    }
    // Judged against the problem's own bounds, like STIR.DAT's strategies: most of the run's
    // strategies lie outside this cycle's subspace.
    const std::vector<double> cycleLo = lo_, cycleUp = up_;
    applyBounds(L_, U_);
    const std::string combined = format("STIR_MRcy%d.$$$", n);
    deleteFile(work, combined);
    File objectives = openOrStop(work, format("STIR_objMRcy%d.$$$", n), "wt");
    Strategy best;
    std::string bestName;
    for (const auto& [strategy, group] : realizationGroups(rows)) {
        std::vector<std::vector<double>> values;
        for (const auto& [r, row] : group) {
            appendNamedRow(joinPath(work, combined), layout_, realizationRowName(strategy, r), row);
            values.push_back(row);
        }
        std::vector<Evaluation> each;
        const Strategy v = evaluateRealizations(values, &each);
        objectives.printf("%11s %5d %5d %15.6lf %15.6lf", strategy.c_str(),
                          static_cast<int>(each.size()),
                          static_cast<int>(v.reliability * each.size() / 100.0 + 0.5),
                          v.reliability, v.objective);
        for (const Evaluation& e : each)
            objectives.printf(" %*.*lg %d", kStirWidth, kStirPrecision, e.objective,
                              e.feasibility == kFeasible ? 1 : 0);
        objectives.printf("\n");
        if (better(v, best)) {
            best = v;
            bestName = strategy;
        }
    }
    applyBounds(cycleLo, cycleUp);
    if (!best.found) return bestSimulated_;
    s_.log.printf(
        "\n-- Cycle %d: the most reliable strategy of %s is %s (reliability %.4lf %%, average "
        "objective %.6lf)",
        n, combined.c_str(), bestName.c_str(), best.reliability, best.objective);
    return best;
}

// Subset cycling: STIR.DAT's strategies simulated under every realization once, before they are
// ranked into subsets. The ranking then counts a subset's feasible realizations, and each subset
// starts from its strategies' rows without simulating them again.
void Op4Run::simulateBeforeSubsets() {
    const std::string& work = s_.folders.work;
    realizationsGiven_ = false;
    sim_.emplace(s_, work);
    prepareSimulationFolder(sim_->layout, work);
    writeWellMassList(*sim_);
    prepareRealizations();
    realizationsGiven_ = true;
}

// Realization option 1: the random-field realizations made anew (at the run's start, and with
// regeneration option 1 or 11 at the start of every later cycle).
void Op4Run::regenerateFields(int n) {
    if (!smi_ || smi_->realizationOption != 1) return;
    if (n > 0 && smi_->regeneration != 1 && smi_->regeneration != 11) return;
    generateRealizationFields(s_, *smi_, fields_);
}

// Realization handling 2: each realization's networks trained on the cycle's rows of that
// realization (STIR_mr<r>.$$$); their weights in ANN-WT_<cycle>_mr<r>.$$$.
void Op4Run::trainRealizationNetworks(const TrainingCall& call) {
    const std::string& work = s_.folders.work;
    for (int r = 1; r <= realizations(); ++r) {
        const std::string file = format("STIR_mr%d.$$$", r);
        deleteFile(work, file);
        StirReader reader(joinPath(work, kCycleStir), layout_, true);
        StirRow row;
        while (reader.next(row) == StirReader::Next::Row)
            if (realizationOfRow(row.name) == r)
                appendNamedRow(joinPath(work, file), layout_, row.name, row.values);
        Surrogate& net = r == 1 ? *sur_ : *realizationNets_[static_cast<size_t>(r - 2)];
        s_.log.printf("\n Networks of realization %d of %d:", r, realizations());
        trainNetworks(s_, net, ann_, joinPath(work, file), call);
        writeWeightFile(joinPath(work, format("ANN-WT_%03d_mr%d.$$$", call.cycle, r)), net, ann_);
        copyFile(work, kLearningRates, work, format("LearningRate_%03d_mr%d.$$$", call.cycle, r));
    }
}

// The genetic algorithm's optimum simulated as simulation 29999 under every realization; its
// reliability is the percentage of realizations in which every bound holds.
Strategy Op4Run::verifyRealizations(const std::vector<double>& x, int n) {
    const std::string& work = s_.folders.work;
    std::vector<double> predicted = rowOf(x);
    sur_->predict(predicted);
    const Evaluation v =
        evaluateStrategy(s_.problem, e_, predicted, ValueSource::StirRow, ga_.ga.C);
    const ResultModel m = resultModel(s_, predicted, v.feasibility, v.penalized, v.objectiveValues);
    writeValtoSim(m, work);
    std::vector<std::vector<double>> rows;
    // In the last cycle with regeneration option 11 or 22 the optimum's reliability is judged on
    // ANALYSIS.DAT's Nsim realizations, the first Nsim - (kept fixed) of them new random fields.
    const bool overFields = fieldAnalysis(n);
    const int R = overFields ? fields_.Nsim : realizations();
    const int generated = overFields ? R - smi_->fixedRealizations : 0;
    std::optional<FieldGenerator> generator;
    if (overFields) {
        s_.log.printf(
            "\n *** The analysis of cycle #%d runs over the %d realizations of ANALYSIS.DAT (%d "
            "of them random fields made for it)",
            n, R, generated);
        prepareGridFiles(s_);
        generator.emplace(s_);
    }
    for (int r = 1; r <= R; ++r) {
        checkStopRequest();
        if (r <= generated)
            applyFieldRealization(s_, *smi_, fields_, *generator, r, r == generated);
        else
            applyRealization(s_, *smi_, r);
        s_.ui().setStatus(1, format("(Realization %d of %d for the Analysis strategy (cycle #%d "
                                    "of %d)",
                                    r, R, n, ann_.maxCycles));
        s_.ui().refresh();
        // ANALYSIS.OUT gets a section for every realization.
        ResultModel each = m;
        each.stochastic = true;
        rows.push_back(analyzeCycleOptimum(s_, each, r));
        ++realSimulations_;
        if (s_.problem.master.keepATF == 1)
            keepRealizationArchives(kAnalysisSimulation, format("_cy%d_mr%d", n, r));
        else
            deleteArchives(work, kAnalysisSimulation);
    }
    const Strategy verified = evaluateRealizations(rows);
    deleteFile(work, "STIR_ana.$$$");
    for (int r = 1; r <= R; ++r) {
        const std::string name = realizationRowName(format("a_c%03d", n), r);
        appendNamedRow(joinPath(work, kAllSim), layout_, name, rows[static_cast<size_t>(r - 1)]);
        appendNamedRow(joinPath(work, "STIR_ana.$$$"), layout_, name,
                       rows[static_cast<size_t>(r - 1)]);
    }
    copyFile(work, "STIR_ana.$$$", work, format("STIR_ana_cy%d.$$$", n));
    if (File report = File::open(joinPath(work, "ANALYSIS.OUT"), "at")) {
        report.printf("\n");
        report.printf("\n****************************************************");
        report.printf("\nRELIABILITY (%%) = %lf (based on %d realizations)", verified.reliability,
                      R);
        report.printf("\n****************************************************");
    }
    s_.log.printf("\n****************************************************");
    s_.log.printf("\nANALYSIS STRATEGY RELIABILITY (%%) = %lf (based on %d realizations)",
                  verified.reliability, R);
    s_.log.printf("\n****************************************************");
    return verified;
}

// Checked before anything is simulated: what the stochastic cycles need beyond SMI.DAT.
void Op4Run::checkStochasticCycles() {
    const SmiSettings& smi = *smi_;
    const bool lastCycleAnalysis = smi.regeneration == 11 || smi.regeneration == 22;
    if (ann_.maxCycles > 0 && analysisOverFields(smi)) {
        if (smi.realizationOption != 1) {
            preprocess(s_, "ANALYSIS.DAT", "ANALYSIS.001");
            fields_ = readAnalysisDat(s_);
        }
        checkAnalysisRealizations(s_, smi, fields_);
    } else if (ann_.maxCycles > 0 && lastCycleAnalysis) {
        s_.log.warning(format(
            "Random-field regeneration option %d analyses the last cycle's optimum over the "
            "realizations of ANALYSIS.DAT only with realization handling 1; with realization "
            "handling 2 it is analysed over the %d realizations of SMI.DAT like every other.",
            smi.regeneration, smi.realizations));
    }
    if (smi.requiredReliability > 100)
        s_.log.warning(
            format("The required reliability of SMI.DAT (entry 4 of data table 12) is %g %%: no "
                   "optimum of the networks can reach it, so every cycle goes on from the most "
                   "reliable simulated strategy.",
                   smi.requiredReliability));
}

}  // namespace valto::op4_detail
