// Publishing GIF pictures without their text metadata (XMP, comments), frames and timing kept.
#pragma once

#include <string>
#include <string_view>

namespace vantorel::mediafile {

// Whether `bytes` start with the signature of a GIF, "GIF87a" or "GIF89a". Never fails.
bool IsGif(std::string_view bytes);

// Walks the blocks of the GIF in `gif` and puts into `cleaned` the same file without the blocks
// that carry text rather than picture: comment extensions, unknown extensions, and application
// extensions other than the loop count (NETSCAPE2.0, ANIMEXTS1.0) and the ICC colour profile
// (ICCRGBG1012); the XMP packet, where a place is recorded, is one of those. The header, the
// logical screen descriptor, the colour tables, graphic control and plain text extensions and
// the images with their LZW data are copied byte for byte, so the frames decode the same; bytes
// after the trailer, which no decoder reads, are dropped. A GIF without such blocks comes out
// exactly as it went in.
// Returns an error text, empty on success: "not a GIF: no GIF87a or GIF89a signature", "GIF
// cut short after N bytes" (the file ends inside a block or before the trailer), or "unknown GIF
// block 0xNN at byte N". A GIF whose blocks cannot be walked cannot be checked for metadata;
// `cleaned` is then empty. Never ends the program.
[[nodiscard]] std::string GifWithoutMetadata(std::string_view gif, std::string& cleaned);

}  // namespace vantorel::mediafile
