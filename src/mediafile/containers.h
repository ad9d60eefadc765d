// The building blocks of the file formats this module walks, shared by its readers: MP4 box
// headers, JPEG markers and the PNG signature.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "mediafile/bytesource.h"

namespace vantorel::mediafile {

// An MP4 (and QuickTime) box header: a 32-bit big-endian size, the four-character type, and
// when the size is 1 a 64-bit size after the type. The size counts the whole box, header
// included; 0 means the box runs to the end of what holds it.
struct BoxHeader {
    std::uint64_t size = 0;      // as written: 0 for "to the end"
    std::size_t headerSize = 0;  // 8, or 16 with the 64-bit size
    std::string_view type;       // points into the bytes the header was read from

    bool toEnd() const { return size == 0; }
};

// The header at the start of `head`: nothing when `head` is too short to hold it (under 8
// bytes, or under 16 with a 64-bit size). The size is not checked against anything.
std::optional<BoxHeader> ReadBoxHeader(std::string_view head);

// True when a box type is four printable ASCII characters or QuickTime's "©" (0xA9): what real
// files use, and what garbage rarely looks like.
bool PlausibleBoxType(std::string_view type);

// JPEG markers (the byte after 0xFF) the readers act on.
inline constexpr int kJpegSOF0 = 0xC0, kJpegSOF1 = 0xC1, kJpegSOF2 = 0xC2;
inline constexpr int kJpegDHT = 0xC4, kJpegJPG = 0xC8, kJpegDAC = 0xCC, kJpegAPP1 = 0xE1;
inline constexpr int kJpegRST0 = 0xD0, kJpegRST7 = 0xD7, kJpegSOI = 0xD8, kJpegEOI = 0xD9;
inline constexpr int kJpegSOS = 0xDA, kJpegTEM = 0x01;

// True for the markers that stand alone, without a length and a segment: SOI, EOI, TEM and the
// restart markers.
bool JpegMarkerStandsAlone(int marker);

// The next JPEG marker from the cursor on; the cursor is left just after it. Bytes other than
// 0xFF before it (entropy-coded data, or junk between segments that decoders also skip), 0xFF
// fill bytes and stuffed zeros (0xFF 0x00) are passed over. -1 at the end or on a read error
// (the source's `error` then says which).
int NextJpegMarker(ByteCursor& in);

// The eight bytes every PNG file starts with.
inline constexpr std::string_view kPngSignature("\x89PNG\r\n\x1A\n", 8);

}  // namespace vantorel::mediafile
