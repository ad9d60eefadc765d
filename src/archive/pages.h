// Writes the website's pages from the build's records and the templates.
#pragma once

#include <string>
#include <vector>

#include "archive/buildlog.h"
#include "archive/pagecard.h"
#include "archive/templates.h"
#include "sys/listing.h"

namespace vantorel::archive {

// The records a build hands to page generation. The media records point
// into the build log's entries, which outlive page generation.
struct PageRecords {
    std::vector<TemplateData> section;
    std::vector<TemplateData> project;
    std::vector<TemplateData> sidenav;
    std::vector<const TemplateData*> gallery;
    std::vector<const TemplateData*> video;
    std::vector<const TemplateData*> audio;
    std::vector<const TemplateData*> document;
    TemplateData homefigure;  // empty FileRef when the archive has none
};

// Fixed paths of one build run.
struct PagePaths {
    std::string indexHomeBuildPath;     // build folder + "index.html"
    std::string homeFigureDefaultPath;  // site folder + "homepage.jpg"
    std::string homeFigureDefaultRef;   // "archive/homepage.jpg"
    std::string homeHtmlTextFilePath;   // archive source folder + "[text].html"
    std::string homeContentFilePath;    // archive source folder + "[content].html"
    std::string searchFilePath;         // site folder + "index.html"
    // Where a release's page for a missing address is written; empty when
    // the run writes none.
    std::string notFoundPath;
};

// The settings the pages show.
struct PageSettings {
    std::string archiveSourcePath;  // for the archive's header, menu and footer files
    std::string resourcesPath;      // for the placeholder home picture
    std::string assetDir;
    std::string layoutFile;
    std::string archiveName;
    std::string archiveDescription;
    std::string archiveKeywords;
    std::string archiveAuthor;
    std::string servicePort;
    std::string serviceToken;
    bool release = false;  // pages for the release folder's layout, without the service
    // The run's listing of the archive: its texts are read through it, so
    // that links out of the archive and files over naming::TextFileLimit are
    // left out and noted. Without one they are left out unnoted.
    const sys::Listing* archive = nullptr;
    int thumbHeight = 0;        // the thumbnails' height limit, which gives their widths
    bool pictureSizes = false;  // the templates offer pictures at several sizes
    std::string siteAddress;    // the site's public address; empty when not set
};

// Writes the home page, the search page, every section page and every project
// page, in that order, from the templates in `tpl`; for a release also the page
// for a missing address (template "notfound", a plain page when the theme has
// none) at `paths.notFoundPath`. Pages that cannot be
// written are skipped and returned as warnings; a missing "nohomefile.jpg"
// ends the program. Each page's sharing card, in the same order, goes to
// `cards` when given.
[[nodiscard]] std::vector<std::string> WritePages(const PageRecords& records,
                                                  const PagePaths& paths, const Templates& tpl,
                                                  const PageSettings& settings,
                                                  std::vector<PageCard>* cards = nullptr);

}  // namespace vantorel::archive
