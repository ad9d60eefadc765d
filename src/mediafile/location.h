// Publishing pictures without the places they were taken: location metadata removed (in GIF
// and SVG, all text metadata), pixels and all other metadata left as they are.
#pragma once

#include <string>

namespace vantorel::mediafile {

// Writes a copy of the picture `source` to `destination` without its location metadata:
// - EXIF: the GPS directory (every Exif.GPSInfo tag) and the pointer to it;
// - XMP: exif:GPS* and exifEX:GPS*, photoshop:City, State and Country, Iptc4xmpCore:Location and
//   CountryCode, Iptc4xmpExt:LocationCreated and LocationShown with everything inside, and any
//   other property whose name mentions GPS, latitude or longitude;
// - IPTC: city, sub-location, province or state, country code and name, content location code
//   and name.
// Nothing is decoded or re-encoded: the image data, the EXIF orientation, camera, dates and
// every other field stay. A picture without location metadata, and a file in which no such
// metadata can be (any format the metadata library does not know), is copied byte for byte.
// A PNG keeps its EXIF in its eXIf chunk, where viewers read the orientation.
// A GIF (known by its signature, whatever its name) and an SVG (known by the extension ".svg"
// of `source`, in any case, whatever it holds) lose all their text metadata, places or not:
// a GIF its XMP, comments and other text extensions, with its frames, loop count and colour
// profile kept byte for byte (GifWithoutMetadata); an SVG its <metadata> elements, with every
// other byte kept (SvgWithoutMetadata). One without any is copied byte for byte.
// XMP that cannot be checked counts as telling a place: a packet that does not parse (a
// DOCTYPE, a tag never closed) is dropped whole, and a picture with more XMP packets than one
// (or JPEG extended XMP) is never published as it is.
// The copy is written to a temporary file beside `destination` and renamed, so `destination`
// is either the whole copy or what it was before; `source` is only read.
// Returns an error text, empty on success: the source cannot be read, its metadata is too
// damaged to be understood (a file that might hold a location is never published unchecked;
// so is a GIF whose blocks cannot be walked and an SVG that does not parse or declares
// entities), the location could not be removed, or the destination cannot be written. Never ends
// the program; may be called from several threads at once.
[[nodiscard]] std::string CopyWithoutLocation(const std::string& source,
                                              const std::string& destination);

}  // namespace vantorel::mediafile
