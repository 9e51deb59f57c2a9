#pragma once
// A copy of an example in a folder of its own, with a program folder of its own (seed option
// 2000), for runs that are killed (SIGKILL) and continued with --resume.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/process.h"
#include "support/test_support.h"

namespace valto::test {

struct KilledRunFolder {
    TempDir dir;
    std::filesystem::path data = dir / "data";
    std::filesystem::path program = dir / "program";
    std::string command;  // op0-op1, op2-op3 or op4

    KilledRunFolder(const std::string& example, std::string runCommand)
        : command(std::move(runCommand)) {
        namespace fs = std::filesystem;
        fs::copy(fs::path(VALTO_SOURCE_DIR) / "examples" / example, data,
                 fs::copy_options::recursive);
        fs::create_directories(program);
        for (const char* name : {"valto", "modflw96", "ERRMSG.VTO"})
            fs::create_symlink(fs::path(VALTO_TEST_PROGRAM_DIR) / name, program / name);
        valto({"config", "set", "seed-option", "2000"});
    }
    std::vector<std::string> args(bool resume) const {
        std::vector<std::string> a{"--program-folder", program.string(), "--data", data.string()};
        if (resume) a.push_back("--resume");
        a.push_back(command);
        return a;
    }
    ProcessResult valto(std::vector<std::string> a) {
        if (a.front() != "--program-folder")
            a.insert(a.begin(), {"--program-folder", program.string()});
        return runProgram((program / "valto").string(), a, dir.str(),
                          {.stdoutPath = "stdout.txt", .stderrPath = "stderr.txt"});
    }
    ProcessResult run(bool resume = false) { return valto(args(resume)); }
    // An uninterrupted run, and how long it took (the range the kills are drawn from).
    ProcessResult timedRun(std::chrono::microseconds& took) {
        const auto start = std::chrono::steady_clock::now();
        ProcessResult result = run();
        took = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::steady_clock::now() - start);
        return result;
    }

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
    // The flow simulator of the program folder becomes one that kills the engine (SIGKILL)
    // after its k-th run (0: never), while the engine waits for it; it counts its runs in
    // dir/runs.
    void killAtSimulation(int k) {
        const std::filesystem::path simulator = program / "modflw96";
        std::filesystem::remove(simulator);
        writeText(simulator,
                  "#!/bin/sh\nn=$(cat ../../runs 2>/dev/null || echo 0); n=$((n + 1)); echo $n "
                  ">../../runs\n" +
                      (std::filesystem::path(VALTO_TEST_PROGRAM_DIR) / "modflw96").string() +
                      " \"$@\"\nstatus=$?\n[ $n -eq " + std::to_string(k) +
                      " ] && kill -KILL $PPID\nexit $status\n");
        std::filesystem::permissions(simulator, std::filesystem::perms::owner_all);
    }
    void waitForSimulators() const {
        namespace fs = std::filesystem;
        // A run killed before it made its work folder left no simulator running.
        std::error_code missing;
        const fs::path work = fs::canonical(data / "SOWORK", missing);
        if (missing) return;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::error_code ec;
            if (fs::read_symlink(entry.path() / "cwd", ec) == work)
                processEnds(std::stoi(entry.path().filename().string()));
        }
    }
    bool hasCheckpoint() const {
        return std::filesystem::exists(data / "SOWORK" / "Checkpoint" / "checkpoint.txt");
    }
    std::string work(const std::string& name) const { return readText(data / "SOWORK" / name); }
    std::string err() const { return readText(dir / "stderr.txt"); }
};

}  // namespace valto::test
