// The MP4 box reader on any file: it gives an answer or an error, never both.
#include <cstddef>
#include <cstdint>

#include "mediafile/videolocation.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vantorel::fuzz::ScratchFile file(".mp4");
    file.Write(data, size);
    const vantorel::mediafile::VideoLocation found =
        vantorel::mediafile::FindVideoLocation(file.path());
    if (found.found && !found.error.empty()) __builtin_trap();
    return 0;
}
