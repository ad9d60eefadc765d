// Small Unicode text helpers on UTF-8 strings: lower-casing, white-space trimming and splitting,
// and letter-case-insensitive comparison.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantorel::base {

// Invalid UTF-8 is never an error here: a byte that does not start a valid sequence is taken as
// one unit of its own that is neither a letter nor white space, and is kept unchanged.

// The unit of a UTF-8 text that starts at byte `pos` (inside `s`): a code point with the length
// of its valid sequence, or, when no valid sequence starts there (overlong forms and surrogates
// included), the single byte at `pos` with `valid` false.
struct Utf8Unit {
    char32_t cp;
    std::size_t len;
    bool valid;
};
Utf8Unit DecodeUtf8(std::string_view s, std::size_t pos);

// Appends the UTF-8 form of the code point `cp` to `out`.
void AppendUtf8(std::string& out, char32_t cp);

// True for the Unicode white-space characters: tab, line feed, vertical tab, form feed, carriage
// return, space, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and
// U+3000.
bool IsSpace(char32_t c);

// Returns `s` with every character mapped to its Unicode lower-case form (simple, one character
// to one character). Invalid bytes pass through unchanged.
std::string ToLower(std::string_view s);

// Returns `s` without the white space (see IsSpace) at its start and end; the empty text when
// `s` holds nothing else.
std::string TrimSpace(std::string_view s);

// Splits `s` at runs of white space (see IsSpace). Returns the words in order, without empty
// ones; an empty list for a text that is empty or only white space.
std::vector<std::string> Fields(std::string_view s);

// True when `a` and `b` are equal under simple Unicode case folding, so names that differ only
// in letter case compare equal ("Photo" and "PHOTO", "Straße" and "STRAẞE"; not "ss" and "ß").
// Invalid bytes must match byte for byte.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace vantorel::base
