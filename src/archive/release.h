// The release output: a finished copy of the site in a dated folder of the
// releases folder.
#pragma once

#include <string>
#include <vector>

#include "archive/publish.h"

namespace vantorel::archive {

// "<archive name with white-space runs as '-'>#<publishType><date>".
std::string ReleaseDirName(const std::string& archiveDirName, const std::string& publishType,
                           const std::string& date);

struct Site;

// Where a release was written.
struct ReleaseFolder {
    std::string dirName;  // its folder name in the releases folder
    std::string path;
};

// What a release adds to the copy of the built site, and what it leaves out.
struct ReleaseExtras {
    LeftOut leftOut;                 // outputs of the site folder not published
    std::vector<RootFile> rootFiles;  // "robots.txt", "sitemap.xml", "feed.xml"
    // The page for a missing address, written for the release in the build
    // folder; it becomes the release's "404.html". Empty for none.
    std::string notFoundPage;
};

// Copies the built site (without `extras.leftOut`), the asset folder (without
// templates and layouts, with the layout as "layout.css"), the home page and
// the page for a missing address into a temporary folder in the releases
// folder, adds the root files, writes its release log there and gives the
// whole release its dated name; then puts the placeholder home page back.
// Temporary files in the copied folders are left out, and the temporary
// folders of killed releases are removed first. A failure removes the
// unfinished release and ends the program.
ReleaseFolder WriteRelease(const Site& site, bool archiveHasPrivateItems,
                           const ReleaseExtras& extras);

// Opens the release in the browser and prints the closing message; a run
// without a console opens nothing and ends with the release folder's path.
void FinishRelease(const Site& site, const ReleaseFolder& release);

}  // namespace vantorel::archive
