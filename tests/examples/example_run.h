#pragma once
// Running an example folder through the command line as a user runs it, from a program folder of
// its own without a configuration file (the built-in settings, seed option 0, make a run the same
// every time), and reading its objective list.
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>

#include "core/process.h"
#include "support/test_support.h"

namespace valto::test {

// The smallest objective of a feasible strategy in an objective list (name, objective, flag).
inline double bestFeasibleObjective(const std::string& list) {
    double best = std::numeric_limits<double>::infinity();
    std::istringstream in(list);
    std::string name;
    double objective = 0;
    int feasible = 0;
    while (in >> name >> objective >> feasible)
        if (feasible == 1 && objective < best) best = objective;
    return best;
}

// Copies the example into dir/data with `stimuli` as its STIMULI.DAT and runs the entry point;
// returns the process result (standard error in dir/stderr.txt).
inline ProcessResult runExampleFolder(const TempDir& dir, const std::filesystem::path& example,
                                      const std::filesystem::path& programs,
                                      const std::string& stimuli, const std::string& entry) {
    namespace fs = std::filesystem;
    const fs::path program = dir / "program";
    fs::create_directories(program);
    for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
        fs::create_symlink(programs / name, program / name);
    const fs::path data = dir / "data";
    fs::copy(example, data, fs::copy_options::recursive);
    fs::copy_file(data / stimuli, data / "STIMULI.DAT", fs::copy_options::overwrite_existing);
    return runProgram((program / "valto").string(),
                      {"--program-folder", program.string(), "--data", data.string(), entry},
                      dir.str(), {.stdoutPath = "stdout.txt", .stderrPath = "stderr.txt"});
}

}  // namespace valto::test
