// Ends the program's child processes with the program, however it ends.
#pragma once

#include <sys/types.h>

namespace vantorel::sys {

// Starts the guard: a small process of its own, in a process group of its
// own, that waits for this process to end (a pipe whose only writer is this
// process reaches its end, whether by exit, crash or SIGKILL) and then kills
// its whole group. Children started in that group (GuardGroup) so die with the
// program. Call once at start, while the process has one thread. When the
// guard cannot be started, children run without it.
void StartChildGuard();

// The guard's process group, or 0 when there is no guard.
pid_t GuardGroup();

}  // namespace vantorel::sys
