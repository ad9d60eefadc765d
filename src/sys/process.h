// Runs external programs (ffmpeg, tar, the browser opener) without a shell.
#pragma once

#include <string>
#include <vector>

namespace vantorel::sys {

enum class Capture {
    Discard,  // standard output and error go to the null device
    Output,   // standard output and error are collected together
};

struct RunResult {
    bool started = false;  // false when the program could not be started
    int exitCode = -1;     // exit status; -1 when ended by a signal or not started
    std::string output;    // standard output and error, with Capture::Output
    std::string error;     // empty on success, else e.g. "exit status 1"

    bool Ok() const { return started && exitCode == 0; }
};

// Whether a child ends with the program: tools the program waits for do;
// the browser opener does not, since the browser it starts stays open.
enum class Lifetime { EndsWithProgram, Detached };

// Runs `argv` (argv[0] is looked up on PATH when it holds no slash) with
// standard input from the null device, and waits for it to end.
// Every running child is known until it ends, so that the program never leaves one behind;
// with Lifetime::EndsWithProgram it is also in the child guard's group, which is killed when
// the program ends in any way (see childguard.h).
RunResult Run(const std::vector<std::string>& argv, Capture capture,
              Lifetime lifetime = Lifetime::EndsWithProgram);

// Kills (SIGKILL) every child that Run started and that has not ended yet. Exit calls it.
void KillChildren();

}  // namespace vantorel::sys
