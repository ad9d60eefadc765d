#include <re2/re2.h>

#include "archive/buildlog.h"
#include "archive/run.h"
#include "lib/names.h"
#include "lib/naming.h"
#include "lib/patterns.h"
#include "lib/unicode.h"
#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

const re2::RE2& regexpBlackListDir() {
    static const re2::RE2 re(R"((?i)(^\..*|__MACOSX)$)");
    return re;
}
const re2::RE2& regexpImageType() {
    static const re2::RE2 re(R"((?i)\.(jpg|jpeg|jpe|png|tif|tiff|bmp|pict|webp|gif|svg)$)");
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
    return re2::RE2::PartialMatch(name, regexpBlackListDir());
}

void scanProject(RunState& run, const std::string& sectionSource, const std::string& sectionDir,
                 const std::string& sectionName, const std::string& sectionRef,
                 const std::string& name) {
    std::string source = sys::Join({sectionSource, name});
    std::string title = lib::DirTitle(name);
    if (std::count(title.begin(), title.end(), '@') > 1) run.projectGroupWarnings.push_back(title);
    std::string webName = lib::StringHtml(name);
    std::string ref = sectionRef + "/" + webName;
    std::string buildDir = sys::Join({run.site.layout.ArchiveBuildPath, sectionDir, webName});
    sys::MkDir(buildDir);
    msg::PrintProject(title);

    TemplateData nav;
    nav.SectionName = sectionName;
    nav.ProjectName = title;
    nav.ProjectRef = ref;
    run.records.sidenav.push_back(nav);

    std::string id =
        lib::ProjectRef2Id(std::string(lib::ArchiveBuildDir) + "/" + sectionDir + "/" + webName);
    TemplateData project;
    project.SectionName = sectionName;
    project.ProjectRef = ref;
    project.ProjectID = id;
    project.ProjectName = title;
    project.ProjectDir = webName;
    project.ProjectBuildIndexPath = sys::Join({buildDir, lib::IndexFile});
    project.ProjectSourceTextFilePath = sys::Join({source, lib::HtmlTextFile});
    project.ProjectSourceContentFilePath = sys::Join({source, lib::LocalContentFile});
    run.records.project.push_back(project);
    appendBuildDir(run.site.newBuild, source, buildDir);

    std::vector<sys::Entry> entries;
    sys::ListSorted(source, entries);
    for (const sys::Entry& e : entries) {
        if (e.isDir) continue;
        if (re2::RE2::PartialMatch(e.name, lib::RegexpBlackListFile())) continue;
        if (skipPrivate(run.site, e.name)) continue;
        ProjectFile file{
            sectionDir, sectionName,          webName, title, id, sys::Join({source, e.name}),
            e.name,     lib::LowerExtension(e.name)};
        if (run.unchangedSource.count(file.sourcePath)) continue;
        if (IsImageName(e.name)) {
            ProcessImage(run, file);
        } else if (IsVideoName(e.name)) {
            ProcessVideo(run, file);
        } else if (IsAudioName(e.name)) {
            ProcessAudio(run, file);
        } else {
            ProcessDocument(run, file);
        }
    }
}

void scanSection(RunState& run, const std::string& name) {
    std::string source = sys::Join({run.settings.ArchiveSourcePath, name});
    std::string title = lib::DirTitle(name);
    std::string webName = lib::StringHtml(name);
    std::string ref = std::string(lib::ArchiveBuildDir) + "/" + webName;
    std::string buildDir = sys::Join({run.site.layout.ArchiveBuildPath, webName});
    sys::MkDir(buildDir);
    msg::PrintSection(title);

    TemplateData section;
    section.SectionName = title;
    section.SectionRef = ref;
    section.SectionBuildIndexPath = sys::Join({buildDir, lib::IndexFile});
    section.SectionSourceTextFilePath = sys::Join({source, lib::HtmlTextFile});
    section.SectionSourceContentFilePath = sys::Join({source, lib::LocalContentFile});
    run.records.section.push_back(section);
    appendBuildDir(run.site.newBuild, source, buildDir);

    std::vector<sys::Entry> entries;
    sys::ListSorted(source, entries);
    for (const sys::Entry& e : entries) {
        if (!e.isDir || blacklistedDir(e.name) || skipPrivate(run.site, e.name)) continue;
        scanProject(run, source, webName, title, ref, e.name);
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
bool IsJpgName(const std::string& name) {
    return re2::RE2::PartialMatch(name, regexpJpgType());
}

void Scan(RunState& run) {
    std::vector<sys::Entry> entries;
    sys::ListSorted(run.settings.ArchiveSourcePath, entries);
    for (const sys::Entry& e : entries) {
        if (e.isDir && !blacklistedDir(e.name)) {
            if (skipPrivate(run.site, e.name)) continue;
            scanSection(run, e.name);
            continue;
        }
        if (re2::RE2::PartialMatch(e.name, lib::RegexpBlackListFile())) continue;
        if (!IsImageName(e.name) && !IsVideoName(e.name) && !IsAudioName(e.name)) continue;
        run.homefigureScanList.push_back(e.name);
        std::string source = sys::Join({run.settings.ArchiveSourcePath, e.name});
        if (run.unchangedSource.count(source) && !run.homefigureRemoved) continue;
        if (run.homefigureScanList.size() > 1) continue;
        ProcessHomeFigure(run, e.name);
    }
}

}  // namespace vantorel::archive
