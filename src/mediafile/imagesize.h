// Pixel sizes of gallery images read from their headers (SVG root, GIF, PNG, JPEG), no decoding.
#pragma once

#include <string>

namespace vantorel::mediafile {

// A size read from an image file. On failure both numbers are 0 and `error` says why; on
// success `error` is empty.
struct ImageSize {
    int width = 0;
    int height = 0;
    std::string error;
};

// srcW / srcH (in double precision) times destH, rounded to the nearest integer with halves
// rounded away from zero: ratioWidth(3, 2, 3) is 5. Gives 0 when srcH is 0 and saturates at the
// limits of int. Never fails.
int ratioWidth(int srcW, int srcH, int destH);

// The size an SVG file is shown at under the height limit: the root element's "width" and
// "height" attributes, cleaned to their leading whole number ("100px" -> 100, "12.5cm" -> 12,
// "1e3" -> 13), give the ratio; the result is (ratioWidth(width, height, sizeHeight),
// sizeHeight), so the limit is the height whether the picture is larger or smaller.
// An unreadable file or a document that breaks before its root start tag reads as having no
// attributes. Fails (0, 0, error) when a cleaned attribute is not a decimal integer (missing,
// "auto", empty), when the height is 0, or when the width does not fit an int. Never ends the
// program.
ImageSize GetSvgSize(const std::string& svgPath, int sizeHeight);

// The logical screen size of a GIF87a/GIF89a file, scaled to ratioWidth(width, height,
// sizeHeight) by sizeHeight when it is higher than the limit, kept otherwise. Fails (0, 0,
// error) when the file cannot be opened or read or does not start with a GIF header. Never ends
// the program.
ImageSize GetGifSize(const std::string& gifPath, int sizeHeight);

// The displayed size of a PNG file when `imgDestType` is exactly ".png", otherwise of a JPEG
// file: the size in the PNG header or in the first JPEG frame header (baseline, extended
// sequential or progressive), with width and height swapped when the EXIF orientation turns the
// picture by a quarter (5 to 8; the first EXIF APP1 segment of a JPEG, the first eXIf chunk
// before the image data of a PNG; either byte order). Missing, unknown or damaged EXIF leaves the
// stored size. The reader follows `imgDestType`, not the content, so a JPEG checked as ".png"
// fails. No scaling. Fails (0, 0, error) when the file cannot be opened or read or its header is
// missing, truncated or damaged. The file is always closed. Never ends the program.
ImageSize GetJpgPngSize(const std::string& imgPath, const std::string& imgDestType);

}  // namespace vantorel::mediafile
