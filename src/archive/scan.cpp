// The scan of the archive source tree, declared in archive/run.h: walks sections and projects,
// hands each new or changed file to the media workers and merges their results in scan order.
#include <sys/stat.h>

#include <cerrno>

#include <memory>

#include <re2/re2.h>

#include "archive/buildlog.h"
#include "archive/buildprogress.h"
#include "archive/journal.h"
#include "archive/ordered_console.h"
#include "archive/run.h"
#include "base/unicode.h"
#include "base/workers.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "naming/names.h"
#include "naming/naming.h"
#include "naming/patterns.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

const re2::RE2& regexpImageType() {
    static const re2::RE2 re(
        R"((?i)\.(jpg|jpeg|jpe|png|tif|tiff|bmp|pict|webp|gif|svg|heic|heif|avif)$)");
    return re;
}
const re2::RE2& regexpVideoType() {
    static const re2::RE2 re(
        R"((?i)\.(mp4|m4v|avi|mpg|mpeg|mkv|m2v|vob|oggvideo|mov|3gp|webm|wmv|flv)$)");
    return re;
}
const re2::RE2& regexpAudioType() {
    static const re2::RE2 re(R"((?i)\.(mp3|flac|wav|aif|aiff|ogg|m4a|aac)$)");
    return re;
}
const re2::RE2& regexpJpgType() {
    static const re2::RE2 re(R"((?i)\.(jpg|jpeg|jpe)$)");
    return re;
}

bool blacklistedDir(const std::string& name) {
    return re2::RE2::PartialMatch(name, naming::RegexpBlackListDir());
}

// The media work of one scan: jobs handed out to the workers as the scan
// finds them (the workers pick the order they run in), their console lines
// kept in scan order, and their results merged in it.
struct MediaWork {
    MediaWork(RunState& r, std::size_t jobs)
        : run(r),
          progress(BuildProgress::WantedOnStdout()),
          console([this](std::string_view text) { progress.Print(text); }),
          scanSink([this](std::string_view text) { console.WriteItem(text); }),
          journal(JournalPath(r.site.program.layout.BuildPath), r.settings.ArchiveDirName),
          workers(jobs) {}

    struct Pending {
        std::shared_ptr<MediaJob> job;
        std::size_t slot;  // where its entries go among the log's entries
    };

    RunState& run;
    BuildProgress progress;  // before the console, which prints through it
    OrderedConsole console;
    msg::Sink scanSink;  // what the scan's own thread prints
    std::vector<Pending> pending;
    BuildJournal journal;   // the entries of finished files, as they finish
    base::Workers workers;  // last: destroyed first, after its tasks have ended
};

// How the workers schedule the work on `source`, a file of `kind`: video
// encodes are heavy, the longest (largest) first; sounds, the longest first,
// go before pictures and documents, which keep scan order.
base::TaskLoad loadOf(ItemKind kind, const std::string& source) {
    if (kind != ItemKind::Video && kind != ItemKind::Audio) return {};
    struct stat st {};
    std::uint64_t size =
        ::stat(source.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    return {kind == ItemKind::Video ? base::TaskLoad::Kind::Heavy : base::TaskLoad::Kind::Light,
            size};
}

// The identity of a source: what tells that it changed.
struct SourceIdentity {
    bool known = false;
    std::int64_t size = 0;
    json::Time time;
};

SourceIdentity identify(const std::string& source) {
    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) return {};
    return {true, static_cast<std::int64_t>(st.st_size),
            json::LocalTime(st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec))};
}

// Gives the job's entries for `source` the identity read before the work, so
// that a source changed during its conversion (its time or its size) is
// converted again by the next run.
void recordIdentity(MediaJob& job, const std::string& source, const SourceIdentity& before) {
    if (!before.known) return;
    for (LogData& entry : job.entries) {
        if (entry.SourcePath != source) continue;
        entry.SourceTime = before.time;
        entry.SourceSize = before.size;
    }
}

// Hands the work on `source` to the workers. The job's entries go to the
// journal when it has ended.
template <typename Process>
void submit(MediaWork& w, const std::shared_ptr<MediaJob>& job, const std::string& source,
            base::TaskLoad load, Process process) {
    std::size_t item = w.console.Open();
    w.pending.push_back({job, w.run.site.kept.newBuild.Data.size()});
    w.journal.Open();
    w.progress.Handed();
    w.workers.Submit(
        [&console = w.console, &journal = w.journal, &progress = w.progress, job, source, item,
         process] {
            msg::Sink sink = [&console, item](std::string_view text) { console.Write(item, text); };
            const std::string name = sys::Base(source);
            progress.Started(name);
            {
                msg::ThreadSink lines(&sink);
                const SourceIdentity before = identify(source);
                process(*job);
                recordIdentity(*job, source, before);
            }
            journal.Append(job->entries);
            console.Close(item);
            progress.Finished(name);
        },
        load);
}

void submitFile(MediaWork& w, const ProjectFile& file) {
    ItemKind kind = KindOfName(file.fileName);
    auto job = std::make_shared<MediaJob>(w.run);
    job->name = PlanDestination(w.run, file, kind);
    submit(w, job, file.sourcePath, loadOf(kind, file.sourcePath), [file, kind](MediaJob& j) {
        switch (kind) {
            case ItemKind::Image:
                return ProcessImage(j, file);
            case ItemKind::Video:
                return ProcessVideo(j, file);
            case ItemKind::Audio:
                return ProcessAudio(j, file);
            default:
                return ProcessDocument(j, file);
        }
    });
}

// Moves the first `count` entries of `from` to the end of `to`, letting
// each go from `from` as soon as it is moved.
void moveFront(LogEntries& from, std::size_t count, LogEntries& to) {
    for (; count > 0; --count) {
        to.push_back(std::move(from.front()));
        from.pop_front();
    }
}

// Waits for every job and takes their results into the run, in scan order.
// The log is made anew, each entry moved once; the old places and a job's
// entries go as soon as they are moved, so that no entry is held twice.
void mergeResults(MediaWork& w) {
    w.workers.Wait();
    RunState& run = w.run;
    LogEntries& data = run.site.kept.newBuild.Data;
    LogEntries merged;
    std::size_t moved = 0;  // entries of the old log moved so far
    for (MediaWork::Pending& p : w.pending) {
        moveFront(data, p.slot - moved, merged);
        moved = p.slot;
        for (LogData& entry : p.job->entries) merged.push_back(std::move(entry));
        p.job->entries = {};
    }
    moveFront(data, data.size(), merged);
    data = std::move(merged);
    for (MediaWork::Pending& p : w.pending) {
        TakeWarnings(run, *p.job);
        p.job.reset();
    }
    w.pending.clear();
}

// Leaves out a link where a file belongs that leads to a folder (inside the
// archive or not) or into a cycle of links, with the warning of the links
// that lead out of the archive. A dangling link is no file and goes unsaid.
bool skipLinkToNoFile(const RunState& run, const std::string& path) {
    struct stat st {};
    const bool skip = ::stat(path.c_str(), &st) == 0 ? S_ISDIR(st.st_mode) : errno == ELOOP;
    if (skip) run.archive.NoteSkippedLink(path);
    return skip;
}

void scanProject(MediaWork& w, const std::string& sectionSource, const std::string& sectionDir,
                 const std::string& sectionName, const std::string& sectionRef,
                 const std::string& name) {
    RunState& run = w.run;
    std::string source = sys::Join({sectionSource, name});
    std::string title = naming::DirTitle(name);
    if (std::count(title.begin(), title.end(), '@') > 1) run.projectGroupWarnings.push_back(title);
    std::string webName = naming::StringHtml(name);
    std::string ref = sectionRef + "/" + webName;
    std::string buildDir =
        sys::Join({run.site.program.layout.ArchiveBuildPath, sectionDir, webName});
    msg::ExitOnMkDirError(buildDir, sys::MkDir(buildDir));
    msg::PrintProject(title);

    TemplateData nav;
    nav.SectionName = sectionName;
    nav.ProjectName = title;
    nav.ProjectRef = ref;
    run.records.sidenav.push_back(nav);

    std::string id = naming::ProjectRef2Id(std::string(naming::ArchiveBuildDir) + "/" + sectionDir +
                                           "/" + webName);
    TemplateData project;
    project.SectionName = sectionName;
    project.ProjectRef = ref;
    project.ProjectID = id;
    project.ProjectName = title;
    project.ProjectDir = webName;
    project.ProjectBuildIndexPath = sys::Join({buildDir, naming::IndexFile});
    project.ProjectSourceTextFilePath = sys::Join({source, naming::HtmlTextFile});
    project.ProjectSourceContentFilePath = sys::Join({source, naming::LocalContentFile});
    run.records.project.push_back(project);
    appendBuildDir(run.site.kept.newBuild, source, buildDir);

    std::vector<sys::Entry> entries;
    run.archive.ListSorted(source, entries);
    for (const sys::Entry& e : entries) {
        if (e.isDir) continue;
        if (re2::RE2::PartialMatch(e.name, naming::RegexpBlackListFile())) continue;
        // Most files of an update are kept: only their path is made.
        std::string sourcePath = sys::Join({source, e.name});
        if (run.unchangedSource.Contains(sourcePath)) continue;
        if (e.isSymlink && skipLinkToNoFile(run, sourcePath)) continue;
        // The listing is as old as the run: a new file removed since then
        // is left out, as it would be had its folder been read now.
        if (sys::NotExists(sourcePath)) continue;
        ProjectFile file{
            sectionDir, sectionName,           webName, title,
            id,         std::move(sourcePath), e.name,  naming::LowerExtension(e.name)};
        submitFile(w, file);
    }
}

void scanSection(MediaWork& w, const std::string& name) {
    RunState& run = w.run;
    std::string source = sys::Join({run.settings.ArchiveSourcePath, name});
    std::string title = naming::DirTitle(name);
    std::string webName = naming::StringHtml(name);
    std::string ref = std::string(naming::ArchiveBuildDir) + "/" + webName;
    std::string buildDir = sys::Join({run.site.program.layout.ArchiveBuildPath, webName});
    msg::ExitOnMkDirError(buildDir, sys::MkDir(buildDir));
    msg::PrintSection(title);

    TemplateData section;
    section.SectionName = title;
    section.SectionRef = ref;
    section.SectionBuildIndexPath = sys::Join({buildDir, naming::IndexFile});
    section.SectionSourceTextFilePath = sys::Join({source, naming::HtmlTextFile});
    section.SectionSourceContentFilePath = sys::Join({source, naming::LocalContentFile});
    run.records.section.push_back(section);
    appendBuildDir(run.site.kept.newBuild, source, buildDir);

    std::vector<sys::Entry> entries;
    run.archive.ListSorted(source, entries);
    for (const sys::Entry& e : entries) {
        if (!e.isDir || blacklistedDir(e.name)) continue;
        scanProject(w, source, webName, title, ref, e.name);
    }
}

}  // namespace

bool IsImageName(const std::string& name) {
    return re2::RE2::PartialMatch(name, regexpImageType());
}
bool IsVideoName(const std::string& name) {
    return re2::RE2::PartialMatch(name, regexpVideoType());
}
bool IsAudioName(const std::string& name) {
    return re2::RE2::PartialMatch(name, regexpAudioType());
}
ItemKind KindOfName(const std::string& name) {
    if (IsImageName(name)) return ItemKind::Image;
    if (IsVideoName(name)) return ItemKind::Video;
    if (IsAudioName(name)) return ItemKind::Audio;
    return ItemKind::Document;
}

bool IsJpgName(const std::string& name) {
    return re2::RE2::PartialMatch(name, regexpJpgType());
}

void TakeWarnings(RunState& run, MediaJob& job) {
    auto take = [](std::vector<std::string>& from, std::vector<std::string>& to) {
        for (std::string& warning : from) to.push_back(std::move(warning));
        from.clear();
    };
    take(job.ffmpegWarnings, run.ffmpegWarnings);
    take(job.imgSizeWarnings, run.imgSizeWarnings);
    take(job.diskWarnings, run.diskWarnings);
}

naming::DestinationSet& TakenDestinations(RunState& run) {
    if (!run.keptDestinationsTaken) {
        for (const LogData& entry : run.site.kept.newBuild.Data) {
            // Folder entries the scan has added so far are not outputs.
            if (entry.DataType == ItemKind::Directory) continue;
            for (const std::string* path : {&entry.BuildPath, &entry.BuildThunbPath,
                                            &entry.BuildPosterPath, &entry.BuildWaveformPath}) {
                if (!path->empty()) run.destinations.TakeView(*path);
            }
        }
        run.keptDestinationsTaken = true;
    }
    return run.destinations;
}

void Scan(RunState& run, std::size_t jobs) {
    MediaWork w(run, jobs);
    msg::ThreadSink lines(&w.scanSink);
    std::vector<sys::Entry> entries;
    run.archive.ListSorted(run.settings.ArchiveSourcePath, entries);
    for (const sys::Entry& e : entries) {
        if (e.isDir && !blacklistedDir(e.name)) {
            scanSection(w, e.name);
            continue;
        }
        if (re2::RE2::PartialMatch(e.name, naming::RegexpBlackListFile())) continue;
        if (!IsImageName(e.name) && !IsVideoName(e.name) && !IsAudioName(e.name)) continue;
        std::string source = sys::Join({run.settings.ArchiveSourcePath, e.name});
        if (e.isSymlink && skipLinkToNoFile(run, source)) continue;
        run.homefigureScanList.push_back(e.name);
        if (run.unchangedSource.Contains(source) && !run.homefigureRemoved) continue;
        if (run.homefigureScanList.size() > 1) continue;
        std::string name = e.name;
        submit(w, std::make_shared<MediaJob>(run), source, loadOf(KindOfName(name), source),
               [name](MediaJob& j) { ProcessHomeFigure(j, name); });
    }
    // The merge moves the kept entries, whose paths the taken set may view.
    run.destinations.clear();
    run.keptDestinationsTaken = false;
    mergeResults(w);
    w.progress.End();
}

}  // namespace vantorel::archive
