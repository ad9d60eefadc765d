// The ffmpeg command lines that convert the archive's media.
#pragma once

#include <string>

namespace vantorel::ffmpeg {

// The ffmpeg command: the static ffmpeg's path or "ffmpeg" from the PATH.
inline std::string Cmd = "ffmpeg";

// Encoding settings, copied from the archive configuration.
inline std::string JPGQuality = "2";
inline std::string MP4Quality = "19";
inline std::string MP4Bitrate = "192";
inline std::string MP3Bitrate = "192";

}  // namespace vantorel::ffmpeg
