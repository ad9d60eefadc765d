// Picture sizes from file headers: SVG root attributes, GIF logical screen, PNG and JPEG frames
// with their EXIF orientation, and the width that keeps the ratio at a given height.
#include "mediafile/imagesize.h"

#include <expat.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "mediafile/bytesource.h"
#include "mediafile/containers.h"
#include "sys/digest.h"
#include "sys/sys.h"

namespace vantorel::mediafile {

namespace {

// `[^\d.]|\..*$`: a character other than an ASCII digit or a dot, or a dot and all after it.
const re2::RE2& regexpInteger() {
    static const re2::RE2 re(R"([^\d.]|\..*$)");
    return re;
}

// The root element's "width" and "height" attributes; empty when missing.
struct Svg {
    std::string Width;
    std::string Height;
};

struct SvgParser {
    XML_Parser parser = nullptr;
    Svg svg;
    bool rootSeen = false;
};

void XMLCALL onSvgStart(void* userData, const XML_Char* /*name*/, const XML_Char** atts) {
    auto* p = static_cast<SvgParser*>(userData);
    for (int i = 0; atts[i] != nullptr; i += 2) {
        if (std::strcmp(atts[i], "width") == 0) p->svg.Width = atts[i + 1];
        if (std::strcmp(atts[i], "height") == 0) p->svg.Height = atts[i + 1];
    }
    p->rootSeen = true;
    // Only the root's start tag matters; whatever follows may be broken.
    XML_StopParser(p->parser, XML_FALSE);
}

// Reads the root attributes of an XML document. Parse errors are not reported: a document that
// breaks before its root start tag gives empty attributes.
Svg decodeSvg(std::string_view content) {
    SvgParser p;
    p.parser = XML_ParserCreate(nullptr);
    if (p.parser == nullptr) return {};
    XML_SetUserData(p.parser, &p);
    XML_SetStartElementHandler(p.parser, onSvgStart);
    constexpr std::size_t kChunk = 1 << 20;
    std::size_t pos = 0;
    do {
        const std::size_t n = std::min(kChunk, content.size() - pos);
        const bool last = pos + n == content.size();
        const XML_Status status =
            XML_Parse(p.parser, content.data() + pos, static_cast<int>(n), last ? 1 : 0);
        pos += n;
        if (status != XML_STATUS_OK || p.rootSeen) break;
    } while (pos < content.size());
    XML_ParserFree(p.parser);
    return p.svg;
}

// The exact ratio width, before rounding.
double ratio(int srcW, int srcH, int destH) {
    return static_cast<double>(srcW) / static_cast<double>(srcH) * static_cast<double>(destH);
}

// Reads an SVG size attribute: cleaned by regexpInteger, then read as a decimal integer.
bool svgNumber(const std::string& name, const std::string& raw, int& value, std::string& error) {
    std::string cleaned = raw;
    re2::RE2::GlobalReplace(&cleaned, regexpInteger(), "");
    const char* first = cleaned.data();
    const char* last = cleaned.data() + cleaned.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc() && end == last) return true;
    if (raw.empty()) {
        error = "SVG " + name + " is missing";
    } else if (ec == std::errc::result_out_of_range) {
        error = "SVG " + name + " \"" + raw + "\" is out of range";
    } else {
        error = "SVG " + name + " \"" + raw + "\" is not a decimal number";
    }
    return false;
}

// A file read from the start, whose failures say where they happened.
class Reader {
  public:
    explicit Reader(const std::string& path)
        : source_(ByteSource::OpenFile(path)), cursor_(source_, 0) {
        error = source_.error;
    }

    bool open() const { return source_.opened(); }

    // Reads exactly `n` bytes; on failure sets `error` ("... ends inside `what`").
    bool read(std::uint8_t* buf, std::size_t n, std::string_view what) {
        if (cursor_.read(buf, n)) return true;
        fail(what);
        return false;
    }

    // Skips `n` bytes; a skip past the end shows at the next read.
    void skip(std::uint64_t n) { cursor_.skip(n); }

    // The next JPEG marker, or -1 with `error` set at the end of the file or on a read error.
    int jpegMarker(std::string_view where) {
        const int marker = NextJpegMarker(cursor_);
        if (marker < 0) fail(where);
        return marker;
    }

    std::string error;

  private:
    void fail(std::string_view what) {
        if (!source_.error.empty()) {
            error = source_.error;
        } else {
            error = "unexpected end of file in ";
            error += what;
        }
    }

    ByteSource source_;
    ByteCursor cursor_;
};

std::uint32_t bigEndian16(const std::uint8_t* b) {
    return std::uint32_t(b[0]) << 8 | b[1];
}

std::uint32_t bigEndian32(const std::uint8_t* b) {
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

// EXIF orientation (TIFF tag 0x0112) of IFD0 in `tiff`, a TIFF structure as EXIF stores it
// ("II" or "MM" byte order mark, 42, offset of IFD0). Gives 0 when the tag is missing, out of the
// range 1 to 8 or anything on the way is damaged or cut short: bad EXIF never costs the size.
int tiffOrientation(std::string_view tiff) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(tiff.data());
    const std::size_t size = tiff.size();
    if (size < 8) return 0;
    bool little;
    if (b[0] == 'I' && b[1] == 'I') {
        little = true;
    } else if (b[0] == 'M' && b[1] == 'M') {
        little = false;
    } else {
        return 0;
    }
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 : bigEndian16(b + at);
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | u16(at + 2) << 16 : bigEndian32(b + at);
    };
    if (u16(2) != 42) return 0;
    const std::size_t ifd = u32(4);
    if (ifd < 8 || ifd > size - 2) return 0;
    const std::size_t count = u16(ifd);
    constexpr std::uint32_t kOrientationTag = 0x0112, kShort = 3;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        if (entry + 12 > size) return 0;  // (size - 12 would wrap below 12 bytes)
        if (u16(entry) != kOrientationTag) continue;
        if (u16(entry + 2) != kShort || u32(entry + 4) != 1) return 0;
        const std::uint32_t value = u16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
    }
    return 0;
}

// The size a viewer shows: orientations 5 to 8 turn the picture by a quarter, so the stored
// width becomes the displayed height.
ImageSize displayed(int width, int height, int orientation) {
    if (orientation >= 5 && orientation <= 8) return {height, width, ""};
    return {width, height, ""};
}

// The orientation in the PNG chunks between the header and the image data: the first eXIf
// chunk whose checksum matches. Viewers look there only, before IDAT. Reading stops quietly at
// the end of the file, a damaged chunk or the image data; the orientation is then 0.
int pngOrientation(Reader& in) {
    constexpr std::uint32_t kLargestExif = 1 << 24;
    for (;;) {
        std::uint8_t head[8];
        if (!in.read(head, sizeof head, "a PNG chunk")) return 0;
        const std::uint32_t length = bigEndian32(head);
        const std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
        if (type == "IDAT" || type == "IEND" || length > 0x7FFFFFFFu) return 0;
        if (type != "eXIf") {
            in.skip(std::uint64_t{length} + 4);
            continue;
        }
        if (length > kLargestExif) return 0;
        std::string chunk(4 + length + 4, '\0');
        auto* bytes = reinterpret_cast<std::uint8_t*>(chunk.data());
        std::memcpy(bytes, head + 4, 4);
        if (!in.read(bytes + 4, length + 4, "the PNG eXIf chunk")) return 0;
        if (sys::Crc32({reinterpret_cast<const char*>(bytes), 4 + length}) !=
            bigEndian32(bytes + 4 + length))
            return 0;
        return tiffOrientation(std::string_view(chunk).substr(4, length));
    }
}

ImageSize pngSize(Reader& in) {
    std::uint8_t sig[kPngSignature.size()];
    if (!in.read(sig, sizeof sig, "the PNG signature")) return {0, 0, in.error};
    if (std::memcmp(sig, kPngSignature.data(), sizeof sig) != 0)
        return {0, 0, "not a PNG file (no PNG signature)"};
    // Length, "IHDR", 13 bytes of header data, CRC.
    std::uint8_t chunk[4 + 4 + 13 + 4];
    if (!in.read(chunk, sizeof chunk, "the PNG header")) return {0, 0, in.error};
    if (std::memcmp(chunk + 4, "IHDR", 4) != 0)
        return {0, 0, "PNG file does not start with its IHDR header"};
    if (bigEndian32(chunk) != 13) return {0, 0, "PNG header has a wrong length"};
    if (sys::Crc32({reinterpret_cast<const char*>(chunk + 4), 4 + 13}) !=
        bigEndian32(chunk + 4 + 4 + 13)) {
        return {0, 0, "PNG header is damaged (checksum mismatch)"};
    }
    const std::uint32_t width = bigEndian32(chunk + 8);
    const std::uint32_t height = bigEndian32(chunk + 12);
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
        return {0, 0,
                "PNG header has an invalid size " + std::to_string(width) + "x" +
                    std::to_string(height)};
    }
    return displayed(static_cast<int>(width), static_cast<int>(height), pngOrientation(in));
}

// The displayed size from a frame header segment of `length` bytes.
ImageSize jpegFrameSize(Reader& in, std::uint32_t length, int orientation) {
    // Precision, height, width, component count.
    std::uint8_t frame[6];
    if (length < 2 + sizeof frame) return {0, 0, "JPEG frame header is too short"};
    if (!in.read(frame, sizeof frame, "the JPEG frame header")) return {0, 0, in.error};
    const int height = static_cast<int>(bigEndian16(frame + 1));
    const int width = static_cast<int>(bigEndian16(frame + 3));
    if (width == 0 || height == 0) {
        return {0, 0,
                "JPEG frame header has an invalid size " + std::to_string(width) + "x" +
                    std::to_string(height)};
    }
    return displayed(width, height, orientation);
}

ImageSize jpegSize(Reader& in) {
    constexpr std::string_view kWhere = "the JPEG file before its frame header";
    std::uint8_t soi[2];
    if (!in.read(soi, sizeof soi, "the JPEG start marker")) return {0, 0, in.error};
    if (soi[0] != 0xFF || soi[1] != kJpegSOI)
        return {0, 0, "not a JPEG file (no start-of-image marker)"};
    int orientation = 0;
    bool exifSeen = false;  // only the first EXIF segment counts, as in viewers
    for (;;) {
        const int marker = in.jpegMarker(kWhere);
        if (marker < 0) return {0, 0, in.error};
        if (marker == kJpegEOI)
            return {0, 0, "JPEG file ends (end-of-image marker) before its frame header"};
        if (JpegMarkerStandsAlone(marker)) continue;
        if (marker == kJpegSOS) return {0, 0, "JPEG scan data starts before its frame header"};
        std::uint8_t len[2];
        if (!in.read(len, sizeof len, kWhere)) return {0, 0, in.error};
        const std::uint32_t length = bigEndian16(len);
        if (length < 2) return {0, 0, "JPEG segment has an invalid length"};
        if (marker == kJpegSOF0 || marker == kJpegSOF1 || marker == kJpegSOF2) {
            return jpegFrameSize(in, length, orientation);
        }
        if (marker >= 0xC3 && marker <= 0xCF && marker != kJpegDHT && marker != kJpegJPG &&
            marker != kJpegDAC) {
            return {0, 0,
                    "unsupported JPEG frame type SOF" + std::to_string(marker - kJpegSOF0) +
                        " (only baseline, extended and progressive are read)"};
        }
        if (marker == kJpegAPP1 && !exifSeen) {
            std::string payload(length - 2, '\0');
            if (!in.read(reinterpret_cast<std::uint8_t*>(payload.data()), payload.size(), kWhere))
                return {0, 0, in.error};
            constexpr std::string_view kExifHeader("Exif\0\0", 6);
            if (payload.compare(0, kExifHeader.size(), kExifHeader) == 0) {
                exifSeen = true;
                orientation = tiffOrientation(std::string_view(payload).substr(kExifHeader.size()));
            }
            continue;
        }
        in.skip(length - 2);
    }
}

}  // namespace

int ratioWidth(int srcW, int srcH, int destH) {
    if (srcH == 0) return 0;
    const double r = std::round(ratio(srcW, srcH, destH));  // halves away from zero
    if (std::isnan(r)) return 0;
    if (r >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (r <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(r);
}

ImageSize GetSvgSize(const std::string& svgPath, int sizeHeight) {
    std::string content;
    sys::ReadFile(svgPath, content);  // a missing or unreadable file reads as empty
    const Svg svg = decodeSvg(content);
    int width = 0;
    int height = 0;
    std::string error;
    if (!svgNumber("width", svg.Width, width, error)) return {0, 0, error};
    if (!svgNumber("height", svg.Height, height, error)) return {0, 0, error};
    if (height == 0) {
        return {0, 0, "SVG height \"" + svg.Height + "\" is zero, so no width follows from it"};
    }
    if (std::round(ratio(width, height, sizeHeight)) > static_cast<double>(INT_MAX)) {
        return {
            0, 0,
            "SVG width \"" + svg.Width + "\" is out of range for height \"" + svg.Height + "\""};
    }
    return {ratioWidth(width, height, sizeHeight), sizeHeight, ""};
}

ImageSize GetGifSize(const std::string& gifPath, int sizeHeight) {
    Reader in(gifPath);
    if (!in.open()) return {0, 0, in.error};
    // Signature and version, then the logical screen descriptor: width, height (little
    // endian), flags, background colour index, pixel aspect ratio.
    std::uint8_t head[6 + 7];
    if (!in.read(head, sizeof head, "the GIF header")) return {0, 0, in.error};
    if (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0) {
        return {0, 0, "not a GIF file (no GIF87a or GIF89a signature)"};
    }
    int width = head[6] | head[7] << 8;
    int height = head[8] | head[9] << 8;
    if (height > sizeHeight) {
        width = ratioWidth(width, height, sizeHeight);
        height = sizeHeight;
    }
    return {width, height, ""};
}

ImageSize GetJpgPngSize(const std::string& imgPath, const std::string& imgDestType) {
    Reader in(imgPath);
    if (!in.open()) return {0, 0, in.error};
    return imgDestType == ".png" ? pngSize(in) : jpegSize(in);
}

}  // namespace vantorel::mediafile
