/*
 * Copies the files of simulation n into the folder "Best Strategy", creating it first. Model files
 * come from the folder the simulation ran in, and archives come from the work folder. Each copy is
 * skipped when the name is empty or the file is absent.
 */
#include "heuristics/best_strategy.h"

#include <filesystem>

#include "core/folders.h"
#include "core/format.h"
#include "input/run_context.h"
#include "models/simulation.h"

namespace valto {

void copyBestStrategyFiles(SimulationContext& sim, int n, const std::string& workFolder) {
    const RunContext& s = sim.run;
    const StimuliModel& st = s.problem.stimuli;
    const std::string& ranIn = sim.folder;
    // An empty workFolder means the archives sit in the simulation's own folder.
    const std::string& work = workFolder.empty() ? sim.folder : workFolder;
    const std::string& data = s.folders.data;
    const std::string best = joinPath(work, "Best Strategy");
    std::error_code ec;
    // A failure to create the folder is not reported; the copies are still tried.
    std::filesystem::create_directories(best, ec);
    const auto copy = [&](const std::string& folder, const std::string& name,
                          const std::string& as) {
        if (!name.empty() && fileExists(folder, name)) copyFile(folder, name, best, as);
    };
    copy(ranIn, st.wellFile, st.wellFile);
    if (s.problem.master.bestStrategyFiles == 1) {
        copy(ranIn, "mt3d.cnf", "mt3d.cnf");
        // With an empty target name the matched files keep their own names.
        copyMatching(ranIn, "*.UCN", best, "");
        for (const char* pattern : {"*.MT3", "*.FTL", "*.hds", "*.ufh", "*.ucn"}) {
            copyMatching(data, pattern, best, "");
            // A worker folder's name file has the simulators write these beside it.
            if (ranIn != work) copyMatching(ranIn, pattern, best, "");
        }
        copy(work, "modfname.nam", "modfname.nam");
    }
    copy(ranIn, st.streamFile, st.streamFile);
    // Archives carry n in six digits, for example n = 42 gives MH000042.ATF, and they are stored
    // under a fixed name without the number.
    if (s.problem.constraints.NHD > 0) copy(work, format("MH%06d.ATF", n), "MH.ATF");
    copy(work, format("MC%06d.ATF", n), "MC.ATF");
    copy(work, format("Mass%06d.ATF", n), "Mass.ATF");
    if (s.problem.constraints.NUserDefinedVariable > 0)
        copy(work, format("UserOBJ%06d.ATF", n), "UserOBJ.ATF");
}

}  // namespace valto
