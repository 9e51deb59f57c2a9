#include "core/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace valto {

namespace {

constexpr size_t kTailBytes = 2000;

volatile pid_t runningGroup = 0;

std::string describe(const std::string& program, const std::vector<std::string>& args,
                     const std::string& stdinPath) {
    std::string line = program;
    for (const std::string& a : args) line += " " + a;
    if (!stdinPath.empty()) line += " < " + stdinPath;
    return line;
}

// The last kTailBytes of what was read, cut at a line start when one is there.
void keepTail(std::string& tail, const char* data, size_t n) {
    tail.append(data, n);
    if (tail.size() <= 2 * kTailBytes) return;
    tail.erase(0, tail.size() - kTailBytes);
}

std::string trimmedTail(std::string tail) {
    if (tail.size() > kTailBytes) {
        tail.erase(0, tail.size() - kTailBytes);
        const size_t line = tail.find('\n');
        if (line != std::string::npos && line + 1 < tail.size()) tail.erase(0, line + 1);
    }
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
    return tail;
}

// Forwards the child's standard error until it closes, keeping its tail; ends the child's
// process group when the time limit passes. Returns true when the limit ended it.
bool pumpStandardError(int fd, pid_t group, double limitSeconds, std::string& tail) {
    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(limitSeconds > 0 ? limitSeconds : 0));
    char buffer[4096];
    for (;;) {
        int waitMs = -1;
        if (limitSeconds > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) {
                kill(-group, SIGKILL);
                return true;
            }
            waitMs = static_cast<int>(std::min<long long>(left, 1000));
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, waitMs);
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // every writer has closed it: the program has ended
        keepTail(tail, buffer, static_cast<size_t>(n));
        [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, buffer, static_cast<size_t>(n));
    }
}

// For a program that closed its standard error early: waits until it ends or the limit passes
// (then ends its group). Returns false when the limit ended it.
bool waitWithin(pid_t pid, double limitSeconds, int& status, bool& reaped) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(limitSeconds));
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            reaped = true;
            return true;
        }
        if (done < 0 && errno != EINTR) return true;
        if (Clock::now() >= deadline) {
            kill(-pid, SIGKILL);
            return false;
        }
        usleep(2000);
    }
}

}  // namespace

int runningProcessGroup() {
    return runningGroup;
}

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const ProcessOptions& options) {
    ProcessResult result;
    result.commandLine = describe(program, args, options.stdinPath);
    // The program is started after the change of folder, so its path must not be relative.
    std::string absolute = program;
    if (!absolute.empty() && absolute[0] != '/') {
        char here[4096];
        if (getcwd(here, sizeof here)) absolute = std::string(here) + "/" + program;
    }
    // The child sees complete files, the run log included.
    std::fflush(nullptr);

    int errPipe[2] = {-1, -1};
    const bool pipeErrors = options.stderrPath.empty();
    if (pipeErrors && pipe2(errPipe, O_CLOEXEC) != 0) {
        result.error = std::strerror(errno);
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    if (!options.stdinPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, options.stdinPath.c_str(),
                                         O_RDONLY, 0);
    if (!options.stdoutPath.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (pipeErrors)
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // A group of its own, so that a time limit or a second interrupt ends everything it started.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(absolute.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawn(&pid, absolute.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pipeErrors) close(errPipe[1]);
    if (rc != 0) {
        if (pipeErrors) close(errPipe[0]);
        result.error = std::strerror(rc);
        return result;
    }
    runningGroup = pid;
    std::string tail;
    if (pipeErrors) {
        result.timedOut = pumpStandardError(errPipe[0], pid, options.timeLimitSeconds, tail);
        close(errPipe[0]);
    }
    int status = 0;
    bool reaped = false;
    if (!result.timedOut && options.timeLimitSeconds > 0)
        result.timedOut = !waitWithin(pid, options.timeLimitSeconds, status, reaped);
    while (!reaped && waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            runningGroup = 0;
            result.error = std::strerror(errno);
            return result;
        }
    }
    // Whatever the program left running in its group goes with it.
    if (result.timedOut) kill(-pid, SIGKILL);
    runningGroup = 0;
    result.stderrTail = trimmedTail(std::move(tail));
    // glibc reports a failed exec in the child (missing file, no run bit) as exit status 127.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && access(absolute.c_str(), X_OK) != 0) {
        result.error = std::strerror(errno);
        return result;
    }
    result.started = true;
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace valto
