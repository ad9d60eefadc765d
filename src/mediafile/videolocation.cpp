// Walks the boxes of an MP4 or QuickTime file for a recorded place: XMP, Apple metadata keys,
// and GoPro or camera telemetry tracks.
#include "mediafile/videolocation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string_view>

#include "mediafile/bytesource.h"
#include "mediafile/containers.h"

namespace vantorel::mediafile {

namespace {

// A movie box holds the sample tables of every track: a few MiB for hours of video. A larger
// one is not read into memory.
constexpr std::uint64_t kLargestMovieBox = std::uint64_t(256) << 20;
constexpr int kDeepestBox = 16;

constexpr std::string_view kXmpUuid(
    "\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC", 16);

enum class Answer { No, Yes, Damaged };

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool mentionsAny(std::string_view text, std::initializer_list<std::string_view> words) {
    const std::string folded = lower(text);
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view w) { return folded.find(w) != std::string::npos; });
}

// The box header at the start of `head`, its size made whole ("to the end" is `available`).
// False when the header is cut short or the size does not fit `available`.
bool boxHeader(std::string_view head, std::uint64_t available, std::uint64_t& size,
               std::size_t& headerSize) {
    const std::optional<BoxHeader> box = ReadBoxHeader(head);
    if (!box) return false;
    size = box->toEnd() ? available : box->size;
    headerSize = box->headerSize;
    return size >= headerSize && size <= available;
}

struct Box {
    std::string_view type;
    std::string_view payload;
};

// The next box of the list `data` at `at`; false at the end of the list or on a damaged
// header (`damaged` set).
bool nextBox(std::string_view data, std::size_t& at, Box& box, bool& damaged) {
    if (at == data.size()) return false;
    std::uint64_t size = 0;
    std::size_t headerSize = 0;
    const std::string_view rest = data.substr(at);
    if (!boxHeader(rest.substr(0, 16), rest.size(), size, headerSize)) {
        damaged = true;
        return false;
    }
    box.type = rest.substr(4, 4);
    box.payload = rest.substr(headerSize, size - headerSize);
    at += size;
    return true;
}

// XMP packets name places with GPS properties and the IPTC and Photoshop place fields.
bool xmpTellsPlace(std::string_view packet) {
    return mentionsAny(packet, {"gps", "latitude", "longitude", "photoshop:city", "photoshop:state",
                                "photoshop:country", "iptc4xmpcore:location",
                                "iptc4xmpcore:countrycode", "locationcreated", "locationshown"});
}

Answer boxesTellPlace(std::string_view boxes, int depth);

// Sample descriptions: GoPro ("gpmd") and Google camera-motion ("camm") telemetry tracks carry
// GPS; Apple's timed metadata ("mebx") names its keys, a location among them.
Answer sampleDescriptionsTellPlace(std::string_view stsd) {
    if (stsd.size() < 8) return Answer::Damaged;
    std::size_t at = 8;  // version, flags, entry count
    Box entry;
    bool damaged = false;
    while (nextBox(stsd, at, entry, damaged)) {
        if (entry.type == "gpmd" || entry.type == "camm") return Answer::Yes;
        if (entry.type == "mebx" && mentionsAny(entry.payload, {"location"})) return Answer::Yes;
    }
    return damaged ? Answer::Damaged : Answer::No;
}

// A "meta" box is a full box (version and flags first) in MP4, a plain container in QuickTime
// movies; either way its handler box comes first.
std::string_view metaChildren(std::string_view meta) {
    if (meta.size() >= 8 && meta.substr(4, 4) == "hdlr") return meta;
    return meta.size() >= 4 ? meta.substr(4) : std::string_view();
}

Answer boxTellsPlace(const Box& box, int depth) {
    static constexpr std::array<std::string_view, 7> kContainers = {
        "moov", "trak", "mdia", "minf", "stbl", "udta", "ilst",
    };
    const std::string_view t = box.type;
    if (t == "\xA9xyz" || t == "loci") return Answer::Yes;
    if (t == "keys") return mentionsAny(box.payload, {"location"}) ? Answer::Yes : Answer::No;
    if (t == "XMP_") return xmpTellsPlace(box.payload) ? Answer::Yes : Answer::No;
    if (t == "uuid") {
        const bool xmp = box.payload.substr(0, kXmpUuid.size()) == kXmpUuid;
        return xmp && xmpTellsPlace(box.payload.substr(kXmpUuid.size())) ? Answer::Yes : Answer::No;
    }
    if (t == "stsd") return sampleDescriptionsTellPlace(box.payload);
    if (depth >= kDeepestBox) return Answer::No;
    if (t == "meta") return boxesTellPlace(metaChildren(box.payload), depth + 1);
    if (std::find(kContainers.begin(), kContainers.end(), t) != kContainers.end()) {
        return boxesTellPlace(box.payload, depth + 1);
    }
    return Answer::No;
}

Answer boxesTellPlace(std::string_view boxes, int depth) {
    std::size_t at = 0;
    Box box;
    bool damaged = false;
    while (nextBox(boxes, at, box, damaged)) {
        const Answer a = boxTellsPlace(box, depth);
        if (a != Answer::No) return a;
    }
    return damaged ? Answer::Damaged : Answer::No;
}

}  // namespace

VideoLocation FindVideoLocation(const std::string& path) {
    ByteSource file = ByteSource::OpenFile(path);
    if (!file.opened()) return {false, file.error};
    const std::uint64_t fileSize = file.size();

    bool movieSeen = false;
    bool tellsPlace = false;
    std::uint64_t offset = 0;
    std::string head;
    std::string payload;
    // The top-level boxes in order; a cut-off or damaged end after the movie box (a copy that
    // stopped inside the media data) still leaves the metadata readable.
    while (offset < fileSize && !tellsPlace) {
        if (!file.readAt(offset, 16, head)) return {false, file.error};
        std::uint64_t size = 0;
        std::size_t headerSize = 0;
        if (!boxHeader(head, fileSize - offset, size, headerSize) ||
            !PlausibleBoxType(std::string_view(head).substr(4, 4))) {
            if (movieSeen) break;
            if (offset == 0) return {false, path + ": not an MP4 or QuickTime file"};
            return {false, path + ": damaged or cut short at byte " + std::to_string(offset)};
        }
        const std::string_view type = std::string_view(head).substr(4, 4);
        if (type == "moov" || type == "uuid" || type == "meta" || type == "udta") {
            if (size > kLargestMovieBox) {
                return {false, path + ": movie metadata too large to read (" +
                                   std::to_string(size) + " bytes)"};
            }
            const bool movie = type == "moov";
            if (!file.readAt(offset, static_cast<std::size_t>(size), payload)) {
                return {false, file.error};
            }
            const Answer a = boxesTellPlace(payload, 0);
            if (a == Answer::Damaged) {
                return {false, path + ": damaged " + std::string(type) + " box"};
            }
            tellsPlace = a == Answer::Yes;
            movieSeen = movieSeen || movie;
        }
        offset += size;
    }
    if (!movieSeen && !tellsPlace) return {false, path + ": no movie box (moov)"};
    return {tellsPlace, ""};
}

}  // namespace vantorel::mediafile
