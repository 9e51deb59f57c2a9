/*
 * Builds a STIR file from simulations that already exist. runStirCreationSteps reads MASTER.DAT,
 * STIMULI.DAT unless it has already been read, CONSTRAINTS.DAT and, for problems with transport
 * states and OP 2 or above, RHS.DAT. It then either combines STIR_temp files or writes rows from
 * the simulation archives. For OP 2 and above the strategies are then evaluated and ranked; for OP
 * 0 and 1 the caller's end housekeeping runs.
 */
#include "automation/stir_creation.h"

#include <algorithm>

#include "automation/replace_file.h"
#include "automation/stir_combine.h"
#include "core/folders.h"
#include "core/format.h"
#include "core/preprocess.h"
#include "core/stop.h"
#include "formats/stir_file.h"
#include "input/readers.h"
#include "input/run_context.h"
#include "input/stimuli_reader.h"
#include "models/model_input.h"
#include "models/simulation.h"
#include "strategies/campaign.h"
#include "strategies/objective.h"
#include "strategies/stir_evaluation.h"

namespace valto {

namespace {

// True when the layout holds at least one state variable of the four transport kinds; only then is
// RHS.DAT read with mode 2.
bool hasTransportStates(const StirLayout& l) {
    return l.count(SvKind::Cmax) + l.count(SvKind::ResidualMass) + l.count(SvKind::Concentration) +
               l.count(SvKind::MassRemoval) >
           0;
}

// The rows of simulations first .. last from their archives. A file written anew is written
// under a scratch name and renamed into place once complete.
void writeRowsFromArchives(RunContext& s, const std::string& target, int first, int last,
                           bool anew) {
    const std::string& work = s.folders.work;
    // For example, a first of 0 becomes 1.
    first = std::max(1, first);  // simulation 0 is the background run, which has no row
    // Every archive is checked before the first row is written, so a missing one stops the run
    // without leaving a partial file.
    requireArchives(s, first, last);
    SimulationContext sim(s, work);
    CampaignRows rows(sim);
    // Only a file written anew goes through the scratch name; otherwise each row is written
    // directly into target.
    const std::string written = anew ? partialName(target) : target;
    // A scratch file left by an earlier run is removed first, so the new rows do not follow old
    // content.
    if (anew) deleteFile(work, written);
    // max keeps the range valid when last is below first: first 5 and last 3 give 5..5, and the
    // loop does not run.
    s.ui().setProgressRange(first, std::max(first, last));
    for (int q = first; q <= last; ++q) {
        s.ui().setProgressPosition(q - first + 1);
        s.ui().setStatus(2, format("Simulation %4d of %4d", q, last));
        s.ui().refresh();
        rows.write(q, written);
    }
    if (!anew) return;
    // A range without simulations still leaves an (empty) file written anew.
    if (!fileExists(work, written)) openOrStop(work, written, "wt").close();
    replaceByRename(work, target);
}

void writeStirFile(RunContext& s) {
    const StimuliModel& st = s.problem.stimuli;
    const ConstraintsModel& c = s.problem.constraints;
    // With FLAG1 0, STIR.OUT is written anew from firstSimulation..NSIMS. With FLAG1 set, OP at
    // most 1 and stir creation flag 2, STIR_temp<FLAG1> is written anew over the FLAG1 range.
    // Otherwise the rows go into kStirWorking without a scratch file.
    if (c.FLAG1 == 0) {
        writeRowsFromArchives(s, kStirOut, st.firstSimulation, st.NSIMS, true);
    } else if (st.OP <= 1 && s.problem.master.stirCreationFlag == 2) {
        writeRowsFromArchives(s, stirTempName(c.FLAG1), c.flag1FirstSimulation,
                              c.flag1LastSimulation, true);
    } else {
        writeRowsFromArchives(s, kStirWorking, st.firstSimulation, st.NSIMS, false);
    }
}

void evaluateContvar(RunContext& s) {
    ProblemModel& problem = s.problem;
    const std::string& work = s.folders.work;
    preprocess(s, "RHS.DAT", "RHS.001");
    preprocess(s, "OBJECTIVES.DAT", "OBJECTIVES.001");
    readRhsDat(s, 1);
    readObjectivesDat(s);
    EvaluationState e;
    e.penaltyCoefficient = problem.master.penaltyCoefficient;
    // The objective scale is taken from kStirWorking before contvar.$$$ is ranked.
    setObjectiveScale(problem, e, joinPath(work, kStirWorking));
    s.ui().setTitle("VALTO is evaluating existing simulations...");
    s.ui().refresh();
    RankRequest rank;
    rank.folder = work;
    rank.stirFile = kContvar;
    rank.kind = 2;
    rank.objectiveList = kContvarObjectives;
    rank.statistics = true;
    rank.statisticsFile = kContvarStatistics;
    evaluateAndRank(problem, e, rank);
    // Clearing the read flags makes a later runStirCreationSteps read STIMULI.DAT again instead of
    // reusing this state.
    problem.stimuli.read = false;
    problem.constraints.read = false;
    s.ui().setProgressPosition(1);
}

}  // namespace

void requireArchives(RunContext& s, int first, int last) {
    // The rates of a simulation open its head archive (its own archive under SEAWAT).
    const char* prefix = s.problem.stimuli.QERN3_flag == 2 ? "DV" : "MH";
    for (int q = first; q <= last; ++q) {
        const std::string name = format("%s%06d.ATF", prefix, q);
        if (!fileExists(s.folders.work, name))
            stopWith(format("Cannot open %s.", joinPath(s.folders.work, name).c_str()), 1);
    }
}

void runStirCreationSteps(RunContext& s, const StirCreationSteps& steps) {
    // MASTER.DAT comes first, as in every run, so that the STIMULI.DAT reader sees the options
    // it depends on.
    preprocess(s, "MASTER.DAT", "MASTER.001");
    readMasterDat(s);
    // STIMULI.DAT is read only when no earlier step has read it.
    if (!s.problem.stimuli.read) {
        preprocess(s, "STIMULI.DAT", "STIMULI.001");
        readStimuliDat(s, {writeModelSuperfile, writeModelFiles});
    }
    preprocess(s, "CONSTRAINTS.DAT", "CONSTRAINTS.001");
    readConstraintsDat(s);

    const StimuliModel& st = s.problem.stimuli;
    const ConstraintsModel& c = s.problem.constraints;
    if (hasTransportStates(stirLayout(s.problem)) && st.OP >= 2) {
        preprocess(s, "RHS.DAT", "RHS.001");
        readRhsDat(s, 2);
    }
    // A FLAG2 of 1 combines STIR_temp files into STIR.OUT instead of writing rows from the
    // archives.
    if (c.FLAG2 == 1)
        combineStirFiles(s, kStirOut, c.flag2First, c.flag2Last, true);
    else
        writeStirFile(s);

    if (st.OP >= 2) evaluateContvar(s);
    if (s.log.isOpen()) s.log.close();
    // The run log is closed before housekeeping, which runs only for OP 0 and 1.
    if (st.OP <= 1) steps.housekeepingEnd();
    s.ui().setProgressPosition(1);
}

}  // namespace valto
