// Making a release: the site copied into a temporary folder with its release log, then renamed
// to its dated name; leftovers of killed releases are removed first.
#include "archive/release.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include <re2/re2.h>

#include "archive/buildlog.h"
#include "archive/releaselog.h"
#include "archive/settings.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "msg/scripted.h"
#include "naming/archivetree.h"
#include "naming/names.h"
#include "naming/patterns.h"
#include "sys/filemode.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

namespace fs = std::filesystem;

using msg::Failure;

std::optional<Failure> copyFile(const std::string& source, const std::string& destination) {
    return msg::CopyFailure(sys::CopyFile(source, destination));
}

std::string localDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d.%H.%M", &tm);
    return buf;
}

void removeTree(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

// The release is made under "." + its dated name + ".tmp-<pid>-<hex>": a
// temporary name (sys::IsTemporaryName) that no release name can take, and
// whose process id tells whether the release that made it still runs.
constexpr std::string_view kTemporaryMark = ".tmp-";

// The process id in a temporary release folder's name, or 0 when the name is
// not one.
pid_t temporaryOwner(std::string_view name) {
    if (!sys::IsTemporaryName(name)) return 0;
    std::size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos) return 0;
    std::string_view rest = name.substr(mark + kTemporaryMark.size());
    std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9) return 0;
    pid_t pid = 0;
    for (char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

// Removes the temporary folders that killed releases left in the releases
// folder. A folder whose process still runs belongs to a release under way
// (a second instance of the program) and stays. One carrying this process's
// id is an earlier process's that had the same id: a process makes one
// release, and this one has not begun its own yet.
void removeLeftovers(const std::string& releasesPath) {
    std::vector<sys::Entry> entries;
    if (!sys::ListSorted(releasesPath, entries)) return;
    for (const sys::Entry& e : entries) {
        pid_t owner = e.isDir ? temporaryOwner(e.name) : 0;
        if (owner <= 0) continue;
        bool running = owner != ::getpid() && (::kill(owner, 0) == 0 || errno != ESRCH);
        if (!running) removeTree(sys::Join({releasesPath, e.name}));
    }
}

// Creates the releases folder when missing and a new temporary folder in it
// for the release named `dirName`.
std::optional<Failure> makeTemporaryFolder(const std::string& releasesPath,
                                           const std::string& dirName, std::string& path) {
    std::error_code ec;
    fs::create_directories(releasesPath, ec);
    if (ec) {
        return Failure{msg::ErrorMakingDir(releasesPath),
                       sys::PathError("mkdir", releasesPath, ec.value())};
    }
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        char hex[17];
        std::uint64_t bits = (std::uint64_t{random()} << 32) | random();
        std::snprintf(hex, sizeof hex, "%016" PRIx64, bits);
        path = sys::Join({releasesPath, "." + dirName + std::string(kTemporaryMark) +
                                            std::to_string(::getpid()) + "-" + hex});
        if (::mkdir(path.c_str(), 0777) == 0) return std::nullopt;
        if (errno != EEXIST || attempt == 99) {
            return Failure{msg::ErrorMakingDir(path), sys::PathError("mkdir", path, errno)};
        }
    }
}

std::optional<Failure> makeDir(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST) return std::nullopt;
    return Failure{msg::ErrorMakingDir(path), sys::PathError("mkdir", path, errno)};
}

// Copies the tree `source` into the folder `destination`, leaving out the
// temporary files and folders a crash may have left in it, which are never
// published, and what `leftOut` names. An unreadable source folder counts as
// empty.
std::optional<Failure> copyTree(const std::string& source, const std::string& destination,
                                const LeftOut& leftOut) {
    if (std::optional<Failure> failure = makeDir(destination)) return failure;
    std::vector<sys::Entry> entries;
    sys::ListSorted(source, entries);
    for (const sys::Entry& e : entries) {
        if (sys::IsTemporaryName(e.name)) continue;
        std::string src = sys::Join({source, e.name});
        if (leftOut.Contains(src)) continue;
        std::string dst = sys::Join({destination, e.name});
        std::optional<Failure> failure =
            e.isDir ? copyTree(src, dst, leftOut) : copyFile(src, dst);
        if (failure) return failure;
    }
    return std::nullopt;
}

// Writes the files the release adds at its root, readable by all.
std::optional<Failure> writeRootFiles(const std::string& path, const ReleaseExtras& extras) {
    for (const auto& [name, content] : extras.rootFiles) {
        std::string file = sys::Join({path, name});
        std::optional<Failure> failure = msg::JsonWriteFailure(
            file, sys::WriteFileFor(file, content, sys::FileAccess::Shared));
        if (failure) return failure;
    }
    if (extras.notFoundPage.empty() || !sys::Exists(extras.notFoundPage)) return std::nullopt;
    return copyFile(extras.notFoundPage, sys::Join({path, naming::NotFoundFile}));
}

// Fills the temporary release folder `path` and writes its release log.
std::optional<Failure> fillRelease(const Site& site, const std::string& path,
                                   const ReleaseExtras& extras) {
    const naming::Layout& l = site.program.layout;
    const ArchiveConfigData& config = site.settings.config;
    std::string releaseArchive = sys::Join({path, naming::ArchiveBuildDir});
    std::string releaseAsset = sys::Join({path, "asset"});
    std::optional<Failure> failure = copyTree(l.ArchiveBuildPath, releaseArchive, extras.leftOut);
    if (!failure) {
        failure = copyTree(sys::Join({l.BuildPath, config.AssetDirectory}), releaseAsset, {});
    }
    if (!failure) {
        failure = copyFile(sys::Join({l.BuildPath, naming::IndexFile}),
                           sys::Join({path, naming::IndexFile}));
    }
    if (failure) return failure;
    std::string layout =
        sys::Join({LayoutDirPath(site, config.AssetDirectory), config.AssetLayoutFile});
    if (sys::Exists(layout)) {
        failure = copyFile(layout, sys::Join({releaseAsset, naming::ThemeDir, naming::CssDir,
                                              std::string(naming::LayoutDirName) + ".css"}));
        if (failure) return failure;
    }
    removeTree(sys::Join({releaseAsset, naming::TemplatesDir}));
    removeTree(sys::Join({releaseAsset, naming::ThemeDir, naming::CssDir, naming::LayoutDirName}));
    removeTree(sys::Join({releaseArchive, naming::TimesLogFile}));
    removeTree(sys::Join({releaseArchive, naming::BuildLogFile}));
    if ((failure = writeRootFiles(path, extras))) return failure;
    return msg::JsonWriteFailure(ReleaseLogPath(path), WriteReleaseLog(path));
}

// Gives the whole release in `temporary` its dated name: `base`, or the first
// of base-2, base-3, ... that no folder takes, so a release never mixes with
// an earlier one.
std::optional<Failure> nameRelease(const std::string& releasesPath, const std::string& temporary,
                                   const std::string& base, ReleaseFolder& release) {
    release.dirName = base;
    for (int n = 2;; ++n) {
        release.path = sys::Join({releasesPath, release.dirName});
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, release.path.c_str(),
                        RENAME_NOREPLACE) == 0) {
            return std::nullopt;
        }
        int err = errno;
        if (err == EINVAL || err == ENOSYS) {
            // A file system without the no-replace rename: check, then rename.
            if (sys::Exists(release.path)) {
                err = EEXIST;
            } else if (::rename(temporary.c_str(), release.path.c_str()) == 0) {
                return std::nullopt;
            } else {
                err = errno;
            }
        }
        if (err != EEXIST && err != ENOTEMPTY) {
            return Failure{msg::ErrorMakingDir(release.path),
                           sys::PathError("rename", temporary, err)};
        }
        release.dirName = base + "-" + std::to_string(n);
    }
}

// The fatal end of a failed release, after removing what it had made.
[[noreturn]] void failRelease(const Failure& failure, const std::string& temporary) {
    std::error_code ec;
    fs::remove_all(temporary, ec);
    if (ec) msg::ExitOnEvent(failure.message, failure.error, msg::NoteReleaseNotRemoved(temporary));
    msg::ExitOnEvent(failure.message, failure.error, msg::NoteReleaseRemoved());
}

}  // namespace

std::string ReleaseDirName(const std::string& archiveDirName, const std::string& publishType,
                           const std::string& date) {
    std::string name = archiveDirName;
    re2::RE2::GlobalReplace(&name, naming::RegexpWhiteSpaces(), "-");
    return name + "#" + publishType + date;
}

ReleaseFolder WriteRelease(const Site& site, bool archiveHasPrivateItems,
                           const ReleaseExtras& extras) {
    const naming::Layout& l = site.program.layout;
    std::string publishType;
    if (archiveHasPrivateItems)
        publishType = site.nextRun.skipPrivateItems ? "public-" : "private-";
    std::string base = ReleaseDirName(site.settings.ArchiveDirName, publishType, localDate());

    removeLeftovers(l.ReleasesPath);
    std::string temporary;
    if (std::optional<Failure> failure = makeTemporaryFolder(l.ReleasesPath, base, temporary)) {
        msg::ExitOnEvent(failure->message, failure->error);
    }
    ReleaseFolder release;
    std::optional<Failure> failure = fillRelease(site, temporary, extras);
    if (!failure) failure = nameRelease(l.ReleasesPath, temporary, base, release);
    if (failure) failRelease(*failure, temporary);

    if (!extras.notFoundPage.empty()) ::unlink(extras.notFoundPage.c_str());
    msg::ExitOnCopyFailure(sys::CopyFile(
        sys::Join({l.ResourcesPath, naming::ServiceDir, naming::HomeIndexPlaceholderFile}),
        sys::Join({l.BuildPath, naming::IndexFile})));
    return release;
}

void FinishRelease(const Site& site, const ReleaseFolder& release) {
    if (site.program.unattended) {
        msg::PrintReleasedUnattended(site.settings.ArchiveDirName,
                                     sys::Join({naming::ReleasesDir, release.dirName}),
                                     sys::AbsolutePath(release.path));
        return;
    }
    bool errOpen = sys::OpenInBrowser(sys::Join({release.path, naming::IndexFile}));
    msg::PrintBuiltRelease(site.settings.ArchiveDirName,
                           sys::Join({naming::ReleasesDir, release.dirName}), errOpen);
}

}  // namespace vantorel::archive
