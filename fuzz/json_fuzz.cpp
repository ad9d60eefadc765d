// The JSON reader on any text: it must either fail with a message or give a value whose
// written text reads back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/json.h"

using vantorel::json::Parse;
using vantorel::json::Style;
using vantorel::json::Write;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto value = Parse(text, error);
    if (!value) {
        if (error.empty()) __builtin_trap();  // a failure always says why
    } else {
        // What is written reads back, and after one such pass the text no longer changes
        // (the first may: "-0" reads as the number zero, "1e999" as infinity, written null).
        // Indented text grows with the square of the nesting depth: only short inputs get it.
        const bool shortInput = size <= 512;
        for (const Style style : {Style::Compact, Style::Indent}) {
            if (style == Style::Indent && !shortInput) continue;
            std::string error1, error2;
            const auto once = Parse(Write(*value, style), error1);
            if (!once) __builtin_trap();
            const std::string written = Write(*once, style);
            const auto twice = Parse(written, error2);
            if (!twice || Write(*twice, style) != written) __builtin_trap();
        }
    }
    // The streamed form: the arrays of "Data" handed over element by element, or skipped.
    vantorel::json::SkippingSink skipping("Data");
    std::string skippedError;
    if (Parse(text, skippedError, &skipping).has_value() != value.has_value()) __builtin_trap();
    return 0;
}
