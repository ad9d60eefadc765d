#include "lib/housekeeping.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "sys/sys.h"

namespace vantorel::lib {

void CleanBuild(const std::string& archiveBuildPath, const std::string& buildPath) {
    std::error_code ec;
    std::filesystem::remove_all(archiveBuildPath, ec);
    std::vector<sys::Entry> entries;
    sys::ListSorted(buildPath, entries);
    for (const sys::Entry& e : entries) {
        if (!e.isDir) ::unlink(sys::Join({buildPath, e.name}).c_str());
    }
    sys::MkDir(archiveBuildPath);
}

}  // namespace vantorel::lib
