// The pieces of JSON string escapes that the full parser and the plain
// object reader share.
#pragma once

#include <optional>
#include <string_view>

namespace vantorel::json {

// The value of hexadecimal digit `c`, or -1.
inline int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character a one-letter escape ("\n", "\"", ...) stands for; nothing
// for a letter that is no such escape ("u" included).
inline std::optional<char> ShortEscape(char c) {
    constexpr std::string_view kEscaped = "\"\\/bfnrt";
    constexpr std::string_view kUnescaped = "\"\\/\b\f\n\r\t";
    const std::size_t at = kEscaped.find(c);
    if (at == std::string_view::npos) return std::nullopt;
    return kUnescaped[at];
}

}  // namespace vantorel::json
