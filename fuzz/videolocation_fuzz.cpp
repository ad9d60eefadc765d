// The MP4 box readers on any file: the location reader gives an answer or an error, never
// both; the layout reader answers or declines, and a file without a movie box never reads as
// ready to play.
#include <cstddef>
#include <cstdint>
#include <string>

#include "mediafile/mp4layout.h"
#include "mediafile/videolocation.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vantorel::fuzz::ScratchFile file(".mp4");
    file.Write(data, size);
    const vantorel::mediafile::VideoLocation found =
        vantorel::mediafile::FindVideoLocation(file.path());
    if (found.found && !found.error.empty()) __builtin_trap();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (vantorel::mediafile::MovieBoxFirst(file.path()) == true &&
        bytes.find("moov") == std::string::npos) {
        __builtin_trap();
    }
    return 0;
}
