// The chosen archive's settings and the state that outlives one build run.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "archive/buildlog.h"
#include "archive/config.h"
#include "json/time.h"
#include "naming/layout.h"
#include "searchdata/textcache.h"

namespace vantorel::archive {

// The chosen archive: where it lies and its settings from "archive.json".
struct ArchiveSettings {
    std::string ArchiveDirName;     // its folder name in the archives folder
    std::string ArchiveSourcePath;  // the archive source folder
    std::string ArchiveConfigPath;  // its "archive.json"

    // The live configuration: "archive.json" with every missing value
    // completed from the settings before it was read.
    ArchiveConfigData config = DefaultArchiveConfig();
    // The name shown in pages; keeps the earlier name while the file's is empty.
    std::string archiveName;
    std::int64_t intImageHeight = DefaultImageHeight;
    std::int64_t intThumbHeight = DefaultThumbnailHeight;
    // The archive's "[captions-template].txt" as placeholder captions use it.
    std::string CaptionsTemplate;
};

// What the program learnt at start; fixed for the whole process.
struct ProgramSettings {
    naming::Layout layout;
    std::string ffmpegCmd = "ffmpeg";  // the static ffmpeg's path or "ffmpeg" on the PATH
    // How many media files are converted at once.
    std::size_t mediaJobs = 1;
    // The secret of this start that pages send with their page-text requests.
    std::string serviceToken;
    // A scripted run: nothing is asked and no browser is opened. Its
    // release keeps the private items only when `keepPrivateItems`.
    bool unattended = false;
    bool keepPrivateItems = false;
    // The site address the command line gives for this run; it stands in for
    // the archive's setting without changing "archive.json".
    std::string siteAddress;
};

// What the build keeps between its runs in this process.
struct KeptBetweenRuns {
    // The build log of the run under way. Between runs its entries live
    // only in "build.json": a run that finds `logOnDiskOnly` reads them back.
    BuildLog newBuild;
    bool logOnDiskOnly = false;
    // Modification time of "archive.json" after the program's own last
    // write; the zero time until known.
    json::Time ConfigModTime;
    // The template the logged caption values were read with, once a run of
    // this process has written the log: while it stands, a caption file
    // whose time has not changed need not be read again.
    std::optional<std::string> logCaptionsTemplate;
    // The search data's texts of the archive's text files, kept between
    // runs so that an update reads only the files that changed.
    searchdata::TextCache searchTexts;
};

// What the next run is asked to do differently.
struct RunOptions {
    // True while private items are left out of the build.
    bool skipPrivateItems = false;
};

// Invariant: one Site per process, owned by the main flow. Once the preview
// service runs, every access holds `mutex`: the build, the live options and
// the watcher all go through it.
struct Site {
    ProgramSettings program;
    // The chosen archive's settings; the live options change them.
    ArchiveSettings settings;
    KeptBetweenRuns kept;
    RunOptions nextRun;

    // At most one build at a time; live configuration changes and the
    // rebuild that follows them, and the watcher's caption work, hold it too.
    std::mutex mutex;
};

// The site's public address for this run: the command line's, else the
// archive's setting; empty when neither is set.
const std::string& SiteAddress(const Site& site);

// The template folder of the current asset folder.
std::string TemplatesPath(const Site& site);

// The layout folder of asset folder `asset`.
std::string LayoutDirPath(const Site& site, const std::string& asset);

}  // namespace vantorel::archive
