// The whole-output check on any bytes, as each format: it gives a reason in one of its forms or
// none, the same in memory as from a file, and never reads past the bytes or loops.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mediafile/wholeoutput.h"
#include "scratch_file.h"

namespace {

using vantorel::mediafile::OutputFormat;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vantorel::fuzz::ScratchFile file(".out");
    file.Write(data, size);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string cut = "output cut short: " + std::to_string(size) + " ";
    static constexpr struct {
        OutputFormat format;
        const char* name;
    } kFormats[] = {
        {OutputFormat::Jpeg, "JPEG"}, {OutputFormat::Png, "PNG"}, {OutputFormat::Webp, "WebP"},
        {OutputFormat::Mp4, "MP4"},   {OutputFormat::Mp3, "MP3"},
    };
    for (const auto& f : kFormats) {
        const std::string reason = vantorel::mediafile::CheckWholeBytes(bytes, f.format);
        const std::string notWhole = "output is not a whole " + std::string(f.name) + " file: ";
        if (!reason.empty() && !startsWith(reason, cut) && !startsWith(reason, notWhole)) {
            __builtin_trap();
        }
        if (vantorel::mediafile::CheckWholeOutput(file.path(), f.format) != reason) {
            __builtin_trap();
        }
    }
    return 0;
}
