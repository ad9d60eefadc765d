// Walks a GIF block by block, copying the blocks that make the picture and leaving out those
// that only carry text.
#include "mediafile/gifmetadata.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <utility>

namespace vantorel::mediafile {

namespace {

constexpr std::size_t kHeaderSize = 6;
constexpr std::size_t kScreenDescriptorEnd = kHeaderSize + 7;
constexpr std::size_t kImageDescriptorSize = 10;  // the 0x2C introducer included

constexpr unsigned char kExtensionIntroducer = 0x21;
constexpr unsigned char kImageSeparator = 0x2C;
constexpr unsigned char kTrailer = 0x3B;

constexpr unsigned char kPlainTextLabel = 0x01;
constexpr unsigned char kGraphicControlLabel = 0xF9;
constexpr unsigned char kApplicationLabel = 0xFF;

// Application extensions that change how the picture looks or plays: the loop count (Netscape's
// and its older twin) and the ICC colour profile. Each is named by the 11 bytes of its first
// sub-block: 8 of identifier, 3 of authentication code.
constexpr std::array<std::string_view, 3> kKeptApplications = {"NETSCAPE2.0", "ANIMEXTS1.0",
                                                               "ICCRGBG1012"};

unsigned char byteAt(std::string_view bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

// The size in bytes of the colour table announced by the packed field of a logical screen or
// image descriptor: none, or 2^(n+1) entries of three bytes.
std::size_t colourTableSize(unsigned char packed) {
    return (packed & 0x80) != 0 ? std::size_t{3} << ((packed & 0x07) + 1) : 0;
}

// The position just after the sub-blocks that start at `at` (each a length byte and that many
// bytes, ended by a zero length), or npos when the file ends first.
std::size_t subBlocksEnd(std::string_view gif, std::size_t at) {
    while (at < gif.size()) {
        const std::size_t length = byteAt(gif, at);
        if (length == 0) return at + 1;
        at += 1 + length;
    }
    return std::string_view::npos;
}

// Whether the extension labelled `label`, whose sub-blocks are `data`, belongs to the picture.
bool isPictureExtension(unsigned char label, std::string_view data) {
    if (label == kGraphicControlLabel || label == kPlainTextLabel) return true;
    if (label != kApplicationLabel || data.size() < 12 || byteAt(data, 0) != 11) return false;
    return std::find(kKeptApplications.begin(), kKeptApplications.end(), data.substr(1, 11)) !=
           kKeptApplications.end();
}

std::string cutShort(std::string_view gif) {
    return "GIF cut short after " + std::to_string(gif.size()) + " bytes";
}

std::string unknownBlock(unsigned char introducer, std::size_t at) {
    std::array<char, 8> hex{};
    std::snprintf(hex.data(), hex.size(), "0x%02X", introducer);
    return "unknown GIF block " + std::string(hex.data()) + " at byte " + std::to_string(at);
}

}  // namespace

bool IsGif(std::string_view bytes) {
    const std::string_view signature = bytes.substr(0, kHeaderSize);
    return signature == "GIF87a" || signature == "GIF89a";
}

std::string GifWithoutMetadata(std::string_view gif, std::string& cleaned) {
    cleaned.clear();
    if (!IsGif(gif)) return "not a GIF: no GIF87a or GIF89a signature";
    if (gif.size() < kScreenDescriptorEnd) return cutShort(gif);
    std::size_t at = kScreenDescriptorEnd + colourTableSize(byteAt(gif, kScreenDescriptorEnd - 3));
    if (at > gif.size()) return cutShort(gif);
    std::string out(gif.substr(0, at));
    while (true) {
        if (at >= gif.size()) return cutShort(gif);
        const unsigned char introducer = byteAt(gif, at);
        if (introducer == kTrailer) {
            out += static_cast<char>(kTrailer);
            break;
        }
        std::size_t end = std::string_view::npos;
        bool keep = true;
        if (introducer == kImageSeparator) {
            if (gif.size() - at < kImageDescriptorSize) return cutShort(gif);
            // The local colour table, then the LZW minimum code size, then the image data.
            const std::size_t codeSize =
                at + kImageDescriptorSize + colourTableSize(byteAt(gif, at + 9));
            if (codeSize < gif.size()) end = subBlocksEnd(gif, codeSize + 1);
        } else if (introducer == kExtensionIntroducer) {
            if (gif.size() - at < 2) return cutShort(gif);
            end = subBlocksEnd(gif, at + 2);
            if (end != std::string_view::npos) {
                keep = isPictureExtension(byteAt(gif, at + 1), gif.substr(at + 2, end - at - 2));
            }
        } else {
            return unknownBlock(introducer, at);
        }
        if (end == std::string_view::npos) return cutShort(gif);
        if (keep) out.append(gif.substr(at, end - at));
        at = end;
    }
    cleaned = std::move(out);
    return "";
}

}  // namespace vantorel::mediafile
