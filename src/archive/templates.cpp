// Loads the 25 page templates from the asset folder and fills their placeholders in one pass.
#include "archive/templates.h"

#include <array>
#include <type_traits>

#include "sys/sys.h"

namespace vantorel::archive {

// Supplies the page templates and puts values into them. LoadTemplates walks the fixed name list
// and fills the caller's map, while TemplatesAskForPictureSizes reads its few files straight from
// disk and needs no loaded map. Both MultiReplace overloads hand over to one scanner, and Replace
// is a simpler search for a single placeholder. Text that was put in is not searched again, so a
// value that happens to contain a placeholder keeps it as written.
const std::vector<std::string>& TemplateNames() {
    // Built on the first call and kept until the process ends, so callers may hold on to the
    // reference.
    static const std::vector<std::string> names = {
        "global_header",
        "global_footer",
        "global_nav_item",
        "global_nav_search",
        "global_service",
        "global_text",
        "global_texteditor",
        "home",
        "home_file_image",
        "home_file_video",
        "home_file_audio",
        "search",
        "section",
        "section_item",
        "project",
        "project_gallery_oneimage",
        "project_gallery_wrapper",
        "project_gallery_item",
        "project_video_wrapper",
        "project_video_item",
        "project_audio_wrapper",
        "project_audio_item",
        "project_document_item",
        "project_document_wrapper",
        "sidenav_common",
    };
    return names;
}

std::vector<std::string> LoadTemplates(const std::string& templatesPath, Templates& tpl) {
    std::vector<std::string> missing;
    for (const std::string& name : TemplateNames()) {
        std::string fileName = name + ".tpl";
        std::string content;
        // ReadFile clears `content` when the file is missing, so the name's
        // text of the previous build never survives.
        if (!sys::ReadFile(sys::Join({templatesPath, fileName}), content)) {
            // The name goes into the result with its ".tpl" ending, unlike the map key, which is
            // the bare name.
            missing.push_back(fileName);
        }
        // Runs for a missing file too, so each listed name has an entry afterwards. Entries under
        // other names are left alone.
        tpl[name] = std::move(content);
    }
    return missing;
}

bool TemplatesAskForPictureSizes(const std::string& templatesPath) {
    for (const char* name : {"project_gallery_oneimage", "project_gallery_wrapper",
                             "project_gallery_item", "home_file_image", "section_item"}) {
        std::string content;
        // A template that cannot be read counts as not asking for sizes; the others still decide.
        if (!sys::ReadFile(sys::Join({templatesPath, std::string(name) + ".tpl"}), content)) {
            continue;
        }
        if (content.find("(@_FILE_SRCSET_@)") != std::string::npos ||
            content.find("(@_PROJECT_IMAGE_SRCSET_@)") != std::string::npos) {
            return true;
        }
    }
    return false;
}

namespace {

// The order of `pairs` decides when two placeholders fit at one position: the earlier wins, so a
// placeholder that begins like a longer one must come after it. With "(@_X_@)" given as "1",
// "a(@_X_@)b" matches at 1, appends "a" and "1", goes on at 8 and ends as "a1b".
template <typename Pairs>
std::string multiReplace(std::string_view text, const Pairs& pairs) {
    // Only positions whose byte can start a placeholder are tried against the
    // list; an empty placeholder never matches.
    std::array<bool, 256> starts{};
    for (const auto& [placeholder, value] : pairs) {
        if (!placeholder.empty()) starts[static_cast<unsigned char>(placeholder[0])] = true;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;  // text[copied, pos) is still to be appended
    std::size_t pos = 0;
    while (pos < text.size()) {
        // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed.
        if (!starts[static_cast<unsigned char>(text[pos])]) {
            ++pos;
            continue;
        }
        using Pair = std::decay_t<decltype(*std::begin(pairs))>;
        const Pair* hit = nullptr;
        for (const Pair& pair : pairs) {
            const std::string_view placeholder = pair.first;
            // Near the end substr returns a shorter piece, which then compares unequal instead of
            // reading past the text.
            if (!placeholder.empty() && text.substr(pos, placeholder.size()) == placeholder) {
                hit = &pair;
                break;
            }
        }
        if (hit == nullptr) {
            ++pos;
            continue;
        }
        // The untouched stretch before the match has to go out before the value, or the order of
        // the text would change.
        out.append(text.substr(copied, pos - copied));
        out.append(hit->second);
        pos += std::string_view(hit->first).size();
        copied = pos;
    }
    // After a match at the very end `copied` equals the size, and substr then gives an empty view.
    out.append(text.substr(copied));
    return out;
}

}  // namespace

std::string MultiReplace(std::string_view text, const Replacements& pairs) {
    return multiReplace(text, pairs);
}

std::string MultiReplace(
    std::string_view text,
    std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    return multiReplace(text, pairs);
}

std::string Replace(std::string_view text, std::string_view placeholder, std::string_view value) {
    // An empty placeholder would be found at `copied` again and again without moving on, and the
    // loop would not end.
    if (placeholder.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    // The search resumes behind the last match, so matches do not overlap: "aa" replaced by "b" in
    // "aaa" gives "ba".
    for (std::size_t pos = text.find(placeholder); pos != std::string_view::npos;
         pos = text.find(placeholder, copied)) {
        out.append(text.substr(copied, pos - copied));
        out.append(value);
        copied = pos + placeholder.size();
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace vantorel::archive
