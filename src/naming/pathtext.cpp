// Paths as build log text: bytes that are not valid UTF-8 become code points of a reserved
// private range, and back.
#include "naming/pathtext.h"

#include "base/unicode.h"

namespace vantorel::naming {

namespace {

constexpr char32_t kEscapeBase = 0x10FF00;
constexpr char32_t kEscapeFirst = 0x10FF80;
// Every code point of the escape range starts with this byte in UTF-8.
constexpr char kEscapeLead = '\xF4';

// True for a unit that PathToText writes as escapes: an invalid byte, or a
// code point of the escape range itself.
bool escaped(const base::Utf8Unit& unit) {
    return !unit.valid || unit.cp >= kEscapeFirst;
}

bool needsEscape(std::string_view path) {
    for (std::size_t i = 0; i < path.size();) {
        if (static_cast<unsigned char>(path[i]) < 0x80) {
            ++i;
            continue;
        }
        base::Utf8Unit unit = base::DecodeUtf8(path, i);
        if (escaped(unit)) return true;
        i += unit.len;
    }
    return false;
}

}  // namespace

std::string PathToText(std::string_view path) {
    if (!needsEscape(path)) return std::string(path);
    std::string out;
    for (std::size_t i = 0; i < path.size();) {
        base::Utf8Unit unit = base::DecodeUtf8(path, i);
        if (!escaped(unit)) {
            out.append(path.substr(i, unit.len));
        } else {
            for (std::size_t k = 0; k < unit.len; ++k) {
                base::AppendUtf8(out, kEscapeBase + static_cast<unsigned char>(path[i + k]));
            }
        }
        i += unit.len;
    }
    return out;
}

std::string TextToPath(std::string_view text) {
    // Nearly every path of a log has no escape: its text is the path.
    if (text.find(kEscapeLead) == std::string_view::npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        base::Utf8Unit unit = base::DecodeUtf8(text, i);
        if (unit.valid && unit.cp >= kEscapeFirst) {
            out += static_cast<char>(unit.cp & 0xFF);
        } else {
            out.append(text.substr(i, unit.len));
        }
        i += unit.len;
    }
    return out;
}

}  // namespace vantorel::naming
