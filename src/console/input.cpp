// Reading the console: cleaned-up input lines, menu answers checked against their set, and
// "q" or the end of input as the way out.
#include "console/input.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <utility>

#include <re2/re2.h>

#include "base/unicode.h"
#include "msg/msg.h"
#include "msg/scripted.h"
#include "naming/patterns.h"
#include "sys/sys.h"

namespace vantorel::console {

namespace {

std::istream* input = &std::cin;
ExitHook exitHook;

[[noreturn]] void quit() {
    msg::PrintGoodbye();
    if (exitHook) {
        exitHook(0);
    }
    // Other threads (the preview service) may be running: end at once.
    sys::Exit(0);
}

}  // namespace

void SetInput(std::istream* in) {
    input = in != nullptr ? in : &std::cin;
}

void SetExitHook(ExitHook hook) {
    exitHook = std::move(hook);
}

std::string ReadInputLine() {
    std::string line;
    // A run without a console never asks; should a question come all the
    // same, it ends as a failure rather than reading the caller's input.
    if (msg::Unattended()) {
        std::fputs("vantorel: a question came up in a run without a console\n", stderr);
        sys::Exit(1);
    }
    // getline fails only when it extracted nothing: a last line without line feed still counts.
    if (!std::getline(*input, line)) {
        quit();
    }
    std::string cleaned = base::TrimSpace(line);
    RE2::GlobalReplace(&cleaned, naming::RegexpWhiteSpaces(), " ");
    return cleaned;
}

std::string InputSelection(const AnswerSet& check, bool indent) {
    while (true) {
        std::string answer = base::ToLower(ReadInputLine());
        if (answer == "q") {
            quit();
        }
        if (check.count(answer) > 0) {
            return answer;
        }
        msg::PrintWrongInput(indent);
    }
}

void WaitForEnter() {
    // A run without a console shows its notes and goes on.
    if (msg::Unattended()) return;
    std::string line;
    std::getline(*input, line);
}

}  // namespace vantorel::console
