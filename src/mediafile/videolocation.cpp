// Walks the boxes of an MP4 or QuickTime file for a recorded place: XMP, Apple metadata keys,
// and GoPro or camera telemetry tracks.
#include "mediafile/videolocation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <string_view>

#include "sys/sys.h"

namespace vantorel::mediafile {

namespace {

// A movie box holds the sample tables of every track: a few MiB for hours of video. A larger
// one is not read into memory.
constexpr std::uint64_t kLargestMovieBox = std::uint64_t(256) << 20;
constexpr int kDeepestBox = 16;

constexpr std::string_view kXmpUuid(
    "\xBE\x7A\xCF\xCB\x97\xA9\x42\xE8\x9C\x71\x99\x94\x91\xE3\xAF\xAC", 16);

enum class Answer { No, Yes, Damaged };

std::uint64_t bigEndian(std::string_view b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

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

// Box header at `at`: a 32-bit size (1: a 64-bit size follows the type; 0: up to the end),
// then the type. False when the header is cut short or the size does not fit `available`.
bool boxHeader(std::string_view head, std::uint64_t available, std::uint64_t& size,
               std::size_t& headerSize) {
    if (head.size() < 8) return false;
    size = bigEndian(head, 0, 4);
    headerSize = 8;
    if (size == 1) {
        if (head.size() < 16) return false;
        size = bigEndian(head, 8, 8);
        headerSize = 16;
    } else if (size == 0) {
        size = available;
    }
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

// Box types are four printable characters; QuickTime's own start with "©".
bool plausibleType(std::string_view type) {
    return std::all_of(type.begin(), type.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 0x20 && u < 0x7F) || u == 0xA9;
    });
}

// An open file; closed when it goes out of scope.
class File {
  public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    int fd() const { return fd_; }

    // Reads up to `n` bytes at `offset`; returns false (errno set) on a read error.
    bool readAt(std::uint64_t offset, std::size_t n, std::string& out) const {
        out.resize(n);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r =
                ::pread(fd_, out.data() + done, n - done, static_cast<off_t>(offset + done));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) return false;
            if (r == 0) break;
            done += static_cast<std::size_t>(r);
        }
        out.resize(done);
        return true;
    }

  private:
    int fd_;
};

}  // namespace

VideoLocation FindVideoLocation(const std::string& path) {
    File file(path);
    if (file.fd() < 0) return {false, sys::PathError("open", path, errno)};
    struct stat st;
    if (::fstat(file.fd(), &st) != 0) return {false, sys::PathError("read", path, errno)};
    if (S_ISDIR(st.st_mode)) return {false, sys::PathError("read", path, EISDIR)};
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);

    bool movieSeen = false;
    bool tellsPlace = false;
    std::uint64_t offset = 0;
    std::string head;
    std::string payload;
    // The top-level boxes in order; a cut-off or damaged end after the movie box (a copy that
    // stopped inside the media data) still leaves the metadata readable.
    while (offset < fileSize && !tellsPlace) {
        if (!file.readAt(offset, 16, head)) return {false, sys::PathError("read", path, errno)};
        std::uint64_t size = 0;
        std::size_t headerSize = 0;
        if (!boxHeader(head, fileSize - offset, size, headerSize) ||
            !plausibleType(std::string_view(head).substr(4, 4))) {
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
                return {false, sys::PathError("read", path, errno)};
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
