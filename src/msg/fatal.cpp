// The fatal end and the fatal texts of failed file operations.
#include "msg/fatal.h"

#include <iostream>

#include "msg/msg.h"
#include "msg/scripted.h"

namespace vantorel::msg {

void ExitOnEvent(std::string_view message, std::string_view osErr, std::string_view note) {
    sys::ClaimFatalEnd();
    // A media job's output may be held back for order; the fatal end is shown at once.
    ThreadSink direct(nullptr);
    PrintFatalEvent(message, osErr, note);
    // A run without a console has nobody to read the message before it goes.
    if (!Unattended()) {
        PrintEnter2Exit();
        std::string line;
        std::getline(std::cin, line);
    }
    sys::Exit(1);
}

void ExitOnFailure(const Failure& failure) {
    ExitOnEvent(failure.message, failure.error, failure.note);
}

void ExitOnFailure(const std::optional<Failure>& failure) {
    if (failure) ExitOnFailure(*failure);
}

std::optional<Failure> JsonWriteFailure(const std::string& path, const std::string& error) {
    if (error.empty()) return std::nullopt;
    return Failure{ErrorJsonSys("WriteFile(sys)", path), error};
}

std::optional<Failure> MkDirFailure(const std::string& path, const std::string& error) {
    if (error.empty()) return std::nullopt;
    return Failure{ErrorMakingDir(path), error};
}

std::optional<Failure> CopyFailure(const std::optional<sys::CopyFailure>& failure) {
    if (!failure) return std::nullopt;
    if (failure->step == "mkdir")
        return Failure{ErrorMakingDir(failure->destination), failure->error};
    return Failure{ErrorCopyFile(failure->step, failure->source, failure->destination),
                   failure->error};
}

void ExitOnMkDirError(const std::string& path, const std::string& error) {
    ExitOnFailure(MkDirFailure(path, error));
}

void ExitOnCopyFailure(const std::optional<sys::CopyFailure>& failure) {
    ExitOnFailure(CopyFailure(failure));
}

void ExitOnJsonWriteError(const std::string& path, const std::string& error) {
    ExitOnFailure(JsonWriteFailure(path, error));
}

}  // namespace vantorel::msg
