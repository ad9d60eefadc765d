// A log that does not parse is renamed with ".damaged" into the build folder and reported.
#include "changes/lostcache.h"

#include <stdio.h>
#include <unistd.h>

#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::changes {

namespace {

constexpr std::string_view kDamagedSuffix = ".damaged";

}  // namespace

std::string SetAsideDamagedLog(const std::string& path, const std::string& keepFolder,
                               std::string_view error) {
    std::string kept = sys::Join({keepFolder, sys::Base(path) + std::string(kDamagedSuffix)});
    if (::rename(path.c_str(), kept.c_str()) != 0) {
        ::unlink(path.c_str());
        kept.clear();
    }
    msg::PrintDamagedLog(path, kept, error);
    return kept;
}

bool IsKeptDamagedLog(std::string_view name) {
    return name.size() > kDamagedSuffix.size() && name.ends_with(kDamagedSuffix);
}

}  // namespace vantorel::changes
