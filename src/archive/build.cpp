#include "archive/build.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "archive/buildlog.h"
#include "archive/config.h"
#include "archive/pages.h"
#include "archive/release.h"
#include "archive/run.h"
#include "archive/settings.h"
#include "archive/templates.h"
#include "lib/captions.h"
#include "lib/housekeeping.h"
#include "lib/input.h"
#include "lib/naming.h"
#include "lib/unicode.h"
#include "log/log.h"
#include "msg/msg.h"
#include "searchdata/searchdata.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace fs = std::filesystem;

namespace {

bool sameInstant(const std::optional<json::Time>& a, const std::optional<json::Time>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return *a == *b;
}

void removeFile(const std::string& path) {
    if (!path.empty() && InsideBuildFolder(path)) ::unlink(path.c_str());
}

// Refreshes the caption values of a kept entry from its caption file.
void refreshCaption(LogData& entry) {
    lib::Caption caption = lib::CheckCaptionFile(entry.SourcePath);
    TemplateData& values = *entry.Template;
    auto setValues = [&] {
        values.FileTitle = caption.stringTitle;
        values.FileDescription = caption.htmlDescription;
        values.FileCaption = caption.htmlCaption;
    };
    if (caption.captionFile.empty()) {
        entry.CaptionTime.reset();
        entry.CaptionPath.clear();
        setValues();
        return;
    }
    std::optional<json::Time> time = json::ModTime(caption.captionFile);
    if (entry.CaptionPath.empty()) {
        entry.CaptionTime = time;
        entry.CaptionPath = caption.captionFile;
        setValues();
        return;
    }
    if (!sameInstant(time, entry.CaptionTime)) {
        msg::Print(" * Update caption: " + sys::Base(entry.CaptionPath) + "\n");
        entry.CaptionTime = time;
        setValues();
    }
}

// Keeps the entries whose sources are unchanged and deletes the outputs of
// vanished sources.
void carryOver(RunState& run) {
    std::vector<LogData> kept;
    bool outputsDeleted = false;
    for (LogData& entry : newBuild.Data) {
        if (sys::NotExists(entry.SourcePath)) {
            if (entry.DataType == "directory") {
                if (InsideBuildFolder(entry.BuildPath)) {
                    std::error_code ec;
                    fs::remove_all(entry.BuildPath, ec);
                }
            } else {
                removeFile(entry.BuildPath);
                removeFile(entry.BuildThunbPath);
                removeFile(entry.BuildPosterPath);
                removeFile(entry.BuildWaveformPath);
                outputsDeleted = true;
                std::string caption = entry.SourcePath + ".txt";
                std::string content;
                if (sys::ReadFile(caption, content) && content.empty()) ::unlink(caption.c_str());
                if (entry.Context == "homefigure") run.homefigureRemoved = true;
            }
            continue;
        }
        if (entry.DataType == "directory") continue;
        if (!entry.Template) entry.Template = TemplateData{};
        refreshCaption(entry);
        if (!sameInstant(json::ModTime(entry.SourcePath), entry.SourceTime)) continue;
        if (entry.DataType == "video") UpdateVideoPoster(run, entry);
        run.unchangedSource.insert(entry.SourcePath);
        kept.push_back(std::move(entry));
    }
    // One sweep after all deletions: a sweep walks the whole site folder, so
    // one per deleted file made removing a project or a section quadratic.
    // Its two passes remove the deepest folders that deletions can empty
    // (a project's "image" with its "gallery" and "thumbnail"); section and
    // project folders are made again by the scan whenever their source exists.
    if (outputsDeleted) lib::RemoveBuildEmptyDir(ArchiveBuildPath);
    newBuild.Data = std::move(kept);
}

// Splits the sorted log into the page lists and finds the current home figure.
void splitLog(RunState& run) {
    PageRecords& r = run.records;
    for (const LogData& entry : newBuild.Data) {
        if (!entry.Template) continue;
        if (entry.Context == "projectfile") {
            if (entry.DataType == "image") r.gallery.push_back(*entry.Template);
            else if (entry.DataType == "video") r.video.push_back(*entry.Template);
            else if (entry.DataType == "audio") r.audio.push_back(*entry.Template);
            else if (entry.DataType == "document") r.document.push_back(*entry.Template);
        } else if (entry.Context == "homefigure") {
            if (!run.homefigureScanList.empty() &&
                sys::Base(entry.SourcePath) == run.homefigureScanList.front()) {
                r.homefigure = *entry.Template;
                run.homefigureScanList.front() += " [current]";
            }
        }
    }
}

void printWarnings(const RunState& run, bool configChangedWarning) {
    if (!run.projectGroupWarnings.empty()) msg::PrintProjectGroupWarnings(run.projectGroupWarnings);
    if (!run.ffmpegWarnings.empty()) msg::PrintFFmpegWarning(run.ffmpegWarnings);
    if (!run.imgSizeWarnings.empty()) msg::PrintImageSizeWarning(run.imgSizeWarnings);
    std::vector<std::string> orphans = lib::OrphanFilesCheck(ArchiveSourcePath, VideoposterSuffix);
    if (!orphans.empty()) msg::PrintOrphanFilesWarning(orphans);
    if (run.homefigureScanList.size() > 1) msg::PrintHomefiguresWarning(run.homefigureScanList);
    if (run.records.homefigure.FileRef.empty()) msg::PrintMissingHomefiguresWarning();
    if (configChangedWarning) {
        msg::PrintConfigChangedWarning(sys::Join({ArchiveDirName, ArchiveConfigFile}));
    }
    if (!run.templateWarnings.empty()) msg::PrintTemplateWarning(run.templateWarnings);
}

}  // namespace

bool InsideBuildFolder(const std::string& path) { return sys::IsInside(BuildPath, path); }

void Build(const std::string& action, bool serviceCall) {
    auto start = std::chrono::steady_clock::now();
    RunState run;
    bool archiveHasPrivateItems = lib::ArchiveHasPrivateItems(ArchiveSourcePath);
    bool configChangedWarning = false;

    if (!ConfigModTime.IsZero()) {
        std::optional<json::Time> current = json::ModTime(ArchiveConfigPath);
        if (current && *current != ConfigModTime) {
            if (serviceCall) {
                lib::CleanBuild(ArchiveBuildPath, BuildPath);
                sys::ExitOnEvent(msg::WarningConfigChanged(sys::Join({ArchiveDirName, ArchiveConfigFile})),
                                 "");
            }
            buildReset();
            configChangedWarning = true;
        }
    }

    if (action == "Build" && serviceCall) {
        LoadBuildLog();
    } else if (action == "Release" && archiveHasPrivateItems) {
        msg::PrintReleasePriv(ArchiveDirName);
        std::string answer = lib::InputSelection({"y", "yes", "n", "no"}, false);
        if (answer == "n" || answer == "no") {
            skipPrivateItems = true;
            buildReset();
        }
    }

    if (!newBuild.ServicePort.empty() && newBuild.ServicePort != ServicePort) {
        msg::PrintServicePortChanged(newBuild.ServicePort, ServicePort);
        lib::WaitForEnter();
        buildReset();
    }

    if (EmptyCaptions) lib::RemoveOrphanEmptyCaptions(ArchiveSourcePath);
    msg::PrintActionBuild(action, ArchiveDirName, serviceCall);

    carryOver(run);

    run.paths.indexHomeBuildPath = sys::Join({BuildPath, IndexFile});
    run.paths.homeFigureDefaultPath = sys::Join({ArchiveBuildPath, "homepage.jpg"});
    run.paths.homeFigureDefaultRef = ArchiveBuildDir + "/homepage.jpg";
    run.paths.homeHtmlTextFilePath = sys::Join({ArchiveSourcePath, HtmlTextFile});
    run.paths.homeContentFilePath = sys::Join({ArchiveSourcePath, LocalContentFile});
    run.paths.searchFilePath = sys::Join({ArchiveBuildPath, IndexFile});

    // Outputs of kept entries stay taken, so that a new source never gets the
    // name of a file that a kept entry still uses.
    for (const LogData& entry : newBuild.Data) {
        for (const std::string* path : {&entry.BuildPath, &entry.BuildThunbPath,
                                        &entry.BuildPosterPath, &entry.BuildWaveformPath}) {
            if (!path->empty()) lib::MapFileDest.insert(*path);
        }
    }
    Scan(run);
    lib::ResetMapFileDest();

    // Sort by the lower-cased source path; keys are computed once.
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(newBuild.Data.size());
    for (std::size_t i = 0; i < newBuild.Data.size(); ++i) {
        keys.emplace_back(lib::ToLower(newBuild.Data[i].SourcePath), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LogData> sorted;
    sorted.reserve(keys.size());
    for (const auto& k : keys) sorted.push_back(std::move(newBuild.Data[k.second]));
    newBuild.Data = std::move(sorted);

    splitLog(run);

    run.templateWarnings = LoadTemplates();
    WritePages(run.records, run.paths, action);

    searchdata::WriteDataFiles(ArchiveSourcePath, archiveName, skipPrivateItems);

    newBuild.Archive = ArchiveDirName;
    log::UpdateArchivePath(ArchiveDirName);
    json::Time configTime = json::ModTime(ArchiveConfigPath).value_or(json::Time{});
    ConfigModTime = configTime;
    newBuild.ConfigTime = configTime;
    newBuild.ServicePort = ServicePort;
    sys::WriteJsonFile(ToJson(newBuild), BuildLogPath);
    log::WriteStoreArchiveModTimes();

    if (action != "Release") {
        auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
            std::chrono::steady_clock::now() - start);
        msg::PrintBuilt(serviceCall, elapsed.count());
    } else {
        WriteRelease(archiveHasPrivateItems);
    }
    printWarnings(run, configChangedWarning);
    if (action == "Release") FinishRelease();
}

}  // namespace vantorel::archive
