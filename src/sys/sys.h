// File and folder operations shared by every module. An operation that can
// fail says so in what it returns; none ends the program. A missing file is
// an answer, never a failure.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/json.h"

namespace vantorel::sys {

// Takes the pieces of a file's text in order.
using ChunkSink = std::function<void(std::string_view)>;

// Name of the operating system the program is built for; it picks the
// system's entry of the static ffmpeg's download list.
inline constexpr std::string_view OS = "linux";

// True only when the status query of `path` (following a final symbolic
// link) fails because nothing is there; false for any other failure.
[[nodiscard]] bool NotExists(const std::string& path);

// True when the status query of `path` succeeds.
bool Exists(const std::string& path);

// Names of the sub-folders of `path` in byte order. Symbolic links are not
// folders. A folder that cannot be read gives an empty list.
std::vector<std::string> ListDirs(const std::string& path);

// Reads the whole file into `content`. Returns false (and clears `content`)
// when the file does not exist; a read failure after that is not reported:
// whatever could be read is kept.
bool ReadFile(const std::string& filePath, std::string& content);

// The whole file as text; the empty text when it does not exist.
std::string ReadTextFile(const std::string& filePath);

// Creates `path` with every missing parent (mode 0777 before the umask).
// Does nothing when something already stands at `path`. Returns the error
// text ("mkdir <path>: <reason>") when the folder cannot be created, empty on
// success.
[[nodiscard]] std::string MkDir(const std::string& path);

// " (N MB)" with N the whole number of MiB of all non-folder entries below
// `path`, or the empty text below 1 MiB. A walk error stops the count there.
[[nodiscard]] std::string DirSizeMB(const std::string& path);

// A copy that failed: the step that failed ("Open src", "OpenFile dest" or
// "Copy src"; "mkdir" for a folder that could not be made), the paths of the
// copy and the error's text.
struct CopyFailure {
    std::string step;
    std::string source;
    std::string destination;
    std::string error;
};

// The mode a copied file gets, before the umask.
enum class CopyMode {
    Data,      // 0666: pictures, pages, documents; nothing the site publishes is a program
    AsSource,  // 0777 when the source has an execute bit (a program), else 0666
};

// Copies the tree `source` into `destination` (created when missing; folders
// 0777 before the umask, files as `mode` says). An unreadable source folder
// counts as empty. Stops at the first failure and returns it.
[[nodiscard]] std::optional<CopyFailure> CopyDir(const std::string& source,
                                                 const std::string& destination,
                                                 CopyMode mode = CopyMode::Data);

// Replaces `destination` by a copy of `source` (mode as `mode` says, new
// modification time), through a temporary file renamed when whole.
// Returns the failure, nothing on success.
[[nodiscard]] std::optional<CopyFailure> CopyFile(const std::string& source,
                                                  const std::string& destination,
                                                  CopyMode mode = CopyMode::Data);

// Writes `data` as indented JSON (tabs) / compact JSON. The file is replaced
// atomically. Returns the error text of a failed write, empty on success.
[[nodiscard]] std::string WriteJsonFileIndent(const json::Value& data, const std::string& path);
[[nodiscard]] std::string WriteJsonFile(const json::Value& data, const std::string& path);
// As WriteJsonFile, with the compact JSON text made piece by piece by
// `produce`.
[[nodiscard]] std::string WriteJsonFileStreamed(
    const std::string& path, const std::function<void(const ChunkSink&)>& produce);

// Opens `target` with "xdg-open" and does not wait for the browser. Returns
// true when opening failed.
bool OpenInBrowser(const std::string& target);

// Parses `text` as JSON and hands the value to `decode`. A text that does not
// parse, or that `decode` rejects with json::DecodeError, is an answer:
// false, with the error's text in `error`. With a `sink`, the arrays it asks
// for are handed to it while parsing.
template <typename Decode>
[[nodiscard]] bool DecodeJson(std::string_view text, Decode&& decode, std::string& error,
                              json::ElementSink* sink = nullptr) {
    if (std::optional<json::Value> value = json::Parse(text, error, sink)) {
        try {
            decode(*value);
            return true;
        } catch (const json::DecodeError& e) {
            error = e.what();
        }
    }
    return false;
}

// Ends the process at once with `status` after ending the child processes
// and flushing standard output. Other threads are not stopped and no
// destructors run. While a fatal end runs (ClaimFatalEnd), any other thread
// that comes here waits for it instead.
[[noreturn]] void Exit(int status);

// Claims the process's one fatal end for the calling thread. A second
// claimant, or a thread that calls Exit afterwards, waits for the first to
// end the process: the fatal message is shown once and the status stays 1.
void ClaimFatalEnd();

// Joins path elements with "/" and cleans the result lexically: no doubled
// separators, no trailing separator, "." and ".." resolved. Empty elements
// are skipped; joining nothing gives the empty text.
std::string Join(std::initializer_list<std::string_view> elements);

// True when `path` lies strictly inside `folder`. Both are compared in their
// canonical forms (symbolic links resolved, "." and ".." gone) element by
// element, so "/a/Arch" is not inside "/a/Archive".
bool IsInside(const std::string& folder, const std::string& path);

// Lexical clean of a path as done by Join.
std::string Clean(std::string_view path);

// The folder part of `path` (Clean applied), "." when there is none.
std::string Dir(std::string_view path);

// The last element of `path`.
std::string Base(std::string_view path);

// `path` from the root (relative to the working folder, cleaned lexically);
// `path` itself when the working folder cannot be read.
std::string AbsolutePath(const std::string& path);

// The system's error text for an errno value, e.g. "no such file or
// directory".
std::string ErrnoText(int err);

// "op path: error text", the form in which file errors are reported.
std::string PathError(std::string_view op, std::string_view path, int err);

// One entry of a folder listing.
struct Entry {
    std::string name;
    bool isDir = false;  // a real folder (symbolic links are not followed)
    bool isSymlink = false;
};

// All entries of `path` sorted by the bytes of their names. Returns false
// when the folder cannot be read; `entries` then holds nothing.
bool ListSorted(const std::string& path, std::vector<Entry>& entries);

// Walks the tree below `root` (root included) in byte order of names, each
// folder before its contents, without following symbolic links. `visit` gets
// the entry's lstat-based facts and says how to go on. An entry that
// vanishes while the walk passes is left out; any other error (the root
// missing included) ends the walk silently.
struct WalkEntry {
    std::string path;
    std::string name;
    bool isDir = false;
    bool isSymlink = false;
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;  // modification time of the entry itself
    std::int32_t mtimeNanos = 0;
};
enum class WalkAction { Continue, SkipDir, Stop };
// Returns whether the walk went through (a visit's Stop included).
template <typename Visit>
bool Walk(const std::string& root, Visit&& visit);

// A fresh temporary path beside `path` for a file that is renamed into place
// once whole: "." + the name without its extension + ".tmp-<pid>-<random hex>"
// + the extension, so tools that pick a format by extension still see it.
// Nothing is created.
std::string TemporaryPathFor(const std::string& path);

// True for the names TemporaryPathFor and WriteFileAtomic give their
// temporary files: a leading "." and ".tmp-" after it. Such files are never
// published and are removed when found after a crash.
bool IsTemporaryName(std::string_view name);

// Writes `data` to `path` through a temporary file of its own in the same
// folder and a rename, so that readers never see half a file and concurrent
// writers never mix their data: the file ends as exactly one of the texts
// written. Writes of the same path within this process take turns. The new
// file gets mode 0666 before the umask. Returns an error text, empty on
// success ("open <path>: ..." when the temporary file cannot be made, "write
// <path>: ..." after that); no temporary file is left behind either way.
// `durability` says whether the text must be on the disk before the rename:
// the logs that later runs trust are; media files, whose log entries are
// checked against the disk after a crash, need not be.
enum class Durability { Synced, NotSynced };
[[nodiscard]] std::string WriteFileAtomic(const std::string& path, std::string_view data,
                                          Durability durability = Durability::Synced);

// As WriteFileAtomic, with the text handed piece by piece to the sink by
// `produce`, so that a large file is never held whole in memory. After a
// failed write the sink drops the rest of the pieces.
[[nodiscard]] std::string WriteFileAtomicStreamed(
    const std::string& path, const std::function<void(const ChunkSink&)>& produce,
    Durability durability = Durability::Synced);

// Writes `data` to `path`, creating it (mode 0666 before the umask) or
// replacing its content. Returns an error text, empty on success.
[[nodiscard]] std::string WriteFile(const std::string& path, std::string_view data);

namespace detail {
// Lists folder `name` of the open folder `parentFd` (or a path with
// AT_FDCWD) into `entries`, sorted; returns its open descriptor, or -1.
int OpenListing(int parentFd, const std::string& name, std::vector<Entry>& entries);
// Reads the status of `name` in the open folder `dirFd`; with AT_FDCWD, of
// `path`. Entries are looked up relative to their open folder, so a deep
// walk does not resolve every path from the root again.
bool WalkStep(int dirFd, const std::string& path, const std::string& name, WalkEntry& entry);
void CloseFd(int fd);
// Whether the last failed call found its entry gone (removed or replaced).
bool Vanished();
}  // namespace detail

template <typename Visit>
bool Walk(const std::string& root, Visit&& visit) {
    // Iterative depth-first walk; a stack of open folders with their sorted
    // entries and the index of the next one.
    WalkEntry top;
    if (!detail::WalkStep(AT_FDCWD, root, Base(root), top)) return false;
    if (visit(static_cast<const WalkEntry&>(top)) != WalkAction::Continue) return true;
    if (!top.isDir) return true;
    struct Frame {
        std::string path;
        std::vector<Entry> entries;
        std::size_t next = 0;
        int fd = -1;
    };
    std::vector<Frame> stack;
    struct CloseAll {
        std::vector<Frame>& frames;
        ~CloseAll() {
            for (const Frame& f : frames) detail::CloseFd(f.fd);
        }
    } closeAll{stack};
    stack.push_back({root, {}, 0, -1});
    stack.back().fd = detail::OpenListing(AT_FDCWD, root, stack.back().entries);
    if (stack.back().fd < 0) return false;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.entries.size()) {
            detail::CloseFd(frame.fd);
            stack.pop_back();
            continue;
        }
        const Entry& e = frame.entries[frame.next++];
        WalkEntry we;
        std::string path = frame.path + "/" + e.name;
        if (!detail::WalkStep(frame.fd, path, e.name, we)) {
            if (detail::Vanished()) continue;
            return false;
        }
        WalkAction action = visit(static_cast<const WalkEntry&>(we));
        if (action == WalkAction::Stop) return true;
        if (action == WalkAction::SkipDir) continue;
        if (we.isDir) {
            Frame child{path, {}, 0, -1};
            child.fd = detail::OpenListing(frame.fd, e.name, child.entries);
            if (child.fd < 0) {
                if (detail::Vanished()) continue;
                return false;
            }
            stack.push_back(std::move(child));
        }
    }
    return true;
}

}  // namespace vantorel::sys
