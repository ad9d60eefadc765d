// One build, update or release run: carries unchanged log entries over, scans the archive,
// then writes the pages, search data and logs and prints the run's warnings.
#include "archive/build.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <system_error>
#include <unordered_set>

#include "archive/buildfolder.h"
#include "archive/buildlog.h"
#include "archive/config.h"
#include "archive/journal.h"
#include "archive/pages.h"
#include "archive/picturesizes.h"
#include "archive/publish.h"
#include "archive/release.h"
#include "archive/run.h"
#include "archive/settings.h"
#include "archive/templates.h"
#include "base/idletrim.h"
#include "base/unicode.h"
#include "changes/changes.h"
#include "console/input.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "msg/scripted.h"
#include "naming/archivetree.h"
#include "naming/captions.h"
#include "naming/names.h"
#include "naming/naming.h"
#include "searchdata/searchdata.h"
#include "sys/sys.h"
#include "sys/treefile.h"

namespace vantorel::archive {

namespace fs = std::filesystem;

namespace {

bool sameInstant(const std::optional<json::Time>& a, const std::optional<json::Time>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    return *a == *b;
}

void removeOutput(const Site& site, const std::string& path) {
    if (!path.empty() && InsideSiteFolder(site, path)) ::unlink(path.c_str());
}

json::Time timeOf(const sys::EntryFacts& facts) {
    return json::LocalTime(facts.mtimeSeconds, facts.mtimeNanos);
}

std::optional<json::Time> modTime(const sys::Listing& archive, const std::string& path) {
    std::optional<sys::EntryFacts> facts = archive.Stat(path);
    if (!facts) return std::nullopt;
    return timeOf(*facts);
}

// Whether the source of `entry` is the one it was made from: the same
// modification time and, once known, the same size (a file put in place with
// its old time, by `cp -p` or a sync tool, has another size). An entry from a
// log without sizes takes the size it finds.
bool sameSource(const sys::Listing& archive, LogData& entry) {
    std::optional<sys::EntryFacts> facts = archive.Stat(entry.SourcePath);
    if (!facts || timeOf(*facts) != entry.SourceTime) return false;
    if (!entry.SourceSize) {
        entry.SourceSize = facts->size;
        return true;
    }
    return *entry.SourceSize == facts->size;
}

// Whether a kept entry's caption values still stand without reading its
// caption file: the file the log names is there, not empty, with the logged
// time, and the captions template is the one the values were read with
// (a file that the template makes untouched loses its caption).
bool captionUnchanged(const RunState& run, const LogData& entry) {
    const Site& site = run.site;
    if (entry.CaptionPath.empty() || !site.kept.logCaptionsTemplate ||
        *site.kept.logCaptionsTemplate != site.settings.CaptionsTemplate ||
        entry.CaptionPath != entry.SourcePath + ".txt") {
        return false;
    }
    std::optional<sys::EntryFacts> facts = run.archive.Stat(entry.CaptionPath);
    if (!facts || facts->size == 0) return false;
    return sameInstant(timeOf(*facts), entry.CaptionTime);
}

// Refreshes the caption values of a kept entry from its caption file.
void refreshCaption(const RunState& run, LogData& entry) {
    if (captionUnchanged(run, entry)) return;
    naming::Caption caption =
        naming::CheckCaptionFile(entry.SourcePath, run.site.settings.CaptionsTemplate, run.archive);
    TemplateData& values = *entry.Template;
    auto setValues = [&] { SetCaptionValues(values, caption); };
    if (caption.captionFile.empty()) {
        entry.CaptionTime.reset();
        entry.CaptionPath.clear();
        setValues();
        return;
    }
    std::optional<json::Time> time = modTime(run.archive, caption.captionFile);
    if (entry.CaptionPath.empty()) {
        entry.CaptionTime = time;
        entry.CaptionPath = caption.captionFile;
        setValues();
        return;
    }
    if (!sameInstant(time, entry.CaptionTime)) {
        msg::PrintUpdateCaption(sys::Base(entry.CaptionPath));
        entry.CaptionTime = time;
        setValues();
    }
}

// Deletes the outputs of an entry whose source has vanished, and its
// leftover placeholder caption. Only paths in the site folder and the
// archive source folder are touched, whatever the log says.
void deleteVanished(RunState& run, const LogData& entry) {
    const Site& site = run.site;
    if (entry.DataType == ItemKind::Directory) {
        if (InsideSiteFolder(site, entry.BuildPath)) {
            std::error_code ec;
            fs::remove_all(entry.BuildPath, ec);
        }
        return;
    }
    removeOutput(site, entry.BuildPath);
    removeOutput(site, entry.BuildThunbPath);
    removeOutput(site, entry.BuildPosterPath);
    removeOutput(site, entry.BuildWaveformPath);
    if (!entry.BuildWebpPath.empty() && InsideSiteFolder(site, entry.BuildWebpPath)) {
        RemoveWebpCopies(entry.BuildWebpPath);
    }
    std::string caption = entry.SourcePath + ".txt";
    std::string content;
    if (sys::IsInside(run.settings.ArchiveSourcePath, caption) &&
        sys::ReadTreeText(run.archive.CanonicalRoot(), caption, 0, content) ==
            sys::TreeRead::Read &&
        ::unlink(caption.c_str()) == 0) {
        run.archive.Forget(caption);
    }
    if (entry.Context == MediaContext::HomeFigure) run.homefigureRemoved = true;
}

// Brings a kept picture's WebP copies in line with what the templates ask:
// copies no longer asked for are removed, and a picture that lacks them (or,
// as the home figure, its size) is made again: false then. `removed` tells
// whether copies were removed.
bool pictureSizesCurrent(RunState& run, LogData& entry, bool& removed) {
    const bool home = entry.Context == MediaContext::HomeFigure;
    if (entry.DataType != ItemKind::Image ||
        (!home && entry.Context != MediaContext::ProjectFile)) {
        return true;
    }
    TemplateData& values = *entry.Template;
    if (!entry.BuildWebpPath.empty() && !run.webpCopies) {
        if (InsideSiteFolder(run.site, entry.BuildWebpPath)) {
            RemoveWebpCopies(entry.BuildWebpPath);
            removed = true;
        }
        entry.BuildWebpPath.clear();
        values.FileSrcset = "";
    }
    if (home && !run.pictureSizes) {
        values.FileGalleryWidth = "";
        values.FileGalleryHeight = "";
    }
    const std::string ext = naming::LowerExtension(entry.BuildPath);
    const bool copiable = ext != ".svg" && ext != ".gif";
    if (home && run.pictureSizes && values.FileGalleryWidth.empty()) return false;
    return !(run.webpCopies && copiable && entry.BuildWebpPath.empty());
}

// Keeps the entries whose sources are unchanged and deletes the outputs of
// vanished sources. Kept entries move forward in place, in their order.
void carryOver(RunState& run) {
    LogEntries& data = run.site.kept.newBuild.Data;
    std::size_t kept = 0;
    bool outputsDeleted = false;
    for (LogData& entry : data) {
        if (run.archive.Missing(entry.SourcePath)) {
            deleteVanished(run, entry);
            outputsDeleted = outputsDeleted || entry.DataType != ItemKind::Directory;
            continue;
        }
        if (entry.DataType == ItemKind::Directory) continue;
        if (!entry.Template) entry.Template = TemplateData{};
        refreshCaption(run, entry);
        if (!sameSource(run.archive, entry)) continue;
        if (!pictureSizesCurrent(run, entry, outputsDeleted)) continue;
        if (entry.DataType == ItemKind::Video) UpdateVideoPoster(run, entry);
        if (entry.DataType == ItemKind::Audio) {
            if (entry.BuildWaveformPath.empty() && !ConvertedAudioWhole(run, entry)) continue;
            UpdateAudioWaveform(run, entry);
        }
        if (&data[kept] != &entry) data[kept] = std::move(entry);
        ++kept;
    }
    // One sweep after all deletions: a sweep walks the whole site folder, so
    // one per deleted file made removing a project or a section quadratic.
    // Its two passes remove the deepest folders that deletions can empty
    // (a project's "image" with its "gallery" and "thumbnail"); section and
    // project folders are made again by the scan whenever their source exists.
    if (outputsDeleted) archive::RemoveBuildEmptyDir(run.site.program.layout.ArchiveBuildPath);
    data.erase(data.begin() + static_cast<std::ptrdiff_t>(kept), data.end());
    // The log's entries stay where they are until the scan has merged its
    // results (a deque grows without moving them), so views will do.
    std::vector<std::string_view> unchanged;
    unchanged.reserve(data.size());
    for (const LogData& entry : data) unchanged.emplace_back(entry.SourcePath);
    run.unchangedSource.Assign(std::move(unchanged));
}

// Sorts the log by the lower-cased source path; keys are computed once and
// the entries are put in order in place, one cycle of the permutation at a
// time, so that the log is never held twice.
void sortLog(BuildLog& log) {
    LogEntries& data = log.Data;
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        keys.emplace_back(base::ToLower(data[i].SourcePath), i);
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::size_t> from(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) from[i] = keys[i].second;
    keys = {};
    for (std::size_t start = 0; start < from.size(); ++start) {
        if (from[start] == start) continue;
        LogData held = std::move(data[start]);
        std::size_t at = start;
        while (from[at] != start) {
            std::size_t next = from[at];
            data[at] = std::move(data[next]);
            from[at] = at;
            at = next;
        }
        data[at] = std::move(held);
        from[at] = at;
    }
}

// Splits the sorted log into the page lists and finds the current home figure.
void splitLog(RunState& run) {
    PageRecords& r = run.records;
    for (const LogData& entry : run.site.kept.newBuild.Data) {
        if (!entry.Template) continue;
        if (entry.Context == MediaContext::ProjectFile) {
            if (entry.DataType == ItemKind::Image)
                r.gallery.push_back(&*entry.Template);
            else if (entry.DataType == ItemKind::Video)
                r.video.push_back(&*entry.Template);
            else if (entry.DataType == ItemKind::Audio)
                r.audio.push_back(&*entry.Template);
            else if (entry.DataType == ItemKind::Document)
                r.document.push_back(&*entry.Template);
        } else if (entry.Context == MediaContext::HomeFigure) {
            if (!run.homefigureScanList.empty() &&
                sys::Base(entry.SourcePath) == run.homefigureScanList.front()) {
                r.homefigure = *entry.Template;
                run.homefigureScanList.front() += " [current]";
            }
        }
    }
}

const char* kindText(RunKind kind) {
    return kind == RunKind::Release ? "Release" : "Build";
}

// The files of the archive left out of the site because they came from
// outside it or were too large, named as the orphan files are.
void printSkippedFiles(const RunState& run) {
    const std::string& archives = run.site.program.layout.ArchivesPath;
    auto named = [&archives](std::vector<std::string> paths) {
        for (std::string& path : paths) {
            if (path.compare(0, archives.size(), archives) == 0) path.erase(0, archives.size());
        }
        return paths;
    };
    std::vector<std::string> links = run.archive.SkippedLinks();
    if (!links.empty()) msg::PrintSkippedLinksWarning(named(std::move(links)));
    std::vector<std::string> large = run.archive.TooLargeFiles();
    if (!large.empty())
        msg::PrintTooLargeFilesWarning(named(std::move(large)), naming::TextFileLimit);
}

void printWarnings(const RunState& run, bool configChangedWarning) {
    const ArchiveSettings& s = run.settings;
    if (!run.projectGroupWarnings.empty()) msg::PrintProjectGroupWarnings(run.projectGroupWarnings);
    if (!run.ffmpegWarnings.empty()) msg::PrintFFmpegWarning(run.ffmpegWarnings);
    if (!run.imgSizeWarnings.empty()) msg::PrintImageSizeWarning(run.imgSizeWarnings);
    if (!run.diskWarnings.empty()) msg::PrintDiskWriteWarning(run.diskWarnings);
    std::vector<std::string> orphans = naming::OrphanFilesCheck(
        run.site.program.layout.ArchivesPath, run.archive, naming::VideoposterSuffix);
    if (!orphans.empty()) msg::PrintOrphanFilesWarning(orphans);
    if (run.homefigureScanList.size() > 1) msg::PrintHomefiguresWarning(run.homefigureScanList);
    if (run.records.homefigure.FileRef.empty()) msg::PrintMissingHomefiguresWarning();
    if (configChangedWarning) {
        msg::PrintConfigChangedWarning(sys::Join({s.ArchiveDirName, naming::ArchiveConfigFile}));
    }
    if (!run.templateWarnings.empty()) msg::PrintTemplateWarning(run.templateWarnings);
    if (!run.pageWarnings.empty()) msg::PrintPageWriteWarning(run.pageWarnings);
    printSkippedFiles(run);
}

std::size_t failedMedia(const RunState& run) {
    return run.ffmpegWarnings.size() + run.imgSizeWarnings.size();
}

RunReport reportOf(const RunState& run, std::string releasePath) {
    return {failedMedia(run), run.diskWarnings.size() + run.pageWarnings.size(),
            std::move(releasePath)};
}

// Handles a hand-made change of "archive.json" since the program's own last
// write: an update ends the program, a first build starts from scratch.
// Returns whether the end warning is due.
bool checkConfigChanged(RunState& run) {
    Site& site = run.site;
    if (site.kept.ConfigModTime.IsZero()) return false;
    std::optional<json::Time> current = json::ModTime(run.settings.ArchiveConfigPath);
    if (!current || *current == site.kept.ConfigModTime) return false;
    if (run.caller == Caller::Service) {
        archive::CleanBuild(site.program.layout.ArchiveBuildPath, site.program.layout.BuildPath);
        msg::ExitOnEvent(msg::WarningConfigChanged(
                             sys::Join({run.settings.ArchiveDirName, naming::ArchiveConfigFile})),
                         "");
    }
    buildReset(site);
    return true;
}

// An update starts from the log on disk.
void loadLog(RunState& run) {
    Site& site = run.site;
    if ((run.kind == RunKind::Build && run.caller == Caller::Service) || site.kept.logOnDiskOnly) {
        LoadBuildLog(site);
    }
    site.kept.logOnDiskOnly = false;
}

// A release of an archive with private items asks whether to leave them out.
// Returns whether the site was reset, which may have rewritten "archive.json".
bool prepareRun(RunState& run, bool archiveHasPrivateItems) {
    Site& site = run.site;
    bool reset = false;
    if (run.kind == RunKind::Release && archiveHasPrivateItems) {
        bool keep = site.program.keepPrivateItems;
        if (site.program.unattended) {
            msg::PrintPrivateItemsUnattended(run.settings.ArchiveDirName, keep);
        } else {
            msg::PrintReleasePriv(run.settings.ArchiveDirName);
            std::string answer = console::InputSelection({"y", "yes", "n", "no"}, false);
            keep = answer == "y" || answer == "yes";
        }
        // The private items are built as always, so their converted files
        // stay for the preview; the release leaves them out of its pages, its
        // search data and its copy of the site.
        if (!keep) site.nextRun.skipPrivateItems = true;
    }
    const std::string& port = site.program.layout.ServicePort;
    if (!site.kept.newBuild.ServicePort.empty() && site.kept.newBuild.ServicePort != port) {
        msg::PrintServicePortChanged(site.kept.newBuild.ServicePort, port);
        console::WaitForEnter();
        buildReset(site);
        reset = true;
    }
    return reset;
}

PagePaths pagePaths(const Site& site) {
    PagePaths paths;
    paths.indexHomeBuildPath = sys::Join({site.program.layout.BuildPath, naming::IndexFile});
    paths.homeFigureDefaultPath = sys::Join({site.program.layout.ArchiveBuildPath, "homepage.jpg"});
    paths.homeFigureDefaultRef = std::string(naming::ArchiveBuildDir) + "/homepage.jpg";
    paths.homeHtmlTextFilePath = sys::Join({site.settings.ArchiveSourcePath, naming::HtmlTextFile});
    paths.homeContentFilePath =
        sys::Join({site.settings.ArchiveSourcePath, naming::LocalContentFile});
    paths.searchFilePath = sys::Join({site.program.layout.ArchiveBuildPath, naming::IndexFile});
    return paths;
}

ffmpeg::Settings ffmpegSettings(const Site& site) {
    const ArchiveConfigData& c = site.settings.config;
    return {site.program.ffmpegCmd, c.JPGQuality, c.MP4Quality, c.MP4Bitrate, c.MP3Bitrate};
}

// The run's records without the private items: what a release that leaves
// them out shows.
PageRecords publicRecords(const RunState& run) {
    const std::string& root = run.settings.ArchiveSourcePath;
    auto isPrivate = [&root](const std::string& sourceFile) {
        return naming::InPrivateItem(root, sys::Dir(sourceFile));
    };
    PageRecords out;
    std::unordered_set<std::string> privateProjects;
    for (const TemplateData& section : run.records.section) {
        if (!isPrivate(section.SectionSourceTextFilePath)) out.section.push_back(section);
    }
    for (const TemplateData& project : run.records.project) {
        if (isPrivate(project.ProjectSourceTextFilePath)) {
            privateProjects.insert(project.ProjectRef.str());
        } else {
            out.project.push_back(project);
        }
    }
    for (const TemplateData& nav : run.records.sidenav) {
        if (privateProjects.count(nav.ProjectRef.str()) == 0) out.sidenav.push_back(nav);
    }
    // Files by their log entries, whose sources tell a private file.
    std::unordered_set<const TemplateData*> privateFiles;
    for (const LogData& entry : run.site.kept.newBuild.Data) {
        if (entry.Template && entry.Context != MediaContext::HomeFigure &&
            naming::InPrivateItem(root, entry.SourcePath)) {
            privateFiles.insert(&*entry.Template);
        }
    }
    auto keep = [&](const std::vector<const TemplateData*>& from,
                    std::vector<const TemplateData*>& to) {
        for (const TemplateData* file : from) {
            if (privateFiles.count(file) == 0) to.push_back(file);
        }
    };
    keep(run.records.gallery, out.gallery);
    keep(run.records.video, out.video);
    keep(run.records.audio, out.audio);
    keep(run.records.document, out.document);
    out.homefigure = run.records.homefigure;
    return out;
}

// Writes the pages of `records`: for the release folder's layout when
// `release`, else for the preview. Their sharing cards go to `cards`.
void writePages(RunState& run, const PageRecords& records, bool release,
                std::vector<PageCard>* cards) {
    const Site& site = run.site;
    const ArchiveConfigData& c = site.settings.config;
    Templates tpl;
    run.templateWarnings = LoadTemplates(TemplatesPath(site), tpl);
    PagePaths paths = run.paths;
    if (release) {
        // A theme may draw the page for a missing address; one that does not
        // gets a plain page.
        std::string notFound;
        if (sys::ReadFile(sys::Join({TemplatesPath(site), "notfound.tpl"}), notFound)) {
            tpl["notfound"] = std::move(notFound);
        }
        paths.notFoundPath = sys::Join({site.program.layout.BuildPath, naming::NotFoundFile});
    }
    PageSettings settings{site.settings.ArchiveSourcePath,
                          site.program.layout.ResourcesPath,
                          c.AssetDirectory,
                          c.AssetLayoutFile,
                          site.settings.archiveName,
                          c.ArchiveDescription,
                          c.ArchiveKeywords,
                          c.ArchiveAuthor,
                          site.program.layout.ServicePort,
                          site.program.serviceToken,
                          release,
                          &run.archive,
                          static_cast<int>(site.settings.intThumbHeight),
                          run.pictureSizes,
                          SiteAddress(site)};
    std::vector<std::string> warnings = WritePages(records, paths, tpl, settings, cards);
    run.pageWarnings.insert(run.pageWarnings.end(), warnings.begin(), warnings.end());
}

// Writes "build.json" and "time.json"; they read only the log's entries and
// the run's listing.
void writeLogs(RunState& run) {
    Site& site = run.site;
    msg::ExitOnJsonWriteError(site.program.layout.BuildLogPath,
                              WriteBuildLog(site.kept.newBuild, site.program.layout.BuildLogPath));
    msg::ExitOnJsonWriteError(
        site.program.layout.TimesLogPath,
        changes::WriteStoreArchiveModTimes(site.program.layout.TimesLogPath, &run.archive));
}

// Writes the search data; the kept search texts are touched by this thread
// only.
void writeSearchData(RunState& run, bool skipPrivateItems) {
    Site& site = run.site;
    const ArchiveSettings& s = site.settings;
    msg::ExitOnFailure(searchdata::WriteDataFiles(
        {s.ArchiveSourcePath, site.program.layout.ArchiveBuildPath, s.archiveName,
         site.settings.CaptionsTemplate, skipPrivateItems, &run.archive,
         &site.kept.searchTexts}));
}

// Writes the pages and the search data while a second thread writes the
// logs: all of them only read what the run has made, so the disk and both
// cores are kept busy.
void writeSite(RunState& run) {
    Site& site = run.site;
    const ArchiveSettings& s = site.settings;
    site.kept.newBuild.Archive = s.ArchiveDirName;
    changes::UpdateArchivePath(sys::Join({site.program.layout.ArchivesPath, s.ArchiveDirName}));
    json::Time configTime = json::ModTime(s.ArchiveConfigPath).value_or(json::Time{});
    site.kept.ConfigModTime = configTime;
    site.kept.newBuild.ConfigTime = configTime;
    site.kept.newBuild.ServicePort = site.program.layout.ServicePort;

    std::future<void> logs = std::async(std::launch::async, [&run] { writeLogs(run); });
    const bool release = run.kind == RunKind::Release;
    const bool skipPrivate = site.nextRun.skipPrivateItems;
    if (release && skipPrivate) run.publicRecords = publicRecords(run);
    writePages(run, release && skipPrivate ? run.publicRecords : run.records, release,
               &run.cards);
    writeSearchData(run, skipPrivate);
    logs.get();
    // Both logs hold every finished file now.
    ::unlink(JournalPath(site.program.layout.BuildPath).c_str());
    site.kept.logCaptionsTemplate = site.settings.CaptionsTemplate;
}

// After a release that left the private items out, the build folder shows
// the whole site again: the pages and search data for the preview, as the
// build before the release left them.
void showWholeSite(RunState& run) {
    run.publicRecords = {};
    writePages(run, run.records, false, nullptr);
    writeSearchData(run, false);
}

// What a release says about what it could not publish: the archive settings
// still at their placeholder, and the files a site address would bring.
void printPublishingNotes(const RunState& run) {
    std::vector<std::string> keys = PlaceholderKeys(run.settings.config);
    if (!keys.empty()) msg::PrintPlaceholderSettingsWarning(keys, run.settings.ArchiveConfigPath);
    if (SiteAddress(run.site).empty()) {
        msg::PrintNoSiteAddressNote(run.settings.ArchiveConfigPath);
    }
}

// Lets the log's entries go, once written, until the next run reads them
// back from "build.json".
void letEntriesGo(RunState& run) {
    Site& site = run.site;
    run.records.gallery = {};
    run.records.video = {};
    run.records.audio = {};
    run.records.document = {};
    site.kept.newBuild.Data = {};
    site.kept.logOnDiskOnly = true;
}

}  // namespace

bool InsideSiteFolder(const Site& site, const std::string& path) {
    return sys::IsInside(site.program.layout.ArchiveBuildPath, path);
}

namespace {

RunReport buildRun(Site& site, RunKind kind, Caller caller) {
    auto start = std::chrono::steady_clock::now();
    RunState run(site, kind, caller);
    const ArchiveSettings& s = site.settings;
    // The run writes a new list of the archive's times at its end; the
    // watcher, which compares with the stored one, waits for the site's lock.
    changes::ReleaseStoredModTimes();
    bool configChangedWarning = checkConfigChanged(run);
    // The archive is listed on a thread of its own while the log is read.
    std::future<sys::Listing> listing =
        std::async(std::launch::async, [&s] { return sys::Listing::Take(s.ArchiveSourcePath); });
    loadLog(run);
    run.archive = listing.get();
    bool archiveHasPrivateItems = naming::ArchiveHasPrivateItems(run.archive);
    if (prepareRun(run, archiveHasPrivateItems)) {
        run.archive = sys::Listing::Take(s.ArchiveSourcePath);
    }
    run.ff = ffmpegSettings(site);
    // WebP copies are made only for a theme that offers them, and only with an
    // ffmpeg that can write them; the pages fall back to the JPEG and PNG files.
    run.pictureSizes = TemplatesAskForPictureSizes(TemplatesPath(site));
    run.webpCopies = run.pictureSizes && ffmpeg::CanWriteWebp(run.ff);

    if (s.config.EnableEmptyCaptions) {
        naming::RemoveOrphanEmptyCaptions(run.archive, site.settings.CaptionsTemplate);
    }
    msg::PrintActionBuild(kindText(kind), s.ArchiveDirName, caller == Caller::Service);

    carryOver(run);
    run.paths = pagePaths(site);
    Scan(run, site.program.mediaJobs);
    sortLog(site.kept.newBuild);
    splitLog(run);
    writeSite(run);

    if (kind == RunKind::Release) {
        ReleaseExtras extras{PrivateOutputs(run), WebFiles(run, run.cards, SiteAddress(site)),
                             sys::Join({site.program.layout.BuildPath, naming::NotFoundFile})};
        ReleaseFolder release = WriteRelease(site, archiveHasPrivateItems, extras);
        if (site.nextRun.skipPrivateItems) showWholeSite(run);
        letEntriesGo(run);
        printWarnings(run, configChangedWarning);
        printPublishingNotes(run);
        FinishRelease(site, release);
        return reportOf(run, release.path);
    }
    auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    msg::PrintBuilt(caller == Caller::Service, elapsed.count());
    printWarnings(run, configChangedWarning);
    // After the message: the entries of a large archive take a moment to go.
    letEntriesGo(run);
    return reportOf(run, "");
}

}  // namespace

RunReport Build(Site& site, RunKind kind, Caller caller) {
    RunReport report = buildRun(site, kind, caller);
    // The memory the run let go goes back to the system once the program
    // has been idle for a while (the service's watcher asks on each tick).
    base::ProgramMemory().RunEnded(base::IdleTrim::Clock::now());
    return report;
}

}  // namespace vantorel::archive
