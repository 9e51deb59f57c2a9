// OP1 on the confined example with the built-in flow simulator, one simulation at a time and
// side by side (--jobs 2 and 3, and MPI with two worker ranks where the build has MPI): every
// file the runs leave in the work folder and its result folder is the same, byte for byte,
// except the run log with its clock times and the flow model's listing (which names the model
// files as the worker folder's links, and which MPI workers do not send back).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>

#include "core/process.h"
#include "support/mpi_runs.h"
#include "support/same_files.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

using test::expectSameFiles;
using test::readText;
using test::TempDir;
using test::writeText;

struct ExampleRuns {
    TempDir dir;
    fs::path program() const { return dir / "program"; }
    fs::path data() const { return dir / "data"; }

    ExampleRuns() {
        fs::create_directories(program());
        for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
            fs::create_symlink(fs::path(VALTO_TEST_PROGRAM_DIR) / name, program() / name);
        fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30", data(),
                 fs::copy_options::recursive);
        // Eight random strategies instead of twenty.
        std::string stimuli = readText(data() / "STIMULI.DAT");
        const std::string table1 = "3 1 6 0 20 1 1 0";
        const size_t at = stimuli.find(table1);
        EXPECT_NE(at, std::string::npos);
        stimuli.replace(at, table1.size(), "3 1 6 0 8 1 1 0");
        writeText(data() / "STIMULI.DAT", stimuli);
    }

    // Runs `command` (valto and its arguments, after any launcher) on the data folder, always at
    // the same path, and returns the files of the work folder it leaves (the work folder is
    // cleared for the next run).
    std::map<std::string, std::string> run(std::vector<std::string> command) {
        const std::string launcher = command.front();
        command.erase(command.begin());
        const ProcessResult r = runProgram(launcher, command, dir.str(),
                                           {.stdinPath = "",
                                            .stdoutPath = "out.txt",
                                            .stderrPath = "err.txt",
                                            .timeLimitSeconds = 0});
        EXPECT_TRUE(r.started) << r.error;
        EXPECT_EQ(r.status, 0) << readText(dir / "err.txt");
        std::map<std::string, std::string> files;
        const fs::path work = data() / "SOWORK";
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(work)) {
            const std::string name = fs::relative(e.path(), work).string();
            if (!e.is_regular_file() || name == "Msg.$$$" || name == "VALTO.lock" ||
                e.path().extension() == ".lst")
                continue;
            files[name] = readText(e.path());
        }
        fs::remove_all(work);
        return files;
    }

    std::vector<std::string> valto(const std::vector<std::string>& options) const {
        std::vector<std::string> c = {(program() / "valto").string(), "--data", data().string()};
        c.insert(c.end(), options.begin(), options.end());
        c.push_back("op0-op1");
        return c;
    }
};

TEST(ParallelExampleTest, Op1LeavesTheSameFilesForOneTwoAndThreeJobs) {
    ExampleRuns runs;
    const auto serial = runs.run(runs.valto({}));
    for (const char* jobs : {"2", "3"}) {
        SCOPED_TRACE(jobs);
        expectSameFiles(serial, runs.run(runs.valto({"--jobs", jobs})));
    }
}

TEST(ParallelExampleTest, MpiWithTwoWorkersLeavesTheSameFilesAsTwoJobs) {
#ifndef VALTO_WITH_MPI
    GTEST_SKIP() << "built without VALTO_MPI";
#else
    const std::string mpirun = test::findMpirun();
    if (mpirun.empty()) GTEST_SKIP() << "no mpirun";
    test::allowMpiRuns();
    ExampleRuns runs;
    const auto jobs2 = runs.run(runs.valto({"--jobs", "2"}));
    std::vector<std::string> command = {mpirun, "--oversubscribe", "-np", "3"};
    for (const std::string& a : runs.valto({"--mpi"})) command.push_back(a);
    expectSameFiles(jobs2, runs.run(command));
#endif
}

}  // namespace
}  // namespace valto
