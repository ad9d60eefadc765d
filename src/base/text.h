// Small text helpers shared by the modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantorel::base {

// `text` with every occurrence of `from` replaced by `to`, left to right,
// without rescanning what was inserted. An empty `from` changes nothing.
// Returns `text` safe to stand in HTML text and in quoted attributes: "&", "<", ">", '"' and
// "'" become character references; nothing else changes.
std::string EscapeHtml(std::string_view text);

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Parses a base-10 integer that fits in 64 bits: an optional sign, then
// digits, nothing else. Returns an error text (empty on success) in the form
// `strconv.ParseInt: parsing "4OO": invalid syntax`.
[[nodiscard]] std::string ParseInt(const std::string& text, std::int64_t& out);

}  // namespace vantorel::base
