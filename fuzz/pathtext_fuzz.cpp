// The path text codec on any bytes: every path comes back from its text byte for byte, the text
// is valid UTF-8, and a path that is valid UTF-8 outside the escape range is its own text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unicode.h"
#include "naming/pathtext.h"

namespace {

// Whether `s` is valid UTF-8, and whether it holds a code point of the escape range.
struct Scan {
    bool valid = true;
    bool escapeRange = false;
};

Scan scan(std::string_view s) {
    Scan out;
    for (std::size_t i = 0; i < s.size();) {
        const vantorel::base::Utf8Unit unit = vantorel::base::DecodeUtf8(s, i);
        if (!unit.valid) out.valid = false;
        if (unit.valid && unit.cp >= 0x10FF80) out.escapeRange = true;
        i += unit.len;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const std::string text = vantorel::naming::PathToText(path);
    if (vantorel::naming::TextToPath(text) != path) __builtin_trap();
    if (!scan(text).valid) __builtin_trap();
    const Scan input = scan(path);
    if (input.valid && !input.escapeRange && text != path) __builtin_trap();
    return 0;
}
