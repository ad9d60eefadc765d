// Runs external programs with posix_spawn, no shell: output captured or discarded, children
// placed in the guard's group so that they end with the program.
#include "sys/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>

#include "sys/childguard.h"
#include "sys/sys.h"

extern char** environ;

namespace vantorel::sys {

namespace {

// Closes a pipe end when it goes out of scope.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string startError(const std::string& program, int err) {
    if (program.find('/') == std::string::npos && err == ENOENT) {
        return "exec: \"" + program + "\": executable file not found in $PATH";
    }
    return PathError("fork/exec", program, err);
}

std::string statusError(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const char* name = ::strsignal(WTERMSIG(status));
        std::string text = name ? name : "signal " + std::to_string(WTERMSIG(status));
        if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = char(text[0] - 'A' + 'a');
        return "signal: " + text;
    }
    return "unknown wait status";
}

// Per-process state: the children of Run that have not been waited for yet.
std::mutex childrenMutex;
std::set<pid_t> children;

}  // namespace

void KillChildren() {
    std::lock_guard lock(childrenMutex);
    for (pid_t pid : children) ::kill(pid, SIGKILL);
}

namespace {

// Starts `argv` with standard input from the null device and standard output
// and error into `outputEnd` (the null device when it is -1), and adds it to
// the running children. Returns 0 or the error number of the failed start.
int spawnChild(const std::vector<std::string>& argv, int outputEnd, Lifetime lifetime, pid_t& pid) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (outputEnd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, outputEnd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outputEnd, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The child must not inherit our ignored SIGPIPE.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGDEF;
    const pid_t group = lifetime == Lifetime::EndsWithProgram ? GuardGroup() : 0;
    if (group != 0) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attr, group);
    }
    posix_spawnattr_setflags(&attr, flags);

    int err = 0;
    {
        std::lock_guard lock(childrenMutex);
        err = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
        if (err == EPERM && group != 0) {
            // The guard is gone (someone ended it): run the child anyway.
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
            err = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
        }
        if (err == 0) children.insert(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return err;
}

// Everything that can be read from `fd` until its end.
std::string readToEnd(int fd) {
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
}

// Waits for the child `pid` to end, takes it off the running children and
// records its exit status in `result`.
void waitChild(pid_t pid, RunResult& result) {
    // Wait without reaping first, so that the pid cannot be taken by another
    // process while it is still on the list.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    {
        std::lock_guard lock(childrenMutex);
        children.erase(pid);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.error = "wait: " + ErrnoText(errno);
            return;
        }
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (result.exitCode != 0) result.error = statusError(status);
}

}  // namespace

RunResult Run(const std::vector<std::string>& argv, Capture capture, Lifetime lifetime) {
    RunResult result;
    if (argv.empty()) {
        result.error = "exec: no command";
        return result;
    }
    Fd readEnd, writeEnd;
    if (capture == Capture::Output) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            result.error = "pipe: " + ErrnoText(errno);
            return result;
        }
        readEnd.fd = fds[0];
        writeEnd.fd = fds[1];
    }
    pid_t pid = 0;
    if (int err = spawnChild(argv, writeEnd.fd, lifetime, pid); err != 0) {
        result.error = startError(argv[0], err);
        return result;
    }
    result.started = true;
    if (capture == Capture::Output) {
        // Our copy of the write end goes, so that the read ends with the child's output.
        ::close(writeEnd.fd);
        writeEnd.fd = -1;
        result.output = readToEnd(readEnd.fd);
    }
    waitChild(pid, result);
    return result;
}

}  // namespace vantorel::sys
