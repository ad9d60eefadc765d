#include "ffmpegset/ffmpegset.h"

#include "ffmpegset/state.h"
#include "sys/process.h"
#include "sys/sys.h"

namespace vantorel::ffmpegset {

std::string ffmpegCheck(const std::string& cmd) {
    sys::RunResult result = sys::Run({cmd, "-version"}, sys::Capture::Discard);
    return result.Ok() ? "" : result.error;
}

StatusResult Status(const std::string& ffmpegDirPath, const std::string& ffmpegPath,
                    const std::string& systemCmd) {
    state::ffmpegDirPath = ffmpegDirPath;
    state::ffmpegFilePath = ffmpegPath;
    StatusResult status;
    status.isPackaged = sys::Exists(OS == "windows" ? ffmpegPath + ".exe" : ffmpegPath);
    status.packagedWorks = status.isPackaged && ffmpegCheck(ffmpegPath).empty();
    status.systemWorks = ffmpegCheck(systemCmd).empty();
    return status;
}

}  // namespace vantorel::ffmpegset
