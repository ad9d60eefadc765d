/*
 * Copies the stretches between matches into a new string and resumes behind each match, so
 * replacing aa by b in aaa gives ba.
 */
#include "lib/text.h"

namespace vantorel::lib {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern would match forever without advancing.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
         pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos)).append(to);
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace vantorel::lib
