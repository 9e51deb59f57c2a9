#include "parallel/worker_folders.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "core/folders.h"
#include "core/format.h"
#include "core/stop.h"
#include "core/text_file.h"
#include "input/run_context.h"
#include "models/archives.h"
#include "models/model_input.h"
#include "models/simulation.h"
#include "models/well_package.h"

namespace fs = std::filesystem;

namespace valto {

namespace {

// The files of the work folder that the simulators read and that no strategy changes.
constexpr const char* kSimulatorFiles[] = {"MODFNAME.NAM", "MT3D.$$$", "SEAWAT.DAT", "seawat.dat",
                                           "modoptions.dat"};

bool isWorkerFolderName(const std::string& name) {
    if (name.size() < 4 || name.compare(0, 3, "job") != 0) return false;
    for (size_t i = 3; i < name.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// A hard link where the file system allows one, a copy otherwise.
void linkOrCopy(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::remove(to, ec);
    fs::create_hard_link(from, to, ec);
    if (!ec) return;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) stopWith("Cannot write " + to + ".", 1);
}

void copyOver(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
    if (ec) stopWith("Cannot write " + to + ".", 1);
}

// Whether a line of the name file names a DATA or DATA(BINARY) file: one the flow model may write
// (heads or budgets saved by the output control) as well as read.
bool dataEntry(const std::string& line) {
    std::istringstream in(line);
    std::string type;
    in >> type;
    for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return type.rfind("DATA", 0) == 0;
}

// text with every word that names a file of the data folder through the data-folder prefix made
// a plain name; the files so named are linked into folder (copied with copyAll). In the name
// file, a DATA entry is copied instead, and made a plain name even when the data folder has no
// such file yet: several simulators writing one file (or one file through its links) would
// garble it.
std::string localized(const std::string& text, const std::string& dataFolder,
                      const std::string& folder, bool nameFile, bool copyAll) {
    const std::string prefix = kDataFolderPrefix;
    std::string out;
    size_t i = 0;
    bool data = false;
    while (i < text.size()) {
        if (i == 0 || text[i - 1] == '\n')
            data = nameFile && dataEntry(text.substr(i, text.find('\n', i) - i));
        const bool wordStart = i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1]));
        if (wordStart && text.compare(i, prefix.size(), prefix) == 0) {
            size_t end = i + prefix.size();
            while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
            const std::string name = text.substr(i + prefix.size(), end - i - prefix.size());
            const bool exists = isPlainFileName(name) && fileExists(dataFolder, name);
            if (exists || (data && isPlainFileName(name))) {
                if (exists && (data || copyAll))
                    copyOver(joinPath(dataFolder, name), folder + "/" + name);
                else if (exists)
                    linkOrCopy(joinPath(dataFolder, name), folder + "/" + name);
                out += name;
                i = end;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// The files at the top of the data folder copied into folder: a data folder of the worker's own.
void copyDataFolderFiles(const std::string& dataFolder, const std::string& folder) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dataFolder, ec)) {
        if (!e.is_regular_file()) continue;
        copyOver(e.path().string(), folder + "/" + e.path().filename().string());
    }
    if (ec) stopWith("Cannot read the folder " + dataFolder + ".", 1);
}

}  // namespace

std::string workerFolderName(int job) {
    return format("job%d", job);
}

void removeWorkerFolders(const std::string& workFolder) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(workFolder, ec)) {
        // A link is never followed out of the work folder.
        if (e.is_symlink() || !e.is_directory()) continue;
        if (!isWorkerFolderName(e.path().filename().string())) continue;
        fs::remove_all(e.path(), ec);
    }
}

std::string makeWorkerFolder(SimulationContext& work, int job, bool dataView) {
    RunContext& s = work.run;
    const std::string top = work.folder + "/" + workerFolderName(job);
    const std::string folder = dataView ? top + "/" + kWorkFolderName : top;
    std::error_code ec;
    fs::remove_all(top, ec);
    fs::create_directories(folder, ec);
    if (ec) stopWith("Cannot create " + folder + ".", 1);
    if (dataView) copyDataFolderFiles(s.folders.data, top);
    for (const char* name : kSimulatorFiles) {
        if (!fileExists(work.folder, name)) continue;
        std::string text;
        if (!readWholeFile(joinPath(work.folder, name), text))
            stopWith("Cannot open " + joinPath(work.folder, name) + ".", 1);
        const std::string local = localized(text, s.folders.data, folder,
                                            strcasecmp(name, "MODFNAME.NAM") == 0, dataView);
        File f = openOrStop(folder, resolveName(work.folder, name), "wb");
        f.write(local.data(), local.size());
        f.close();
    }
    prepareSimulationFolder(work.layout, folder);
    SimulationContext worker(s, folder);
    writeWellMassList(worker);
    return folder;
}

std::vector<std::string> dataFilesOfSimulations(const std::string& workFolder) {
    std::vector<std::string> names;
    const std::string prefix = kDataFolderPrefix;
    for (const char* file : kSimulatorFiles) {
        std::string text;
        if (!fileExists(workFolder, file) || !readWholeFile(joinPath(workFolder, file), text))
            continue;
        std::istringstream in(text);
        for (std::string word; in >> word;) {
            if (word.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string name = word.substr(prefix.size());
            if (isPlainFileName(name) && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    return names;
}

void collectArchives(SimulationContext& worker, const std::string& workFolder, int n) {
    moveMatching(worker.folder, "*.ATF", workFolder, "");
    const std::string& well = worker.run.problem.stimuli.wellFile;
    if (well.empty() || worker.run.problem.master.keepWellFile != 1) return;
    const int cycle = worker.run.problem.stimuli.OP == 4 ? worker.state.op4Cycle : 0;
    const std::string kept = keptWellFileName(well, n, cycle);
    if (fileExists(worker.folder, kept)) moveMatching(worker.folder, kept, workFolder, "");
}

std::vector<std::string> dataFolderDataFiles(const std::string& workFolder) {
    std::vector<std::string> names;
    std::string text;
    if (!readWholeFile(joinPath(workFolder, "MODFNAME.NAM"), text)) return names;
    std::istringstream lines(text);
    const std::string prefix = kDataFolderPrefix;
    for (std::string line; std::getline(lines, line);) {
        if (!dataEntry(line)) continue;
        std::istringstream in(line);
        std::string type, unit, file;
        in >> type >> unit >> file;
        if (file.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string name = file.substr(prefix.size());
        if (isPlainFileName(name)) names.push_back(name);
    }
    return names;
}

void copySimulatorOutputs(const SimulationContext& worker, const std::string& workFolder) {
    for (const std::string& name : simulatorOutputs()) {
        deleteFile(workFolder, name);
        if (!fileExists(worker.folder, name)) continue;
        const std::string actual = resolveName(worker.folder, name);
        copyFile(worker.folder, actual, workFolder, actual);
    }
}

}  // namespace valto
