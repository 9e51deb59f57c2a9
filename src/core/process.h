#pragma once
// Starting outside programs (simulators, user programs): directly, with an argument vector and
// an optional file on standard input, never through a shell, so that no folder or file name
// can change what runs. The runner only reports what happened; the caller decides what it means
// for the run.
#include <string>
#include <vector>

namespace valto {

struct ProcessResult {
    bool started = false;  // false when the program could not be started at all
    int status = -1;       // exit status; 128 + signal number when the program was killed
    int signal = 0;        // the signal that ended the program, 0 when it exited
    bool timedOut = false;    // ended by the runner because the time limit passed
    std::string error;        // why it could not be started
    std::string commandLine;  // the command as a user would type it, for messages
    std::string stderrTail;   // the last lines the program wrote to standard error
};

struct ProcessOptions {
    std::string stdinPath{};   // relative paths are taken in the program's folder
    std::string stdoutPath{};  // empty: the engine's own standard output
    std::string stderrPath{};  // empty: passed through to the engine's, its tail kept
    // Seconds the program may run; on expiry its whole process group is killed. 0: no limit.
    double timeLimitSeconds = 0;
};

// Runs program with args in folder cwd and waits for it. The program gets a process group of its
// own; its standard error (unless sent to a file) passes through to the engine's and its tail
// is kept in the result.
// The engine's own current folder is not changed.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const ProcessOptions& options = {});

// The process group of the program running now (0: none), for a signal handler that must end it.
int runningProcessGroup();

}  // namespace valto
