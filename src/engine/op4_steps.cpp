// OP4, "Intelligent Space Tube Optimization": networks trained on simulated strategies stand in
// for the simulators inside a genetic algorithm, cycle after cycle in a tube of pumping rates
// around the best strategy so far; the genetic algorithm's optimum of every cycle is verified by
// a real simulation.
#include "engine/op4_run.h"

namespace valto {

namespace op4_detail {
// Copies the decision-variable values of a STIR row into the kernel layout, where each variable's
// NPER periods sit side by side and layout_.index finds the row position of (period, variable).
// For example, with NDV 2 and NPER 3, variable 2 in period 1 lands in x[3]. State-variable values
// of the row are not carried over.
std::vector<double> Op4Run::xOf(const std::vector<double>& row) const {
    std::vector<double> x(static_cast<size_t>(st_.NDV()) * st_.NPER);
    for (int p = 1; p <= st_.NPER; ++p)
        for (int j = 1; j <= st_.NDV(); ++j)
            x[static_cast<size_t>(j - 1) * st_.NPER + (p - 1)] = row[layout_.index(p, j)];
    return x;
}

// Inverse of xOf: only the decision-variable positions of the row are filled, and every other
// value stays 0. verify relies on this, because it hands such a row to the networks to predict the
// rest.
std::vector<double> Op4Run::rowOf(const std::vector<double>& x) const {
    std::vector<double> row(static_cast<size_t>(layout_.valuesPerRow()), 0.0);
    for (int p = 1; p <= st_.NPER; ++p)
        for (int j = 1; j <= st_.NDV(); ++j)
            row[layout_.index(p, j)] = x[static_cast<size_t>(j - 1) * st_.NPER + (p - 1)];
    return row;
}

// blockRatesOf works on an Individual, so the kernel vector is wrapped in one to get the rates the
// simulators take.
BlockRates Op4Run::ratesOf(const std::vector<double>& x) const {
    Individual ind;
    ind.x = x;
    return blockRatesOf(st_, ind);
}

// Only the first lo_.size() kernel entries are checked. Each may stray by kSameRate beyond its
// bound and still count as inside, so rates that sit on a bound after rounding are kept. When lo_
// is empty, every row is inside.
bool Op4Run::insideSubspace(const std::vector<double>& row) const {
    const std::vector<double> x = xOf(row);
    for (size_t i = 0; i < lo_.size(); ++i)
        if (x[i] < lo_[i] - kSameRate || x[i] > up_[i] + kSameRate) return false;
    return true;
}

// Besides keeping lo_ and up_, the bounds go into the RHS model. rhsBounds, which simulateNew
// draws from, and the genetic algorithm therefore work inside the subspace. The RHS index uses the
// same (j - 1) NPER + p - 1 offset as the kernel layout.
void Op4Run::applyBounds(const std::vector<double>& lo, const std::vector<double>& up) {
    lo_ = lo;
    up_ = up;
    RhsModel& rhs = s_.problem.rhs;
    for (int j = 1; j <= st_.NWB; ++j)
        for (int p = 1; p <= st_.NPER; ++p) {
            rhs.WBLO(j, p) = lo_[static_cast<size_t>(j - 1) * st_.NPER + (p - 1)];
            rhs.WBUP(j, p) = up_[static_cast<size_t>(j - 1) * st_.NPER + (p - 1)];
        }
}

// With one realization the reliability is 100 or 0 and the rank is the penalized objective.
// better() therefore puts a feasible strategy first and then prefers the smaller penalized value.
Strategy Op4Run::evaluateRow(const std::vector<double>& row, ValueSource source) {
    Strategy r;
    r.row = row;
    const Evaluation v = evaluateStrategy(s_.problem, e_, row, source, ga_.ga.C);
    r.objective = v.objective;
    r.penalized = v.penalized;
    r.feasibility = v.feasibility;
    r.found = true;
    r.reliability = v.feasibility == kFeasible ? 100.0 : 0.0;
    r.rank = v.penalized;
    return r;
}

// A default bestSimulated_ has found false, so the first found candidate always takes its place.
void Op4Run::consider(const Strategy& candidate) {
    if (better(candidate, bestSimulated_)) bestSimulated_ = candidate;
}

// A strategy simulated in a cycle: its realizations in which every bound holds are feasible
// simulations (one realization: the strategy itself when feasible).
void Op4Run::considerSimulated(const Strategy& candidate) {
    // A strategy without per-realization rows counts as one run. The percentage is turned back
    // into a count of feasible realizations and rounded to the nearest: 66.7 % of 3 rows gives 2.0
    // + 0.5, which truncates to 2.
    const double runs = candidate.rows.empty() ? 1.0 : static_cast<double>(candidate.rows.size());
    feasibleSimulations_ += static_cast<int>(candidate.reliability * runs / 100.0 + 0.5);
    consider(candidate);
}

// The per-realization report is written only when each realization has its own networks and the
// strategy carries exactly one row per realization. Otherwise the single row is re-evaluated and
// OPT.OUT is written to the work folder.
void Op4Run::writeReport(const Strategy& strategy) {
    if (ownNetworks() && strategy.rows.size() == static_cast<size_t>(realizations())) {
        writeStochasticReport(strategy, s_.folders.work);
        return;
    }
    const Evaluation v =
        evaluateStrategy(s_.problem, e_, strategy.row, ValueSource::StirRow, ga_.ga.C);
    writeOptOut(resultModel(s_, strategy.row, v.feasibility, v.penalized, v.objectiveValues),
                s_.folders.work);
}

// Realization handling 2: OPT.OUT with the strategy's rates once and each realization's
// objective and state variables.
void Op4Run::writeStochasticReport(const Strategy& strategy, const std::string& folder) {
    // Each realization's row is evaluated on its own. The summary borrows the objective values of
    // the first row and the strategy's overall feasibility and penalized value. With no rows, both
    // lists stay empty.
    std::vector<ResultModel> each;
    std::vector<double> objectiveValues;
    for (const std::vector<double>& row : strategy.rows) {
        const Evaluation v = evaluateStrategy(s_.problem, e_, row, ValueSource::StirRow, ga_.ga.C);
        if (objectiveValues.empty()) objectiveValues = v.objectiveValues;
        each.push_back(resultModel(s_, row, v.feasibility, v.penalized, v.objectiveValues));
    }
    const ResultModel summary =
        resultModel(s_, strategy.row, strategy.feasibility, strategy.penalized, objectiveValues);
    writeStochasticOptOut(summary, each, strategy.objective, folder);
}

// Only counts when the adaptive radius is on. The counter lives in adaptive_, which each cycle
// hands to adaptRadius before it builds its subspace.
void Op4Run::nonImproving(int n) {
    if (!adaptive_.on) return;
    ++adaptive_.nonImproving;
    s_.log.printf("\n\n");
    s_.log.printf("\n Adaptive solution space is adjusted %d times (Cycle %d) ",
                  adaptive_.nonImproving, n);
    s_.log.printf("\n\n");
}

// STIR_bg.$$$ is rewritten to hold only this row, named bg_strat, and the networks get it as their
// background. A numbered copy is made only for n > 0, and cycle passes 0 because it copies the
// file itself at its start.
void Op4Run::writeBackground(const std::vector<double>& row, int n) {
    const std::string& work = s_.folders.work;
    sur_->setBackground(row);
    deleteFile(work, "STIR_bg.$$$");
    appendNamedRow(joinPath(work, "STIR_bg.$$$"), layout_, "bg_strat", row);
    if (n > 0) copyFile(work, "STIR_bg.$$$", work, format("STIR_bg_cy%d.$$$", n));
}

// Extrapolates the centre along its last move, g = centre + step (centre - previous centre),
// clamped into lo_/up_. For example, a previous centre of 100 and a centre of 140 give 180 at step
// 1, and an upper bound of 170 clamps it to 170. Without a previous centre there is no direction,
// and nothing is simulated.
void Op4Run::gradientStrategy(int n) {
    const std::string& work = s_.folders.work;
    if (previousCentre_.empty()) return;
    double step = 1.0;
    for (;;) {
        std::vector<double> g = centre_;
        for (size_t i = 0; i < lo_.size(); ++i)
            g[i] =
                std::clamp(centre_[i] + step * (centre_[i] - previousCentre_[i]), lo_[i], up_[i]);
        s_.ui().setStatus(
            1, format("(Generating gradient strategy (cycle #%d of %d)", n, ann_.maxCycles));
        s_.ui().refresh();
        deleteFile(work, "STIR_grad.$$$");
        // Under the stochastic model there is a single attempt over all realizations. The strategy
        // is either logged as unqualified or recorded as p_cNNN, and the step is never shortened.
        if (smi_) {
            const RealizationRun run =
                simulateRealizations(ratesOf(g), kGradientSimulation, 1, [&](int r) {
                    return format("(Realization %d of %d for gradient strategy (cycle #%d of %d)",
                                  r, realizations(), n, ann_.maxCycles);
                });
            if (!run.qualified) {
                s_.log.printf(
                    "\n -- MODFLOW simulation for gradient strategy did not meet volume "
                    "balance requirement\n");
                break;
            }
            recordRealizations(format("p_c%03d", n), run.rows);
            considerSimulated(evaluateRealizations(run.rows));
            break;
        }
        // Every run counts as a real simulation, whether or not it qualifies. It always takes the
        // fixed number kGradientSimulation, so a retry overwrites the previous attempt's files.
        const SimulatedStrategy one =
            runOneSimulation(*sim_, ratesOf(g), kGradientSimulation, "STIR_grad.$$$");
        ++realSimulations_;
        // The qualified gradient strategy is added to STIR_AllSim as p_cNNN. That happens before
        // gatherReusable, so this cycle can take it up along with the other reusable strategies
        // inside its bounds.
        if (one.outcome.qualified()) {
            copyFile(work, "STIR_grad.$$$", work, format("STIR_grad_cy%d.$$$", n));
            appendNamedRow(joinPath(work, kAllSim), layout_, format("p_c%03d", n), one.row);
            considerSimulated(evaluateRow(one.row, ValueSource::Simulation));
            break;
        }
        // A flow-model failure ends the step at once. Only a transport failure is retried, closer
        // to the centre.
        if (!one.outcome.flowQualified) {
            s_.log.printf(
                "\n -- MODFLOW simulation for gradient strategy did not meet volume "
                "balance requirement\n");
            break;
        }
        s_.log.printf(
            "\n -- MT3DMS simulation for gradient strategy did not complete. Generating "
            "and simulating a gradient strategy is done again.\n");
        // The step runs 1, 0.667, 0.444 and so on. After the twelfth failure it falls to about
        // 0.0077, so at most 12 simulations are tried.
        step /= 1.5;
        if (step < 0.01) {
            s_.log.printf(
                "\n -- VALTO is unable to generate a gradient strategy and has skipped "
                "this step. \n");
            break;
        }
    }
    // With keepATF set to 1 the archives stay, and archiveCycle later renames them per cycle.
    if (s_.problem.master.keepATF != 1) deleteArchives(work, kGradientSimulation);
}

// Every simulated strategy of the run inside the subspace becomes a strategy of the cycle.
int Op4Run::gatherReusable() {
    // The snapshot STIR_initial.$$$ keeps the gathered rows before new simulations are appended to
    // STIR.$$$. Under the stochastic model the count is in rows, and cycle divides it by the
    // number of realizations.
    const std::string& work = s_.folders.work;
    s_.ui().setStatus(1, "VALTO is searching reusable simulated strategies...");
    s_.ui().refresh();
    deleteFile(work, kCycleStir);
    StirReader reader(joinPath(work, kAllSim), layout_, true);
    StirRow row;
    int R = 0;
    while (reader.next(row) == StirReader::Next::Row)
        if (insideSubspace(row.values)) {
            appendNamedRow(joinPath(work, kCycleStir), layout_, row.name, row.values);
            ++R;
        }
    copyFile(work, kCycleStir, work, "STIR_initial.$$$");
    return R;
}

// count new strategies drawn uniformly inside the subspace, repaired and simulated; an
// unqualified one is replaced by another. With several jobs all count strategies are drawn
// first and simulated side by side; a replacement is drawn when its unqualified strategy is
// taken, and simulated at once under the next free number (so that, with unqualified
// simulations, the cycle differs from one simulated one at a time, but not by the jobs).
int Op4Run::simulateNew(int count, int n) {
    const std::string& work = s_.folders.work;
    s_.ui().setStatus(1, "VALTO is generating required simulations...");
    // Each draw is uniform within the RHS bounds, which applyBounds has set to this cycle's
    // subspace. The drawn strategy is then repaired in neighbour mode with itself as both parents.
    const GaLayout g = makeGaLayout(st_.NDV(), st_.NPER, ga_.ga.L);
    const GaBounds bounds = rhsBounds(s_);
    RepairSettings settings;
    int made = 0, failed = 0;
    const auto draw = [&] {
        Individual ind = makeIndividual(g);
        for (int j = 1; j <= st_.NDV(); ++j)
            for (int p = 1; p <= st_.NPER; ++p)
                ind.value(g, j, p) = s_.random.uniform(bounds.lower(j, p), bounds.upper(j, p));
        const Individual parent = ind;
        repairStrategy(s_, s_.heuristics.repair, settings, g, bounds, ind, parent, parent,
                       RepairMode::Neighbour);
        return ratesOf(ind.x);
    };
    const auto status = [&](int k) {
        s_.ui().setStatus(
            2, subsetCycling_
                   ? format("(Generating simulations used for ANN training...simulation %3d of "
                            "%3d (Cycle #%d of %d for Subset #%d)",
                            k + 1, count, n, ann_.maxCycles, subset_)
                   : format("(Generating simulations used for ANN training...simulation %3d of "
                            "%3d (Cycle #%d of %d)",
                            k + 1, count, n, ann_.maxCycles));
        s_.ui().refresh();
    };
    // Whether simulation `number` qualified; it is taken into the training set if so.
    const auto take = [&](int number, const SimulatedStrategy& one) {
        ++realSimulations_;
        if (!one.outcome.qualified()) {
            if (!one.outcome.flowQualified)
                s_.log.printf(
                    "\n -- MODFLOW simulation #%7d did not meet the volume balance "
                    "requirement, this simulation was abandoned and an alternative "
                    "will be generated.\n",
                    number);
            else
                s_.log.printf(
                    "\n -- MT3D simulation #%7d did not meet the mass balance "
                    "requirement, this simulation was abandoned and an alternative "
                    "will be generated.\n",
                    number);
            deleteArchives(work, number);
            if (++failed > kUnqualifiedPerSimulation * std::max(1, count))
                stopWith(format("OP4 cycle %d: %d simulations inside the subspace did not qualify. "
                                "Check the models and the bounds of the decision variables.",
                                n, failed),
                         0);
            return false;
        }
        // A qualified strategy joins STIR_AllSim, so later cycles can reuse it, and it is also
        // weighed against the best simulated strategy.
        appendBatchRow(*sim_, kAllSim, number, one.row);
        considerSimulated(evaluateRow(one.row, ValueSource::Simulation));
        if (s_.problem.master.keepATF != 1) deleteArchives(work, number);
        ++made;
        return true;
    };
    // Under the stochastic model each strategy runs under every realization, one at a time.
    while (smi_ && made < count) {
        checkStopRequest();
        const BlockRates rates = draw();
        const int number = nextSimulation_++;
        const RealizationRun run = simulateRealizations(rates, number, 1, [&](int r) {
            return format("(Realization %d of %d for strategy %d of %d (cycle #%d of %d)", r,
                          realizations(), made + 1, count, n, ann_.maxCycles);
        });
        if (!run.qualified) {
            s_.log.printf(run.flowQualified
                              ? "\n -- MT3D simulation #%7d did not meet the mass balance "
                                "requirement, this simulation was abandoned and an "
                                "alternative will be generated.\n"
                              : "\n -- MODFLOW simulation #%7d did not meet the volume "
                                "balance requirement, this simulation was abandoned and an "
                                "alternative will be generated.\n",
                          number);
            if (++failed > kUnqualifiedPerSimulation * std::max(1, count))
                stopWith(format("OP4 cycle %d: %d simulations inside the subspace did not "
                                "qualify. Check the models and the bounds of the decision "
                                "variables.",
                                n, failed),
                         0);
            continue;
        }
        recordRealizations(format("%d", number), run.rows);
        considerSimulated(evaluateRealizations(run.rows));
        ++made;
    }
    // All count strategies are drawn and numbered before any runs. Inside the callback, a rejected
    // result is replaced by a fresh draw under the next free number, run in the same context, and
    // the loop repeats until take accepts one.
    if (count > 0 && (s_.jobs > 1 || s_.mpi)) {
        SimulationBatches batches(*sim_);
        std::vector<BlockRates> rates;
        std::vector<StrategyToSimulate> strategies;
        for (int k = 0; k < count; ++k) rates.push_back(draw());
        for (int k = 0; k < count; ++k)
            strategies.push_back({&rates[static_cast<size_t>(k)], nextSimulation_++, -1});
        runSimulations(
            batches, *sim_, strategies, kCycleStir, [&](size_t k) { status(static_cast<int>(k)); },
            [&](size_t k, SimulationContext& ranIn, const SimulatedStrategy& result) {
                int number = strategies[k].number;
                for (SimulatedStrategy one = result; !take(number, one);) {
                    checkStopRequest();
                    const BlockRates again = draw();
                    number = nextSimulation_++;
                    status(static_cast<int>(k));
                    one = runOneSimulationAgain(batches, ranIn, *sim_, {&again, number, -1},
                                                kCycleStir);
                }
            });
    }
    // Tops up whatever is still missing one at a time, drawing and numbering each strategy only
    // just before it runs.
    while (made < count) {
        checkStopRequest();
        const BlockRates rates = draw();
        const int number = nextSimulation_++;
        status(made);
        take(number, runOneSimulation(*sim_, rates, number, kCycleStir));
    }
    s_.log.printf("\n %d simulation(s) are generated and added to the ANN training set", made);
    return made;
}

// The genetic algorithm's optimum simulated as simulation 29999 and compared with the networks.
Strategy Op4Run::verify(const std::vector<double>& x, int n) {
    // x becomes a row of rates with zero state values, and the networks fill in their predictions.
    // Those predictions are evaluated and written out, and analyzeCycleOptimum then simulates the
    // strategy. The Strategy returned is judged on the simulated row, named a_cNNN in STIR_AllSim,
    // not on the prediction.
    s_.ui().setStatus(1, format("(Analysis simulation... (cycle #%d of %d)", n, ann_.maxCycles));
    s_.ui().refresh();
    std::vector<double> predicted = rowOf(x);
    sur_->predict(predicted);
    const Evaluation v =
        evaluateStrategy(s_.problem, e_, predicted, ValueSource::StirRow, ga_.ga.C);
    ResultModel m = resultModel(s_, predicted, v.feasibility, v.penalized, v.objectiveValues);
    writeValtoSim(m, s_.folders.work);
    const std::vector<double> simulated = analyzeCycleOptimum(s_, m);
    ++realSimulations_;
    appendNamedRow(joinPath(s_.folders.work, kAllSim), layout_, format("a_c%03d", n), simulated);
    if (s_.problem.master.keepATF != 1) deleteArchives(s_.folders.work, kAnalysisSimulation);
    return evaluateRow(simulated, ValueSource::Simulation);
}

// Only when archives are kept. The cycle's numbered archives get a _cyN suffix, for example
// MH000042.ATF becomes MH000042_cy3.ATF. The gradient and analysis archives get a label instead,
// so MH030000.ATF becomes MH_gradient_cy3.ATF. The numbered archives use DV in the prefix list and
// the two labelled ones use MW.
void Op4Run::archiveCycle(int n, int first, int last) {
    if (s_.problem.master.keepATF != 1) return;
    const std::string& work = s_.folders.work;
    const char* prefixes[] = {"MH", "MR", "MD", "MS", "MC", "Mass", "UserOBJ", "DV"};
    for (int k = first; k <= last; ++k)
        for (const char* p : prefixes)
            if (fileExists(work, format("%s%06d.ATF", p, k)))
                std::filesystem::rename(joinPath(work, format("%s%06d.ATF", p, k)),
                                        joinPath(work, format("%s%06d_cy%d.ATF", p, k, n)));
    for (const auto& [number, label] :
         {std::pair{kGradientSimulation, "gradient"}, std::pair{kAnalysisSimulation, "analysis"}})
        for (const char* p : {"MH", "MR", "MD", "MS", "MC", "Mass", "UserOBJ", "MW"})
            if (fileExists(work, format("%s%06d.ATF", p, number)))
                std::filesystem::rename(joinPath(work, format("%s%06d.ATF", p, number)),
                                        joinPath(work, format("%s_%s_cy%d.ATF", p, label, n)));
}

// Returns false only when the convergence test ends the cycles; optimize then stops the loop. The
// order matters: subspace, gradient strategy, reusable strategies, new simulations, training, then
// the genetic algorithm. Each step reads files the previous one wrote into the work folder.
bool Op4Run::cycle(int n) {
    const std::string& work = s_.folders.work;
    const int C = ann_.maxCycles;
    if (subsetCycling_)
        s_.log.printf("\n ******* Start of Cycle #%d for Subset #%d *********", n, subset_);
    else if (smi_)
        s_.log.printf("\n ******* Start of Cycle #%d for ISTO STOCHASTIC OPTIMIZATION", n);
    else
        s_.log.printf("\n ******* Start of Cycle #%d *********", n);
    s_.log.printf("\n*------------------------------------------*");
    // With target 2 the networks work relative to a background row. The first cycle writes it from
    // the networks' own background, and every cycle keeps a copy.
    if (ann_.target == 2) {
        if (n == 1) writeBackground(sur_->background(), 0);
        copyFile(work, "STIR_bg.$$$", work, format("STIR_bg_cy%d.$$$", n));
    }
    // Random fields are regenerated from the second cycle on.
    if (n > 1) regenerateFields(n);
    for (const std::string& line : adaptRadius(adaptive_, radius_, n))
        s_.log.printf("%s", line.c_str());

    // The subspace around the centre.
    previousLo_ = lo_;
    previousUp_ = up_;
    centre_ = optimum_;
    SubspaceInput in;
    in.margin = ann_.margin;
    in.radius = radius_;
    in.tight = ann_.tightPumping;
    in.width = width_;
    in.lower = L_;
    in.upper = U_;
    // The subspace centres on the optimum to date, cut to the number of pumping blocks in the
    // user's bounds.
    in.centre.assign(centre_.begin(), centre_.begin() + static_cast<long>(L_.size()));
    std::vector<double> lo = lo_, up = up_;
    // The first cycle starts from the user's bounds and applies subspace modes 3 and then 1. Later
    // cycles start from the current bounds with mode 1 or 4, depending on boundOption.
    if (n == 1) {
        lo = L_;
        up = U_;
        computeSubspace(3, in, lo, up, subspaceMode_);
        computeSubspace(1, in, lo, up, subspaceMode_);
    } else {
        computeSubspace(ann_.boundOption == 2 ? 1 : 4, in, lo, up, subspaceMode_);
    }
    applyBounds(lo, up);
    // This cycle's bounds, restored later if the verified optimum is rejected or breaks a state
    // bound.
    const std::vector<double> cycleLo = lo_, cycleUp = up_;

    // The first simulation number of this cycle, kept for archiveCycle.
    const int firstNew = nextSimulation_;
    if (n > 1 && subspaceMode_ == kBoundsReselected) gradientStrategy(n);
    previousCentre_ = centre_;

    // Under the stochastic model every strategy has a row per realization.
    const int R = gatherReusable() / realizations();
    // With reselected bounds, the base is additionalPerCycle. If the reusable strategies almost
    // reach it, R plus a percentage of it is used instead. For example, a base of 10, R 12 and 50
    // % give T_ 17, so 5 are wanted. With kept bounds, T_ grows by additionalPerCycle every cycle.
    if (subspaceMode_ == kBoundsReselected) {
        T_ = ann_.additionalPerCycle;
        if (R >= T_ - 1) T_ = R + static_cast<int>(ann_.additionalPercent * T_ / 100.0);
    } else if (subspaceMode_ == kBoundsKept) {
        if (ann_.boundOption != 1)
            stopWith("Something is wrong with this cycle. Check the ANN input.", 0);
        T_ += ann_.additionalPerCycle;
    }
    // Never negative, even when more reusable strategies than T_ were found.
    const int wanted = std::max(0, T_ - R);
    if (smi_)
        s_.log.printf(
            "\n### Total number of strategies in this Cycle is: %d and are run for %d "
            "realizations \n",
            R + wanted, realizations());
    else
        s_.log.printf("\n### Total number of simulations in this Cycle is: %d \n", R + wanted);
    simulateNew(wanted, n);

    // Training on the cycle's strategies.
    s_.ui().setStatus(1, "VALTO is performing ANN training...");
    s_.ui().refresh();
    // The previous learning rates are always saved. The file is dropped unless previousRates is
    // set, and then training does not start from the previous rates.
    if (fileExists(work, kLearningRates)) {
        copyFile(work, kLearningRates, work, kPreviousLearningRates);
        if (!ann_.previousRates) deleteFile(work, kLearningRates);
    }
    deleteFile(work, kWeightFile);
    // The difference rows, each cycle row minus the background, go to STIR_dif.$$$ with one
    // numbered copy per cycle.
    if (ann_.target == 2) {
        deleteFile(work, "STIR_dif.$$$");
        StirReader reader(joinPath(work, kCycleStir), layout_, true);
        StirRow row;
        while (reader.next(row) == StirReader::Next::Row) {
            for (size_t i = 0; i < row.values.size(); ++i) row.values[i] -= sur_->background()[i];
            appendNamedRow(joinPath(work, "STIR_dif.$$$"), layout_, row.name, row.values);
        }
        copyFile(work, "STIR_dif.$$$", work, format("STIR_dif_cy%d.$$$", n));
    }
    // With realization handling 2, each realization's networks are trained. Otherwise one set of
    // networks is trained on the cycle's STIR.$$$.
    if (ownNetworks())
        trainRealizationNetworks({3, n, C});
    else
        trainNetworks(s_, *sur_, ann_, joinPath(work, kCycleStir), {3, n, C});
    writeWeightFile(joinPath(work, kWeightFile), *sur_, ann_);
    copyFile(work, kWeightFile, work, format("ANN-WT_%03d.$$$", n));
    copyFile(work, kLearningRates, work, format("LearningRate_%03d.$$$", n));
    copyFile(work, "STIR_statistic.$$$", work, format("STIR_STAT_%03d.$$$", n));

    // The genetic algorithm on the networks inside the subspace.
    s_.ui().setStatus(1, "VALTO is performing GA optimization...");
    s_.ui().refresh();
    deleteFile(work, kGaUpdates);
    s_.log.printf("\n Start of GA optimization \n");
    // The genetic algorithm is seeded with the optimum to date and every strategy of the cycle,
    // all in kernel layout.
    std::vector<std::vector<double>> seeds{optimum_};
    {
        StirReader reader(joinPath(work, kCycleStir), layout_, true);
        StirRow row;
        while (reader.next(row) == StirReader::Next::Row) seeds.push_back(xOf(row.values));
    }
    runSurrogateGa(s_, ga_, *sur_, e_, s_.heuristics.repair, {3, n, C, subset_}, seeds);
    copyFile(work, kGaUpdates, work, format("GA_Updates_Cycle%d.$$$", n));
    s_.log.printf(
        "\n--%6d strategies are eliminated because the simulation model(s) did not "
        "converge.",
        0);
    s_.log.printf(
        "\n--%6d strategies are eliminated because the they did not satisfy the imposed "
        "soft decision bound value.",
        0);
    // The genetic algorithm's optimum and the optimum to date are both judged on the retrained
    // networks, so they are compared on the same footing. A new best needs a strictly lower
    // penalized value and a different vector.
    const std::vector<double> gaOptimum = ga_.best.x;
    Individual gaBest;
    gaBest.x = gaOptimum;
    const Evaluation found = evaluateOnAllNetworks(s_, ga_, *sur_, e_, gaBest, ga_.ga.C);
    Individual current;
    current.x = optimum_;
    const Evaluation held = evaluateOnAllNetworks(s_, ga_, *sur_, e_, current, ga_.ga.C);
    const bool newBest = found.penalized < held.penalized && gaOptimum != optimum_;

    // Converged: every pumping rate of the optimum sits between tight bounds and moved less
    // than the smallest meaningful variation since the previous cycle.
    if (n > 1 && subspaceMode_ != kBoundsReselected && !previousGaOptimum_.empty()) {
        bool converged = true;
        for (size_t i = 0; i < lo_.size() && converged; ++i) {
            const double x = gaOptimum[i];
            const bool tight = lo_[i] == up_[i] ||
                               (x - lo_[i] <= ann_.tightPumping && up_[i] - x <= ann_.tightPumping);
            converged = tight && std::fabs(x - previousGaOptimum_[i]) <= ann_.meaningfulPumping;
        }
        if (converged) {
            s_.log.printf("\n-- Every pumping rate of cycle %d has converged: the cycles end.", n);
            return false;
        }
    }
    // The next cycle's convergence test compares against this optimum.
    previousGaOptimum_ = gaOptimum;

    // The optimum to date re-evaluated with the retrained networks.
    if (held.feasibility != kFeasible && held.objective != optimumObjective_) {
        if (newBest)
            s_.log.printf(
                "\n-The optimal strategy obtained from the previous cylce is outside the "
                "current subspace. The optimal strategy is replaced by the best "
                "simulated strategy to date with obj. value of: %lf and is used to "
                "define solution space of this cycle \n",
                bestSimulated_.objective);
        s_.log.printf(
            "\n-The optimal strategy obtained from the previous cylce is replaced by the "
            "best simulation to date");
        optimum_ = xOf(bestSimulated_.row);
        optimumObjective_ = bestSimulated_.objective;
    } else {
        s_.log.printf(
            "\n-The obj. value ( %lf ) of the optimal strategy to date is: %lf "
            "(calculated using ANNs as substitute simulators) \n",
            optimumObjective_, held.objective);
        optimumObjective_ = held.objective;
    }

    // replaced suppresses the cycle's ANALYSIS copy. optimumRow holds the best simulated row as it
    // is now, and it becomes the next background unless a verified optimum is accepted.
    bool replaced = false;
    std::vector<double> optimumRow = bestSimulated_.row;
    // No new best: the previous cycle's bounds return, and the optimum resets to the best
    // simulated strategy, combined over realizations under the stochastic model. It counts as a
    // non-improving cycle.
    if (!newBest) {
        applyBounds(previousLo_, previousUp_);
        if (smi_) bestSimulated_ = combineRealizations(n);
        optimum_ = xOf(bestSimulated_.row);
        optimumObjective_ = bestSimulated_.objective;
        writeReport(bestSimulated_);
        replaced = true;
        nonImproving(n);
    } else {
        // The objective is read before considerSimulated, which may make the verified strategy
        // itself the best simulated one. Without a stochastic model, or under realization handling
        // 2, the verified strategy must beat that earlier objective. Under realization handling 1
        // it must reach the required reliability instead.
        const double bestBefore = bestSimulated_.objective;
        const Strategy verified = smi_ ? verifyRealizations(gaOptimum, n) : verify(gaOptimum, n);
        const double U = verified.objective;
        considerSimulated(verified);
        // Over realizations handled together the optimum must be reliable enough.
        const bool accepted = smi_ && smi_->handling == 1
                                  ? verified.reliability >= smi_->requiredReliability
                                  : U < bestBefore;
        if (accepted) {
            s_.log.printf("\n");
            s_.log.printf(
                "\n** The ANN-GA has found an optimal strategy for the DV subspace "
                "defined for cycle #%d",
                n);
            s_.log.printf("\n");
            optimum_ = gaOptimum;
            optimumObjective_ = U;
            optimumRow = verified.row;
            // Re-centring check: a verified optimum that breaks a state-variable bound does not
            // become the centre.
            if (!smi_ && ann_.recentre == 1 && verified.penalized > U) {
                applyBounds(cycleLo, cycleUp);
                optimum_ = xOf(bestSimulated_.row);
                optimumObjective_ = bestSimulated_.objective;
                optimumRow = bestSimulated_.row;
                s_.log.printf("\n");
                s_.log.printf(
                    "\n** The optimal strategy has state variable violations (see "
                    "ANALYSIS.DAT). \t\t\t\t\t\t\t\tThe best simulation to date is "
                    "used for defining the solution space for the next cycle");
                s_.log.printf("\n");
                replaced = true;
                nonImproving(n);
            }
        } else {
            // A rejected optimum's analysis is kept as ANALYSIS_NF<n>.OUT. The cycle's bounds
            // return, and the best simulated strategy becomes the optimum.
            copyFile(work, "ANALYSIS.OUT", work, format("ANALYSIS_NF%d.OUT", n));
            applyBounds(cycleLo, cycleUp);
            if (smi_ && smi_->handling == 1) bestSimulated_ = combineRealizations(n);
            optimum_ = xOf(bestSimulated_.row);
            optimumObjective_ = bestSimulated_.objective;
            writeReport(bestSimulated_);
            replaced = true;
            nonImproving(n);
        }
        // OPT.OUT is copied every verified cycle. ANALYSIS.OUT is copied only when the accepted
        // optimum stayed the centre.
        copyFile(work, "OPT.OUT", work, format("OPT%d.OUT", n));
        if (!replaced) copyFile(work, "ANALYSIS.OUT", work, format("ANALYSIS%d.OUT", n));
    }
    // The next background is the accepted verified row, or else the best simulated row taken
    // before the branches above.
    if (ann_.target == 2) writeBackground(optimumRow, 0);
    archiveCycle(n, firstNew, nextSimulation_ - 1);
    s_.log.printf("\n-- Cycle %d: %d real simulations so far; best simulated objective %.6lf (%s)",
                  n, realSimulations_, bestSimulated_.objective,
                  bestSimulated_.feasibility == kFeasible ? "feasible" : "infeasible");
    s_.log.flush();
    // The total is an estimate: the cycles still to come at this cycle's size.
    s_.ui().progressUpdate({RunProgress::Unit::Cycle, n, realSimulations_,
                            realSimulations_ + (C - n) * (T_ + 2), bestSimulated_.found,
                            bestSimulated_.objective, false, 0, feasibleSimulations_});
    return true;
}

void Op4Run::saveOutputs() {
    // The user's bounds return before the ranking, so STIR.OUT is judged against them and not
    // against the last subspace.
    s_.ui().setTitle("VALTO: Saving output files");
    s_.ui().refresh();
    applyBounds(L_, U_);
    rankRunStrategies(kAllSim, "OP4");
}

// STIR.OUT made from `source`, evaluated and ranked, and the run's account in the log.
void Op4Run::rankRunStrategies(const char* source, const std::string& what) {
    // A separate EvaluationState takes its objective scale from STIR.OUT, which leaves e_
    // untouched.
    const std::string& work = s_.folders.work;
    copyFile(work, source, work, kStirOut);
    EvaluationState e;
    e.penaltyCoefficient = ga_.ga.C;
    setObjectiveScale(s_.problem, e, joinPath(work, kStirOut));
    rankStirOut(s_.problem, e, work);
    s_.log.printf(
        "\n-- %s: %d real simulations; the best simulated strategy has the objective "
        "%.6lf (%s)",
        what.c_str(), realSimulations_, bestSimulated_.objective,
        bestSimulated_.feasibility == kFeasible ? "feasible" : "infeasible");
}

void Op4Run::optimize() {
    // With no cycles only the initial search runs. cyclesRun_ ends as the last cycle started,
    // including one that converged. A converged cycle gets no checkpoint.
    cyclesRun_ = 0;
    if (ann_.maxCycles == 0) {
        initialSearch();
        return;
    }
    s_.ui().setTitle("VALTO: Intelligent Space Tube Optimization");
    for (int n = 1; n <= ann_.maxCycles; ++n) {
        checkStopRequest();
        cyclesRun_ = n;
        if (!cycle(n)) break;
        checkpointReached(s_, "cycle", n);
    }
}

// STIR.DAT's strategies ranked into subsets (the strategies that switch on the same decision
// variables); then the optimization runs in the best subsets by number of feasible strategies and
// by objective, each with the bounds of its switched-off decision variables at 0 and started
// from its own strategies. STIR.OUT gathers the strategies of every subset.
void Op4Run::runSubsets() {
    // At least one ranked subset must be requested. STIR.001 becomes the cycle file and is also
    // backed up, because each subset overwrites STIR.001 with its own strategies.
    const std::string& work = s_.folders.work;
    if (tabu_.feasibilitySubsets + tabu_.objectiveSubsets < 1)
        stopWith(
            "Subset cycling of OP4 needs at least one subset: enter the number of subsets "
            "ranked on feasibility or on objective value in data table 3 of TS.DAT.",
            -1);
    s_.ui().setTitle("VALTO: Evaluating STIR.DAT on subsets...");
    s_.ui().refresh();
    s_.inSubset = true;
    deleteMatching(work, "STIR_*Subset*.*");
    deleteFile(work, kAllSubsets);
    copyFile(work, "STIR.001", work, kCycleStir);
    copyFile(work, "STIR.001", work, "STIR_beforeRunSubsetCycling.$$$");
    // Under the stochastic model the strategies are simulated under every realization before the
    // ranking.
    if (smi_) simulateBeforeSubsets();
    {
        EvaluationState e;
        e.penaltyCoefficient = ga_.ga.C;
        setObjectiveScale(s_.problem, e, joinPath(work, kCycleStir));
        rankStrategies(e, true);
    }
    housekeepingOp4BeforeSubsetCycling(s_);
    const std::vector<SubsetSummary> feasible =
        readSubsetSummary(work, "STIR_RankOnFeasible_sum.$$$");
    const std::vector<SubsetSummary> byObjective =
        readSubsetSummary(work, "STIR_RankOnOBJ_sum.$$$");
    // Stops when a requested ranking produced an empty summary.
    if ((tabu_.feasibilitySubsets > 0 && feasible.empty()) ||
        (tabu_.objectiveSubsets > 0 && byObjective.empty()))
        stopWith(
            "Error reading STIR summary file for ranking subsets having the most feasible "
            "strategies",
            -1);
    s_.log.printf("\nSubsets: %d ranked on feasibility, %d on objective",
                  static_cast<int>(feasible.size()), static_cast<int>(byObjective.size()));

    // Each subset re-reads RHS.DAT, which restores the user's bounds before the subset pattern
    // zeroes its switched-off variables. Then prepare runs and OPT0.OUT records the starting
    // report. The subset's best strategies compete for the overall best through better().
    const auto runSubset = [&](const std::string& file, const SubsetSummary& record) {
        ++subset_;
        s_.log.printf("\nStart of Subset #%d", subset_);
        copyFile(work, file, work, "STIR.001");
        preprocess(s_, "RHS.DAT", "RHS.001");
        readRhsDat(s_, 3);
        applySubsetPattern(s_, record, tabu_.patternForAllPeriods);
        s_.ui().setStatus(3, format("Subset #%d", subset_));
        s_.ui().refresh();
        prepare();
        writeReport(bestSimulated_);
        copyFile(work, "OPT.OUT", work, "OPT0.OUT");
        optimize();
        saveOutputs();
        writeReport(networkOptimum_.found ? networkOptimum_ : bestSimulated_);
        if (better(bestSimulated_, bestOverall_)) bestOverall_ = bestSimulated_;
        if (networkOptimum_.found && better(networkOptimum_, networkOverall_))
            networkOverall_ = networkOptimum_;
        housekeepingOp4Subset(s_, subset_, cyclesRun_);
    };
    for (const SubsetChoice& c : chooseSubsets(work, feasible, byObjective,
                                               tabu_.feasibilitySubsets, tabu_.objectiveSubsets))
        if (!c.file.empty()) runSubset(c.file, c.record);
    s_.inSubset = false;

    // The whole run: the user's bounds again, every subset's strategies in STIR.OUT.
    preprocess(s_, "RHS.DAT", "RHS.001");
    readRhsDat(s_, 3);
    bestSimulated_ = bestOverall_;
    networkOptimum_ = networkOverall_;
    if (!fileExists(work, kAllSubsets))
        stopWith(
            "Subset cycling of OP4 found no subset to optimize in the ranking of STIR.DAT's "
            "strategies (see BeforeSubsetOuput in the work folder).",
            -1);
    rankRunStrategies(kAllSubsets, format("OP4 over %d subsets", subset_));
    setObjectiveScale(s_.problem, e_, joinPath(work, kStirOut));
    for (const char* name : {kAllSubsets, "STIR_AllSim.$$$", "GA_Updates.$$$"})
        deleteFile(work, name);
    if (!s_.problem.master.keepSubsetFiles)
        for (const char* pattern : {"STIR_RankOn*.$$$", "SubsetRecord.$$$"})
            deleteMatching(work, pattern);
}

// The log is closed and reopened in the work folder after the start-up housekeeping, which
// automated runs skip. A failure while reading input restores the held results and rethrows; after
// a successful read they are released. A checkpoint exists only for category OP4.
void Op4Run::run() {
    Session& s = s_;
    s.startTime = std::time(nullptr);
    s.log.close();
    try {
        if (s.category != kCategoryAutomated) housekeepingStart(s);
        s.log.open(s.folders.work);
        s.log.printf("\n\n%s", std::string(62, '-').c_str());
        s.log.printf("\n**VALTO starts 'Intelligent Space Tube Optimization' at:\t\t\t%s",
                     calendarText(s.startTime).c_str());
        if (onStarted) onStarted();
        readInput();
    } catch (...) {
        restoreHeldResults(s);
        throw;
    }
    releaseHeldResults(s);
    std::optional<OptimizationCheckpoint> checkpoint;
    if (s.category == kCategoryOp4) checkpoint.emplace(s);
    s.inSubset = false;
    if (subsetCycling_) {
        runSubsets();
    } else {
        prepare();
        writeReport(bestSimulated_);
        optimize();
        saveOutputs();
    }
    // The report: the best simulated strategy, or without cycles the networks' optimum, which
    // no simulation has checked.
    const Strategy& reported = networkOptimum_.found ? networkOptimum_ : bestSimulated_;
    const Evaluation v =
        evaluateStrategy(s.problem, e_, reported.row, ValueSource::StirRow, ga_.ga.C);
    const ResultModel best =
        resultModel(s, reported.row, v.feasibility, v.penalized, v.objectiveValues);
    // The log is closed while the run is archived and reopened afterwards to append the completion
    // time.
    s.log.close();
    archiveOp4Run(s, best);
    // Under handling 2, the per-realization report replaces the one in the result folder, and
    // VALTO.SIM is removed from there. OPT.OUT is shown only without a stochastic model.
    if (ownNetworks() && reported.rows.size() == static_cast<size_t>(realizations())) {
        const std::string target = joinPath(s.folders.work, resultFolderName(4));
        writeStochasticReport(reported, target);
        deleteFile(target, "VALTO.SIM");
    }
    const std::time_t end = std::time(nullptr);
    s.log.open(s.folders.work);
    s.log.printf("\n\nVALTO completed the run at:\t\t\t%s", calendarText(end).c_str());
    s.log.printf("%s", durationText(std::difftime(end, s.startTime)).c_str());
    if (!smi_) s.ui().showFile(joinPath(joinPath(s.folders.work, resultFolderName(4)), "OPT.OUT"));
}

}  // namespace op4_detail

using op4_detail::Op4Run;

// Deterministic entry point: no stochastic settings and no start callback.
void runOp4CycleDriver(Session& s) {
    Op4Run run(s, nullptr);
    run.run();
}

// Stochastic entry point: the settings are copied into the run, and started is called once the run
// log is open.
void runStochasticOp4(Session& s, const SmiSettings& smi, const std::function<void()>& started) {
    Op4Run run(s, &smi);
    run.onStarted = started;
    run.run();
}

}  // namespace valto
