// Writes into the tutorial archive's pages the path of the folder each page lies in.
#include "naming/tutorial.h"

#include <vector>

#include "base/text.h"
#include "sys/sys.h"

namespace vantorel::naming {

void SetTutorialPaths(const std::string& archivesPath, const std::string& worksDir,
                      const std::string& archiveDir, const std::string& htmlFile) {
    // Pages are collected first, so no file is rewritten while the walk is still running.
    std::vector<std::string> pages;
    sys::Walk(sys::Join({archivesPath, archiveDir}), [&](const sys::WalkEntry& e) {
        if (!e.isDir && e.name == htmlFile) pages.push_back(e.path);
        return sys::WalkAction::Continue;
    });
    for (const std::string& page : pages) {
        std::string dirPath = sys::Dir(page);
        // Cuts the path down to the part below `archivesPath`, which is then put under `worksDir`.
        dirPath = base::ReplaceAll(dirPath, archivesPath, "");
        std::string text = sys::ReadTextFile(page);
        // The replacement uses up the placeholder, so a later call with another `worksDir` leaves
        // the path written first.
        text = base::ReplaceAll(text, "(@_FOLDER_PATH_@)", sys::Join({worksDir, dirPath}));
        sys::WriteFile(page, text);
    }
}

}  // namespace vantorel::naming
