// Small text helpers: HTML escaping, replacing every occurrence of a text, and integer parsing
// with the error text the console shows.
#include "base/text.h"

#include <cerrno>
#include <cstdlib>

namespace vantorel::base {

// Stateless helpers that build a new string or parse a number. Escaping and replacing go over the
// input once, so "&" turns into "&amp;" without being escaped again in that call, though escaping
// a finished result a second time would do so.
std::string EscapeHtml(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty `from` would match at `pos` forever without advancing.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // The search goes on behind each match in the input, so "aa" replaced by "a" turns "aaa" into
    // "aa", not "a".
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
         pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos)).append(to);
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace vantorel::base

namespace vantorel::base {

// `out` is written only on success; after an error it keeps its earlier value.
std::string ParseInt(const std::string& text, std::int64_t& out) {
    std::string quoted = "strconv.ParseInt: parsing \"" + text + "\": ";
    std::size_t digits = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
    // Catches both the empty text and a lone sign.
    if (digits == text.size()) return quoted + "invalid syntax";
    // strtoll would skip leading blanks and stop quietly at a stray character, so the digits are
    // checked first.
    for (std::size_t k = digits; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9') return quoted + "invalid syntax";
    }
    // strtoll does not reset errno on success, so an old ERANGE would otherwise be taken for this
    // call's.
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return quoted + "value out of range";
    out = value;
    return "";
}

}  // namespace vantorel::base
