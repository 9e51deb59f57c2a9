#include "heuristics/best_strategy.h"

#include <filesystem>

#include "core/folders.h"
#include "core/format.h"
#include "input/run_context.h"
#include "models/simulation.h"

namespace valto {

void copyBestStrategyFiles(SimulationContext& sim, int n) {
    const RunContext& s = sim.run;
    const StimuliModel& st = s.problem.stimuli;
    const std::string& work = sim.folder;
    const std::string& data = s.folders.data;
    const std::string best = joinPath(work, "Best Strategy");
    std::error_code ec;
    std::filesystem::create_directories(best, ec);
    const auto copy = [&](const std::string& folder, const std::string& name,
                          const std::string& as) {
        if (!name.empty() && fileExists(folder, name)) copyFile(folder, name, best, as);
    };
    copy(work, st.wellFile, st.wellFile);
    if (s.problem.master.bestStrategyFiles == 1) {
        copy(work, "mt3d.cnf", "mt3d.cnf");
        copyMatching(work, "*.UCN", best, "");
        for (const char* pattern : {"*.MT3", "*.FTL", "*.hds", "*.ufh", "*.ucn"})
            copyMatching(data, pattern, best, "");
        copy(work, "modfname.nam", "modfname.nam");
    }
    copy(work, st.streamFile, st.streamFile);
    if (s.problem.constraints.NHD > 0) copy(work, format("MH%06d.ATF", n), "MH.ATF");
    copy(work, format("MC%06d.ATF", n), "MC.ATF");
    copy(work, format("Mass%06d.ATF", n), "Mass.ATF");
    if (s.problem.constraints.NUserDefinedVariable > 0)
        copy(work, format("UserOBJ%06d.ATF", n), "UserOBJ.ATF");
}

}  // namespace valto
