// OP1 through the command line, killed (SIGKILL) and continued with --resume: every resumed run
// ends with the same result files, byte for byte, as a run that was never interrupted; a
// checkpoint of other inputs is refused and stays for a later resume.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <thread>

#include "core/process.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace valto {
namespace {

struct Op1Folder {
    test::TempDir dir;
    fs::path data = dir / "data";
    fs::path program = dir / "program";

    // The confined example with 8 simulations, and a program folder with seed option 2000.
    Op1Folder() {
        fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / "confined-30x30", data,
                 fs::copy_options::recursive);
        std::string stimuli = test::readText(data / "STIMULI.DAT");
        stimuli =
            std::regex_replace(stimuli, std::regex("\n3 1 6 0 20 1 1 0\n"), "\n3 1 6 0 8 1 1 0\n");
        test::writeText(data / "STIMULI.DAT", stimuli);
        fs::create_directories(program);
        for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
            fs::create_symlink(fs::path(VALTO_TEST_PROGRAM_DIR) / name, program / name);
        valto({"config", "set", "seed-option", "2000"});
    }
    std::vector<std::string> args(bool resume) const {
        std::vector<std::string> a{"--program-folder", program.string(), "--data", data.string()};
        if (resume) a.push_back("--resume");
        a.push_back("op0-op1");
        return a;
    }
    ProcessResult valto(std::vector<std::string> a) {
        if (a.front() != "--program-folder")
            a.insert(a.begin(), {"--program-folder", program.string()});
        return runProgram((program / "valto").string(), a, dir.str(),
                          {.stdoutPath = "stdout.txt", .stderrPath = "stderr.txt"});
    }
    ProcessResult run(bool resume = false) { return valto(args(resume)); }

    // Starts a run and kills it after `delay`; waits until the simulator it may have left
    // running in the work folder has ended too.
    void killAfter(std::chrono::microseconds delay, bool resume) {
        const pid_t pid = fork();
        if (pid == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            std::vector<std::string> a = args(resume);
            std::vector<char*> argv{const_cast<char*>("valto")};
            for (std::string& s : a) argv.push_back(s.data());
            argv.push_back(nullptr);
            execv((program / "valto").c_str(), argv.data());
            _exit(127);
        }
        std::this_thread::sleep_for(delay);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        waitForSimulators();
    }
    void waitForSimulators() const {
        const fs::path work = fs::canonical(data / "SOWORK");
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::error_code ec;
            if (fs::read_symlink(entry.path() / "cwd", ec) == work)
                test::processEnds(std::stoi(entry.path().filename().string()));
        }
    }
    bool hasCheckpoint() const {
        return fs::exists(data / "SOWORK" / "Checkpoint" / "checkpoint.txt");
    }
    std::string work(const std::string& name) const {
        return test::readText(data / "SOWORK" / name);
    }
    std::string err() const { return test::readText(dir / "stderr.txt"); }
};

// SIM.OUT names the data folder, which differs from run to run here.
struct Results {
    std::string stir, objectives;
};
Results resultsOf(const Op1Folder& f) {
    return {f.work("STIR.OUT"), f.work("STIR_OBJ.OUT")};
}

TEST(Resume, RunsKilledAtRandomPointsEndWithTheUninterruptedRunsFiles) {
    Op1Folder reference;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(reference.run().status, 0) << reference.err();
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    const Results expected = resultsOf(reference);
    ASSERT_FALSE(expected.stir.empty());

    std::mt19937 draw(22);
    int resumed = 0;
    for (int trial = 1; trial <= 4; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Op1Folder f;
        std::uniform_int_distribution<long> at(0, whole.count());
        f.killAfter(std::chrono::microseconds(at(draw)), false);
        // A resumed run may be killed again before it ends.
        if (trial % 2 == 0 && f.hasCheckpoint())
            f.killAfter(std::chrono::microseconds(at(draw) / 2), true);
        const bool resume = f.hasCheckpoint();
        resumed += resume;
        ASSERT_EQ(f.run(resume).status, 0) << f.err();
        const Results got = resultsOf(f);
        EXPECT_EQ(got.stir, expected.stir);
        EXPECT_EQ(got.objectives, expected.objectives);
    }
    EXPECT_GT(resumed, 0) << "no kill landed after the first recorded simulation";
}

TEST(Resume, ACheckpointOfOtherInputsIsRefusedAndKeptForTheRightOnes) {
    Op1Folder reference;
    ASSERT_EQ(reference.run().status, 0) << reference.err();

    Op1Folder f;
    EXPECT_EQ(f.run(true).status, 1);
    EXPECT_EQ(f.err(), "VALTO Error Message: There is no checkpoint to resume from in " +
                           (f.data / "SOWORK" / "Checkpoint").string() + ".\n");
    // The flow simulator kills the engine after its third run, inside simulation 3.
    const fs::path simulator = f.program / "modflw96";
    fs::remove(simulator);
    test::writeText(simulator,
                    "#!/bin/sh\nn=$(cat ../../runs 2>/dev/null || echo 0); n=$((n + 1)); echo $n "
                    ">../../runs\n" +
                        (fs::path(VALTO_TEST_PROGRAM_DIR) / "modflw96").string() +
                        " \"$@\"\nstatus=$?\n[ $n -eq 3 ] && kill -KILL $PPID\nexit $status\n");
    fs::permissions(simulator, fs::perms::owner_all);
    EXPECT_EQ(f.run().signal, SIGKILL);
    f.waitForSimulators();
    ASSERT_TRUE(f.hasCheckpoint());
    EXPECT_NE(f.work("Checkpoint/checkpoint.txt").find("counter next-simulation 3\n"),
              std::string::npos);

    const std::string objectives = test::readText(f.data / "OBJECTIVES.DAT");
    test::writeText(f.data / "OBJECTIVES.DAT", objectives + "\n/* changed */\n");
    EXPECT_EQ(f.run(true).status, 1);
    EXPECT_EQ(f.err(), "VALTO Error Message: The checkpoint in " +
                           (f.data / "SOWORK" / "Checkpoint").string() +
                           " cannot be resumed from: OBJECTIVES.DAT has changed since the "
                           "checkpoint was written. Start the run anew (without --resume).\n");
    EXPECT_TRUE(f.hasCheckpoint());

    test::writeText(f.data / "OBJECTIVES.DAT", objectives);
    ASSERT_EQ(f.run(true).status, 0) << f.err();
    // Simulations 1 and 2 were not run again: 3 runs before the kill, 6 after it.
    EXPECT_EQ(test::readText(f.dir / "runs"), "9\n");
    EXPECT_EQ(f.work("STIR.OUT"), reference.work("STIR.OUT"));
    EXPECT_EQ(f.work("STIR_OBJ.OUT"), reference.work("STIR_OBJ.OUT"));
}

}  // namespace
}  // namespace valto
