/*
 * Runs the extra realizations of multiple-realization OP2 and keeps their results. The constructor
 * reads the rows users give in STIR_MR<r>.DAT, and hooks() hands OP2 closures over this object.
 * Realizations 2 .. R of a strategy are simulated one after another in the work folder
 * (otherRealizations, again) or as extra requests of a batch (sideBySide); their STIR rows go into
 * rows_ by strategy key. term turns those rows into penalties for the objective, and report writes
 * the best strategy's realizations. While these simulations run, the base simulation's archives
 * sit under held_ names, and applied_ records which realization's program ran last.
 */
#include "stochastic/multi_realization.h"

#include <algorithm>
#include <filesystem>

#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"
#include "core/stop_flag.h"
#include "core/text_file.h"
#include "formats/stir_file.h"
#include "formats/sv_kinds.h"
#include "input/run_context.h"
#include "models/archives.h"
#include "parallel/simulation_batch.h"
#include "results/reports.h"
#include "strategies/objective.h"
#include "strategies/one_simulation.h"
#include "strategies/stir_writer.h"

namespace valto {

namespace {

// An archive of realization r: "MH000012.ATF" becomes "MH000012_MR2.ATF".
std::string realizationArchive(const std::string& name, int r) {
    // rfind takes the last dot, so "A.B.ATF" becomes "A.B_MR2.ATF"; a name with no dot just gets
    // the suffix, "ARCH" becoming "ARCH_MR2".
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    return format("%s_MR%d%s", stem.c_str(), r, extension.c_str());
}

// While the other realizations of strategy n are simulated, the base simulation's archives are
// held under a name of their own, so that the optimizer still finds its own results afterwards.
std::string heldArchive(const std::string& name) {
    return "held_" + name;
}

// The error_code overload turns a failed rename into a stopWith with code 1 and the system's
// message, rather than an exception.
void renameIn(const std::string& folder, const std::string& from, const std::string& to) {
    std::error_code ec;
    std::filesystem::rename(joinPath(folder, from), joinPath(folder, to), ec);
    if (ec)
        stopWith(format("Cannot rename %s to %s in %s: %s", from.c_str(), to.c_str(),
                        folder.c_str(), ec.message().c_str()),
                 1);
}

}  // namespace

// sim_ simulates in the work folder. The user rows are read here, so term can weigh them from the
// first evaluation on.
MultiRealizationOp2::MultiRealizationOp2(RunContext& s, const SmiSettings& smi)
    : s_(s), smi_(smi), sim_(s, s.folders.work), folders_(s, smi_) {
    readUserRealizations();
}

void MultiRealizationOp2::readUserRealizations() {
    const StirLayout layout = stirLayout(s_.problem);
    // Realization 1 is the base STIR file, so only 2 .. R are read. A realization with no
    // STIR_MR<r>.DAT is skipped, and its slot stays empty for every strategy.
    for (int r = 2; r <= smi_.realizations; ++r) {
        const std::string name = format("STIR_MR%d.DAT", r);
        if (!fileExists(s_.folders.data, name)) continue;
        StirReader reader(joinPath(s_.folders.data, name), layout, true);
        StirRow row;
        for (;;) {
            const StirReader::Next next = reader.next(row);
            if (next == StirReader::Next::End) break;
            if (next == StirReader::Next::Short)
                stopWith(format("Error while reading %s for the stochastic model: the row %s is "
                                "incomplete.",
                                joinPath(s_.folders.data, name).c_str(), row.name.c_str()),
                         0);
            // The vector is sized to R - 1 on every row, keeping what earlier files stored, so
            // slot r - 2 exists. A slot no file fills stays empty, and term and report skip it.
            auto& rows = rows_[strategyKey(row.name)];
            rows.resize(static_cast<size_t>(smi_.realizations - 1));
            rows[static_cast<size_t>(r - 2)] = row.values;
        }
    }
}

// Each closure captures this, so the object must outlive every OP2 call that uses them.
RealizationHooks MultiRealizationOp2::hooks() {
    RealizationHooks h;
    h.beforeBaseSimulation = [this] { beforeBaseSimulation(); };
    h.otherRealizations = [this](int n, const BlockRates& rates) { otherRealizations(n, rates); };
    h.term = [this](const std::string& key, const EvaluationState& e, bool& violated) {
        return term(key, e, violated);
    };
    h.report = [this](int n, const std::vector<double>& baseRow, ResultModel& m) {
        report(n, baseRow, m);
    };
    h.simulateSideBySide = [this](SimulationBatches& batches, SimulationContext& work,
                                  const std::vector<StrategyToSimulate>& strategies,
                                  const std::string& stirName, const AnnounceSimulation& announce,
                                  const DeliverSimulated& deliver) {
        sideBySide(batches, work, strategies, stirName, announce, deliver);
    };
    h.simulateAgain = [this](SimulationBatches& batches, SimulationContext& sim,
                             SimulationContext& work, const StrategyToSimulate& strategy,
                             const std::string& stirName) {
        return again(batches, sim, work, strategy, stirName);
    };
    return h;
}

// Unknown keys, r < 2 (realization 1 is never stored here) and slots past the end all return the
// same static empty vector, so the reference stays valid. For example, row(key, 1) is always
// empty.
const std::vector<double>& MultiRealizationOp2::row(const std::string& key, int r) const {
    static const std::vector<double> none;
    const auto it = rows_.find(key);
    if (it == rows_.end() || r < 2 || r - 2 >= static_cast<int>(it->second.size())) return none;
    return it->second[static_cast<size_t>(r - 2)];
}

// Realization 1 is put in place by its program, except at the start when SMI.DAT says that the
// base model is realization 1. Once another realization was simulated, its program runs again
// before every base simulation: the model input left behind is the last realization's.
void MultiRealizationOp2::beforeBaseSimulation() {
    StochasticLink& link = s_.problem.stochastic;
    // Realization 1 is already in place, so a second base simulation in a row costs no program
    // run.
    if (applied_ == 1) return;
    if (applied_ == 0 && onFirstSimulation) onFirstSimulation();
    // The base model as it stands counts as realization 1: only the current realization is set,
    // and no program runs.
    if (applied_ == 0 && smi_.baseIsFirst == 1) {
        applied_ = 1;
        link.current = 1;
        return;
    }
    // This is reached at the start unless baseIsFirst is 1, and after any other realization was
    // applied (applied_ of 2 .. R).
    applyRealization(s_, smi_, 1);
    applied_ = 1;
}

// The names are returned whether or not they were present, so restoreArchives gets the same list
// and renames back only those it finds under held_ names.
std::vector<std::string> MultiRealizationOp2::holdArchives(
    const std::vector<std::string>& archives) {
    const std::string& work = s_.folders.work;
    for (const std::string& name : archives)
        if (fileExists(work, name)) renameIn(work, name, heldArchive(name));
    return archives;
}

void MultiRealizationOp2::restoreArchives(const std::vector<std::string>& archives) {
    const std::string& work = s_.folders.work;
    for (const std::string& name : archives)
        if (fileExists(work, heldArchive(name))) renameIn(work, heldArchive(name), name);
}

void MultiRealizationOp2::otherRealizations(int n, const BlockRates& rates) {
    const int R = smi_.realizations;
    // With a single realization there is nothing beyond the base simulation, which OP2 already
    // ran.
    if (R < 2) return;
    // Each realization's simulation writes archives under the same names as the base simulation's,
    // so those are moved aside first.
    const std::vector<std::string> archives = holdArchives(archiveFiles(n));
    std::vector<std::vector<double>>& rows = rows_[std::to_string(n)];
    // Rows of an earlier simulation of the same strategy number are discarded, and all R - 1 slots
    // are empty until filled.
    rows.assign(static_cast<size_t>(R - 1), {});
    for (int r = 2; r <= R; ++r) {
        checkStopRequest();
        s_.ui().setStatus(2, format("Realization %d of %d", r, R));
        s_.ui().refresh();
        applyRealization(s_, smi_, r);
        // applied_ now differs from 1, so the next beforeBaseSimulation runs realization 1's
        // program again.
        applied_ = r;
        sim_.state.archives.clear();
        SimulatedStrategy one = runOneSimulation(sim_, rates, n, format("STIR_MR%d.OUT", r));
        // An unqualified realization of a qualified strategy ends the run; it is not scored.
        if (!one.outcome.qualified()) stopWith(kRealizationsDisqualified, 0);
        rows[static_cast<size_t>(r - 2)] = std::move(one.row);
        keepArchives(n, r);
    }
    // The archive list is cleared, then the base archives renamed back, so the optimizer finds the
    // base simulation's results under their own names.
    sim_.state.archives.clear();
    restoreArchives(archives);
}

SimulationRequest MultiRealizationOp2::request(const StrategyToSimulate& strategy, int r) {
    SimulationRequest q;
    q.rates = strategy.rates;
    q.number = strategy.number;
    q.reportedAs = strategy.reportedAs;
    // r is captured by value, so each request puts its own realization in place in whichever
    // worker folder runs it.
    q.prepareModel = [this, r](SimulationContext& c) { return folders_.apply(c, r); };
    return q;
}

std::vector<double> MultiRealizationOp2::recordRealization(SimulationContext& work, int n, int r,
                                                           const std::string& stirName) {
    work.state.archives.clear();
    // The current realization is set before the row is taken, so simulatedRow sees realization r.
    s_.problem.stochastic.current = r;
    std::vector<double> row = simulatedRow(work, stirLayout(s_.problem), n);
    // Realization 1's row goes only to the batch's STIR file and is returned as the base row; it
    // is never stored in rows_.
    if (r == 1) {
        appendBatchRow(work, stirName, n, row);
        return row;
    }
    appendBatchRow(work, format("STIR_MR%d.OUT", r), n, row);
    std::vector<std::vector<double>>& rows = rows_[std::to_string(n)];
    // Sized to R - 1 in case this key had no rows yet, so slot r - 2 exists.
    rows.resize(static_cast<size_t>(smi_.realizations - 1));
    rows[static_cast<size_t>(r - 2)] = row;
    keepArchives(n, r);
    return row;
}

// Every realization of every strategy is one simulation of the batch, in strategy order; the
// results are recorded in that order, as one at a time. The realizations of a strategy whose base
// simulation is unqualified were simulated all the same (they ran beside it): their archives are
// deleted unrecorded, the base simulation's archives of an unqualified run held meanwhile, and
// the strategy is delivered as unqualified after its last one.
void MultiRealizationOp2::sideBySide(SimulationBatches& batches, SimulationContext& work,
                                     const std::vector<StrategyToSimulate>& strategies,
                                     const std::string& stirName,
                                     const AnnounceSimulation& announce,
                                     const DeliverSimulated& deliver) {
    const int R = smi_.realizations;
    std::vector<SimulationRequest> requests;
    // Request j is realization j % R + 1 of strategy j / R. With R = 3, requests 0..2 belong to
    // the first strategy and 3..5 to the second.
    for (const StrategyToSimulate& strategy : strategies)
        for (int r = 1; r <= R; ++r) requests.push_back(request(strategy, r));
    if (applied_ == 0) {
        if (onFirstSimulation) onFirstSimulation();
        // The worker folders start from the data folder as it is.
        if (smi_.baseIsFirst == 1 && !requests.empty()) requests.front().prepareModel = nullptr;
    }
    // Worker folders hold other realizations from here on. Unless R is 1, applied_ then differs
    // from 1, so a later base simulation in the work folder re-applies realization 1.
    applied_ = R;
    SimulatedStrategy base;
    std::vector<std::string> held;
    const auto position = [R](size_t j) {
        // For example, with R = 3, j = 4 gives realization 2 of strategy 1.
        return static_cast<int>(j % static_cast<size_t>(R)) + 1;
    };
    batches.simulate(
        requests,
        [&](size_t j) {
            const int r = position(j);
            if (r == 1) {
                // A strategy is announced once, by its index among the strategies, when its
                // realization 1 starts.
                announce(j / static_cast<size_t>(R));
                return;
            }
            s_.ui().setStatus(2, format("Realization %d of %d", r, R));
            s_.ui().refresh();
        },
        [&](size_t j, SimulationContext& sim, const SimulationOutcome& outcome) {
            const int r = position(j);
            const int n = requests[j].number;
            const int unqualified = requests[j].unqualifiedArchive;
            // Realization 1 comes first for each strategy, so base is reset here and used by the
            // strategy's later realizations.
            if (r == 1) {
                base = {};
                base.outcome = outcome;
                held.clear();
                if (outcome.qualified()) base.row = recordRealization(work, n, 1, stirName);
                if (R > 1)
                    held = holdArchives(outcome.qualified() ? archiveFiles(n)
                                                            : archiveFiles(n, unqualified));
            } else if (!base.outcome.qualified()) {
                // The strategy is unqualified, so these realizations are not recorded. Their
                // archives of variant 3 and of the unqualified variant are deleted from the work
                // folder.
                for (const int variant : {3, unqualified})
                    for (const std::string& name : archiveFiles(n, variant))
                        deleteFile(work.folder, name);
            } else {
                if (!outcome.qualified()) stopWith(kRealizationsDisqualified, 0);
                recordRealization(work, n, r, stirName);
            }
            // The strategy is delivered only after its realization R. With R = 1 that happens at
            // once, with nothing held.
            if (r < R) return;
            restoreArchives(held);
            work.state.archives.clear();
            deliver(j / static_cast<size_t>(R), sim, base);
        });
}

// A strategy simulated again at once in sim, realization after realization.
SimulatedStrategy MultiRealizationOp2::again(SimulationBatches& batches, SimulationContext& sim,
                                             SimulationContext& work,
                                             const StrategyToSimulate& strategy,
                                             const std::string& stirName) {
    const int R = smi_.realizations;
    const int n = strategy.number;
    SimulatedStrategy base;
    // An unqualified base simulation is returned at once: no row is recorded and no other
    // realization runs.
    base.outcome = batches.simulateAgain(sim, request(strategy, 1));
    if (!base.outcome.qualified()) return base;
    base.row = recordRealization(work, n, 1, stirName);
    if (R < 2) return base;
    // Realizations 2 .. R write archives under the base simulation's names, so these are held
    // until the loop ends.
    const std::vector<std::string> held = holdArchives(archiveFiles(n));
    for (int r = 2; r <= R; ++r) {
        checkStopRequest();
        s_.ui().setStatus(2, format("Realization %d of %d", r, R));
        s_.ui().refresh();
        if (!batches.simulateAgain(sim, request(strategy, r)).qualified())
            stopWith(kRealizationsDisqualified, 0);
        recordRealization(work, n, r, stirName);
    }
    restoreArchives(held);
    work.state.archives.clear();
    return base;
}

// With the keep-ATF option a realization's archives stay under realization names; otherwise
// they go.
void MultiRealizationOp2::keepArchives(int n, int r) {
    const std::string& work = s_.folders.work;
    const bool keep = s_.problem.master.keepATF == 1;
    // Absent archives are skipped. With keepATF set to 1 the rest are renamed per realization;
    // otherwise they are deleted.
    for (const std::string& name : archiveFiles(n)) {
        if (!fileExists(work, name)) continue;
        if (keep)
            renameIn(work, name, realizationArchive(name, r));
        else
            deleteFile(work, name);
    }
}

// Each further realization adds its state-variable penalty times its objective-value
// coefficient. The first evaluation of a strategy writes its line to every realization's
// objective list: strategy, penalty, the realization's own penalized objective, feasibility.
double MultiRealizationOp2::term(const std::string& key, const EvaluationState& e, bool& violated) {
    // The scale, offset and penalty coefficient are stored on every call, so report uses those of
    // the last evaluation.
    scale_.scale = e.scale;
    scale_.offset = e.offset;
    scale_.penaltyCoefficient = e.penaltyCoefficient;
    // list is true only the first time a key is seen, since listed_ starts false. Later
    // evaluations add penalties but write no lines.
    const bool list = !listed_[key];
    listed_[key] = true;
    const auto it = rows_.find(key);
    // A strategy with no rows adds nothing. It is named in the run log once, and only if R > 1.
    if (it == rows_.end()) {
        if (list && smi_.realizations > 1)
            s_.log.printf(
                "\n -- Strategy %s has no rows for realizations 2 to %d (STIR_MR<r>.DAT); only "
                "realization 1 enters its objective.",
                key.c_str(), smi_.realizations);
        return 0;
    }
    double sum = 0;
    for (int r = 2; r <= smi_.realizations; ++r) {
        const std::vector<double>& values = it->second[static_cast<size_t>(r - 2)];
        // An empty slot is a realization with no row for this strategy; it adds nothing.
        if (values.empty()) continue;
        const double penalty = statePenalty(s_.problem, e, values, e.penaltyCoefficient);
        // Coefficient entry r - 1 is taken, and 1.0 when the list is shorter. With entries {1,
        // 0.5, 2} and penalties 4 (r = 2) and 1 (r = 3), the sum is 0.5·4 + 2·1 = 4.
        const double coefficient = r - 1 < static_cast<int>(smi_.objectiveCoefficients.size())
                                       ? smi_.objectiveCoefficients[static_cast<size_t>(r - 1)]
                                       : 1.0;
        sum += coefficient * penalty;
        // violated is only ever set to true here; a caller's earlier true stays.
        if (penalty > 0) violated = true;
        if (!list) continue;
        // The realization's own objective uses a fresh state carrying only the scale, offset and
        // the two penalty weights.
        EvaluationState own;
        own.scale = e.scale;
        own.offset = e.offset;
        own.svPenaltyWeight = e.svPenaltyWeight;
        own.dvPenaltyWeight = e.dvPenaltyWeight;
        const Evaluation v =
            evaluateStrategy(s_.problem, own, values, ValueSource::StirRow, e.penaltyCoefficient);
        // The file is opened in append mode, so each first evaluation adds one line to every
        // realization's list.
        File f = openOrStop(s_.folders.work, format("STIR_MR%d_OBJ.OUT", r), "at");
        f.printf("%6s", key.c_str());
        f.printf(" %*.*lg ", kStirWidth, kStirPrecision, penalty);
        f.printf(" %*.*lg ", kStirWidth, kStirPrecision, v.penalized);
        // The last column is 1 when the realization has no penalty and 0 otherwise.
        f.printf("%5d\n", penalty > 0 ? 0 : 1);
    }
    return sum;
}

// The best strategy's realizations: VALTO_MR%d.SIM for each, and their objectives and values in
// the report. A realization's objective is its own: the objective with the penalties of its own
// simulation (realization 1 is the base simulation the report was made from).
void MultiRealizationOp2::report(int n, const std::vector<double>& baseRow, ResultModel& m) {
    const int R = smi_.realizations;
    m.stochastic = true;
    m.realizations = R;
    m.realizationObjectives.clear();
    for (KindResults& kind : m.kinds)
        kind.realizationOBJ.assign(static_cast<size_t>(std::max(R - 1, 0)), {});
    // Only the scale and offset of the last term call are set; other fields keep their defaults.
    EvaluationState e;
    e.scale = scale_.scale;
    e.offset = scale_.offset;
    for (int r = 1; r <= R; ++r) {
        const std::vector<double>& values = r == 1 ? baseRow : row(std::to_string(n), r);
        // A realization with no row still takes its place in realizationObjectives, as 0, so the
        // vector always has R entries. It writes no SIM file.
        if (values.empty()) {
            m.realizationObjectives.push_back(0);
            continue;
        }
        const Evaluation v = evaluateStrategy(s_.problem, e, values, ValueSource::StirRow,
                                              scale_.penaltyCoefficient);
        m.realizationObjectives.push_back(v.penalized);
        const ResultModel own =
            resultModel(s_, values, v.feasibility, v.penalized, v.objectiveValues);
        // Realization 1's values are the base report's own, so only realizations 2 .. R are copied
        // into realizationOBJ.
        if (r > 1)
            for (size_t k = 0; k < m.kinds.size(); ++k)
                m.kinds[k].realizationOBJ[static_cast<size_t>(r - 2)] = own.kinds[k].OBJ;
        writeRealizationSim(own, v.penalized, r, s_.folders.work);
    }
}

void writeRealizationSim(const ResultModel& m, double objective, int r, const std::string& folder) {
    File f = openOrStop(folder, format("VALTO_MR%d.SIM", r), "wt");
    f.printf("%35.7lf", objective);
    for (size_t k = 0; k < m.kinds.size(); ++k) {
        const KindResults& kind = m.kinds[k];
        // Kinds with no locations or no allocated FLAG write nothing. Per-period kinds run over
        // all nper periods, the others over one.
        if (kind.count <= 0 || !kind.FLAG.allocated()) continue;
        const int times = kSvKindTexts[k].perPeriod ? m.nper : 1;
        for (int i = 1; i <= kind.count; ++i)
            for (int t = 1; t <= times; ++t)
                if (kind.FLAG(i, t) == 1) f.printf("\n%35.7lf", kind.OBJ(i, t));
    }
}

}  // namespace valto
