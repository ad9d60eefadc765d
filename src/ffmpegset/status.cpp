// Whether the static ffmpeg in the resources folder and the system's ffmpeg answer -version.
#include "ffmpegset/ffmpegset.h"

#include "sys/process.h"
#include "sys/sys.h"

namespace vantorel::ffmpegset {

std::string ffmpegCheck(const std::string& cmd) {
    sys::RunResult result = sys::Run({cmd, "-version"}, sys::Capture::Discard);
    return result.Ok() ? "" : result.error;
}

StatusResult Status(const Setting& setting, const std::string& systemCmd) {
    const std::string& path = setting.ffmpegFilePath;
    StatusResult status;
    status.isPackaged = sys::Exists(path);
    status.packagedWorks = status.isPackaged && ffmpegCheck(path).empty();
    status.systemWorks = ffmpegCheck(systemCmd).empty();
    return status;
}

}  // namespace vantorel::ffmpegset
