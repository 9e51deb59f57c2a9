/*
 * Drives an OP2 run. It reads the problem files, GA.DAT and, depending on the category and the
 * flags, MASTER.DAT, STIR.DAT and TS.DAT; writes the input echo; and checks that the group
 * definitions match. It then runs the genetic algorithm once, or once per periodloop, ranking
 * STIR.OUT after each run. When tabu search is on and subset option 1 is set, it then runs the
 * subset procedure. HeuristicsSession carries the tabu settings both as read and as scaled, and
 * startTabuSettings resets the scaled copy before every runGeneticAlgorithm call. The Op2Steps
 * callbacks supply the housekeeping and the rereading of the problem that belong to the engine.
 */
#include "heuristics/op2.h"

#include <algorithm>
#include <cmath>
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
#include "heuristics/ga_kernel.h"
#include "heuristics/ga_settings.h"
#include "heuristics/group_check.h"
#include "heuristics/input_echo.h"
#include "heuristics/subset_pattern.h"
#include "heuristics/tabu.h"
#include "heuristics/ts_settings.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "models/archives.h"
#include "models/simulation.h"
#include "models/simulators.h"
#include "models/well_package.h"
#include "results/reports.h"
#include "results/run_checkpoint.h"
#include "strategies/campaign.h"
#include "strategies/objective.h"
#include "strategies/one_simulation.h"
#include "strategies/random_strategies.h"
#include "strategies/stir_evaluation.h"
#include "strategies/stir_writer.h"

namespace valto {

namespace {

// Each DAT file is preprocessed into its .001 copy before its reader runs. Announcing is off while
// CONSTRAINTS and RHS are read, and back on afterwards. RHS is read in mode 2.
void readProblemFiles(RunContext& s) {
    preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
    preprocess(s, "RHS.DAT", "RHS.001");
    s.announce = false;
    readConstraintsDat(s);
    readRhsDat(s, 2);
    s.announce = true;
    preprocess(s, "OBJECTIVES.DAT", "OBJECTIVES.001");
    readObjectivesDat(s);
}

// STIR.OUT evaluated into STIR_OBJ.OUT; when ranked, with its statistics and the rankings kept
// as STIR_RANK.OUT and STIR_RANK_OBJ.OUT.
void evaluateStirOut(RunContext& s, double C, bool ranked, bool subsetFiles = false,
                     bool allPeriods = false) {
    const std::string& work = s.folders.work;
    EvaluationState e;
    e.penaltyCoefficient = C;
    // The objective scale is set from STIR.OUT before either path runs, so ranking and plain
    // evaluation both use it.
    setObjectiveScale(s.problem, e, joinPath(work, kStirOut));
    // The ranked path returns after rankStirOut. The other path builds a kind 1 request that
    // writes the objective list STIR_OBJ.OUT.
    if (ranked) {
        rankStirOut(s.problem, e, work, subsetFiles, allPeriods);
        return;
    }
    RankRequest list;
    list.folder = work;
    list.stirFile = kStirOut;
    list.kind = 1;
    list.objectiveList = "STIR_OBJ.OUT";
    evaluateAndRank(s.problem, e, list);
}

// The subset optimization after the hand-over: the recorded strategies ranked into subsets
// (sets of strategies that switch on the same decision variables); the genetic algorithm then
// runs in the best subsets by number of feasible strategies and by objective, each restricted
// to its subset's decision variables and started from its strategies.
void runSubsetProcedure(RunContext& s, HeuristicsSession& session, const GaSettings& ga,
                        const Op2Steps& steps) {
    const StimuliModel& st = s.problem.stimuli;
    const std::string& work = s.folders.work;
    // The run stops when there are more than 200 decision variables, or when variables times
    // periods exceed 2000. For example, 150 variables over 20 periods gives 3000, so the run
    // stops.
    if (st.NDV() > 200 || st.NDV() * st.NPER > 2000) stopWith(kSubsetTooLarge, 0);
    // A copy of the settings as read is taken because startTabuSettings rewrites session.tabu for
    // each subset. This keeps the subset counts and the start generation fixed for the whole
    // procedure.
    const TabuSettings read = session.tabuRead;
    const bool allPeriods = read.patternForAllPeriods;
    s.inSubset = true;
    deleteMatching(work, "STIR_*Subset*.*");

    // Ranking with subset files writes the two ranking summaries that readSubsetSummary reads
    // below. Matching files from an earlier run were deleted just before this call.
    evaluateStirOut(s, ga.C, true, true, allPeriods);
    deleteFile(work, "STIR_STAT.OUT");
    steps.beforeSubsetHousekeeping();

    const StirLayout layout = stirLayout(s.problem);
    // Each subset run gets the full generation count minus the generations before the subset
    // start. For example, 9 generations with subsetStartGeneration 4 gives 9 - 3 = 6.
    const int generations = gaGenerations(st.NSIMS, std::max(1, st.firstSimulation), ga) -
                            (read.subsetStartGeneration - 1);
    int counter = 0;
    // For each subset, STIR.001 is rebuilt from at most POP rows of the subset's file. RHS is read
    // again in mode 3 and the subset pattern is applied to it. The tabu settings are then
    // restarted so that the tolerances are scaled from the bounds as patterned.
    const auto runSubset = [&](const std::string& file, const SubsetSummary& record) {
        // Generation 1 starts from the subset's best POP strategies.
        deleteFile(work, "STIR.001");
        StirReader reader(joinPath(work, file), layout, true);
        StirRow row;
        for (int k = 0; k < ga.POP && reader.next(row) == StirReader::Next::Row; ++k)
            appendNamedRow(joinPath(work, "STIR.001"), layout, row.name, row.values);
        preprocess(s, "RHS.DAT", "RHS.001");
        readRhsDat(s, 3);
        applySubsetPattern(s, record, allPeriods);
        startTabuSettings(s, session, 2, true);
        s.ui().setStatus(3, format("Subset #%d", counter));
        s.ui().refresh();
        const SubsetRun subset{counter, generations};
        runGeneticAlgorithm(s, session, 0, &subset);
        evaluateStirOut(s, ga.C, true);
        steps.subsetHousekeeping(counter);
    };

    const std::vector<SubsetSummary> feasible =
        readSubsetSummary(work, "STIR_RankOnFeasible_sum.$$$");
    const std::vector<SubsetSummary> byObjective =
        readSubsetSummary(work, "STIR_RankOnOBJ_sum.$$$");
    s.log.printf("\nSubsets: %d ranked on feasibility, %d on objective",
                 static_cast<int>(feasible.size()), static_cast<int>(byObjective.size()));
    // The counter goes up for every choice, including one with an empty file. Subset numbers in
    // the log therefore follow the order of the choices, even though an empty choice runs nothing.
    for (const SubsetChoice& c : chooseSubsets(work, feasible, byObjective, read.feasibilitySubsets,
                                               read.objectiveSubsets)) {
        ++counter;
        s.log.printf("\nStart of Subset #%d", counter);
        if (!c.file.empty()) runSubset(c.file, c.record);
    }
    s.inSubset = false;
    // Every strategy of the run, before and in the subsets, is the run's STIR.OUT.
    if (fileExists(work, "STIR_ALL.OUT")) copyFile(work, "STIR_ALL.OUT", work, kStirOut);
}

}  // namespace

// The settings as read are copied only when tabu is wanted and TS.DAT was actually read; otherwise
// the defaults apply. Scaling always starts from this fresh copy, so a tolerance is never scaled
// twice.
void startTabuSettings(RunContext& s, HeuristicsSession& session, int operation, bool useTabu) {
    session.tabu = useTabu && session.tabuRead.read ? session.tabuRead : TabuSettings{};
    const StimuliModel& st = s.problem.stimuli;
    const RhsModel& rhs = s.problem.rhs;
    scaleTolerances(session.tabu, operation, st.NWB, st.NDB, rhs.meanWellBlockRange,
                    rhs.meanDiversionBlockRange);
}

void checkGroupDefinitions(const RunContext& s) {
    const StimuliModel& st = s.problem.stimuli;
    const RhsModel& rhs = s.problem.rhs;
    // RHS has as many groups as the upper row bound of NPMAX, or 0 when NPMAX is not allocated.
    const int rhsGroups = rhs.NPMAX.allocated() ? static_cast<int>(rhs.NPMAX.rowHi()) : 0;
    bool same = rhsGroups == st.NGROUPS;
    // Because the flag appears in both loop conditions, checking stops at the first mismatch. The
    // count of selected wells is compared only when STIMULI allocated it. With no groups on either
    // side the check passes.
    for (int g = 1; same && g <= st.NGROUPS; ++g)
        for (int p = 1; same && p <= st.NPER; ++p)
            same =
                st.PGroupLO(g, p) == rhs.PGLO(g, p) && st.PGroupUP(g, p) == rhs.PGUP(g, p) &&
                (!st.PGWellNoSelected.allocated() || st.PGWellNoSelected(g, p) == rhs.NPMAX(g, p));
    if (!same)
        stopWith("You cannot use a different group definition in STIMULI.DAT and RHS.DAT!", 0,
                 Icon::Warning);
}

void runOp2Branch(RunContext& s, HeuristicsSession& session, const Op2Steps& steps) {
    s.ui().setTitle("VALTO: GA HEURISTIC OPTIMIZATION....");
    s.ui().refresh();
    // Any Type 1 configuration stops the run with a warning before any file is read.
    if (s.config.type1a == 1 || s.config.type1ForAnn == 1 || s.config.type1b == 1)
        stopWith(
            "You cannot select the Type 1 strategies configuration in the Random Simulation "
            "Configuration when using OP2",
            0, Icon::Warning);
    readProblemFiles(s);
    GaSettings ga = readGaDat(s, 2);
    s.log.flush();
    // MASTER.DAT, which holds the periodloop count used below, is read only outside the automated
    // category.
    if (s.category != kCategoryAutomated) {
        preprocess(s, "MASTER.DAT", "MASTER.001");
        readMasterDat(s);
    }
    if (ga.initialPopulationOption == 1) {
        preprocess(s, "STIR.DAT", "STIR.001");
        s.log.printf("\nOpening.....STIR.001");
    }
    // TS.DAT is read only when the tabu flag is 1. It is given operation 2 and the generation
    // count, using the same clamped first simulation as the echo.
    if (ga.tabuFlag == 1)
        readTsDat(s, session.tabuRead, &ga,
                  {2, gaGenerations(s.problem.stimuli.NSIMS,
                                    std::max(1, s.problem.stimuli.firstSimulation), ga)});
    writeInputEchoOp2(s, ga, ga.tabuFlag == 1 ? &session.tabuRead : nullptr);
    s.log.flush();
    s.announce = false;
    s.inSubset = false;
    startTabuSettings(s, session, 2, ga.tabuFlag == 1);
    checkGroupDefinitions(s);
    std::optional<OptimizationCheckpoint> checkpoint;
    // A checkpoint is made only in the simulation category. The optional keeps it until the
    // function returns.
    if (s.category == kCategorySimulation) checkpoint.emplace(s);
    const std::string& work = s.folders.work;
    for (const char* name : {"STIR.OUT", "STIR_UseThis.$$$", "simulation_config.$$$"})
        deleteFile(work, name);

    const int loops = s.problem.master.periodloops;
    // Without periodloops the algorithm runs once as periodloop 0. With periodloops the first run
    // is periodloop 1, and then STIR.OUT is ranked and the engine's housekeeping for periodloop 1
    // runs.
    runGeneticAlgorithm(s, session, loops >= 1 ? 1 : 0);
    if (loops >= 1) {
        evaluateStirOut(s, ga.C, true);
        steps.periodloopHousekeeping(1);
    }
    // Each later periodloop rereads the problem and GA.DAT, so after the loop ga holds the last
    // periodloop's settings. Those settings decide whether subsets run.
    for (int k = 2; k <= loops; ++k) {
        steps.rereadProblem();
        readProblemFiles(s);
        ga = readGaDat(s, 2);
        if (ga.initialPopulationOption == 1) preprocess(s, "STIR.DAT", "STIR.001");
        s.announce = false;
        startTabuSettings(s, session, 2, ga.tabuFlag == 1);
        runGeneticAlgorithm(s, session, k);
        evaluateStirOut(s, ga.C, true);
        steps.periodloopHousekeeping(k);
    }

    // After the subsets, RHS is read again in mode 2 before the final ranking. This replaces the
    // patterned bounds of the last subset. Without subsets, plain evaluation happens only when
    // there were no periodloops, because each periodloop has already ranked STIR.OUT.
    if (ga.tabuFlag == 1 && session.tabuRead.subsetOption == 1) {
        runSubsetProcedure(s, session, ga, steps);
        preprocess(s, "RHS.DAT", "RHS.001");
        readRhsDat(s, 2);
        evaluateStirOut(s, ga.C, true);
    } else {
        preprocess(s, "RHS.DAT", "RHS.001");
        readRhsDat(s, 2);
        if (loops == 0) evaluateStirOut(s, ga.C, false);
    }
    // The log is closed before the temporary record of the subsets is deleted.
    s.log.close();
    deleteFile(work, "SubsetRecord.$$$");
    // Kept subset ranking files keep their summaries; the end step archives them.
    if (!s.problem.master.keepSubsetFiles) deleteFile(work, "STIR_RankOnOBJ_sum.$$$");
}

}  // namespace valto
