// The end of an OP4 run in the work folder: its scratch files go, everything else moves into
// the result folder "OP4", and the reports a user looks at first are copied back.
#include "engine/op4_housekeeping.h"

#include <string>

#include "core/folders.h"
#include "core/format.h"
#include "engine/housekeeping.h"
#include "engine/run_steps.h"
#include "engine/session.h"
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
    archiveSimulationRun(s, 4);
    const std::string target = joinPath(work, resultFolderName(4));
    writeOptOut(best, target);
    deleteFile(target, "VALTO.SIM");
    for (const char* name : {"ANALYSIS.OUT"}) copyFile(target, name, work, name);
    if (m.archiveInputs)
        for (const char* name : {"ANN.DAT", "ANN_link.DAT", "GA.DAT"})
            copyFile(s.folders.data, name, target, name);
}

}  // namespace valto
