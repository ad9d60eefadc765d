// Cleaning of the build folder between builds.
#include "archive/buildfolder.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "changes/lostcache.h"
#include "msg/fatal.h"
#include "sys/sys.h"

namespace vantorel::archive {

// Clears build output at three scales: the whole build folder, emptied subfolders, or one figure
// in its possible formats. The full clean keeps subfolders of the build folder other than the
// archive's own, and damaged logs set aside, then makes the archive folder anew.
void CleanBuild(const std::string& archiveBuildPath, const std::string& buildPath) {
    std::error_code ec;
    std::filesystem::remove_all(archiveBuildPath, ec);
    std::vector<sys::Entry> entries;
    sys::ListSorted(buildPath, entries);
    for (const sys::Entry& e : entries) {
        if (!e.isDir && !changes::IsKeptDamagedLog(e.name))
            ::unlink(sys::Join({buildPath, e.name}).c_str());
    }
    msg::ExitOnMkDirError(archiveBuildPath, sys::MkDir(archiveBuildPath));
}

void RemoveBuildEmptyDir(const std::string& archiveBuildPath) {
    // A folder is visited before its contents, so a parent emptied by the first pass goes only in
    // the second.
    for (int pass = 0; pass < 2; ++pass) {
        sys::Walk(archiveBuildPath, [](const sys::WalkEntry& e) {
            if (!e.isDir) return sys::WalkAction::Continue;
            std::vector<sys::Entry> entries;
            if (sys::ListSorted(e.path, entries) && entries.empty()) {
                ::rmdir(e.path.c_str());
                // The folder is gone, so the walk must not enter it.
                return sys::WalkAction::SkipDir;
            }
            return sys::WalkAction::Continue;
        });
    }
}

void CleanBuildHomefigure(const std::string& anyFigurePath, const std::vector<std::string>& ext) {
    for (const std::string& e : ext) {
        // Extensions are appended as given: "home" needs ".jpg", dot included, to match
        // "home.jpg".
        std::string candidate = anyFigurePath + e;
        if (sys::Exists(candidate)) ::unlink(candidate.c_str());
    }
}

}  // namespace vantorel::archive
