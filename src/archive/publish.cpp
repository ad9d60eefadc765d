// Decides what a release leaves out of the built site and makes the files for
// search engines and feed readers from the pages it publishes.
#include "archive/publish.h"

#include <unordered_map>

#include "archive/config.h"
#include "archive/picturesizes.h"
#include "archive/run.h"
#include "archive/settings.h"
#include "archive/webfiles.h"
#include "naming/archivetree.h"
#include "naming/names.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

// The newest source time of each project's files, by project id.
std::unordered_map<std::string, json::Time> projectTimes(const RunState& run) {
    std::unordered_map<std::string, json::Time> times;
    for (const LogData& entry : run.site.kept.newBuild.Data) {
        if (!entry.Template || entry.Context != MediaContext::ProjectFile) continue;
        json::Time& newest = times[entry.Template->ProjectID.str()];
        if (entry.SourceTime > newest) newest = entry.SourceTime;
    }
    return times;
}

}  // namespace

bool LeftOut::Contains(const std::string& path) const {
    if (paths.count(path) != 0) return true;
    if (webpStems.empty()) return false;
    std::string_view stem = WebpCopyStem(path);
    return !stem.empty() && webpStems.count(std::string(stem)) != 0;
}

LeftOut PrivateOutputs(const RunState& run) {
    LeftOut out;
    if (!run.site.nextRun.skipPrivateItems) return out;
    const std::string& root = run.settings.ArchiveSourcePath;
    for (const LogData& entry : run.site.kept.newBuild.Data) {
        // The home figure lies at the archive's root, where no name is private.
        if (entry.Context == MediaContext::HomeFigure) continue;
        if (!naming::InPrivateItem(root, entry.SourcePath)) continue;
        for (const std::string* path : {&entry.BuildPath, &entry.BuildThunbPath,
                                        &entry.BuildPosterPath, &entry.BuildWaveformPath}) {
            if (!path->empty()) out.paths.insert(*path);
        }
        if (!entry.BuildWebpPath.empty()) out.webpStems.insert(entry.BuildWebpPath);
    }
    return out;
}

std::vector<RootFile> WebFiles(const RunState& run, const std::vector<PageCard>& cards,
                               const std::string& address) {
    std::vector<RootFile> files;
    files.emplace_back("robots.txt", RobotsTxt(address));
    if (address.empty()) return files;

    std::unordered_map<std::string, json::Time> times = projectTimes(run);
    std::vector<DatedPage> pages;
    std::vector<DatedPage> projects;
    json::Time newest;
    for (const PageCard& card : cards) {
        DatedPage page{card, {}};
        if (!card.projectID.empty()) {
            auto it = times.find(card.projectID);
            if (it != times.end()) page.updated = it->second;
            if (page.updated > newest) newest = page.updated;
            projects.push_back(page);
        }
        pages.push_back(std::move(page));
    }
    // A section is as new as its newest project, the home and search pages
    // as the newest of all.
    for (DatedPage& page : pages) {
        if (!page.card.projectID.empty()) continue;
        if (page.card.path.empty() || page.card.path == std::string(naming::ArchiveBuildDir) + "/") {
            page.updated = newest;
            continue;
        }
        for (const DatedPage& project : projects) {
            if (project.card.path.compare(0, page.card.path.size(), page.card.path) == 0 &&
                project.updated > page.updated) {
                page.updated = project.updated;
            }
        }
    }
    const ArchiveConfigData& config = run.settings.config;
    std::string author = IsPlaceholderValue(config.ArchiveAuthor) ? "" : config.ArchiveAuthor;
    files.emplace_back("sitemap.xml", SitemapXml(address, pages));
    files.emplace_back("feed.xml",
                       AtomFeed(address, run.settings.archiveName, author, std::move(projects)));
    return files;
}

}  // namespace vantorel::archive
