// Telling whether an MP4 or QuickTime video records where it was filmed, without ffmpeg.
#pragma once

#include <string>

namespace vantorel::mediafile {

// The answer of FindVideoLocation. `error` is empty when the file could be read; `found` is
// then the answer.
struct VideoLocation {
    bool found = false;
    std::string error;
};

// Looks through the boxes of an MP4, M4V or MOV file for the places where cameras and phones
// record a position: "©xyz" (QuickTime, Android) and "loci" (3GPP) user data, metadata keys
// naming a location (Apple's "com.apple.quicktime.location.ISO6709" and the like, also those
// of timed-metadata tracks), XMP with GPS or place properties, and GPS telemetry tracks
// ("gpmd", "camm"). Only the box headers and the small metadata boxes are read; the media data
// is skipped, wherever the movie box stands.
// Fails (found false, error set) when the file cannot be read, is no MP4/MOV box structure, or
// has no movie box: the caller then cannot publish it as it is without looking further.
// Never ends the program.
VideoLocation FindVideoLocation(const std::string& path);

}  // namespace vantorel::mediafile
