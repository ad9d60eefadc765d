// Whether the static ffmpeg in the resources folder and the system's ffmpeg answer -version,
// and what they were built with.
#include "ffmpegset/ffmpegset.h"

#include "ffmpeg/ffmpeg.h"
#include "sys/process.h"
#include "sys/sys.h"

namespace vantorel::ffmpegset {

std::string ffmpegCheck(const std::string& cmd) {
    sys::RunResult result = sys::Run({cmd, "-version"}, sys::Capture::Output);
    if (!result.Ok()) return result.error;
    // The build configuration tells which encoders the builds may use.
    ffmpeg::NoteVersionText(cmd, result.output);
    return "";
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
