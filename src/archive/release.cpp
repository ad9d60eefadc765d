#include "archive/release.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include <re2/re2.h>

#include "archive/buildlog.h"
#include "archive/settings.h"
#include "lib/housekeeping.h"
#include "lib/names.h"
#include "lib/patterns.h"
#include "logrelease/logrelease.h"
#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

namespace fs = std::filesystem;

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

ReleaseFolder WriteRelease(const Site& site, bool archiveHasPrivateItems) {
    const lib::Layout& l = site.layout;
    const ArchiveConfigData& config = site.settings.config;
    std::string publishType;
    if (archiveHasPrivateItems) publishType = site.skipPrivateItems ? "public-" : "private-";
    std::string base = ReleaseDirName(site.settings.ArchiveDirName, publishType, localDate());
    // A release never writes into an earlier one: a taken name gets "-2", "-3", ...
    ReleaseFolder release{base, ""};
    for (int n = 2; sys::Exists(sys::Join({l.ReleasesPath, release.dirName})); ++n) {
        release.dirName = base + "-" + std::to_string(n);
    }
    release.path = sys::Join({l.ReleasesPath, release.dirName});

    std::string releaseArchive = sys::Join({release.path, lib::ArchiveBuildDir});
    std::string releaseAsset = sys::Join({release.path, "asset"});
    sys::MkDir(release.path);
    sys::MkDir(releaseArchive);
    sys::MkDir(releaseAsset);
    sys::CopyDir(l.ArchiveBuildPath, releaseArchive);
    sys::CopyDir(sys::Join({l.BuildPath, config.AssetDirectory}), releaseAsset);
    sys::CopyFile(sys::Join({l.BuildPath, lib::IndexFile}),
                  sys::Join({release.path, lib::IndexFile}));
    std::string layout =
        sys::Join({LayoutDirPath(site, config.AssetDirectory), config.AssetLayoutFile});
    if (sys::Exists(layout)) {
        sys::CopyFile(layout, sys::Join({releaseAsset, lib::ThemeDir, lib::CssDir,
                                         std::string(lib::LayoutDirName) + ".css"}));
    }
    removeTree(sys::Join({releaseAsset, lib::TemplatesDir}));
    removeTree(sys::Join({releaseAsset, lib::ThemeDir, lib::CssDir, lib::LayoutDirName}));
    removeTree(sys::Join({releaseArchive, lib::TimesLogFile}));
    removeTree(sys::Join({releaseArchive, lib::BuildLogFile}));
    logrelease::WriteLog(release.path);
    sys::CopyFile(sys::Join({l.ResourcesPath, lib::ServiceDir, lib::HomeIndexPlaceholderFile}),
                  sys::Join({l.BuildPath, lib::IndexFile}));
    return release;
}

void FinishRelease(const Site& site, const ReleaseFolder& release) {
    bool errOpen = sys::OpenInBrowser(sys::Join({release.path, lib::IndexFile}));
    msg::PrintBuiltRelease(site.settings.ArchiveDirName,
                           sys::Join({lib::ReleasesDir, release.dirName}), errOpen);
}

}  // namespace vantorel::archive
