/*
 * Fills in the folder placeholder in the pages of an archive, rewriting each matching file in
 * place.
 */
#include "lib/tutorial.h"

#include <vector>

#include "lib/text.h"
#include "sys/sys.h"

namespace vantorel::lib {

void SetTutorialPaths(const std::string& archivesPath, const std::string& worksDir,
                      const std::string& archiveDir, const std::string& htmlFile) {
    // The pages are collected first, so no file is rewritten while the walk is still running.
    std::vector<std::string> pages;
    sys::Walk(sys::Join({archivesPath, archiveDir}), [&](const sys::WalkEntry& e) {
        if (!e.isDir && e.name == htmlFile) pages.push_back(e.path);
        return sys::WalkAction::Continue;
    });
    for (const std::string& page : pages) {
        std::string dirPath = sys::Dir(page);
        // What remains is the page's folder below the archives folder, for example /trip/notes.
        dirPath = ReplaceAll(dirPath, archivesPath, "");
        std::string text = sys::ReadTextFile(page);
        text = ReplaceAll(text, "(@_FOLDER_PATH_@)", sys::Join({worksDir, dirPath}));
        sys::WriteFile(page, text);
    }
}

}  // namespace vantorel::lib
