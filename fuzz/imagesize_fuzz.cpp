// The size readers on any file: the SVG, GIF, PNG and JPEG headers (with the EXIF orientation of
// PNG and JPEG). Each either fails with a reason and no size, or gives a size.
#include <cstddef>
#include <cstdint>

#include "mediafile/imagesize.h"
#include "scratch_file.h"

namespace {

void check(const vantorel::mediafile::ImageSize& size) {
    if (size.error.empty() ? size.width < 0 || size.height < 0
                           : size.width != 0 || size.height != 0) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vantorel::fuzz::ScratchFile file(".img");
    file.Write(data, size);
    check(vantorel::mediafile::GetJpgPngSize(file.path(), ".png"));
    check(vantorel::mediafile::GetJpgPngSize(file.path(), ".jpg"));
    check(vantorel::mediafile::GetGifSize(file.path(), 600));
    check(vantorel::mediafile::GetSvgSize(file.path(), 600));
    return 0;
}
