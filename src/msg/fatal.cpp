// The fatal end and the fatal texts of failed file operations.
#include "msg/fatal.h"

#include <iostream>

#include "msg/msg.h"

namespace vantorel::msg {

void ExitOnEvent(std::string_view message, std::string_view osErr, std::string_view note) {
    sys::ClaimFatalEnd();
    // A media job's output may be held back for order; the fatal end is shown at once.
    ThreadSink direct(nullptr);
    PrintFatalEvent(message, osErr, note);
    PrintEnter2Exit();
    std::string line;
    std::getline(std::cin, line);
    sys::Exit(1);
}

void ExitOnMkDirError(const std::string& path, const std::string& error) {
    if (!error.empty()) ExitOnEvent(ErrorMakingDir(path), error);
}

void ExitOnCopyFailure(const std::optional<sys::CopyFailure>& failure) {
    if (!failure) return;
    if (failure->step == "mkdir") ExitOnEvent(ErrorMakingDir(failure->destination), failure->error);
    ExitOnEvent(ErrorCopyFile(failure->step, failure->source, failure->destination),
                failure->error);
}

void ExitOnJsonWriteError(const std::string& path, const std::string& error) {
    if (!error.empty()) ExitOnEvent(ErrorJsonSys("WriteFile(sys)", path), error);
}

}  // namespace vantorel::msg
