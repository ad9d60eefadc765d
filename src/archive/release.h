// The release output: a finished copy of the site in a dated folder of the
// releases folder.
#pragma once

#include <string>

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

// Copies the built site, the asset folder (without templates and layouts,
// with the layout as "layout.css") and the home page into a temporary folder
// in the releases folder, writes its release log there and gives the whole
// release its dated name; then puts the placeholder home page back.
// Temporary files in the copied folders are left out, and the temporary
// folders of killed releases are removed first. A failure removes the
// unfinished release and ends the program.
ReleaseFolder WriteRelease(const Site& site, bool archiveHasPrivateItems);

// Opens the release in the browser and prints the closing message; a run
// without a console opens nothing and ends with the release folder's path.
void FinishRelease(const Site& site, const ReleaseFolder& release);

}  // namespace vantorel::archive
