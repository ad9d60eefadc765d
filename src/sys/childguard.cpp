// The child guard: a forked process in a group of its own that kills the group, and with it
// every child the program started there, once the program's end closes its pipe.
#include "sys/childguard.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace vantorel::sys {

namespace {

// Per-process state, set once at start before any other thread exists.
std::atomic<pid_t> guardGroup{0};

[[noreturn]] void guard(int lifeline) {
    // Only a group of its own may be killed whole: never the caller's.
    if (::setpgid(0, 0) != 0 && ::getpgrp() != ::getpid()) ::_exit(0);
    ::prctl(PR_SET_NAME, "vantorel-guard");
    // Nothing of the program's stays open here: a reader of its output must
    // see the end when the program ends.
    int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
    }
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != lifeline) ::close(fd);
    }
    // Signals for the terminal's foreground group do not end the guard early.
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGQUIT, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    char byte;
    while (::read(lifeline, &byte, 1) < 0 && errno == EINTR) {
    }
    // The group holds the guard itself too.
    ::kill(0, SIGKILL);
    ::_exit(0);
}

}  // namespace

void StartChildGuard() {
    if (guardGroup.load() != 0) return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) guard(fds[0]);
    ::close(fds[0]);
    // The write end stays open, unseen by children (close-on-exec), until
    // this process ends. The group exists once the guard has joined it; set
    // it from here too so that a child started right away finds it.
    ::setpgid(pid, pid);
    guardGroup.store(pid);
}

pid_t GuardGroup() {
    return guardGroup.load();
}

}  // namespace vantorel::sys
