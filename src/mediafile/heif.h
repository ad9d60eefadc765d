// Decoding HEIC, HEIF and AVIF pictures (phone photos) into a plain picture file ffmpeg reads.
#pragma once

#include <string>

namespace vantorel::mediafile {

// The outcome of DecodeHeif. On failure both numbers are 0 and `error` says why; on success
// `error` is empty.
struct HeifPicture {
    int width = 0;
    int height = 0;
    std::string error;
};

// Decodes the primary picture of the HEIF file `source` (HEVC-coded ".heic"/".heif", AV1-coded
// ".avif") upright: the file's own rotation, mirroring and cropping are applied, an EXIF
// orientation inside it is not (it describes the stored picture, which the transformations
// already turn). Writes it without loss as a PAM file ("P7" netpbm: header lines, then 8-bit
// RGB or, when the picture has transparency, RGBA samples row by row) to `pamDestination`,
// through a temporary file beside it and a rename; ffmpeg reads the result as an input picture
// when its name ends in ".pam". Deeper samples (10 or 12 bits) are reduced to 8; a colour
// profile is not carried over. Returns the width and height written.
// Fails (0, 0, error) when the file cannot be read, is not HEIF, is damaged or cut short, has no
// decoder here, or the destination cannot be written; `pamDestination` is then left as it was.
// Never ends the program; may be called from several threads at once.
HeifPicture DecodeHeif(const std::string& source, const std::string& pamDestination);

}  // namespace vantorel::mediafile
