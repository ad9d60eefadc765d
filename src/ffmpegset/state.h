// State shared by the files of the ffmpegset module.
#pragma once

#include <string>

namespace vantorel::ffmpegset::state {

inline std::string ffmpegDirPath;   // the ffmpeg folder of the resources folder
inline std::string ffmpegFilePath;  // the static ffmpeg, without ".exe"

}  // namespace vantorel::ffmpegset::state
