#include "archive/release.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include <re2/re2.h>

#include "archive/buildlog.h"
#include "archive/settings.h"
#include "lib/housekeeping.h"
#include "lib/patterns.h"
#include "logrelease/logrelease.h"
#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

namespace fs = std::filesystem;

std::string releaseDirName;
std::string releaseFolderPath;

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

}  // namespace

std::string ReleaseDirName(const std::string& archiveDirName, const std::string& publishType,
                           const std::string& date) {
    std::string name = archiveDirName;
    re2::RE2::GlobalReplace(&name, lib::RegexpWhiteSpaces(), "-");
    return name + "#" + publishType + date;
}

void WriteRelease(bool archiveHasPrivateItems) {
    std::string publishType;
    if (archiveHasPrivateItems) publishType = skipPrivateItems ? "public-" : "private-";
    std::string base = ReleaseDirName(ArchiveDirName, publishType, localDate());
    // A release never writes into an earlier one: a taken name gets "-2", "-3", ...
    releaseDirName = base;
    for (int n = 2; sys::Exists(sys::Join({ReleasesPath, releaseDirName})); ++n) {
        releaseDirName = base + "-" + std::to_string(n);
    }
    releaseFolderPath = sys::Join({ReleasesPath, releaseDirName});

    std::string releaseArchive = sys::Join({releaseFolderPath, ArchiveBuildDir});
    std::string releaseAsset = sys::Join({releaseFolderPath, "asset"});
    sys::MkDir(releaseFolderPath);
    sys::MkDir(releaseArchive);
    sys::MkDir(releaseAsset);
    sys::CopyDir(ArchiveBuildPath, releaseArchive);
    sys::CopyDir(sys::Join({BuildPath, AssetDir}), releaseAsset);
    sys::CopyFile(sys::Join({BuildPath, IndexFile}), sys::Join({releaseFolderPath, IndexFile}));
    std::string layout =
        sys::Join({BuildPath, AssetDir, ThemeDir, CssDir, LayoutDirName, LayoutFile});
    if (sys::Exists(layout)) {
        sys::CopyFile(layout, sys::Join({releaseAsset, ThemeDir, CssDir, LayoutDirName + ".css"}));
    }
    removeTree(sys::Join({releaseAsset, TemplatesDir}));
    removeTree(sys::Join({releaseAsset, ThemeDir, CssDir, LayoutDirName}));
    removeTree(sys::Join({releaseArchive, TimesLogFile}));
    removeTree(sys::Join({releaseArchive, sys::Base(BuildLogPath)}));
    logrelease::WriteLog(releaseFolderPath);
    sys::CopyFile(sys::Join({ResourcesPath, ServiceDir, HomeIndexPlaceholderFile}),
                  sys::Join({BuildPath, IndexFile}));
}

void FinishRelease() {
    bool errOpen = sys::OpenInBrowser(sys::Join({releaseFolderPath, IndexFile}));
    msg::PrintBuiltRelease(ArchiveDirName, sys::Join({ReleasesDir, releaseDirName}), errOpen);
}

}  // namespace vantorel::archive
