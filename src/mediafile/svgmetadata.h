// Publishing SVG drawings without their <metadata> elements, every other byte kept.
#pragma once

#include <string>
#include <string_view>

namespace vantorel::mediafile {

// Parses the SVG document in `svg` and puts into `cleaned` the same text with every metadata
// element cut out, start tag to end tag with everything inside (an empty-element tag alone):
// "<metadata>", or with any namespace prefix ("<svg:metadata>"), at any depth. Editors keep
// RDF there, places included; no browser shows it. Nothing else is rewritten: the bytes outside
// those elements (declaration, comments, white space, encoding) stay as they are, so a
// document without metadata comes out exactly as it went in.
// Returns an error text, empty on success; `cleaned` is then empty: "SVG does not parse as
// XML: REASON at line L, column C" (a broken document is not shown by browsers either), "SVG
// declares entities" (an entity of markup or references, a parameter or an external one, could
// put metadata where the elements do not show it, so such a document is not checked; entities
// of plain text, as drawing programs declare for namespace names, are fine), or "SVG has
// metadata as its root element"
// (nothing would be left). No external entity or DTD is ever read. Never ends the program.
[[nodiscard]] std::string SvgWithoutMetadata(std::string_view svg, std::string& cleaned);

}  // namespace vantorel::mediafile
