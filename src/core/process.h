#pragma once
// Starting outside programs (simulators, user programs): directly, with an argument vector and
// an optional file on standard input, never through a shell, so that no folder or file name
// can change what runs.
#include <string>
#include <vector>

namespace valto {

struct ProcessResult {
    bool started = false;  // false when the program could not be started at all
    int status = -1;       // exit status; 128 + signal number when the program was killed
    std::string error;     // why it could not be started
    std::string commandLine;  // the command as a user would type it, for messages
};

// Runs program with args in folder cwd, standard input from stdinPath (when not empty), and
// waits for it. Relative paths of the redirections are taken in cwd. Standard output and error
// go to the given files when those are not empty. The engine's own current folder is not
// changed.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::string& stdinPath = {},
                         const std::string& stdoutPath = {},
                         const std::string& stderrPath = {});

}  // namespace valto
