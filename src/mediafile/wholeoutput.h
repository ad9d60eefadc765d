// Telling whether a file ffmpeg wrote is whole, by its structure alone, without decoding it:
// ffmpeg can end with success after a short write (a full disk), and a cut-off output must not
// be kept as done.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantorel::mediafile {

// The formats ffmpeg writes for the site.
enum class OutputFormat { Jpeg, Png, Webp, Mp4, Mp3 };

// The format of an output by its file name's extension, compared lower-cased: ".jpg" and
// ".jpeg", ".png", ".webp", ".mp4" and ".m4v", ".mp3". Nothing for any other name, and for a
// name whose only dot is its first character (".mp3"). Never fails.
std::optional<OutputFormat> OutputFormatOf(std::string_view path);

// Empty when the file at `path` is whole for `format`, else the reason. Only the headers that
// tie the file together are read (box, chunk, segment and frame headers), with seeks between
// them, so a video of gigabytes is never read into memory; a JPEG is scanned for its end marker.
//
// What "whole" means:
//   JPEG  the start marker, marker segments up to the scan, the image data, and the end marker
//         as the file's last two bytes.
//   PNG   the signature, an IHDR chunk first, chunks that follow one another, and an IEND chunk
//         that ends exactly at the file's end. Checksums are not checked.
//   WebP  "RIFF", a size, "WEBP"; the RIFF size plus 8 is the file's size, and chunks (the
//         first one VP8, VP8L or VP8X) fill the RIFF data exactly.
//   MP4   an ftyp box first; the top-level boxes (32-bit size, 64-bit size, or size 0 for "to the
//         end") add up exactly to the file's size, and one of them is a moov box.
//   MP3   an optional ID3v2 tag, then MPEG-1, 2 or 2.5 Layer III frames one after another up to
//         the file's end (an ID3v1 tag of 128 bytes may follow them). When the first frame is a
//         Xing or Info frame, its byte count must match the bytes of the frames within two of the
//         largest frames, and the frames after it must number at least its frame count less 2.
//         A count written as 0 is taken as not filled in.
//
// The reasons, with N the file's size in bytes:
//   "output cut short: N of M bytes"        the structure claims M bytes: the RIFF size of a
//         WebP, the box that runs past the end of an MP4, the PNG chunk, JPEG segment or ID3
//         tag that runs past the end, the frames' byte count of an MP3's Xing or Info frame
//   "output cut short: N bytes, <what is missing>", when the size it should have is not known:
//         "no end marker"             JPEG without its end marker (an empty JPEG too)
//         "no IEND chunk"             PNG whose chunks stop before IEND
//         "RIFF header incomplete"    WebP shorter than its RIFF size field
//         "no moov box"               MP4 whose boxes end before any moov box
//         "last box incomplete"       MP4 ending inside a 64-bit box header after its moov
//                                     box
//         "no MP3 frame"              MP3 with no whole frame header (an empty MP3 too)
//         "last frame incomplete"     MP3 whose last frame runs past the end
//         "K of F frames"             MP3 with K frames after its Xing or Info frame, which
//                                     counts F
//   "output is not a whole <JPEG|PNG|WebP|MP4|MP3> file: <reason>" for bytes that are not that
//         format, or more than it: a wrong signature, a damaged header, or bytes after the end
//         ("K bytes after the end marker", "... after the IEND chunk", "... after the RIFF
//         data", "... after the last box", "... after the last frame", "... after the ID3v1
//         tag"; "1 byte after ...")
//   "open <path>: <reason>", "read <path>: <reason>"   the file cannot be opened or read
// Never ends the program.
[[nodiscard]] std::string CheckWholeOutput(const std::string& path, OutputFormat format);

// The same over bytes in memory; never gives an "open" or "read" reason.
[[nodiscard]] std::string CheckWholeBytes(std::string_view bytes, OutputFormat format);

}  // namespace vantorel::mediafile
