// The structure walks that tell a whole JPEG, PNG, WebP, MP4 or MP3 file from a cut-off one.
#include "mediafile/wholeoutput.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <utility>

#include "mediafile/bytesource.h"
#include "mediafile/containers.h"

namespace vantorel::mediafile {

namespace {

// For files in which a size field tells the full length. A 1000-byte PNG with a chunk at byte 900
// that claims 500 data bytes needs 900 + 12 + 500, which reads "1000 of 1412 bytes".
std::string cutShortOf(std::uint64_t size, std::uint64_t claimed) {
    return "output cut short: " + std::to_string(size) + " of " + std::to_string(claimed) +
           " bytes";
}

// For a file that stops early with no field to tell its full length; `missing` says what was still
// awaited.
std::string cutShort(std::uint64_t size, std::string_view missing) {
    return "output cut short: " + std::to_string(size) + " bytes, " + std::string(missing);
}

// For bytes that contradict the format or stand after its end, as opposed to a file that merely
// stops too soon.
std::string notWhole(std::string_view format, std::string_view why) {
    return "output is not a whole " + std::string(format) + " file: " + std::string(why);
}

// "1 byte", "7 bytes".
std::string bytesText(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

std::string bytesAfter(std::uint64_t count, std::string_view what) {
    return bytesText(count) + " after " + std::string(what);
}

// Unlike mayBegin, this is false when `bytes` is shorter than `prefix`.
bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

// True when the bytes read so far may begin `expected`: they agree as far as both go.
bool mayBegin(std::string_view bytes, std::string_view expected) {
    // An empty `bytes` agrees with everything. A file shorter than its signature therefore passes
    // as far as it goes and is reported as cut short, not as another format.
    const std::size_t n = std::min(bytes.size(), expected.size());
    return bytes.substr(0, n) == expected.substr(0, n);
}

std::uint32_t littleEndian32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    // Goes from the highest byte down, so 10 02 00 00 gives 0x210, or 528. The caller must make
    // sure that four bytes stand at `at`.
    for (std::size_t i = 4; i-- > 0;) v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
    return v;
}

// --- JPEG ---

std::string checkJpeg(ByteSource& in) {
    constexpr std::string_view kJpeg = "JPEG", kNoEnd = "no end marker";
    const std::uint64_t size = in.size();
    std::string head;
    if (!in.readAt(0, 2, head)) return in.error;
    if (!mayBegin(head, "\xFF\xD8")) return notWhole(kJpeg, "no start-of-image marker");
    if (head.size() < 2) return cutShort(size, kNoEnd);
    ByteCursor cursor(in, 2);
    bool scanSeen = false;
    // Each round takes one marker and skips its segment by the length field. The only successful
    // way out is an end marker that follows a scan and closes the file exactly.
    for (;;) {
        const int marker = NextJpegMarker(cursor);
        // A negative marker means either the end of the data or a failed read; `in.error` tells
        // the two apart.
        if (marker < 0) return in.error.empty() ? cutShort(size, kNoEnd) : in.error;
        if (marker == kJpegEOI) {
            if (!scanSeen) return notWhole(kJpeg, "end marker before any image data");
            if (cursor.offset() == size) return "";
            return notWhole(kJpeg, bytesAfter(size - cursor.offset(), "the end marker"));
        }
        if (JpegMarkerStandsAlone(marker)) continue;
        // The cursor stands just behind the two marker bytes, so the segment is counted from two
        // bytes back.
        const std::uint64_t segmentAt = cursor.offset() - 2;
        std::array<std::uint8_t, 2> length{};
        if (!cursor.read(length.data(), length.size())) {
            return in.error.empty() ? cutShort(size, kNoEnd) : in.error;
        }
        const std::uint32_t segmentLength = std::uint32_t{length[0]} << 8 | length[1];
        // The length counts its own two bytes. A smaller value is impossible, and would make the
        // subtraction in the skip below wrap around.
        if (segmentLength < 2) {
            return notWhole(kJpeg,
                            "segment of invalid length at byte " + std::to_string(segmentAt));
        }
        const std::uint64_t segmentEnd = segmentAt + 2 + segmentLength;
        if (segmentEnd > size) return cutShortOf(size, segmentEnd);
        // Skipping the payload also keeps the markers of a thumbnail embedded in a segment from
        // being taken for those of the picture.
        cursor.skip(segmentLength - 2);
        // The entropy-coded data after a scan header is passed over by the marker scan, which
        // stops at the next real marker: a restart, another segment, or the end.
        if (marker == kJpegSOS) scanSeen = true;
    }
}

// --- PNG ---

bool isChunkType(std::string_view type) {
    for (const char c : type) {
        // Spelled-out ranges keep the test independent of the locale.
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

// Steps from chunk to chunk by the length fields alone; image data and checksums are not verified.
// The file is whole only when IEND ends exactly at its last byte.
std::string checkPng(ByteSource& in) {
    constexpr std::string_view kPng = "PNG", kNoEnd = "no IEND chunk";
    // A chunk's length is at most 2^31 - 1.
    constexpr std::uint64_t kLongestChunk = 0x7FFFFFFF;
    const std::uint64_t size = in.size();
    std::string head;
    if (!in.readAt(0, kPngSignature.size(), head)) return in.error;
    if (!mayBegin(head, kPngSignature)) return notWhole(kPng, "no PNG signature");
    std::uint64_t at = kPngSignature.size();
    for (;;) {
        if (!in.readAt(at, 8, head)) return in.error;
        // A file that stops right after a complete chunk other than IEND also ends here, with
        // nothing left to read.
        if (head.size() < 8) return cutShort(size, kNoEnd);
        const std::uint64_t length = BigEndian(head, 0, 4);
        const std::string_view type = std::string_view(head).substr(4, 4);
        const std::string where = " at byte " + std::to_string(at);
        // The type and the length limit are tested before the length is used, so a garbled header
        // is reported as damage and not as a file cut short of some enormous size.
        if (!isChunkType(type)) return notWhole(kPng, "damaged chunk header" + where);
        if (length > kLongestChunk) return notWhole(kPng, "chunk length out of range" + where);
        if (at == kPngSignature.size() && type != "IHDR") {
            return notWhole(kPng, "no IHDR chunk first");
        }
        // An IHDR at byte 8 with 13 data bytes ends at 8 + 12 + 13 = 33, where the next chunk
        // begins.
        const std::uint64_t end = at + 12 + length;  // length, type, data, checksum
        if (end > size) return cutShortOf(size, end);
        at = end;
        if (type == "IEND") {
            return at == size ? "" : notWhole(kPng, bytesAfter(size - at, "the IEND chunk"));
        }
    }
}

// --- WebP ---

std::string checkWebp(ByteSource& in) {
    constexpr std::string_view kWebp = "WebP";
    const std::uint64_t size = in.size();
    std::string head;
    if (!in.readAt(0, 12, head)) return in.error;
    if (!mayBegin(head, "RIFF")) return notWhole(kWebp, "no RIFF header");
    // The guard is needed because `substr(8)` throws on a shorter head. A partly present "WEBP" is
    // accepted here and caught by the size comparison below.
    if (head.size() > 8 && !mayBegin(std::string_view(head).substr(8), "WEBP")) {
        return notWhole(kWebp, "a RIFF file but not WebP");
    }
    if (head.size() < 8) return cutShort(size, "RIFF header incomplete");
    // The RIFF size leaves out the first 8 bytes: a field of 528 means a file of 536 bytes.
    const std::uint64_t total = std::uint64_t{littleEndian32(head, 4)} + 8;
    if (total > size) return cutShortOf(size, total);
    if (total < size) return notWhole(kWebp, bytesAfter(size - total, "the RIFF data"));
    // From here on `total` equals `size`, so a chunk that does not fit is called damage and not a
    // cut: the file is as long as its header says.
    if (total < 12) return notWhole(kWebp, "RIFF size too small");
    // The chunks: a four-character code, a little-endian size, the data and a pad byte when the
    // size is odd.
    std::uint64_t at = 12;
    while (at < total) {
        const std::string where = " at byte " + std::to_string(at);
        if (total - at < 8) return notWhole(kWebp, "incomplete chunk header" + where);
        if (!in.readAt(at, 8, head)) return in.error;
        const std::string_view code = std::string_view(head).substr(0, 4);
        // Only the first chunk can stand at byte 12, so this test runs once.
        if (at == 12 && code != "VP8 " && code != "VP8L" && code != "VP8X") {
            return notWhole(kWebp, "first chunk is not VP8, VP8L or VP8X");
        }
        const std::uint64_t length = littleEndian32(head, 4);
        // A chunk of 5 data bytes takes 8 + 5 + 1 = 14 bytes, one of 6 also 14.
        const std::uint64_t end = at + 8 + length + (length & 1);
        if (end > total) return notWhole(kWebp, "chunk runs past the RIFF data" + where);
        at = end;
    }
    // The loop never ran: the file is the 12-byte header alone.
    if (at == 12) return notWhole(kWebp, "no image chunk");
    return "";
}

// --- MP4 ---

std::string checkMp4(ByteSource& in) {
    constexpr std::string_view kMp4 = "MP4";
    const std::uint64_t size = in.size();
    bool movieSeen = false;
    std::string head;
    std::uint64_t at = 0;
    while (at < size) {
        if (!in.readAt(at, 16, head)) return in.error;
        const std::string where = " at byte " + std::to_string(at);
        // The minimum keeps `substr` from throwing when fewer than 4 bytes are left; `type` is
        // then empty, and with 5 to 7 bytes it is partial.
        const std::string_view type =
            std::string_view(head).substr(std::min<std::size_t>(4, head.size()), 4);
        // A partial type that still agrees with "ftyp" passes, to be reported as a cut header
        // further down.
        if (at == 0 && !mayBegin(type, "ftyp")) return notWhole(kMp4, "no ftyp box first");
        if (head.size() >= 8 && !PlausibleBoxType(type)) {
            return notWhole(kMp4, "damaged box header" + where);
        }
        const std::optional<BoxHeader> box = ReadBoxHeader(head);
        if (!box) {
            // The header itself is cut; its 32-bit size may still tell how long the box was.
            const std::uint64_t written = head.size() >= 4 ? BigEndian(head, 0, 4) : 0;
            // With 4 bytes left at byte 1000 that read 100, the box would have ended at 1100, so
            // the text says "1004 of 1100 bytes". Values below 8 are no ordinary box size and are
            // told apart by the next lines.
            if (written >= 8) return cutShortOf(size, at + written);
            if (!movieSeen) return cutShort(size, "no moov box");
            // A 32-bit size of 1 announces a 64-bit size after the type, and that is the part cut
            // off.
            if (written == 1) return cutShort(size, "last box incomplete");
            return notWhole(kMp4, bytesAfter(size - at, "the last box"));
        }
        const std::uint64_t boxSize = box->toEnd() ? size - at : box->size;
        // This also keeps the loop from standing still on a box of size 0 bytes.
        if (boxSize < box->headerSize) return notWhole(kMp4, "box of invalid size" + where);
        if (boxSize > size - at) {
            // A 64-bit size can be so large that `at + boxSize` would wrap and give a small,
            // misleading total.
            if (boxSize > std::numeric_limits<std::uint64_t>::max() - at) {
                return notWhole(kMp4, "box of invalid size" + where);
            }
            return cutShortOf(size, at + boxSize);
        }
        if (box->type == "moov") movieSeen = true;
        at += boxSize;
    }
    // The boxes can fill the file exactly and still lack the movie box, as when writing stopped
    // before an index placed last. An empty file ends here too.
    if (!movieSeen) return cutShort(size, "no moov box");
    return "";
}

// --- MP3 ---

// What an MPEG audio Layer III frame header tells.
struct FrameHeader {
    std::uint32_t length = 0;  // the whole frame, header included
    bool mpeg1 = false;        // else MPEG-2 or MPEG-2.5, with half the samples a frame
    bool mono = false;
    bool checksum = false;  // a 16-bit CRC follows the header
};

// The Layer III frame header in the 4 bytes `h`, or nothing when they are not one (no sync,
// a reserved version, another layer, a free or bad bitrate, a reserved sample rate or
// emphasis).
std::optional<FrameHeader> readFrameHeader(std::string_view h) {
    // In kbit/s, by the four-bit index of the header. Entry 0 only keeps the positions right:
    // index 0 is refused below, as is 15, which has no entry.
    static constexpr std::array<std::uint32_t, 15> kBitrateMpeg1 = {
        0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    // Serves both MPEG-2 and MPEG-2.5.
    static constexpr std::array<std::uint32_t, 15> kBitrateMpeg2 = {
        0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    // By the version bits: MPEG-2.5, reserved, MPEG-2, MPEG-1.
    static constexpr std::array<std::array<std::uint32_t, 3>, 4> kSampleRate = {{
        {11025, 12000, 8000},
        {0, 0, 0},
        {22050, 24000, 16000},
        {44100, 48000, 32000},
    }};
    if (h.size() < 4) return std::nullopt;
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(h[i]); };
    // The sync is eleven set bits: the whole first byte and the top three of the second.
    if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0) return std::nullopt;
    const unsigned version = (b(1) >> 3) & 3u;
    const unsigned layer = (b(1) >> 1) & 3u;
    const unsigned bitrateIndex = b(2) >> 4;
    const unsigned rateIndex = (b(2) >> 2) & 3u;
    // Layer III is coded as 1. These refusals also protect the lookups: bitrate index 15 and rate
    // index 3 lie outside the tables, and version 1 would give a sample rate of 0 to divide by.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 ||
        (b(3) & 3u) == 2) {
        return std::nullopt;
    }
    FrameHeader f;
    f.mpeg1 = version == 3;
    f.mono = (b(3) >> 6) == 3;
    // The bit is inverted: 0 means that a checksum is present.
    f.checksum = (b(1) & 1u) == 0;
    const std::uint32_t bitrate = (f.mpeg1 ? kBitrateMpeg1 : kBitrateMpeg2)[bitrateIndex] * 1000;
    const std::uint32_t rate = kSampleRate[version][rateIndex];
    const std::uint32_t padding = (b(2) >> 1) & 1u;
    // The factors are samples per frame over 8 bits: 1152 / 8 = 144 and 576 / 8 = 72. For FF FB 90
    // 00 (MPEG-1, 128 kbit/s, 44100 Hz, no padding) this gives 144 * 128000 / 44100 = 417,
    // remainder dropped. The product stays within 32 bits even at 320 kbit/s.
    f.length = (f.mpeg1 ? 144 : 72) * bitrate / rate + padding;
    return f;
}

// True when the bytes (fewer than 4) may be the start of a frame header.
bool mayBeginFrame(std::string_view h) {
    // A lone FF is enough, since the rest of the sync may be what was cut off.
    if (h.empty() || static_cast<std::uint8_t>(h[0]) != 0xFF) return false;
    return h.size() < 2 || (static_cast<std::uint8_t>(h[1]) & 0xE0) == 0xE0;
}

// The counts of a Xing or Info frame; 0 where a count is missing or not filled in.
struct XingCounts {
    // Set even when both counts are 0, because checkMp3 must leave this frame out of its own count
    // either way.
    bool present = false;
    std::uint64_t frames = 0;
    std::uint64_t bytes = 0;
};

// The Xing or Info header of the first frame at `at`: it stands after the side information,
// which follows the header and its checksum.
std::optional<XingCounts> readXing(ByteSource& in, std::uint64_t at, const FrameHeader& f,
                                   std::string& error) {
    // MPEG-1 stereo without a checksum puts the header at 4 + 32 = 36; MPEG-2 mono at 4 + 9 = 13.
    const std::uint32_t sideInfo = f.mpeg1 ? (f.mono ? 17 : 32) : (f.mono ? 9 : 17);
    const std::uint32_t offset = 4 + (f.checksum ? 2 : 0) + sideInfo;
    constexpr std::uint32_t kFramesFlag = 1, kBytesFlag = 2;
    XingCounts counts;
    // A frame too small for the name and flags has no such header. Reading on would take bytes of
    // the next frame for it.
    if (offset + 8 > f.length) return counts;
    std::string x;
    // The 16 bytes are name, flags and at most two counts. Nothing is returned only on a failed
    // read; an ordinary audio frame gives empty counts.
    if (!in.readAt(at + offset, 16, x)) {
        error = in.error;
        return std::nullopt;
    }
    if (x.size() < 8 || (!startsWith(x, "Xing") && !startsWith(x, "Info"))) return counts;
    counts.present = true;
    const auto flags = static_cast<std::uint32_t>(BigEndian(x, 4, 4));
    std::size_t field = 8;
    // A count is stored only when its flag is set, so the byte count stands at 8 without a frame
    // count and at 12 after one. The calls must therefore keep the order of the flags.
    const auto next = [&]() -> std::uint64_t {
        if (field + 4 > x.size() || offset + field + 4 > f.length) return 0;
        field += 4;
        return BigEndian(x, field - 4, 4);
    };
    if (flags & kFramesFlag) counts.frames = next();
    if (flags & kBytesFlag) counts.bytes = next();
    return counts;
}

// Passes over a leading ID3v2 tag, walks the frames by their computed lengths up to the end or an
// ID3v1 tag, then compares what it found with the Xing counts. The format has no end marker, so a
// file cut exactly between two frames can only be noticed through those counts.
std::string checkMp3(ByteSource& in) {
    constexpr std::string_view kMp3 = "MP3", kNoFrame = "no MP3 frame";
    constexpr std::uint64_t kId3v1Size = 128;
    const std::uint64_t size = in.size();
    std::string h;

    // An ID3v2 tag: "ID3", version, flags, a syncsafe size (7 bits a byte) of what follows its
    // 10-byte header, and a 10-byte footer when flag 0x10 is set.
    std::uint64_t first = 0;
    if (!in.readAt(0, 10, h)) return in.error;
    // Covers an empty file as well as one that holds just "I" or "ID".
    if (h.size() < 3 && mayBegin(h, "ID3")) return cutShort(size, kNoFrame);
    if (startsWith(h, "ID3")) {
        if (h.size() < 10) return cutShort(size, kNoFrame);
        std::uint64_t tagSize = 0;
        for (std::size_t i = 6; i < 10; ++i) {
            const auto c = static_cast<std::uint8_t>(h[i]);
            if (c & 0x80) return notWhole(kMp3, "damaged ID3v2 tag size");
            // Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so the frames start at byte 267, or
            // at 277 with a footer.
            tagSize = tagSize << 7 | c;
        }
        const bool footer = (static_cast<std::uint8_t>(h[5]) & 0x10) != 0;
        first = 10 + tagSize + (footer ? 10 : 0);
        if (first > size) return cutShortOf(size, first);
    }

    std::uint64_t frames = 0;
    std::uint32_t largest = 0;
    XingCounts xing;
    std::uint64_t at = first;
    std::uint64_t framesEnd = first;
    bool id3v1 = false;
    // Captures by reference, so each call sees the current `xing` and `id3v1`. It has a meaning
    // only when `xing.bytes` is not 0.
    const auto expectedSize = [&]() { return first + xing.bytes + (id3v1 ? kId3v1Size : 0); };
    while (at < size) {
        if (!in.readAt(at, 4, h)) return in.error;
        // "T" cannot begin a frame sync, so the tag is not mistaken for audio. Before the first
        // frame it does not count as a tag, and the file is refused for having no frame.
        if (frames > 0 && startsWith(h, "TAG")) {
            // An ID3v1 tag ends the file.
            if (at + kId3v1Size > size) return cutShortOf(size, at + kId3v1Size);
            id3v1 = true;
            if (at + kId3v1Size < size) {
                return notWhole(kMp3, bytesAfter(size - at - kId3v1Size, "the ID3v1 tag"));
            }
            break;
        }
        const std::optional<FrameHeader> frame = readFrameHeader(h);
        if (!frame) {
            if (h.size() < 4 && mayBeginFrame(h)) {
                return cutShort(size, frames == 0 ? kNoFrame : "last frame incomplete");
            }
            if (frames == 0) return notWhole(kMp3, "no MP3 frame at byte " + std::to_string(at));
            // Trailing data other than an ID3v1 tag is refused, zero padding included.
            return notWhole(kMp3, bytesAfter(size - at, "the last frame"));
        }
        // Read before the frame's length is checked, so that a file cut inside its very first
        // frame can still be told its full size.
        if (frames == 0) {
            std::string error;
            const std::optional<XingCounts> counts = readXing(in, at, *frame, error);
            if (!counts) return error;
            xing = *counts;
        }
        if (at + frame->length > size) {
            // The Xing byte count gives the better message; without one, or when it does not
            // exceed the real size, only the broken frame is named. A trailing ID3v1 tag cannot be
            // included, as none has been seen yet.
            if (xing.bytes > 0 && expectedSize() > size) return cutShortOf(size, expectedSize());
            return cutShort(size, "last frame incomplete");
        }
        at += frame->length;
        framesEnd = at;
        ++frames;
        largest = std::max(largest, frame->length);
    }
    // Reached when the file is an ID3v2 tag and nothing more.
    if (frames == 0) return cutShort(size, kNoFrame);

    // The counts of a Xing or Info frame leave the frame itself out. Encoders round them a
    // little differently; two frames either way are allowed.
    const std::uint64_t audioFrames = frames - (xing.present ? 1 : 0);
    const std::uint64_t span = framesEnd - first;
    // With a largest frame of 417 bytes the slack is 834, so a count of 100000 accepts spans from
    // 99166 to 100834. Adding the slack on either side avoids an unsigned subtraction that could
    // wrap.
    const std::uint64_t slack = 2 * std::uint64_t{largest};
    if (xing.bytes > 0 && span + slack < xing.bytes) return cutShortOf(size, expectedSize());
    if (xing.bytes > 0 && span > xing.bytes + slack) {
        return notWhole(kMp3, "frames of " + std::to_string(span) +
                                  " bytes where its Xing header counts " +
                                  std::to_string(xing.bytes));
    }
    // For a count of 1000, 998 audio frames pass and 997 are reported.
    if (xing.frames > 0 && audioFrames + 2 < xing.frames) {
        return cutShort(
            size, std::to_string(audioFrames) + " of " + std::to_string(xing.frames) + " frames");
    }
    return "";
}

std::string check(ByteSource& in, OutputFormat format) {
    switch (format) {
        case OutputFormat::Jpeg:
            return checkJpeg(in);
        case OutputFormat::Png:
            return checkPng(in);
        case OutputFormat::Webp:
            return checkWebp(in);
        case OutputFormat::Mp4:
            return checkMp4(in);
        case OutputFormat::Mp3:
            return checkMp3(in);
    }
    // Reached only by a value outside the enumeration.
    return "unknown output format";
}

}  // namespace

// Goes by the last dot of the last path component: "out.d/clip" has no extension, and a name such
// as ".mp4" that begins with its only dot counts as having none.
std::optional<OutputFormat> OutputFormatOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    std::string ext(name.substr(dot));
    for (char& c : ext) {
        // Folds ASCII letters only, which is enough for the table and independent of the locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    static constexpr std::array<std::pair<std::string_view, OutputFormat>, 7> kExtensions = {{
        {".jpg", OutputFormat::Jpeg},
        {".jpeg", OutputFormat::Jpeg},
        {".png", OutputFormat::Png},
        {".webp", OutputFormat::Webp},
        {".mp4", OutputFormat::Mp4},
        {".m4v", OutputFormat::Mp4},
        {".mp3", OutputFormat::Mp3},
    }};
    for (const auto& [extension, format] : kExtensions) {
        if (ext == extension) return format;
    }
    return std::nullopt;
}

// The caller's `format` decides which walk runs; the extension of `path` is not consulted.
std::string CheckWholeOutput(const std::string& path, OutputFormat format) {
    ByteSource in = ByteSource::OpenFile(path);
    if (!in.opened()) return in.error;
    return check(in, format);
}

// Runs the same walks over memory, so output can be checked before it is written anywhere.
std::string CheckWholeBytes(std::string_view bytes, OutputFormat format) {
    ByteSource in = ByteSource::InMemory(bytes);
    return check(in, format);
}

}  // namespace vantorel::mediafile
