// Where an MP4's index stands: a browser starts playing a video whose movie box comes before its
// media data without fetching the end of the file first.
#pragma once

#include <optional>
#include <string>

namespace vantorel::mediafile {

// True when the top-level movie box ("moov") of the MP4 (or QuickTime) file at `path` comes
// before its first media data box ("mdat"); false when the media data comes first. Only the
// top-level box headers are read. Nothing when the file cannot be read, its boxes cannot be
// walked, or it holds neither box. Never ends the program.
std::optional<bool> MovieBoxFirst(const std::string& path);

}  // namespace vantorel::mediafile
