/*
 * Turns file names, which may hold any bytes, into valid UTF-8 text and back without loss.
 * PathToText replaces each byte it cannot keep by a code point from a reserved range at the very
 * end of Unicode, and TextToPath turns those code points back into single bytes. Both read their
 * input through sequenceAt, so they agree on what counts as valid.
 */
#include "lib/pathtext.h"

namespace vantorel::lib {

namespace {

// The escape of a byte is this base plus the byte: 0xE9 becomes 0x10FFE9, and 0xFF gives 0x10FFFF,
// the last code point there is.
constexpr char32_t kEscapeBase = 0x10FF00;
// Bytes below 0x80 are valid on their own and are not escaped, so the range starts here.
constexpr char32_t kEscapeFirst = 0x10FF80;

// The length of the valid UTF-8 sequence at `s[i]` and its code point; a
// length of 0 for an invalid one.
std::size_t sequenceAt(std::string_view s, std::size_t i, char32_t& cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c0 = byte(0);
    if (c0 < 0x80) {
        cp = c0;
        return 1;
    }
    std::size_t n = 0;
    // Bounds of the second byte. The special cases below shut out overlong forms (E0, F0),
    // surrogates (ED) and values above 0x10FFFF (F4).
    unsigned char lo = 0x80, hi = 0xBF;
    if (c0 >= 0xC2 && c0 <= 0xDF) {
        n = 2;
        cp = c0 & 0x1F;
    } else if (c0 >= 0xE0 && c0 <= 0xEF) {
        n = 3;
        cp = c0 & 0x0F;
        if (c0 == 0xE0) lo = 0xA0;
        if (c0 == 0xED) hi = 0x9F;
    } else if (c0 >= 0xF0 && c0 <= 0xF4) {
        n = 4;
        cp = c0 & 0x07;
        if (c0 == 0xF0) lo = 0x90;
        if (c0 == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the string is invalid; the test must precede the reads
    // below.
    if (s.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        unsigned char c = byte(k);
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    return n;
}

void appendUtf8(std::string& out, char32_t cp) {
    // Only code points of the escape range are appended here: four bytes.
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
}

bool needsEscape(std::string_view path) {
    for (std::size_t i = 0; i < path.size();) {
        char32_t cp = 0;
        std::size_t n = sequenceAt(path, i, cp);
        // A real code point inside the escape range needs escaping too, or TextToPath would shrink
        // it to one byte.
        if (n == 0 || cp >= kEscapeFirst) return true;
        i += n;
    }
    return false;
}

}  // namespace

std::string PathToText(std::string_view path) {
    if (!needsEscape(path)) return std::string(path);
    std::string out;
    for (std::size_t i = 0; i < path.size();) {
        char32_t cp = 0;
        std::size_t n = sequenceAt(path, i, cp);
        if (n != 0 && cp < kEscapeFirst) {
            out.append(path.substr(i, n));
            i += n;
            continue;
        }
        // Only one byte of an invalid sequence is escaped, and decoding resumes at the next, which
        // may start a valid one.
        std::size_t bytes = n == 0 ? 1 : n;
        for (std::size_t k = 0; k < bytes; ++k) {
            appendUtf8(out, kEscapeBase + static_cast<unsigned char>(path[i + k]));
        }
        i += bytes;
    }
    return out;
}

std::string TextToPath(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t n = sequenceAt(text, i, cp);
        if (n == 0) {
            out += text[i++];
        } else if (cp >= kEscapeFirst) {
            out += static_cast<char>(cp & 0xFF);
            i += n;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

}  // namespace vantorel::lib
