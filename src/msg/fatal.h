// The program's one fatal end: the console's fatal texts, a wait for Enter,
// and exit status 1. Only the program's top level and the build call it; the
// modules below hand their failures back as values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "json/json.h"
#include "sys/sys.h"

namespace vantorel::msg {

// A failure handed up to the code that decides to end the program: the
// console message, the error's text and an optional note under it.
struct Failure {
    std::string message;
    std::string error;
    std::string note = {};
};

// The fatal end of `failure` (see ExitOnEvent).
[[noreturn]] void ExitOnFailure(const Failure& failure);

// Ends the program when `failure` is set.
void ExitOnFailure(const std::optional<Failure>& failure);

// The failure of a JSON file write of `path` that gave `error` (ErrorJsonSys);
// nothing when `error` is empty.
[[nodiscard]] std::optional<Failure> JsonWriteFailure(const std::string& path,
                                                      const std::string& error);

// The failure of a sys::MkDir of `path` that gave `error` (ErrorMakingDir);
// nothing when `error` is empty.
[[nodiscard]] std::optional<Failure> MkDirFailure(const std::string& path,
                                                  const std::string& error);

// The failure of a copy (ErrorMakingDir or ErrorCopyFile); nothing for none.
[[nodiscard]] std::optional<Failure> CopyFailure(const std::optional<sys::CopyFailure>& failure);

// Prints the double rule, the message, the error text when there is one and
// the exit hint, waits for Enter (or the end of input) and ends the process
// with status 1; a run without a console (Unattended) neither shows the hint
// nor waits. Happens once per process: a thread that comes to it (or to
// sys::Exit) while another thread's fatal end runs waits for that one to end
// the process, and prints nothing.
[[noreturn]] void ExitOnEvent(std::string_view message, std::string_view osErr,
                              std::string_view note = {});

// Ends the program when `error` (the text of a failed sys::MkDir of `path`)
// is not empty, with ErrorMakingDir.
void ExitOnMkDirError(const std::string& path, const std::string& error);

// Ends the program when `failure` is set: ErrorMakingDir for a folder that
// could not be made, ErrorCopyFile for a file that could not be copied.
void ExitOnCopyFailure(const std::optional<sys::CopyFailure>& failure);

// Ends the program with ErrorJsonSys when `error` (the text of a failed JSON
// file write of `path`) is not empty.
void ExitOnJsonWriteError(const std::string& path, const std::string& error);

// Parses `text` as JSON and returns what `decode` makes of the value. A text
// that does not parse, or that `decode` rejects with json::DecodeError, ends
// the program with `message` and the error's text. With a `sink`, the arrays
// it asks for are handed to it while parsing.
template <typename Decode>
auto DecodeJsonOrExit(std::string_view text, std::string_view message, Decode&& decode,
                      json::ElementSink* sink = nullptr)
    -> decltype(decode(std::declval<const json::Value&>())) {
    std::string error;
    if (std::optional<json::Value> value = json::Parse(text, error, sink)) {
        try {
            return decode(*value);
        } catch (const json::DecodeError& e) {
            error = e.what();
        }
    }
    ExitOnEvent(message, error);
}

}  // namespace vantorel::msg
