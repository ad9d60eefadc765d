// Small text helpers shared by the modules.
#pragma once

#include <string>
#include <string_view>

namespace vantorel::lib {

// `text` with every occurrence of `from` replaced by `to`, left to right,
// without rescanning what was inserted. An empty `from` changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace vantorel::lib
