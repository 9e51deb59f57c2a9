#include "core/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace valto {

namespace {

std::string describe(const std::string& program, const std::vector<std::string>& args,
                     const std::string& stdinPath) {
    std::string line = program;
    for (const std::string& a : args) line += " " + a;
    if (!stdinPath.empty()) line += " < " + stdinPath;
    return line;
}

}  // namespace

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::string& stdinPath,
                         const std::string& stdoutPath, const std::string& stderrPath) {
    ProcessResult result;
    result.commandLine = describe(program, args, stdinPath);
    // The program is started after the change of folder, so its path must not be relative.
    std::string absolute = program;
    if (!absolute.empty() && absolute[0] != '/') {
        char here[4096];
        if (getcwd(here, sizeof here)) absolute = std::string(here) + "/" + program;
    }
    // The child sees complete files, the run log included.
    std::fflush(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (!stdinPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, stdinPath.c_str(), O_RDONLY, 0);
    if (!stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!stderrPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(absolute.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, absolute.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        result.error = std::strerror(rc);
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.error = std::strerror(errno);
            return result;
        }
    }
    // glibc reports a failed exec in the child (missing file, no run bit) as exit status 127.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && access(absolute.c_str(), X_OK) != 0) {
        result.error = std::strerror(errno);
        return result;
    }
    result.started = true;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace valto
