// The asset folder's 25 HTML templates and the placeholder replacement that
// fills them.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel::archive {

// The 25 template names in their declared order.
const std::vector<std::string>& TemplateNames();

// The template store of one build: name -> text.
using Templates = std::map<std::string, std::string>;

// Reads every template file ("<name>.tpl") from the folder `templatesPath`
// into `tpl`. A missing file gives the empty text and its file name is
// returned in the order in which it was found missing. Never fails.
std::vector<std::string> LoadTemplates(const std::string& templatesPath, Templates& tpl);

// Whether the picture templates in `templatesPath` (gallery, home figure and section tiles) use
// "(@_FILE_SRCSET_@)" or "(@_PROJECT_IMAGE_SRCSET_@)": only then are the pictures' WebP copies
// made, so a theme written without them gets the same files as before.
bool TemplatesAskForPictureSizes(const std::string& templatesPath);

using Replacements = std::vector<std::pair<std::string, std::string>>;

// Scans `text` once from left to right; at each position the first pair whose
// placeholder stands there is replaced by its value. Inserted values are not
// scanned again.
std::string MultiReplace(std::string_view text, const Replacements& pairs);
// The same with the pairs written in the call: the values may be views of
// texts that live as long as the calling expression, so none is copied.
std::string MultiReplace(
    std::string_view text,
    std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

// Replaces every occurrence of `placeholder` by `value`, without rescanning
// the inserted value.
std::string Replace(std::string_view text, std::string_view placeholder, std::string_view value);

}  // namespace vantorel::archive
