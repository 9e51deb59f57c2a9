#include "stochastic/realization_folders.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"
#include "core/text_file.h"
#include "input/run_context.h"
#include "models/simulation.h"
#include "parallel/worker_folders.h"

namespace fs = std::filesystem;

namespace valto {

namespace {

// The identities of the regular files at the top of folder, by name.
std::map<std::string, FileIdentity> filesIn(const std::string& folder) {
    std::map<std::string, FileIdentity> files;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (e.is_regular_file()) files[e.path().filename().string()] = fileIdentity(e.path());
    return files;
}

// The first name whose file is new, changed or gone; empty when none is.
std::string firstChange(const std::map<std::string, FileIdentity>& before,
                        const std::map<std::string, FileIdentity>& after) {
    for (const auto& [name, identity] : after) {
        const auto was = before.find(name);
        if (was == before.end() || !(was->second == identity)) return name;
    }
    for (const auto& [name, identity] : before)
        if (after.find(name) == after.end()) return name;
    return {};
}

constexpr long long kSecondNs = 1000000000;

bool sameBytes(const std::string& a, const std::string& b) {
    std::string x, y;
    return readWholeFile(a, x) && readWholeFile(b, y) && x == y;
}

}  // namespace

RealizationFolders::RealizationFolders(RunContext& s, const SmiSettings& smi) : s_(s), smi_(smi) {}

std::vector<std::string> RealizationFolders::apply(SimulationContext& sim, int r) {
    // The work folder's simulator files are written when the run has read its input.
    if (!modelFilesKnown_) modelFiles_ = dataFilesOfSimulations(s_.folders.work);
    modelFilesKnown_ = true;
    const std::string& folder = sim.folder;
    const std::string dataView = fs::path(folder).parent_path().string();
    const std::map<std::string, FileIdentity> data = filesIn(s_.folders.data);
    const std::map<std::string, FileIdentity> before = filesIn(folder);
    runRealizationProgram(s_, smi_, r, folder);
    const std::string touched = firstChange(data, filesIn(s_.folders.data));
    if (!touched.empty())
        stopWith(format("The program %s of realization %d (SMI.DAT) changed %s in the data folder "
                        "%s while strategies were simulated side by side. Side by side, a "
                        "realization's program runs in a worker's simulation folder (here %s) "
                        "and must reach the model files through \"../\", as from the work "
                        "folder; run without --jobs and --mpi when it cannot.",
                        smi_.programs[static_cast<size_t>(r - 1)].c_str(), r, touched.c_str(),
                        s_.folders.data.c_str(), folder.c_str()),
                 1);
    std::map<std::string, Copied>& copied = copied_[folder];
    for (const std::string& name : modelFiles_) {
        const std::string from = joinPath(dataView, name);
        const std::string to = joinPath(folder, name);
        const FileIdentity identity = fileIdentity(from);
        const long long now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                  std::chrono::system_clock::now().time_since_epoch())
                                  .count();
        const auto was = copied.find(name);
        // The file system's clock may be coarser than a program's runs: a file written within
        // a second before it was copied is compared by its bytes.
        if (was != copied.end() && was->second.identity == identity &&
            (identity.modifiedNs < was->second.copiedNs - kSecondNs || sameBytes(from, to)))
            continue;
        copied[name] = {identity, now};
        // A new file in place of the old one, so that nothing is written through a link.
        std::error_code ec;
        if (identity.size < 0) {
            fs::remove(to, ec);
            continue;
        }
        const std::string temporary = joinPath(folder, name + ".realization");
        fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec);
        if (!ec) fs::rename(temporary, to, ec);
        if (ec)
            stopWith(format("Cannot copy %s to %s: %s", from.c_str(), folder.c_str(),
                            ec.message().c_str()),
                     1);
    }
    // Every model file, not only those changed here: an MPI worker serves two worker folders in
    // turn, each with its own copies. It receives those that differ from what it holds.
    std::vector<std::string> changed = modelFiles_;
    for (const auto& [name, identity] : filesIn(folder)) {
        const auto was = before.find(name);
        if ((was == before.end() || !(was->second == identity)) &&
            std::find(changed.begin(), changed.end(), name) == changed.end())
            changed.push_back(name);
    }
    return changed;
}

}  // namespace valto
