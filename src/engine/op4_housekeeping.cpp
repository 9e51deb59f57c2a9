// The end of an OP4 run in the work folder: its scratch files go, everything else moves into
// the result folder "OP4", and the reports a user looks at first are copied back.
#include "engine/op4_housekeeping.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "core/folders.h"
#include "core/format.h"
#include "engine/housekeeping.h"
#include "engine/run_steps.h"
#include "engine/session.h"
#include "formats/stir_file.h"
#include "input/problem.h"
#include "results/reports.h"

namespace valto {

void archiveOp4Run(Session& s, const ResultModel& best) {
    const std::string& work = s.folders.work;
    const MasterOptions& m = s.problem.master;
    housekeepingEnd(s);
    for (const char* name :
         {"STIR_statistic.$$$", "STIR.$$$", "STIR_initial.$$$", "STIR_NoMinMax.$$$", "STIR_OBJ.$$$",
          "STIR_objList.$$$", "Temp_STIR.$$$", "Result.SIM", "TESTVAR.$$$", "TRAINVAR.$$$",
          "ZoneViolation.OUT", "VALTO.SIM", "SVResult.SIM", "RHS.001", "ANN.001", "ANN_link.001",
          "STIR_grad.$$$"})
        deleteFile(work, name);
    if (!m.KeepGenTrialCycleFiles)
        for (int k = 1; k <= 999; ++k)
            for (const char* form : {"STIR_%03d.$$$", "STIR_%03d_OBJ.$$$", "STIR_%03d_STAT.$$$",
                                     "STIR_STAT_%03d.$$$", "TRAINVAR_%03d.$$$", "TESTVAR_%03d.$$$",
                                     "ANN-WT_%03d.$$$", "LearningRate_%03d.$$$"})
                deleteFile(work, format(form, k));
    if (!m.keepATF)
        for (const char* prefix : {"MH", "MR", "MD", "MS", "MC", "Mass", "UserOBJ", "MW"})
            for (int n : {29999, 30000}) deleteFile(work, format("%s0%d.ATF", prefix, n));
    // The field generator's scratch files (realization option 1 and the last cycle's analysis).
    if (s.problem.stochastic.active) {
        for (const char* name : {"MODFANAL.DAT", "COORD.$$$", "TRPY.$$$", "STIR_tmp.$$$",
                                 "TBM1.END", "TBM1.OUT", "TBM2.OUT", "STIR_Statistics.$$$"})
            deleteFile(work, name);
        for (int k = 1; k <= 16; ++k) deleteFile(work, format("LINE%d.OUT", k));
    }
    // The result folder holds this run only: files of an earlier run that this one does not
    // write (the reports of cycles or subsets it did not reach) would pass for its own. An
    // earlier run kept by KeepPreviousRuns has been moved away by the start step.
    const std::string target = joinPath(work, resultFolderName(4));
    std::error_code ignored;
    std::filesystem::remove_all(target, ignored);
    archiveSimulationRun(s, 4);
    writeOptOut(best, target);
    deleteFile(target, "VALTO.SIM");
    for (const char* name : {"ANALYSIS.OUT"}) copyFile(target, name, work, name);
    if (m.archiveInputs)
        for (const char* name : {"ANN.DAT", "ANN_link.DAT", "GA.DAT"})
            copyFile(s.folders.data, name, target, name);
}

void housekeepingOp4BeforeSubsetCycling(Session& s) {
    const std::string& work = s.folders.work;
    const std::string target = joinPath(work, kBeforeSubsetCycling);
    for (const char* name :
         {"STIR_beforeRunSubsetCycling.$$$", "STIR_objList.$$$", "STIR_ranked.$$$",
          "STIR_ranked_ObjList.$$$", "STIR_Statistics.$$$", "STIR_statistic.$$$"})
        moveMatching(work, name, target, "");
}

void housekeepingOp4Subset(Session& s, int n, int cycles) {
    const std::string& work = s.folders.work;
    const MasterOptions& m = s.problem.master;
    const std::string target = joinPath(work, format("Subset#%d", n));
    if (fileExists(work, kStirOut))
        appendStirRows(joinPath(work, kAllSubsets), joinPath(work, kStirOut), stirLayout(s.problem),
                       1);
    for (const char* name : {"STIR.OUT", "STIR_OBJ.OUT", "STIR_STAT.OUT", "STIR_RANK_OBJ.OUT",
                             "STIR_RANK.OUT", "OPT0.OUT", "OPT.OUT", "ANALYSIS.OUT", "Updates.$$$",
                             "STIR_AllSim.$$$", "STIR_OBJ_avg.$$$", "STIR_SIM.$$$"})
        moveMatching(work, name, target, "");
    for (int k = 1; k <= cycles; ++k)
        for (const char* form :
             {"OPT%d.OUT", "ANALYSIS%d.OUT", "ANALYSIS_NF%d.OUT", "GA_Updates_Cycle%d.$$$",
              "STIR_bg_cy%d.$$$", "STIR_dif_cy%d.$$$", "STIR_grad_cy%d.$$$", "STIR_ana_cy%d.$$$",
              "STIR_MRcy%d.$$$", "STIR_objMRcy%d.$$$"})
            moveMatching(work, format(form, k), target, "");
    // The archives of the subset's cycles carry the cycle in their names; another subset's
    // cycles would write the same names.
    if (m.keepATF || m.KeepZV || m.keepWellFile)
        for (const char* pattern : {"*_cy*.ATF", "ZoneViolation_cy*.out", "*_cy*_*.WEL"})
            moveMatching(work, pattern, target, "");
    if (m.KeepGenTrialCycleFiles)
        for (int k = 1; k <= cycles; ++k)
            for (const char* form : {"STIR_STAT_%03d.$$$", "TRAINVAR_%03d.$$$", "TESTVAR_%03d.$$$",
                                     "ANN-WT_%03d.$$$", "LearningRate_%03d.$$$"})
                moveMatching(work, format(form, k), target, "");
}

}  // namespace valto
