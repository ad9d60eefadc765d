// Paths as text of the build log. JSON text is Unicode, but a file name on
// Linux is any sequence of bytes; a name that is not valid UTF-8 would be
// written with U+FFFD and never match its file again.
#pragma once

#include <string>
#include <string_view>

namespace vantorel::naming {

// The reversible text form of `path`. A path that is valid UTF-8 and holds no
// code point from U+10FF80 to U+10FFFF is returned unchanged, byte for byte.
// Otherwise every byte of an invalid sequence, and every byte of a code point
// in that range, becomes the code point U+10FF00 + byte (U+10FF80 to
// U+10FFFF, never used by real names); all else stays.
std::string PathToText(std::string_view path);

// The path of a text made by PathToText: every code point from U+10FF80 to
// U+10FFFF becomes its low byte again. Any other text is returned unchanged.
std::string TextToPath(std::string_view text);

}  // namespace vantorel::naming
