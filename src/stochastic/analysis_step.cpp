/*
 * The optimal strategy is analysed here: the problem files are read, the strategy is restored from
 * VALTO.SIM (rebuilt from STIR.OUT when that file is missing), and it is simulated under number
 * 29999 and compared with its predicted values in ANALYSIS.OUT. A Monte Carlo analysis can follow.
 * analyzeOptimalStrategy is the full entry, while analyzeRunOptimum and analyzeCycleOptimum reuse
 * the simulation and comparison inside a run. In the Monte Carlo part every request carries the
 * optimal rates, each request's prepareModel writes that run's parameter files through
 * MonteCarloInputs, and each delivered outcome is folded into MonteCarloTotals.
 */
#include "stochastic/analysis_step.h"

#include <strings.h>

#include <cmath>
#include <limits>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/preprocess.h"
#include "core/stop.h"
#include "core/stop_flag.h"
#include "heuristics/ga_settings.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "input/stimuli_reader.h"
#include "models/archives.h"
#include "models/model_input.h"
#include "models/simulation.h"
#include "parallel/simulation_batch.h"
#include "parallel/worker_folders.h"
#include "results/report_text.h"
#include "stochastic/analysis_settings.h"
#include "stochastic/monte_carlo_inputs.h"
#include "stochastic/random_field.h"
#include "strategies/objective.h"
#include "strategies/stir_evaluation.h"
#include "strategies/stir_writer.h"

namespace valto {

using reporting::at;

namespace {

// This is the relative tolerance test. With lo = 10 and t = 0.01, a value of 9.95 is inside,
// because 0.05 is not above 0.0995, while 9.8 is outside, because 0.2 is above 0.098. When v is 0,
// any shortfall or excess counts.
bool outside(double v, double lo, double up, double t) {
    return (v < lo && std::fabs(lo - v) > t * std::fabs(v)) ||
           (v > up && std::fabs(up - v) > t * std::fabs(v));
}

// Periods of kind k's entries: every stress period for kinds 1 to 14, one for kind 15.
int periodsOf(const ResultModel& m, int k) {
    // Kinds are zero-based here, so index 14 is kind 15.
    return k < 14 ? m.nper : 1;
}

// Model files are numbered from 1. The result is false when the list is not allocated.
bool modflowFileListed(const StimuliModel& st, const std::string& name) {
    for (int i = 1; i <= st.modflowFileCount && st.modelFiles.allocated(); ++i)
        if (strcasecmp(st.modelFiles[i].name.c_str(), name.c_str()) == 0) return true;
    return false;
}

// Each input is preprocessed into its .001 working copy and then read, in the order stimuli,
// constraints, right-hand sides, objectives.
void readProblem(RunContext& s) {
    s.announce = true;
    preprocess(s, "STIMULI.DAT", "STIMULI.001");
    readStimuliDat(s, {writeModelSuperfile, writeModelFiles});
    preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
    readConstraintsDat(s);
    preprocess(s, "RHS.DAT", "RHS.001");
    readRhsDat(s, 2);
    preprocess(s, "OBJECTIVES.DAT", "OBJECTIVES.001");
    readObjectivesDat(s);
}

// The rates are sized by the stimuli counts NWB, NDB and NPER, and each is taken from the OBJ
// value of the matching pumping or diversion block.
BlockRates optimalRates(const ResultModel& m, const StimuliModel& st) {
    BlockRates r = zeroRates(st.NWB, st.NDB, st.NPER);
    for (int b = 1; b <= st.NWB; ++b)
        for (int p = 1; p <= st.NPER; ++p) r.pumping(b, p) = at(m.pumpingBlocks.OBJ, b, p);
    for (int b = 1; b <= st.NDB; ++b)
        for (int p = 1; p <= st.NPER; ++p) r.diversion(b, p) = at(m.diversionBlocks.OBJ, b, p);
    return r;
}

// The values of a simulation of the optimal strategy under the analysis number, whose archives
// are in sim's folder; a simulation that did not qualify ends the run with its warning.
ResultModel simulatedOptimal(SimulationContext& sim, const SimulationOutcome& out,
                             const ResultModel& m, std::vector<double>* row = nullptr) {
    RunContext& s = sim.run;
    // The flow check comes first so that a failed flow simulation gets its own warning; either
    // failure ends the run.
    if (!out.flowQualified)
        stopWith(
            "VALTO could not evaluate the optimal strategy because of the violation of "
            "MODFLOW simulation.",
            0, Icon::Warning, kWarningCaption);
    if (!out.qualified())
        stopWith("VALTO could not evaluate the optimal strategy because MT3D was not completed.", 0,
                 Icon::Warning, kWarningCaption);
    const std::vector<double> values =
        simulatedRow(sim, stirLayout(s.problem), kAnalysisSimulation);
    EvaluationState e;
    // A fresh EvaluationState and ValueSource::NoPenalty are used, so the simulated objective
    // carries no penalty. The status is kept from m.
    const Evaluation v =
        evaluateStrategy(s.problem, e, values, ValueSource::NoPenalty, e.penaltyCoefficient);
    ResultModel simulated = resultModel(s, values, m.status, v.objective, v.objectiveValues);
    if (row) *row = values;
    return simulated;
}

// Only the address of rates is stored, so rates must outlive every request built from it.
SimulationRequest optimalRequest(const BlockRates& rates) {
    SimulationRequest request;
    request.rates = &rates;
    request.number = kAnalysisSimulation;
    return request;
}

// The optimal strategy simulated once more under the analysis number.
ResultModel simulateOptimal(SimulationContext& sim, const BlockRates& rates, const ResultModel& m,
                            std::vector<double>* row = nullptr) {
    return simulatedOptimal(sim, simulateStrategy(sim, optimalRequest(rates)), m, row);
}

// The simulated values become the second values of the strategy's result model.
void takeSimulatedValues(ResultModel& m, const ResultModel& simulated) {
    // For each of the 15 kinds, the simulated OBJ is copied into m's MARG. The copy is bounded by
    // the columns MARG holds, so kind 15, with one column, takes period 1 only. A kind whose MARG
    // is not allocated is skipped.
    for (int k = 0; k < 15; ++k) {
        KindResults& kind = m.kinds[static_cast<size_t>(k)];
        const KindResults& from = simulated.kinds[static_cast<size_t>(k)];
        for (int i = 1; i <= kind.count; ++i)
            for (int p = 1; p <= std::max(1, m.nper); ++p)
                if (kind.MARG.allocated() && p <= kind.MARG.colHi())
                    kind.MARG(i, p) = at(from.OBJ, i, p);
    }
    m.objective = simulated.objective;
}

// The Monte Carlo analysis around the optimal strategy, appended to ANALYSIS.OUT. sim is the
// run's context in the work folder. The runs are simulated side by side when the run has several
// jobs, each in a folder of its own with its own parameter files, and taken in run order.
void monteCarlo(SimulationContext& sim, const AnalysisSettings& a, const BlockRates& rates,
                ResultModel& m, double tolerance) {
    RunContext& s = sim.run;
    const std::string& work = s.folders.work;
    // MODFANAL.DAT replaces MODFNAME.NAM in the work folder before SimulationBatches is built, so
    // every worker folder gets the name file that points at local parameter files.
    copyFile(work, "MODFANAL.DAT", work, "MODFNAME.NAM");
    const int n = a.simulations();
    MonteCarloTotals totals = startMonteCarlo(m);
    MonteCarloInputs inputs(s, a);
    // The worker folders take the name file just copied.
    SimulationBatches batches(sim);
    // Every request starts as a copy of the optimal request, and each then gets a prepareModel
    // capturing its own run number.
    std::vector<SimulationRequest> requests(static_cast<size_t>(n), optimalRequest(rates));
    for (int i = 1; i <= n; ++i) {
        SimulationRequest& r = requests[static_cast<size_t>(i - 1)];
        // MonteCarloInputs::write stops the run when runs are asked for out of order, so these
        // callbacks must be invoked for runs 1 to n in sequence.
        r.prepareModel = [&inputs, i](SimulationContext& c) {
            inputs.write(i, c.folder);
            return inputs.files();
        };
    }
    s.ui().setProgressRange(0, n);
    // The index is zero-based and is shown as run i of n, together with the reliability so far.
    const auto announce = [&](size_t index) {
        const int i = static_cast<int>(index) + 1;
        s.ui().setProgressPosition(i);
        s.ui().setStatus(1, format("Simulation %5d of %5d", i, n));
        s.ui().setStatus(
            2, format("Reliability Estimate (so far) = %15.3lf %%", totals.reliabilityPercent()));
        s.ui().refresh();
    };
    // The archives of every run are in the work folder when it is delivered; the work folder
    // keeps the simulators' outputs of the last run, as after runs one at a time.
    const auto deliver = [&](size_t index, SimulationContext& ran, const SimulationOutcome& out) {
        // The last run's simulator outputs are copied into the work folder only when that run was
        // simulated in another folder.
        if (static_cast<int>(index) + 1 == n && &ran != &sim) copySimulatorOutputs(ran, work);
        // simulatedOptimal ends the run if this simulation did not qualify; otherwise its values
        // are added to the totals.
        accumulateSimulation(totals, simulatedOptimal(sim, out, m), tolerance);
    };
    batches.simulate(requests, announce, deliver);
    appendMonteCarloSection(m, totals.kinds, n, totals.reliabilityPercent(),
                            joinPath(work, "ANALYSIS.OUT"));
}

// Every run removes VALTO.SIM from the work folder when it ends. An analysis started after the
// optimization has finished writes it again from the best strategy of the STIR.OUT the
// optimization left, evaluated as the optimization evaluated it (the genetic algorithm's penalty
// coefficient for OP2).
void ensureValtoSim(RunContext& s) {
    const std::string& work = s.folders.work;
    // The function does nothing when VALTO.SIM already exists or when there is no STIR.OUT to
    // rebuild it from.
    if (fileExists(work, "VALTO.SIM") || !fileExists(work, kStirOut)) return;
    EvaluationState e;
    // The penalty coefficient is read from GA.DAT only for OP2 when that file exists; otherwise
    // the EvaluationState default is kept.
    if (s.problem.stimuli.OP == 2 && fileExists(s.folders.data, "GA.DAT"))
        e.penaltyCoefficient = readGaDat(s, 2).C;
    setObjectiveScale(s.problem, e, joinPath(work, kStirOut));
    StirReader reader(joinPath(work, kStirOut), stirLayout(s.problem), true);
    StirRow row, best;
    Evaluation bestValue;
    bool found = false;
    while (reader.next(row) == StirReader::Next::Row) {
        const Evaluation v =
            evaluateStrategy(s.problem, e, row.values, ValueSource::StirRow, e.penaltyCoefficient);
        // The smallest penalized value wins. The strict comparison keeps the earliest row on a
        // tie.
        if (!found || v.penalized < bestValue.penalized) {
            best = row;
            bestValue = v;
            found = true;
        }
    }
    // An empty STIR.OUT writes no VALTO.SIM, and the later readValtoSim then stops because it
    // cannot open the file.
    if (!found) return;
    s.log.printf("\n VALTO.SIM written from strategy %s of STIR.OUT, the best of the last run",
                 best.name.c_str());
    // The row's feasibility is written as the status and its penalized value as the objective.
    writeValtoSim(resultModel(s, best.values, bestValue.feasibility, bestValue.penalized,
                              bestValue.objectiveValues),
                  work);
}

// The strategy of VALTO.SIM simulated in sim's folder with the problem as it stands (nothing is
// read again but VALTO.SIM), compared in ANALYSIS.OUT, and its Monte Carlo analysis when a asks.
void analyzeInFolder(SimulationContext& sim, const AnalysisSettings& a) {
    RunContext& s = sim.run;
    const std::string& work = s.folders.work;
    const StirLayout layout = stirLayout(s.problem);
    // An all-zero row only sizes the result model; readValtoSim overwrites its values.
    std::vector<double> zeros(static_cast<size_t>(layout.valuesPerRow()), 0.0);
    ResultModel m = resultModel(
        s, zeros, 1, 0, std::vector<double>(static_cast<size_t>(s.problem.objectives.NOBJ), 0.0));
    readValtoSim(s, m, work);
    if (s.problem.stimuli.OP == 4)
        s.log.printf(
            "\n* VALTO is performing the analysis step to evaluate optimal strategy "
            "resulting from ANN-GA optimization");
    const BlockRates rates = optimalRates(m, s.problem.stimuli);
    // The comparison section is written as section 1.
    if (a.analysisSwitch > 0) {
        takeSimulatedValues(m, simulateOptimal(sim, rates, m));
        writeAnalysisSection(m, work, 1);
    }
    if (a.Nsim != 0) {
        // Without the comparison the Monte Carlo section starts the report.
        if (a.analysisSwitch <= 0) deleteFile(work, "ANALYSIS.OUT");
        monteCarlo(sim, a, rates, m, s.config.postOptInfeasibilityTol);
    }
}

}  // namespace

// Counts below 0 are clamped to 0 and periods to at least 1. The minimum starts at the largest
// double and the maximum at its negative, so the first simulated value replaces both.
MonteCarloTotals startMonteCarlo(const ResultModel& m) {
    MonteCarloTotals t;
    for (int k = 0; k < 15; ++k) {
        const int count = std::max(0, m.kinds[static_cast<size_t>(k)].count);
        const int periods = std::max(1, periodsOf(m, k));
        MonteCarloKind& acc = t.kinds[static_cast<size_t>(k)];
        acc.ANMIN.create(1, count, 1, periods, "ANMIN");
        acc.ANMAX.create(1, count, 1, periods, "ANMAX");
        acc.ANAVG.create(1, count, 1, periods, "ANAVG");
        acc.ANVAR.create(1, count, 1, periods, "ANVAR");
        acc.ANFAIL.create(1, count, 1, periods, "ANFAIL");
        for (int i = 1; i <= count; ++i)
            for (int p = 1; p <= periods; ++p) {
                acc.ANMIN(i, p) = std::numeric_limits<double>::max();
                acc.ANMAX(i, p) = -std::numeric_limits<double>::max();
                acc.ANAVG(i, p) = acc.ANVAR(i, p) = 0;
                acc.ANFAIL(i, p) = 0;
            }
    }
    return t;
}

// The decision rates and pumping group totals only mark the simulation as violated. Only the
// state-variable kinds update the per-entry statistics.
bool accumulateSimulation(MonteCarloTotals& totals, const ResultModel& r, double t) {
    bool violated = false;
    for (const RateResults* rates : {&r.pumpingBlocks, &r.diversionBlocks})
        for (int i = 1; i <= rates->count; ++i)
            for (int p = 1; p <= r.nper; ++p)
                violated =
                    outside(at(rates->OBJ, i, p), at(rates->LO, i, p), at(rates->UP, i, p), t) ||
                    violated;
    const GroupResults& g = r.pumpingGroups;
    for (int i = 1; i <= g.count; ++i)
        for (int p = 1; p <= r.nper; ++p) {
            // Only a flag of exactly 1 is tested here, unlike the writer of VALTO.SIM, which takes
            // any positive flag.
            if (at(g.FLAG, i, p) != 1) continue;
            double total = 0;
            // A positive member is a well index; a negative member is a pumping block numbered
            // -member. For example, members {3, -2} give wells(3, p) plus block 2's rate.
            for (int member : g.members[static_cast<size_t>(i - 1)])
                total += member > 0 ? at(r.wells, member, p) : at(r.pumpingBlocks.OBJ, -member, p);
            violated = outside(total, at(g.LO, i, p), at(g.UP, i, p), t) || violated;
        }
    for (int k = 0; k < 15; ++k) {
        const KindResults& kind = r.kinds[static_cast<size_t>(k)];
        MonteCarloKind& acc = totals.kinds[static_cast<size_t>(k)];
        for (int i = 1; i <= kind.count; ++i)
            for (int p = 1; p <= periodsOf(r, k); ++p) {
                if (at(kind.FLAG, i, p) != 1) continue;
                const double v = at(kind.OBJ, i, p), lo = at(kind.LO, i, p), up = at(kind.UP, i, p);
                // The lower and upper tests each add to ANFAIL on their own.
                if (v < lo && std::fabs(lo - v) > t * std::fabs(v)) {
                    ++acc.ANFAIL(i, p);
                    violated = true;
                }
                if (v > up && std::fabs(up - v) > t * std::fabs(v)) {
                    ++acc.ANFAIL(i, p);
                    violated = true;
                }
                // ANAVG and ANVAR hold the running sum and the sum of squares, not yet an average
                // or a variance.
                acc.ANAVG(i, p) += v;
                acc.ANVAR(i, p) += v * v;
                acc.ANMIN(i, p) = std::min(acc.ANMIN(i, p), v);
                acc.ANMAX(i, p) = std::max(acc.ANMAX(i, p), v);
            }
    }
    ++totals.simulations;
    if (violated) ++totals.failures;
    return violated;
}

// Outside mode 3, the title is set, ANALYSIS.DAT is preprocessed, and MASTER.DAT is read unless
// the run is automated. Mode 3 keeps the defaults: comparison on and Nsim 0.
void analyzeOptimalStrategy(RunContext& s, int mode) {
    const std::string& work = s.folders.work;
    if (mode != 3) {
        s.ui().setTitle("VALTO: Analysis in Progress ....");
        s.ui().refresh();
        preprocess(s, "ANALYSIS.DAT", "ANALYSIS.001");
        if (s.category != kCategoryAutomated) {
            preprocess(s, "MASTER.DAT", "MASTER.001");
            readMasterDat(s);
        }
    }
    readProblem(s);
    const StimuliModel& st = s.problem.stimuli;
    if (st.OP == 0 || st.OP == 1) errorAndEnd("VALTO cannot perform analysis for OP0 or OP1.");
    AnalysisSettings a;
    a.analysisSwitch = 1;
    if (mode != 3) a = readAnalysisDat(s);
    // A local file missing from STIMULI.DAT's MODFLOW files would never be read by the
    // simulations, so the run stops.
    for (const std::string& name : a.localFiles())
        if (!modflowFileListed(st, name))
            stopWith(format("The file %s of ANALYSIS.DAT (data table 4) is not a MODFLOW file of "
                            "STIMULI.DAT (data table 2), so the Monte Carlo simulations would "
                            "not read it.",
                            name.c_str()),
                     -1);
    if (a.Nsim != 0) {
        // Grid files are prepared only for generated fields. Both Monte Carlo cases need the
        // rewritten name file.
        if (a.Nsim > 0) prepareGridFiles(s);
        writeMonteCarloNameFile(s, a.localFiles());
    }
    // This must run before analyzeInFolder, which reads VALTO.SIM.
    ensureValtoSim(s);
    SimulationContext sim(s, work);
    prepareSimulationFolder(sim.layout, work);
    analyzeInFolder(sim, a);
    if (mode != 3) {
        s.ui().setTitle("VALTO");
        // Only mode 1 shows the report at the end.
        if (mode == 1) s.ui().showFile(joinPath(work, "ANALYSIS.OUT"));
    }
}

// The comparison runs without Monte Carlo. The archives of simulation 29999 are deleted unless
// keepATF is 1.
void analyzeRunOptimum(SimulationContext& sim) {
    AnalysisSettings a;
    a.analysisSwitch = 1;
    analyzeInFolder(sim, a);
    if (sim.run.problem.master.keepATF != 1) deleteArchives(sim.folder, kAnalysisSimulation);
}

// The simulation runs in the work folder. Its STIR row is returned through row, and the comparison
// goes into the section of the given realization.
std::vector<double> analyzeCycleOptimum(RunContext& s, ResultModel& m, int realization) {
    SimulationContext sim(s, s.folders.work);
    std::vector<double> row;
    takeSimulatedValues(m, simulateOptimal(sim, optimalRates(m, s.problem.stimuli), m, &row));
    writeAnalysisSection(m, s.folders.work, realization);
    return row;
}

}  // namespace valto
