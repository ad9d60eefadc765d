#include "lib/tutorial.h"

#include <vector>

#include "sys/sys.h"

namespace vantorel::lib {

namespace {

void replaceAll(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string::npos;
         pos = hit + from.size()) {
        out.append(text, pos, hit - pos).append(to);
    }
    out.append(text, pos);
    text = std::move(out);
}

}  // namespace

void SetTutorialPaths(const std::string& worksDir, const std::string& archiveDir,
                      const std::string& htmlFile) {
    std::vector<std::string> pages;
    sys::Walk(sys::Join({ArchivesPath, archiveDir}), [&](const sys::WalkEntry& e) {
        if (!e.isDir && e.name == htmlFile) pages.push_back(e.path);
        return sys::WalkAction::Continue;
    });
    for (const std::string& page : pages) {
        std::string dirPath = sys::Dir(page);
        replaceAll(dirPath, ArchivesPath, "");
        std::string text = sys::ReadTextFile(page);
        replaceAll(text, "(@_FOLDER_PATH_@)", sys::Join({worksDir, dirPath}));
        sys::WriteFile(page, text);
    }
}

}  // namespace vantorel::lib
