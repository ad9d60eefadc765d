// Copies a picture without its location metadata using exiv2 (PNG chunks rewritten here);
// XMP that cannot be checked is dropped rather than published. GIF and SVG, which exiv2 does
// not read, lose all their text metadata in gifmetadata.cpp and svgmetadata.cpp.
#include "mediafile/location.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>

#include <exiv2/exiv2.hpp>

#include "mediafile/gifmetadata.h"
#include "mediafile/svgmetadata.h"
#include "sys/digest.h"
#include "sys/sys.h"
#include "sys/wholefile.h"

namespace vantorel::mediafile {

namespace {

// exiv2 keeps process-wide state (the XMP toolkit with its namespace registry, the log level)
// that is not safe to share between threads: every use of the library holds this lock.
std::mutex& exiv2Lock() {
    static std::mutex lock;
    return lock;
}

// Called with exiv2Lock held, before the library is first used: no warnings on standard error
// (damaged metadata is an answer here, not news for the console), and the XMP toolkit set up
// once instead of on the first parse.
void prepareExiv2() {
    static const bool prepared = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(nullptr);
        Exiv2::XmpParser::initialize();
        return true;
    }();
    (void)prepared;
}

const Exiv2::byte* bytesOf(std::string_view data) {
    return reinterpret_cast<const Exiv2::byte*>(data.data());
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The GPS directory, and the pointer to it wherever it stands.
bool isLocation(const Exiv2::Exifdatum& datum) {
    constexpr std::uint16_t kGpsPointer = 0x8825;
    return datum.groupName() == "GPSInfo" || datum.tag() == kGpsPointer;
}

bool isLocation(const Exiv2::Xmpdatum& datum) {
    static constexpr std::array<std::string_view, 4> kPrefixes = {
        "Xmp.exif.GPS",
        "Xmp.exifEX.GPS",
        "Xmp.iptcExt.LocationCreated",
        "Xmp.iptcExt.LocationShown",
    };
    static constexpr std::array<std::string_view, 13> kKeys = {
        "Xmp.photoshop.City",       "Xmp.photoshop.State",     "Xmp.photoshop.Country",
        "Xmp.iptc.Location",        "Xmp.iptc.CountryCode",    "Xmp.iptcExt.City",
        "Xmp.iptcExt.CountryCode",  "Xmp.iptcExt.CountryName", "Xmp.iptcExt.ProvinceState",
        "Xmp.iptcExt.Sublocation",  "Xmp.iptcExt.WorldRegion", "Xmp.iptcExt.LocationId",
        "Xmp.iptcExt.LocationName",
    };
    const std::string key = datum.key();
    for (std::string_view prefix : kPrefixes) {
        if (startsWith(key, prefix)) return true;
    }
    if (std::find(kKeys.begin(), kKeys.end(), key) != kKeys.end()) return true;
    // Vendor namespaces (drones, phone apps) name their coordinates in their own ways.
    const std::string folded = lower(key);
    return folded.find("gps") != std::string::npos ||
           folded.find("latitude") != std::string::npos ||
           folded.find("longitude") != std::string::npos;
}

bool isLocation(const Exiv2::Iptcdatum& datum) {
    static constexpr std::array<std::string_view, 7> kKeys = {
        "Iptc.Application2.City",          "Iptc.Application2.SubLocation",
        "Iptc.Application2.ProvinceState", "Iptc.Application2.CountryCode",
        "Iptc.Application2.CountryName",   "Iptc.Application2.LocationCode",
        "Iptc.Application2.LocationName",
    };
    return std::find(kKeys.begin(), kKeys.end(), datum.key()) != kKeys.end();
}

template <typename Data>
bool hasLocation(const Data& data) {
    return std::any_of(data.begin(), data.end(),
                       [](const auto& datum) { return isLocation(datum); });
}

// Erases the location entries of `data`; returns how many there were.
template <typename Data>
int eraseLocation(Data& data) {
    int erased = 0;
    for (auto it = data.begin(); it != data.end();) {
        if (isLocation(*it)) {
            it = data.erase(it);
            ++erased;
        } else {
            ++it;
        }
    }
    return erased;
}

bool hasLocation(Exiv2::Image& image) {
    return hasLocation(image.exifData()) || hasLocation(image.xmpData()) ||
           hasLocation(image.iptcData());
}

// The picture in `bytes` (which must outlive it) with its metadata read; throws what exiv2
// throws.
std::unique_ptr<Exiv2::Image> openPicture(std::string_view bytes) {
    std::unique_ptr<Exiv2::Image> image(
        Exiv2::ImageFactory::open(bytesOf(bytes), static_cast<long>(bytes.size())).release());
    image->readMetadata();
    return image;
}

// The whole content of exiv2's in-memory file.
std::string contentOf(Exiv2::BasicIo& io) {
    std::string out;
    if (io.open() == 0) {
        out.resize(io.size());
        io.seek(0, Exiv2::BasicIo::beg);
        const long n =
            io.read(reinterpret_cast<Exiv2::byte*>(out.data()), static_cast<long>(out.size()));
        io.close();
        if (n == static_cast<long>(out.size())) return out;
    }
    throw std::runtime_error("the rewritten picture cannot be read back");
}

// --- PNG, chunk by chunk -------------------------------------------------------------------
// exiv2 would rewrite an eXIf chunk as a textual "Raw profile type exif" chunk, where viewers no
// longer find the orientation; so chunks are rewritten here and exiv2 only handles their
// payloads.

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
constexpr std::string_view kExifHeader("Exif\0\0", 6);
constexpr std::string_view kXmpKeyword("XML:com.adobe.xmp");

std::uint32_t bigEndian32(std::string_view b, std::size_t at) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(b.data() + at);
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void appendBigEndian32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void appendChunk(std::string& out, std::string_view type, std::string_view data) {
    appendBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.append(type);
    out.append(data);
    appendBigEndian32(out, sys::Crc32(std::string_view(out).substr(start)));
}

// An eXIf payload without location, or the empty text when no EXIF is left.
std::string exifWithoutLocation(std::string_view payload) {
    // Some writers put the JPEG segment's "Exif\0\0" in front of the TIFF structure.
    const std::string_view header = startsWith(payload, kExifHeader) ? kExifHeader : "";
    const std::string_view tiff = payload.substr(header.size());
    Exiv2::ExifData exif;
    const Exiv2::ByteOrder order =
        Exiv2::ExifParser::decode(exif, bytesOf(tiff), static_cast<std::uint32_t>(tiff.size()));
    if (eraseLocation(exif) == 0) return std::string(payload);
    if (exif.empty()) return "";
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, order, exif);
    return std::string(header) + std::string(blob.begin(), blob.end());
}

// The parts of an iTXt chunk: keyword, compression flag and method, language, translated
// keyword, text. False when the chunk is malformed.
struct InternationalText {
    std::string_view keyword;
    bool compressed = false;
    std::string_view language;
    std::string_view translated;
    std::string_view text;
};

bool splitInternationalText(std::string_view data, InternationalText& out) {
    std::size_t end = data.find('\0');
    if (end == std::string_view::npos || end + 3 > data.size()) return false;
    out.keyword = data.substr(0, end);
    out.compressed = data[end + 1] != 0;
    std::size_t at = end + 3;
    end = data.find('\0', at);
    if (end == std::string_view::npos) return false;
    out.language = data.substr(at, end - at);
    at = end + 1;
    end = data.find('\0', at);
    if (end == std::string_view::npos) return false;
    out.translated = data.substr(at, end - at);
    out.text = data.substr(end + 1);
    return true;
}

// The keyword of a tEXt, zTXt or iTXt chunk.
std::string_view textKeyword(std::string_view data) {
    return data.substr(0, data.find('\0'));
}

// Textual chunks in which ImageMagick and exiv2 keep whole metadata blocks, hex-encoded.
bool isRawProfile(std::string_view keyword) {
    static constexpr std::array<std::string_view, 5> kProfiles = {
        "Raw profile type exif", "Raw profile type APP1", "Raw profile type iptc",
        "Raw profile type xmp",  "Raw profile type 8bim",
    };
    return std::find(kProfiles.begin(), kProfiles.end(), keyword) != kProfiles.end();
}

// The XMP chunk without location properties; empty when it is to be dropped.
std::string xmpChunkWithoutLocation(std::string_view data, const InternationalText& parts) {
    // A compressed packet cannot be rewritten here; the caller only gets this far when the
    // picture holds a location, so the packet goes.
    if (parts.compressed) return "";
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, std::string(parts.text)) != 0) return "";
    if (eraseLocation(xmp) == 0) return std::string(data);
    std::string packet;
    if (Exiv2::XmpParser::encode(packet, xmp) != 0) return "";
    std::string out(parts.keyword);
    out += std::string_view("\0\0\0", 3);  // end of keyword, not compressed, no method
    out += parts.language;
    out += '\0';
    out += parts.translated;
    out += '\0';
    out += packet;
    return out;
}

std::string pngWithoutLocation(std::string_view png) {
    std::string out(kPngSignature);
    std::size_t at = kPngSignature.size();
    while (at < png.size()) {
        if (png.size() - at < 12) break;  // a cut-off end holds no complete chunk
        const std::uint32_t length = bigEndian32(png, at);
        const std::string_view type = png.substr(at + 4, 4);
        if (length > png.size() - at - 12) {
            // Cut short: only image data is kept, in case a viewer still shows what there is.
            if (type == "IDAT") out.append(png.substr(at));
            break;
        }
        const std::string_view data = png.substr(at + 8, length);
        const std::string_view whole = png.substr(at, 12 + std::size_t(length));
        at += whole.size();
        if (type == "eXIf") {
            const std::string exif = exifWithoutLocation(data);
            if (exif == data) {
                out.append(whole);
            } else if (!exif.empty()) {
                appendChunk(out, type, exif);
            }
            continue;
        }
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            if (isRawProfile(textKeyword(data))) continue;
            InternationalText parts;
            if (type == "iTXt" && splitInternationalText(data, parts) &&
                parts.keyword == kXmpKeyword) {
                const std::string xmp = xmpChunkWithoutLocation(data, parts);
                if (xmp == data) {
                    out.append(whole);
                } else if (!xmp.empty()) {
                    appendChunk(out, type, xmp);
                }
                continue;
            }
        }
        out.append(whole);
    }
    return out;
}

// --- XMP the metadata library did not read --------------------------------------------------
// exiv2 reads one XMP packet per picture, and a packet it cannot parse (a DOCTYPE, a tag never
// closed) leaves no properties to look through, though its bytes still tell the place to more
// lenient readers. Such metadata cannot be checked, so it is never published as it is.

constexpr std::string_view kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kExtendedXmpSignature("http://ns.adobe.com/xmp/extension/\0", 35);

// How many APP1 segments before the image data of a JPEG hold XMP: standard packets, and
// extension parts (which exiv2 does not read at all).
struct JpegXmpSegments {
    int standard = 0;
    int extended = 0;
};

JpegXmpSegments jpegXmpSegments(std::string_view jpeg) {
    JpegXmpSegments found;
    std::size_t at = 2;  // after the start-of-image marker
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break;  // image data or end of image
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;  // markers without a length
            continue;
        }
        const std::size_t length = std::size_t(static_cast<unsigned char>(jpeg[at + 2])) << 8 |
                                   static_cast<unsigned char>(jpeg[at + 3]);
        if (length < 2) break;
        const std::string_view payload = jpeg.substr(at + 4, length - 2);
        if (marker == 0xE1 && startsWith(payload, kXmpSignature)) ++found.standard;
        if (marker == 0xE1 && startsWith(payload, kExtendedXmpSignature)) ++found.extended;
        at += 2 + length;
    }
    return found;
}

// How many textual chunks of a PNG are named as XMP, whatever their type.
int pngXmpChunks(std::string_view png) {
    int found = 0;
    std::size_t at = kPngSignature.size();
    while (at < png.size() && png.size() - at >= 12) {
        const std::uint32_t length = bigEndian32(png, at);
        if (length > png.size() - at - 12) break;
        const std::string_view type = png.substr(at + 4, 4);
        const std::string_view data = png.substr(at + 8, length);
        if ((type == "tEXt" || type == "zTXt" || type == "iTXt") &&
            textKeyword(data) == kXmpKeyword) {
            ++found;
        }
        at += 12 + std::size_t(length);
    }
    return found;
}

// Whether the XMP packet the library read from `image`, if any, parses.
bool xmpParses(Exiv2::Image& image) {
    Exiv2::XmpData xmp;
    return image.xmpPacket().empty() || Exiv2::XmpParser::decode(xmp, image.xmpPacket()) == 0;
}

// Whether `image`, read from `bytes`, holds XMP that the library did not fully read: a packet
// it cannot parse, or more packets than the one it read.
bool hasUncheckedXmp(std::string_view bytes, Exiv2::Image& image) {
    if (!xmpParses(image)) return true;
    if (image.imageType() == Exiv2::ImageType::jpeg) {
        const JpegXmpSegments segments = jpegXmpSegments(bytes);
        return segments.standard > 1 || segments.extended > 0;
    }
    if (image.imageType() == Exiv2::ImageType::png) return pngXmpChunks(bytes) > 1;
    return false;
}

// Whether `bytes` are in a format that can carry EXIF, XMP or IPTC at all. Formats without
// metadata (BMP, TGA) are copied as they are, and so are files too short for exiv2 to tell
// their format (it throws on them).
bool mayHoldLocation(std::string_view bytes) {
    int type = Exiv2::ImageType::none;
    try {
        type = Exiv2::ImageFactory::getType(bytesOf(bytes), static_cast<long>(bytes.size()));
    } catch (const std::exception&) {
        return false;
    }
    if (type == Exiv2::ImageType::none) return false;
    for (const Exiv2::MetadataId kind : {Exiv2::mdExif, Exiv2::mdXmp, Exiv2::mdIptc}) {
        if (Exiv2::ImageFactory::checkMode(type, kind) != Exiv2::amNone) return true;
    }
    return false;
}

// `bytes` without location metadata; throws what exiv2 throws. `image` holds `bytes` read.
// An XMP packet that does not parse is dropped whole (the PNG rewrite drops such chunks too).
std::string withoutLocation(std::string_view bytes, Exiv2::Image& image) {
    if (image.imageType() == Exiv2::ImageType::png) return pngWithoutLocation(bytes);
    if (!xmpParses(image)) {
        image.clearXmpData();
        image.clearXmpPacket();
    }
    eraseLocation(image.exifData());
    eraseLocation(image.xmpData());
    eraseLocation(image.iptcData());
    image.writeMetadata();
    return contentOf(image.io());
}

// Whether `path` names an SVG drawing: browsers take a file for one by its extension, whatever
// it holds.
bool isSvgName(const std::string& path) {
    return lower(std::filesystem::path(path).extension().string()) == ".svg";
}

}  // namespace

std::string CopyWithoutLocation(const std::string& source, const std::string& destination) {
    std::string bytes;
    if (std::string error = sys::ReadWholeFile(source, bytes); !error.empty()) return error;
    std::string cleaned;
    if (IsGif(bytes) || isSvgName(source)) {
        const std::string error =
            IsGif(bytes) ? GifWithoutMetadata(bytes, cleaned) : SvgWithoutMetadata(bytes, cleaned);
        if (!error.empty()) return "remove location from " + source + ": " + error;
        return sys::WriteFileAtomic(destination, cleaned, sys::Durability::NotSynced);
    }
    bool clean = true;
    try {
        std::lock_guard<std::mutex> lock(exiv2Lock());
        prepareExiv2();
        if (mayHoldLocation(bytes)) {
            const std::unique_ptr<Exiv2::Image> image = openPicture(bytes);
            clean = !hasLocation(*image) && !hasUncheckedXmp(bytes, *image);
            if (!clean) {
                cleaned = withoutLocation(bytes, *image);
                // Whatever the format's writer did, nothing is published that still tells where.
                const std::unique_ptr<Exiv2::Image> check = openPicture(cleaned);
                if (hasLocation(*check)) {
                    return "remove location from " + source +
                           ": location metadata is still there after removal";
                }
                if (hasUncheckedXmp(cleaned, *check)) {
                    return "remove location from " + source +
                           ": XMP metadata that cannot be checked is still there after removal";
                }
            }
        }
    } catch (const std::exception& e) {
        return "remove location from " + source + ": " + e.what();
    } catch (...) {
        return "remove location from " + source + ": unreadable metadata";
    }
    return sys::WriteFileAtomic(destination, clean ? bytes : cleaned, sys::Durability::NotSynced);
}

}  // namespace vantorel::mediafile
