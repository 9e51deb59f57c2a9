/*
 * Simulates the strategies of OP0 and OP1 campaigns, builds their strategy table rows in STIR.$$$,
 * and then runs the STIR steps that copy, trim, combine and evaluate those rows. runCampaign
 * builds every request first and hands them to SimulationBatches, whose callbacks announce each
 * strategy and deliver its outcome, in strategy order, to the Campaign. The Campaign logs, writes
 * the OP0 status line, replaces unqualified OP1 strategies by spares and records rows through
 * CampaignRows. CampaignRows runs the background reference once, before its first row, when the
 * configuration asks for it. runOp0Branch and runOp1Branch read the inputs each branch needs,
 * check option clashes and then call stirSteps, except that OP0 with an active stochastic model
 * goes to the caller's stochastic step.
 */
#include "strategies/campaign.h"

#include <algorithm>
#include <optional>

#include "core/folders.h"
#include "core/format.h"
#include "core/preprocess.h"
#include "core/stop.h"
#include "core/stop_flag.h"
#include "formats/stir_file.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "models/archives.h"
#include "models/simulation.h"
#include "models/well_package.h"
#include "parallel/simulation_batch.h"
#include "results/checkpoint.h"
#include "strategies/random_strategies.h"
#include "strategies/stir_evaluation.h"
#include "strategies/stir_type1.h"
#include "strategies/stir_writer.h"

namespace valto {

namespace {

// State shared by the callbacks of one campaign in the work folder; u counts spares over the whole
// campaign, background included, so spare numbers run upwards from NSIMS + 1 and none is used
// twice.
struct Campaign {
    RunContext& s;
    SimulationContext& sim;  // the work folder
    // Set by runCampaign before the batch starts; while null, every simulation runs directly in
    // its folder.
    SimulationBatches* batches = nullptr;
    bool simulationLog = false;  // the OP0 simulation log "SimulationLog.OUT"
    int u = 0;                   // unqualified simulations replaced so far
    // Holds the flow minutes of the current strategy, so the transport entry can print their sum.
    double totalMinutes = 0;
    // Opened only under OP0.
    File status{};
    CampaignRows rows{sim};

    bool transport() const { return s.problem.stimuli.mt3dmsFileCount > 0; }
    // QERN3_flag 2 turns off every balance judgment in the campaign.
    bool modflow() const { return s.problem.stimuli.QERN3_flag != 2; }

    // The strategy table row of the spare that replaced strategy q, so that the table records
    // the rates that were simulated under q.
    void takeSpare(int q, int spare) {
        // The rates of every stress period and well block, and the DBRATES row of every block, are
        // overwritten.
        StimuliModel& st = s.problem.stimuli;
        for (int p = 1; p <= st.NPER; ++p)
            for (int b = 1; b <= st.NWB; ++b) st.WBRATES(q, p, b) = st.WBRATES(spare, p, b);
        for (int b = 1; b <= st.NDB; ++b) st.DBRATES(q, b) = st.DBRATES(spare, b);
    }

    // A simulation run at once in `at` (the work folder or a worker folder).
    SimulationOutcome simulateAgain(SimulationContext& at, const SimulationRequest& request) {
        // Replacement runs go through the batch when one exists, in the folder passed in.
        return batches ? batches->simulateAgain(at, request) : simulateStrategy(at, request);
    }
    void unqualified(SimulationContext& at, int q, bool background);
    void background();
    void announce(int q, int first);
    SimulationRequest request(int q, const BlockRates& rates) const;
    void deliverOp1(SimulationContext& at, int q, const SimulationOutcome& out);
    void deliverOp0(int q, const SimulationOutcome& out);
    void flowLogEntry(int q, const SimulationLogValues& values);
    void transportLogEntry(int q, const SimulationLogValues& values);
};

// Replaces an unqualified simulation by the next spare strategy until one is qualified or the
// allowed percentage of unqualified simulations is used up. The background simulation is run
// again as it is.
void Campaign::unqualified(SimulationContext& at, int q, bool isBackground) {
    // The allowance is a share of NSIMS, not of the strategies left. Example: 5 percent of 200
    // strategies allows 10 replacements; the 11th ends the run.
    const int nsims = s.problem.stimuli.NSIMS;
    const double allowed = s.config.maxUnqualifiedPercent / 100.0 * nsims;
    for (;;) {
        s.log.printf(isBackground
                         ? "\n !!! MODFLOW simulation did not meet the volume balance requirement, "
                           "an alternative strategy is generated.\n"
                         : "\n !!! MODFLOW simulation did not meet the volume balance requirement, "
                           "an other strategy is generated.\n");
        // u grows before the limit check, so the spare number NSIMS + u is never reused.
        ++u;
        if (u > allowed) stopWith(kUnqualifiedLimit, 0);
        checkStopRequest();
        const int spare = nsims + u;
        // The background has no spare rates: it is run again with a null rates pointer under
        // number 0.
        const BlockRates spareRates = isBackground ? BlockRates{} : ratesOf(s, spare);
        SimulationRequest request;
        request.rates = isBackground ? nullptr : &spareRates;
        request.number = q;
        request.reportedAs = spare;
        request.keepWellFile = false;
        const SimulationOutcome out = simulateAgain(at, request);
        if (out.qualified()) {
            // Only a strategy takes the spare's rates into row q; the loop ends on the first
            // qualified run, and a spare that fails too moves on to the next one.
            if (!isBackground) takeSpare(q, spare);
            return;
        }
        // Transport failures get a message of their own; either way the volume-balance line is
        // logged again before the next spare.
        if (out.result == SimulationResult::TransportUnqualified)
            s.log.printf(isBackground
                             ? "\n !!! The MT3DMS simulation did not meet the mass balance "
                               "requirement. Another strategy is generated.\n"
                             : "\n !!! MT3DMS simulation did not meet the mass balance "
                               "requirement, an other strategy is generated.\n");
    }
}

void Campaign::background() {
    s.ui().setStatus(2, "Background Simulation");
    s.ui().setStatus(3, "");
    s.ui().refresh();
    SimulationRequest request;
    request.number = 0;
    request.keepWellFile = false;
    // The background runs flow only, and is judged only when flow is judged at all.
    request.transport = false;
    request.judge = modflow();
    // This runs before any batch exists, so a replacement of the background runs directly in the
    // work folder.
    if (!simulateStrategy(sim, request).qualified() && modflow()) unqualified(sim, 0, true);
    // Number 0 appends no row, but the first call can trigger the background reference, and
    // archive set 0 is deleted unless archives are kept.
    recordSimulation(s, rows, 0);
}

SimulationRequest Campaign::request(int q, const BlockRates& rates) const {
    SimulationRequest request;
    // The request keeps only a pointer, so the rates must stay in place until the batch is done.
    request.rates = &rates;
    request.number = q;
    request.judge = modflow();
    // Only OP0 passes 12 as unqualifiedArchive; OP1 keeps the default.
    if (s.problem.stimuli.OP == 0) request.unqualifiedArchive = 12;
    return request;
}

void Campaign::announce(int q, int first) {
    const int nsims = s.problem.stimuli.NSIMS;
    s.ui().setProgressPosition(q - first + 1);
    s.ui().setStatus(2, format("Simulation %4d of %4d", q, nsims));
    s.ui().refresh();
    // The run-location header is written when strategy 1 is announced, so a campaign that starts
    // or resumes past strategy 1 writes none.
    if (s.problem.stimuli.OP == 0 && modflow() && q == 1 && simulationLog) {
        File log = openOrStop(sim.folder, kSimulationLogFile, "at");
        log.printf("\n\n ***RUN Location: %s\n", s.folders.data.c_str());
        log.close();
    }
}

void Campaign::deliverOp1(SimulationContext& at, int q, const SimulationOutcome& out) {
    // Under OP1 an unqualified strategy is replaced before its row is written, so when flow is
    // judged the row holds a qualified run.
    if (modflow() && !out.qualified()) {
        if (out.result == SimulationResult::TransportUnqualified)
            s.log.printf(
                "\n !!! MT3DMS simulation did not meet the mass balance requirement, an "
                "other strategy is generated.\n");
        // The replacement runs in the folder of the failed simulation.
        unqualified(at, q, false);
    }
    recordSimulation(s, rows, q);
}

void Campaign::flowLogEntry(int q, const SimulationLogValues& values) {
    if (!simulationLog) return;
    File log = openOrStop(sim.folder, kSimulationLogFile, "at");
    // The realization in this log line is always 1.
    log.printf("\n Sim#%d MR_%d  Duration Modflow {min}: %3.4lf", q, 1, values.flowMinutes);
    log.printf("\n Modflow percentage discrepancy for each stress period:\t");
    for (double d : values.flowDiscrepancies) log.printf("%3.6f", d);
    log.close();
    // Assigned, not added, so the total starts afresh with each strategy.
    totalMinutes = values.flowMinutes;
}

void Campaign::transportLogEntry(int q, const SimulationLogValues& values) {
    if (!simulationLog) return;
    File log = openOrStop(sim.folder, kSimulationLogFile, "at");
    log.printf("\n Sim.#%d MR_%d  Duration MTD3DMS {min}: %3.4lf", q, 1, values.transportMinutes);
    log.printf("\n MTD3MS percentage mass balance error for each specie:\t");
    for (double d : values.speciesDiscrepancies) log.printf("%3.6f", d);
    totalMinutes += values.transportMinutes;
    log.printf("\n TOTAL DURATION MODFLOW + MTD3MS run: %3.4lf", totalMinutes);
    log.close();
}

void Campaign::deliverOp0(int q, const SimulationOutcome& out) {
    // Without flow judging the strategy is always marked 1 and recorded.
    if (modflow()) {
        flowLogEntry(q, out.log);
        // Rejected OP0 strategies are not replaced: they get status 0 and no row.
        if (!out.flowQualified) {
            s.log.printf(
                "\n !!! MODFLOW simulated strategy #%d did not meet the volume balance "
                "requirement.\n",
                q);
            status.printf("%10d %2d\n", q, 0);
            return;
        }
        if (out.transportRan) {
            if (!out.qualified()) {
                s.log.printf(
                    "\n !!! MT3DMS simulated strategy #%d did not meet the mass balance "
                    "requirement.\n",
                    q);
                // The transport entry is written even for a rejected transport run, before the
                // status line.
                transportLogEntry(q, out.log);
                status.printf("%10d %2d\n", q, 0);
                return;
            }
            transportLogEntry(q, out.log);
        }
        // The run log already names the user program that failed.
        if (out.result == SimulationResult::UserProgramFailed) {
            status.printf("%10d %2d\n", q, 0);
            return;
        }
    }
    // Status 1 is written before the row is recorded.
    status.printf("%10d %2d\n", q, 1);
    recordSimulation(s, rows, q);
}

}  // namespace

void CampaignRows::write(int q, const std::string& stirName) {
    // Only the first write, whatever its q, may run the background reference; later writes only
    // append.
    if (!called_) {
        called_ = true;
        if (sim_.run.config.backgroundSimulation || wantsType1Differences(sim_.run))
            runBackgroundReference(sim_);
    }
    // Number 0 stands for the background and appends nothing.
    if (q > 0) appendCampaignRow(sim_, stirName, q);
}

void recordSimulation(RunContext& s, CampaignRows& rows, int q) {
    rows.write(q, kStirWorking);
    // Archives are deleted from the work folder, whatever folder the simulation ran in.
    if (s.problem.master.keepATF != 1) deleteArchives(s.folders.work, q);
}

void runBackgroundReference(SimulationContext& sim) {
    RunContext& s = sim.run;
    // The folder and the well mass list are set up again here, so the reference does not depend on
    // what ran in the folder before.
    prepareSimulationFolder(sim.layout, sim.folder);
    writeWellMassList(sim);
    s.ui().setStatus(1, "");
    s.ui().refresh();
    // The reference run is taken as it comes: no balance check decides anything here.
    SimulationRequest request;
    request.number = 0;
    request.keepWellFile = false;
    request.judge = false;
    simulateStrategy(sim, request);
    // Background values come from this run whether or not it met the balance requirements.
    writeBackgroundValues(sim);
    s.ui().setStatus(1, "");
    s.ui().refresh();
    // Archive set 0 is kept only when keepATF is 1.
    if (s.problem.master.keepATF != 1) deleteArchives(sim.folder, 0);
}

void runCampaign(RunContext& s) {
    SimulationContext sim(s, s.folders.work);
    prepareSimulationFolder(sim.layout, sim.folder);
    const StimuliModel& st = s.problem.stimuli;
    Campaign c{s, sim};
    const int op = st.OP;
    // The simulation log needs OP0, the master flag at 1 and the convergence check not skipped.
    c.simulationLog = op == 0 && s.problem.master.simulationLog == 1 && !st.skipConvergenceCheck;
    const int first = std::max(1, st.firstSimulation);
    const int nsims = st.NSIMS;
    if (op == 0) c.status = openOrStop(sim.folder, kStatusFileOp0, "wt");
    s.ui().setProgressRange(first, nsims);
    s.ui().setProgressPosition(1);
    writeWellMassList(sim);
    // The background, if any, runs before the first strategy, and the spares it uses count against
    // the same limit.
    if (s.config.type1a || s.config.backgroundSimulation) c.background();
    // OP1 writes a checkpoint after every recorded simulation and continues from it (--resume).
    std::optional<CampaignCheckpoint> checkpoint;
    // A checkpoint exists for every OP1 run and for any resumed run; recording continues at its
    // resume point.
    if (op == 1 || s.resume) checkpoint.emplace(s, first, kStirWorking);
    const int from = checkpoint ? checkpoint->resumeAt() : first;
    // Resuming restores the spare count, so new spares continue after the ones already used.
    if (checkpoint && s.resume) c.u = checkpoint->sparesUsed();
    SimulationBatches batches(sim);
    c.batches = &batches;
    std::vector<BlockRates> rates;
    std::vector<SimulationRequest> requests;
    // All rates are built before any request takes their addresses; a later push_back could
    // reallocate the vector and leave the requests pointing at freed storage.
    for (int q = from; q <= nsims; ++q) rates.push_back(ratesOf(s, q));
    for (int q = from; q <= nsims; ++q)
        requests.push_back(c.request(q, rates[static_cast<size_t>(q - from)]));
    // Strategies are taken in order, so rows, spares and log lines come out as in a run of one
    // simulation at a time.
    batches.simulate(
        requests, [&](size_t i) { c.announce(from + static_cast<int>(i), first); },
        [&](size_t i, SimulationContext& at, const SimulationOutcome& out) {
            const int q = from + static_cast<int>(i);
            if (op == 0)
                c.deliverOp0(q, out);
            else
                c.deliverOp1(at, q, out);
            // The checkpoint is updated after each recorded strategy, with the spares used so far.
            if (checkpoint) checkpoint->recorded(q, c.u);
            // Progress counts from first. Example: first 3 and NSIMS 10 give positions 1 to 8 of
            // 8.
            s.ui().progressUpdate(
                {RunProgress::Unit::Simulation, 0, q - first + 1, nsims - first + 1});
        });
    if (op == 0) c.status.close();
}

namespace {

constexpr const char* kNeedRhs =
    "You must create RHS.DAT if you selected the option to compute objective values for the "
    "developed strategies (second entry of data table 6 in MASTER.DAT).";
constexpr const char* kNeedObjectives =
    "You must create OBJECTIVES.DAT if you selected the option to compute objective values for "
    "the developed strategies (second entry of data table 6 in MASTER.DAT).";

void readObjectiveInputs(RunContext& s) {
    // Both files are checked before either is read, so a missing OBJECTIVES.DAT stops the run
    // before RHS.DAT is preprocessed.
    if (!fileExists(s.folders.data, "RHS.DAT")) stopWith(kNeedRhs, -1);
    if (!fileExists(s.folders.data, "OBJECTIVES.DAT")) stopWith(kNeedObjectives, -1);
    preprocess(s, "RHS.DAT", "RHS.001");
    preprocess(s, "objectives.DAT", "objectives.001");
    readRhsDat(s, 2);
    readObjectivesDat(s);
}

void readZoneViolationInputs(RunContext& s) {
    // Needed only when zone violation files are kept.
    if (!s.problem.master.KeepZV) return;
    if (!fileExists(s.folders.data, "RHS.DAT"))
        stopWith(
            "You must create RHS.DAT if you selected the option to save the zone violation "
            "file for each simulation (data table 4 of MASTER.DAT)",
            -1);
    preprocess(s, "RHS.DAT", "RHS.001");
    readRhsDat(s, 2);
}

void readMasterAgain(RunContext& s) {
    // Automated runs keep the master settings already read.
    if (s.category == kCategoryAutomated) return;
    preprocess(s, "MASTER.DAT", "MASTER.001");
    readMasterDat(s);
}

void checkOptionClashes(RunContext& s) {
    const ConstraintsModel& c = s.problem.constraints;
    // Combining STIR files requires the create-only flag 2 in MASTER.DAT.
    if (c.FLAG2 == 1 && s.problem.master.stirCreationFlag == 1)
        stopWith(
            "To combine STIR files (FLAG2 = 1 in data table 0 in CONSTRAINTS.DAT) you must "
            "specify the create-STIR-file-only option (flag = 2) in data table 6 of "
            "MASTER.DAT",
            -1);
    if (c.FLAG2 == 1 && c.FLAG1 > 0)
        stopWith(
            "You cannot select the creating STIR_temp#.$$$ option (FLAG1 > 0) and the "
            "combine STIR file option (FLAG2 = 1) simultaneously (data table #0 in "
            "CONSTRAINTS.DAT)",
            -1);
}

// Rows first..last of STIR.$$$ appended to STIR_temp<FLAG1>.$$$.
void keepRowsInTempFile(RunContext& s) {
    const ConstraintsModel& c = s.problem.constraints;
    const std::string& work = s.folders.work;
    const StirLayout l = stirLayout(s.problem);
    StirReader reader(joinPath(work, kStirWorking), l, true);
    File out = openOrStop(work, format("STIR_temp%d.$$$", c.FLAG1), "at");
    StirRow row;
    // Rows are counted from 1 in file order; reading stops at flag1LastSimulation or at the end of
    // STIR.$$$, and rows before flag1FirstSimulation are skipped. Example: first 3 and last 5
    // append rows 3, 4 and 5.
    for (int k = 1; k <= c.flag1LastSimulation && reader.next(row) == StirReader::Next::Row; ++k) {
        if (k < c.flag1FirstSimulation) continue;
        out.printf("%11s ", row.name.c_str());
        for (double v : row.values) out.printf(" %*.*lg ", kStirWidth, kStirPrecision, v);
        out.printf("\n");
    }
    out.close();
}

// Steps 9 to 12 of the OP1 branch (and of OP0, which copies STIR.$$$ to STIR.OUT also without
// FLAG1).
void stirSteps(RunContext& s, const CampaignSteps& steps) {
    const std::string& work = s.folders.work;
    const ConstraintsModel& c = s.problem.constraints;
    const int flag = s.problem.master.stirCreationFlag;
    // Flag 1 simulates the strategies; flag 2 only writes their rows; flag 2 with FLAG2 1 combines
    // existing files through the caller's step.
    if (flag == 1 && c.FLAG2 == 0) {
        runCampaign(s);
        copyFile(work, kStirWorking, work, kStirOut);
        if (c.FLAG1 > 0) {
            keepRowsInTempFile(s);
            copyFile(work, kStirWorking, work, kStirOut);
        }
    } else if (flag == 2 && c.FLAG2 == 0) {
        // Without FLAG1 the rows go straight to STIR.$$$, with it to the numbered temp file; the
        // target is deleted first, so it holds only this run's rows.
        const std::string target = c.FLAG1 > 0 ? format("STIR_temp%d.$$$", c.FLAG1) : kStirWorking;
        deleteFile(work, target);
        SimulationContext sim(s, work);
        CampaignRows rows(sim);
        // A row is written for every strategy from first with no simulation, though the first
        // write may still run the background reference.
        for (int q = std::max(1, s.problem.stimuli.firstSimulation); q <= s.problem.stimuli.NSIMS;
             ++q)
            rows.write(q, target);
        if (c.FLAG1 > 0) copyFile(work, target, work, kStirWorking);
        // STIR.OUT is produced here only with FLAG1 or under OP0.
        if (c.FLAG1 > 0 || s.problem.stimuli.OP == 0) copyFile(work, kStirWorking, work, kStirOut);
    } else if (flag == 2 && c.FLAG2 == 1) {
        steps.stirCreation();
        // The combined STIR.OUT is copied back, so STIR.$$$ matches it.
        copyFile(work, kStirOut, work, kStirWorking);
    }
    // Type 1 differences need STIR.OUT; without it they are skipped with no message.
    if (wantsType1Differences(s) && fileExists(work, kStirOut)) {
        const int rows = writeType1Differences(s);
        s.log.printf(
            "\n %d type 1 strategies with their changes from the background simulation "
            "are written to STIR_Type1.OUT",
            rows);
    }
    // Objective evaluation follows every path above when requested.
    if (s.problem.master.computeObjectives) runStirEvaluationSequence(s);
}

}  // namespace

void runOp0Branch(RunContext& s, const CampaignSteps& steps) {
    s.ui().setTitle("VALTO: Evaluating User Inputed Strategies....");
    s.ui().refresh();
    readMasterAgain(s);
    // Under OP0 both objective files are required before CONSTRAINTS.DAT is even read.
    const bool objectives = s.problem.master.computeObjectives != 0;
    if (objectives) {
        if (!fileExists(s.folders.data, "RHS.DAT")) stopWith(kNeedRhs, -1);
        if (!fileExists(s.folders.data, "OBJECTIVES.DAT")) stopWith(kNeedObjectives, -1);
    }
    preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
    readConstraintsDat(s);
    if (objectives) readObjectiveInputs(s);
    readZoneViolationInputs(s);
    checkOptionClashes(s);
    // An active stochastic model takes all the remaining OP0 work; no STIR step or deletion
    // happens here.
    if (s.problem.stochastic.active) {
        steps.stochasticModel();
        return;
    }
    // STIR.$$$ is removed before and after, so no rows carry over from an earlier run and the
    // working table does not outlast the branch.
    deleteFile(s.folders.work, kStirWorking);
    stirSteps(s, steps);
    deleteFile(s.folders.work, kStirWorking);
}

void runOp1Branch(RunContext& s, const CampaignSteps& steps) {
    preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
    readConstraintsDat(s);
    if (s.problem.master.computeObjectives) readObjectiveInputs(s);
    // OP1 reads the objective inputs before MASTER.DAT is read again, so computeObjectives comes
    // from the earlier reading.
    readMasterAgain(s);
    readZoneViolationInputs(s);
    deleteFile(s.folders.work, kStirWorking);
    // Both tables are removed up front.
    deleteFile(s.folders.work, kStirOut);
    checkOptionClashes(s);
    // Strategies are generated only when they will be simulated here: flag 1 without combining.
    if (s.problem.constraints.FLAG2 == 0 && s.problem.master.stirCreationFlag == 1)
        generateOp1Strategies(s);
    deleteFile(s.folders.work, kStirWorking);
    stirSteps(s, steps);
    deleteFile(s.folders.work, kStirWorking);
}

}  // namespace valto
