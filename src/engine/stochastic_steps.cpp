// The analysis step and the stochastic model as the engine runs them: the entry of the stochastic
// model (SMI.DAT, then the run driver with every strategy under every realization) and the
// robustness evaluator that the OP0 branch hands over to.
#include <string>

#include "core/folders.h"
#include "core/format.h"
#include "core/messages.h"
#include "core/preprocess.h"
#include "core/stop.h"
#include "engine/operations.h"
#include "engine/run_steps.h"
#include "engine/session.h"
#include "formats/stir_file.h"
#include "input/readers.h"
#include "stochastic/analysis_step.h"
#include "stochastic/multi_realization.h"
#include "stochastic/robustness.h"
#include "stochastic/smi_file.h"
#include "strategies/stir_evaluation.h"

namespace valto {

namespace {

constexpr const char* kRobustnessFolder = "ROBUSTNESS EVALUATOR";

// Clears the stochastic model's state when its run ends, however it ends.
struct StochasticRun {
    explicit StochasticRun(Session& s) : s_(s) {}
    ~StochasticRun() { s_.problem.stochastic = StochasticLink{}; }
    StochasticRun(const StochasticRun&) = delete;
    StochasticRun& operator=(const StochasticRun&) = delete;

  private:
    Session& s_;
};

SmiSettings readSmi(Session& s) {
    preprocess(s, "SMI.DAT", "SMI.001");
    return readSmiDat(s);
}

// The run log's account of the stochastic model, written once the run driver has started the
// run's log (its start step clears the work folder).
void logStochasticStart(Session& s, const SmiSettings& smi) {
    switch (smi.operation) {
        case 0:
            s.log.printf("\n  STOCHASTIC MODEL for QERN3 OP0 is called - Robustness Evaluator");
            break;
        case 2:
            s.log.printf(
                "\n  STOCHASTIC MODEL for QERN3 OP2 is called - Multiple Realizations "
                "Optimization");
            break;
        case 4:
            s.log.printf(
                "\n  STOCHASTIC MODEL for QERN3 OP4 is called - Multiple Realizations "
                "Optimization");
            break;
        default:
            break;
    }
    s.log.printf("\n  *************************************************");
    s.log.printf("\n  ");
    s.log.printf("\n  Number of realizations is: %d", smi.realizations);
}

// The result folder of the robustness evaluator; STIR.OUT (and the objective results) stay in
// the work folder as well, the run log with them.
void archiveRobustnessRun(Session& s) {
    const std::string& work = s.folders.work;
    const std::string target = joinPath(work, kRobustnessFolder);
    moveMatching(work, "*.*", target, "");
    moveMatching(work, "Simulation_status_OP0.$$$", target, "");
    for (const char* name : {"STIR.OUT", "STIR_OBJ.OUT", "SIM.OUT"})
        copyFile(target, name, work, name);
    moveMatching(target, "msg.$$$", work, "");
}

// The OP0 branch with the stochastic model: the user strategies under every realization, the
// robustness summary, and the objectives of the strategies when MASTER.DAT asks for them.
void runRobustnessEvaluator(Session& s) {
    const std::string& work = s.folders.work;
    const SmiSettings smi = readSmi(s);
    logStochasticStart(s, smi);
    if (smi.summaryFlag == 1) {
        preprocess(s, "RHS.DAT", "RHS.001");
        readRhsDat(s, 2);
        s.ui().setTitle(
            "VALTO: Running user defined strategies for robustness analysis (Stochastic "
            "model)...");
    }
    std::vector<std::vector<bool>> simulated;
    if (smi.simulateFlag == 1) {
        deleteFile(work, kStirWorking);
        simulated = runRobustnessCampaign(s, smi);
        copyFile(work, kStirWorking, work, kStirOut);
        deleteFile(work, kStirWorking);
    } else if (!copyFile(s.folders.data, "STIR.DAT", work, kStirOut)) {
        stopWith("Cannot open " + joinPath(s.folders.data, "STIR.DAT") + ".", 0);
    }
    if (smi.summaryFlag == 1) {
        s.ui().setStatus(2, "VALTO is writing the robustness summary and reliability");
        s.ui().refresh();
        writeRobustnessReport(robustnessTable(s, smi, simulated), s.folders.data, work);
        s.ui().setStatus(2, "Robustness evaluator is completed");
        s.ui().refresh();
    }
    if (s.problem.master.computeObjectives) {
        if (smi.summaryFlag == 0) {
            preprocess(s, "RHS.DAT", "RHS.001");
            readRhsDat(s, 2);
        }
        const StochasticLink link = s.problem.stochastic;
        s.problem.stochastic.active = false;
        copyFile(work, kStirOut, work, kStirWorking);
        runStirEvaluationSequence(s);
        s.problem.stochastic = link;
    }
    housekeepingEnd(s);
    archiveRobustnessRun(s);
}

}  // namespace

void runAnalysisStep(Session& s, int mode) {
    // MASTER.DAT is read with the run header of STIMULI.DAT in place.
    preprocess(s, "STIMULI.DAT", "STIMULI.001");
    readRunHeader(s, s.problem.stimuli);
    analyzeOptimalStrategy(s, mode);
}

void runStochasticModel(Session& s) {
    // The OP0 branch of a stochastic run hands over here once it has read its input.
    if (s.problem.stochastic.active) {
        runRobustnessEvaluator(s);
        return;
    }
    StochasticRun run(s);
    preprocess(s, "STIMULI.DAT", "STIMULI.001");
    StimuliModel header;
    readRunHeader(s, header);
    const SmiSettings smi = readSmi(s);
    if (!smi.active())
        errorAndEnd(
            "The stochastic model is switched off in SMI.DAT (its first value is negative).");
    if (header.OP == 1 || header.OP == 3)
        stopWith(
            "You can only run the Stochastic Model for OPO (robustness evaluator), OP2 or OP4 "
            "(both multiple realizations optimization)",
            -1);
    if (header.OP != smi.operation)
        stopWith("You specified different OP flags in STIMULI.DAT and SMI.DAT", 0, Icon::Warning,
                 kNoticeCaption);
    s.problem.stochastic.active = true;
    s.problem.stochastic.smiOp = smi.operation;
    s.problem.stochastic.realizations = smi.realizations;

    const std::string& work = s.folders.work;
    if (smi.operation == 0)
        for (const char* name : {kStirOut, "STIR_OBJ.OUT", kRobustnessReport})
            deleteFile(work, name);
    for (int r = 1; r <= 20; ++r) {
        deleteFile(work, format("STIR_MR%d.OUT", r));
        deleteFile(work, format("STIR_MR%d_OBJ.OUT", r));
    }
    // The run driver opens the run log again after its start step.
    s.log.close();
    if (smi.operation == 4) {
        // MASTER.DAT is read with the run header of STIMULI.DAT in place.
        readRunHeader(s, s.problem.stimuli);
        runStochasticOp4(s, smi, [&s, &smi] { logStochasticStart(s, smi); });
        return;
    }
    if (smi.operation != 2) {
        runDriver(s);
        return;
    }
    // OP2: every strategy of the genetic algorithm under every realization.
    MultiRealizationOp2 realizations(s, smi);
    realizations.onFirstSimulation = [&s, &smi] { logStochasticStart(s, smi); };
    s.heuristics.realizations = realizations.hooks();
    struct Unhook {
        RealizationHooks& hooks;
        ~Unhook() { hooks = RealizationHooks{}; }
    } unhook{s.heuristics.realizations};
    runDriver(s);
}

}  // namespace valto
