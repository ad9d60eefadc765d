// File and folder operations: existence, sorted listings, reading, copying, atomic writes
// through temporary files, path and error texts, and the exit that lets a fatal end finish.
#include "sys/sys.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>

#include "sys/filemode.h"
#include "sys/process.h"

namespace vantorel::sys {

namespace {

// Files are data: no file the program writes is meant to be run. Folders can
// be entered. Both before the umask.
constexpr mode_t kFileMode = 0666;
constexpr mode_t kDirMode = 0777;

// Reads everything from `fd` into `out`; returns 0 or the errno of a failed read.
int readAll(int fd, std::string& out) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Writes all of `data` to `fd`; returns 0 or the errno of a failed write.
int writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Creates `path` and its missing parents; returns 0 or the errno of the failure.
int mkdirAll(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    }
    std::string parent = Dir(path);
    if (parent != path && parent != "." && parent != "/") {
        if (int err = mkdirAll(parent)) return err;
    }
    if (::mkdir(path.c_str(), kDirMode) != 0 && errno != EEXIST) return errno;
    return 0;
}

// Holds the write lock of one path for its lifetime: atomic writes of the same
// path within this process run one after the other, so the last one to take
// the lock decides the content and no two writes race on the same file.
class PathWriteLock {
  public:
    explicit PathWriteLock(const std::string& path) {
        Table& table = tableOfPaths();
        {
            std::lock_guard lock(table.mutex);
            slot_ = table.slots.try_emplace(Clean(path)).first;
            ++slot_->second.users;
        }
        slot_->second.mutex.lock();
    }
    ~PathWriteLock() {
        slot_->second.mutex.unlock();
        Table& table = tableOfPaths();
        std::lock_guard lock(table.mutex);
        if (--slot_->second.users == 0) table.slots.erase(slot_);
    }
    PathWriteLock(const PathWriteLock&) = delete;
    PathWriteLock& operator=(const PathWriteLock&) = delete;

  private:
    struct Slot {
        std::mutex mutex;
        int users = 0;  // writes holding or waiting for `mutex`
    };
    // Per-process state: the paths being written right now, each with its
    // own lock. The map itself is guarded by `mutex`; an entry lives while a
    // write holds or waits for it (std::map keeps the other entries in place).
    struct Table {
        std::mutex mutex;
        std::map<std::string, Slot> slots;
    };
    static Table& tableOfPaths() {
        static Table table;
        return table;
    }
    std::map<std::string, Slot>::iterator slot_;
};

// 64 bits for a temporary file name; unpredictable when the system gives
// random bytes, otherwise at least different from one attempt to the next.
std::uint64_t nameBits(unsigned attempt) {
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) == sizeof bits) return bits;
    auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(now) * 0x9e3779b97f4a7c15ULL + attempt;
}

// Creates a new file beside `path` that no one else has opened, with the mode
// every written file gets (0666 before the umask, as open applies it; mkstemp
// would give 0600). Returns the descriptor, or -1 with errno set.
int createTemporary(const std::string& path, std::string& tmp) {
    const std::string prefix =
        Dir(path) + "/." + Base(path) + ".tmp-" + std::to_string(::getpid()) + "-";
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016" PRIx64, nameBits(attempt));
        tmp = prefix + suffix;
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

std::string TemporaryPathFor(const std::string& path) {
    const std::string base = Base(path);
    const std::size_t dot = base.rfind('.');
    const bool hasExt = dot != std::string::npos && dot > 0;
    const std::string stem = hasExt ? base.substr(0, dot) : base;
    const std::string ext = hasExt ? base.substr(dot) : "";
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016" PRIx64, nameBits(0));
    return Dir(path) + "/." + stem + ".tmp-" + std::to_string(::getpid()) + "-" + suffix + ext;
}

bool IsTemporaryName(std::string_view name) {
    return name.size() > 1 && name[0] == '.' && name.find(".tmp-", 1) != std::string_view::npos;
}

namespace {

std::string writeJson(const json::Value& data, const std::string& path, json::Style style) {
    return WriteFileAtomic(path, json::Write(data, style));
}

}  // namespace

bool NotExists(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

namespace {

// Reads the open folder `dir` into `entries`, sorted by name, and closes it.
void readSorted(DIR* dir, std::vector<Entry>& entries) {
    int dfd = ::dirfd(dir);
    while (struct dirent* d = ::readdir(dir)) {
        std::string name = d->d_name;
        if (name == "." || name == "..") continue;
        Entry e;
        e.name = std::move(name);
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(dfd, e.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                e.isDir = S_ISDIR(st.st_mode);
                e.isSymlink = S_ISLNK(st.st_mode);
            }
        } else {
            e.isDir = type == DT_DIR;
            e.isSymlink = type == DT_LNK;
        }
        entries.push_back(std::move(e));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

}  // namespace

bool ListSorted(const std::string& path, std::vector<Entry>& entries) {
    entries.clear();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return false;
    readSorted(dir, entries);
    return true;
}

std::vector<std::string> ListDirs(const std::string& path) {
    std::vector<Entry> entries;
    std::vector<std::string> dirs;
    ListSorted(path, entries);
    for (auto& e : entries) {
        if (e.isDir) dirs.push_back(e.name);
    }
    return dirs;
}

bool ReadFile(const std::string& filePath, std::string& content) {
    content.clear();
    int fd = ::open(filePath.c_str(), O_RDONLY | O_CLOEXEC);
    // A file that is there but cannot be opened reads as empty.
    if (fd < 0) return Exists(filePath);
    // Room for the whole file at once: a large file read piece by piece
    // would grow the text to twice its size.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        content.reserve(static_cast<std::size_t>(st.st_size));
    }
    readAll(fd, content);
    ::close(fd);
    return true;
}

std::string ReadTextFile(const std::string& filePath) {
    std::string content;
    ReadFile(filePath, content);
    return content;
}

std::string MkDir(const std::string& path) {
    if (!NotExists(path)) return "";
    if (int err = mkdirAll(path)) return PathError("mkdir", path, err);
    return "";
}

std::string DirSizeMB(const std::string& path) {
    std::int64_t sum = 0;
    Walk(path, [&](const WalkEntry& e) {
        if (!e.isDir) sum += e.size;
        return WalkAction::Continue;
    });
    constexpr std::int64_t kMiB = 1048576;
    if (sum < kMiB) return "";
    return " (" + std::to_string(sum / kMiB) + " MB)";
}

std::optional<CopyFailure> CopyDir(const std::string& source, const std::string& destination,
                                   CopyMode mode) {
    if (std::string err = MkDir(destination); !err.empty()) {
        return CopyFailure{"mkdir", source, destination, err};
    }
    std::vector<Entry> entries;
    ListSorted(source, entries);
    for (const Entry& e : entries) {
        std::string src = Join({source, e.name});
        std::string dst = Join({destination, e.name});
        std::optional<CopyFailure> failure =
            e.isDir ? CopyDir(src, dst, mode) : CopyFile(src, dst, mode);
        if (failure) return failure;
    }
    return std::nullopt;
}

std::optional<CopyFailure> CopyFile(const std::string& source, const std::string& destination,
                                    CopyMode mode) {
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return CopyFailure{"Open src", source, destination, PathError("open", source, errno)};
    mode_t created = kFileMode;
    struct stat st {};
    if (mode == CopyMode::AsSource && ::fstat(in, &st) == 0 && (st.st_mode & 0111) != 0) {
        created = 0777;
    }
    // The copy is made under a temporary name and renamed when whole, so a
    // killed program never leaves part of a file under the destination's name.
    const std::string tmp = TemporaryPathFor(destination);
    int out = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, created);
    if (out < 0) {
        int err = errno;
        ::close(in);
        return CopyFailure{"OpenFile dest", source, destination,
                           PathError("open", destination, err)};
    }
    auto fail = [&](const char* action, const std::string& op, const std::string& path, int err) {
        if (out >= 0) ::close(out);
        ::close(in);
        ::unlink(tmp.c_str());
        return CopyFailure{action, source, destination, PathError(op, path, err)};
    };
    char buf[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail("Copy src", "read", source, errno);
        if (n == 0) break;
        if (int err = writeAll(out, std::string_view(buf, static_cast<std::size_t>(n)))) {
            return fail("Copy src", "write", destination, err);
        }
    }
    // Some file systems report a full disk only when the file is closed.
    const int closed = ::close(out);
    out = -1;
    if (closed != 0 && errno != EINTR) return fail("Copy src", "close", destination, errno);
    if (::rename(tmp.c_str(), destination.c_str()) != 0) {
        return fail("OpenFile dest", "rename", destination, errno);
    }
    ::close(in);
    return std::nullopt;
}

std::string WriteJsonFileIndent(const json::Value& data, const std::string& path) {
    return writeJson(data, path, json::Style::Indent);
}

std::string WriteJsonFile(const json::Value& data, const std::string& path) {
    return writeJson(data, path, json::Style::Compact);
}

std::string WriteJsonFileStreamed(const std::string& path,
                                  const std::function<void(const ChunkSink&)>& produce) {
    return WriteFileAtomicStreamed(path, produce);
}

bool OpenInBrowser(const std::string& target) {
    return !Run({"xdg-open", target}, Capture::Discard, Lifetime::Detached).Ok();
}

namespace {

// Set by the first thread that makes a fatal end; once per process. Any
// other thread that comes to ClaimFatalEnd or Exit afterwards waits for that
// one to end the process.
std::atomic<bool> fatalEnding{false};
thread_local bool endsFatally = false;

[[noreturn]] void waitForTheFatalEnd() {
    for (;;) ::pause();
}

}  // namespace

void ClaimFatalEnd() {
    if (fatalEnding.exchange(true)) waitForTheFatalEnd();
    endsFatally = true;
}

void Exit(int status) {
    if (fatalEnding.load() && !endsFatally) waitForTheFatalEnd();
    KillChildren();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

bool IsInside(const std::string& folder, const std::string& path) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::weakly_canonical(folder, ec);
    if (ec || folder.empty()) return false;
    std::filesystem::path target = std::filesystem::weakly_canonical(path, ec);
    if (ec || path.empty()) return false;
    auto b = base.begin();
    auto t = target.begin();
    for (; b != base.end(); ++b, ++t) {
        if (t == target.end() || *b != *t) return false;
    }
    return t != target.end();
}

std::string Clean(std::string_view path) {
    if (path.empty()) return ".";
    bool rooted = path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view part = path.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!rooted) {
                parts.push_back(part);
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string out = rooted ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k > 0) out += '/';
        out += parts[k];
    }
    if (out.empty()) return ".";
    return out;
}

std::string Join(std::initializer_list<std::string_view> elements) {
    std::string joined;
    for (std::string_view e : elements) {
        if (e.empty()) continue;
        if (!joined.empty()) joined += '/';
        joined += e;
    }
    if (joined.empty()) return "";
    return Clean(joined);
}

std::string Dir(std::string_view path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return Clean(path.substr(0, slash + 1));
}

std::string Base(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return ".";
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path == "/") return std::string(path);
    return std::string(path.substr(slash + 1));
}

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

std::string ErrnoText(int err) {
    std::string text = std::strerror(err);
    // Keep the system's words but in the lower-case form used in our reports.
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
        !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    }
    return text;
}

std::string PathError(std::string_view op, std::string_view path, int err) {
    std::string text(op);
    text.append(" ").append(path).append(": ").append(ErrnoText(err));
    return text;
}

std::string WriteFile(const std::string& path, std::string_view data) {
    return WriteFileFor(path, data, FileAccess::Keep);
}

std::string WriteFileFor(const std::string& path, std::string_view data, FileAccess access) {
    constexpr mode_t kOwnerOnly = 0600;
    const bool ownerOnly = access == FileAccess::OwnerOnly;
    if (access == FileAccess::Shared) {
        // An owner-only file from an earlier write is made anew, so that it
        // gets the mode of a new file.
        struct stat old {};
        if (::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) && (old.st_mode & 077) == 0) {
            ::unlink(path.c_str());
        }
    }
    // The old content is written over and only a longer file's tail is cut:
    // emptying a file first frees its blocks and the filesystem allocates
    // new ones at close, which makes rewriting many pages of the same size
    // (every update rewrites them) several times slower.
    int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, ownerOnly ? kOwnerOnly : kFileMode);
    if (fd < 0) return PathError("open", path, errno);
    struct stat st {};
    int err = ::fstat(fd, &st) != 0 ? errno : 0;
    // An existing file keeps its mode through open: narrow it before any of
    // the new content is in it.
    if (err == 0 && ownerOnly && (st.st_mode & 077) != 0 && ::fchmod(fd, kOwnerOnly) != 0) {
        err = errno;
    }
    if (err == 0) err = writeAll(fd, data);
    const auto size = static_cast<off_t>(data.size());
    if (err == 0 && st.st_size > size && ::ftruncate(fd, size) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) return PathError("write", path, err);
    return "";
}

std::string WriteFileAtomic(const std::string& path, std::string_view data, Durability durability) {
    return WriteFileAtomicStreamed(
        path, [data](const ChunkSink& sink) { sink(data); }, durability);
}

std::string WriteFileAtomicStreamed(const std::string& path,
                                    const std::function<void(const ChunkSink&)>& produce,
                                    Durability durability) {
    PathWriteLock sameFile(path);
    std::string tmp;
    int fd = createTemporary(path, tmp);
    if (fd < 0) return PathError("open", path, errno);
    // Small pieces are gathered into writes of about a megabyte; the first
    // failed write is kept and the rest of the text is dropped.
    constexpr std::size_t kFlushSize = 1 << 20;
    std::string buffer;
    int err = 0;
    auto flush = [&] {
        if (err == 0) err = writeAll(fd, buffer);
        buffer.clear();
    };
    produce([&](std::string_view piece) {
        if (err != 0) return;
        if (piece.size() >= kFlushSize) {
            flush();
            if (err == 0) err = writeAll(fd, piece);
            return;
        }
        buffer.append(piece);
        if (buffer.size() >= kFlushSize) flush();
    });
    flush();
    if (err == 0 && durability == Durability::Synced && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return PathError("write", path, err);
    }
    return "";
}

namespace detail {
void CloseFd(int fd) {
    if (fd >= 0) ::close(fd);
}

bool Vanished() {
    return errno == ENOENT || errno == ENOTDIR;
}

int OpenListing(int parentFd, const std::string& name, std::vector<Entry>& entries) {
    entries.clear();
    int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int listFd = ::dup(fd);
    DIR* dir = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (dir == nullptr) {
        if (listFd >= 0) ::close(listFd);
        ::close(fd);
        return -1;
    }
    readSorted(dir, entries);
    return fd;
}

bool WalkStep(int dirFd, const std::string& path, const std::string& name, WalkEntry& entry) {
    struct stat st;
    const char* at = dirFd == AT_FDCWD ? path.c_str() : name.c_str();
    if (::fstatat(dirFd, at, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    entry.path = path;
    entry.name = name;
    entry.isDir = S_ISDIR(st.st_mode);
    entry.isSymlink = S_ISLNK(st.st_mode);
    entry.size = st.st_size;
    entry.mtimeSeconds = st.st_mtim.tv_sec;
    entry.mtimeNanos = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    return true;
}
}  // namespace detail

}  // namespace vantorel::sys
