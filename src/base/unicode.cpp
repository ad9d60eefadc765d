// UTF-8 decoding and encoding with utf8proc, Unicode white space, lower-casing, trimming,
// splitting into words, and comparison without letter case by simple case folding.
#include "base/unicode.h"

#include <utf8proc.h>

namespace vantorel::base {

Utf8Unit DecodeUtf8(std::string_view s, std::size_t pos) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + pos),
                              static_cast<utf8proc_ssize_t>(s.size() - pos), &cp);
    if (n <= 0) return {static_cast<unsigned char>(s[pos]), 1, false};
    return {static_cast<char32_t>(cp), static_cast<std::size_t>(n), true};
}

void AppendUtf8(std::string& out, char32_t cp) {
    utf8proc_uint8_t buf[4];
    auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
    out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

namespace {

bool unitIsSpace(const Utf8Unit& u) {
    return u.valid && IsSpace(u.cp);
}

char32_t lower(char32_t c) {
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

// The simple case folding of `c`. utf8proc folds with the full mapping, so a character whose
// full folding has several characters (U+00DF to "ss") gets its simple form instead: its lower
// case, which is the character itself or its one-character folding (U+1E9E to U+00DF). U+0130
// has no simple folding at all, so it stays itself instead of becoming "i".
char32_t fold(char32_t c) {
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    }
    utf8proc_int32_t out[4];
    int boundclass = 0;
    auto n = utf8proc_decompose_char(static_cast<utf8proc_int32_t>(c), out, 4, UTF8PROC_CASEFOLD,
                                     &boundclass);
    if (n == 1) {
        return static_cast<char32_t>(out[0]);
    }
    if (c == 0x130) {
        return c;
    }
    return lower(c);
}

}  // namespace

bool IsSpace(char32_t c) {
    switch (c) {
        case U'\t':
        case U'\n':
        case U'\v':
        case U'\f':
        case U'\r':
        case U' ':
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string ToLower(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) {
        const char c = s[pos];
        if (static_cast<unsigned char>(c) < 0x80) {  // most paths are ASCII throughout
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
            ++pos;
            continue;
        }
        Utf8Unit u = DecodeUtf8(s, pos);
        if (!u.valid) {
            out.push_back(s[pos]);
        } else if (u.cp < 0x80) {
            out.push_back(static_cast<char>(u.cp >= 'A' && u.cp <= 'Z' ? u.cp + 32 : u.cp));
        } else {
            AppendUtf8(out, lower(u.cp));
        }
        pos += u.len;
    }
    return out;
}

std::string TrimSpace(std::string_view s) {
    size_t begin = s.size();
    size_t end = 0;
    for (size_t pos = 0; pos < s.size();) {
        Utf8Unit u = DecodeUtf8(s, pos);
        if (!unitIsSpace(u)) {
            if (begin == s.size()) {
                begin = pos;
            }
            end = pos + u.len;
        }
        pos += u.len;
    }
    if (begin >= end) {
        return {};
    }
    return std::string(s.substr(begin, end - begin));
}

std::vector<std::string> Fields(std::string_view s) {
    std::vector<std::string> words;
    size_t start = std::string_view::npos;
    for (size_t pos = 0; pos < s.size();) {
        Utf8Unit u = DecodeUtf8(s, pos);
        if (unitIsSpace(u)) {
            if (start != std::string_view::npos) {
                words.emplace_back(s.substr(start, pos - start));
                start = std::string_view::npos;
            }
        } else if (start == std::string_view::npos) {
            start = pos;
        }
        pos += u.len;
    }
    if (start != std::string_view::npos) {
        words.emplace_back(s.substr(start));
    }
    return words;
}

bool EqualFold(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        // Two ASCII characters fold alike exactly when their lower cases match;
        // JSON keys and most names never leave this path.
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[j]);
        if (ca < 0x80 && cb < 0x80) {
            if (fold(ca) != fold(cb)) return false;
            ++i;
            ++j;
            continue;
        }
        Utf8Unit ua = DecodeUtf8(a, i);
        Utf8Unit ub = DecodeUtf8(b, j);
        if (ua.valid != ub.valid) {
            return false;
        }
        if (ua.cp != ub.cp && (!ua.valid || fold(ua.cp) != fold(ub.cp))) {
            return false;
        }
        i += ua.len;
        j += ub.len;
    }
    return i == a.size() && j == b.size();
}

}  // namespace vantorel::base
