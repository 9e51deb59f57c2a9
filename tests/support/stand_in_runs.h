#pragma once
// Runs of the valto program on a data folder whose program folder holds a stand-in flow
// simulator (a shell script) instead of the built-in one: the folder layout, the program folder
// and the command line.
#include <filesystem>
#include <string>
#include <vector>

#include "core/process.h"
#include "support/test_support.h"

namespace valto::test {

struct StandInFolder {
    TempDir root;
    std::filesystem::path program() const { return root / "program"; }
    // The folders without a trailing separator when no name is given.
    std::filesystem::path data(const std::string& name = "") const {
        return name.empty() ? root / "data" : root / "data" / name;
    }
    std::filesystem::path work(const std::string& name = "") const {
        return name.empty() ? root / "data" / "SOWORK" : root / "data" / "SOWORK" / name;
    }
};

// The program folder: the message file of the build and the stand-in as modflw96.
inline void makeProgramFolder(const StandInFolder& f, const std::string& standIn) {
    std::filesystem::create_directories(f.program());
    std::filesystem::copy_file(std::filesystem::path(VALTO_TEST_PROGRAM_DIR) / "ERRMSG.VTO",
                               f.program() / "ERRMSG.VTO",
                               std::filesystem::copy_options::overwrite_existing);
    writeText(f.program() / "modflw96", standIn);
    std::filesystem::permissions(f.program() / "modflw96", std::filesystem::perms::owner_all);
}

struct CliRun {
    int status;
    std::string out, err;
};

// valto --program-folder P --data D [options...] command..., standard output and error kept.
inline CliRun runValto(const StandInFolder& f, const std::vector<std::string>& options,
                       const std::vector<std::string>& command = {"op0-op1"}) {
    std::vector<std::string> args = {"--program-folder", f.program().string(), "--data",
                                     f.data().string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), command.begin(), command.end());
    const ProcessResult r = runProgram(
        std::string(VALTO_TEST_PROGRAM_DIR) + "/valto", args, f.root.str(),
        {.stdinPath = "", .stdoutPath = "out.txt", .stderrPath = "err.txt", .timeLimitSeconds = 0});
    EXPECT_TRUE(r.started) << r.error;
    return {r.status, readText(f.root / "out.txt"), readText(f.root / "err.txt")};
}

}  // namespace valto::test
