// Name transformations: display titles, web names, project ids, extensions, numbered
// destination names that never collide, and HTML tag stripping.
#include "naming/naming.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <re2/re2.h>

#include "base/text.h"
#include "base/unicode.h"
#include "naming/patterns.h"
#include "sys/digest.h"
#include "sys/sys.h"

namespace vantorel::naming {

namespace {

const RE2& regexpSortPrefix() {
    static const RE2 re(R"(^\d+#|^\d+\s+#|^\d+\s+#\s+)");
    return re;
}

const RE2& regexpSingleQuote() {
    static const RE2 re("'|\u2019|\u2018");
    return re;
}

const RE2& regexpDoubleQuote() {
    static const RE2 re("\"|\u201D|\u201C");
    return re;
}

// Byte-wise: every byte of a character outside ASCII is a non-web byte, so a run of such
// characters (valid or not) becomes one space, and the result is pure ASCII.
const RE2& regexpNonWebChars() {
    static const RE2 re(R"([^a-zA-Z0-9\.]+)", ByteOptions());
    return re;
}

const RE2& regexpSuffixNum() {
    static const RE2 re(R"(_.\d+$)");
    return re;
}

const RE2& regexpProjectGroup() {
    static const RE2 re(R"(@|\s+@\s+|\s+@|@\s+)");
    return re;
}

// Matches a run of adjacent tags, and the empty text at every other position.
const RE2& regexpHtml() {
    static const RE2 re(R"((<\/?[a-zA-Z]+?[^>]*\/?>)*)", ByteOptions());
    return re;
}

const RE2& regexpEditorNbsp() {
    static const RE2 re("&nbsp;");
    return re;
}

// U+F028, a private-use character that never shows in titles.
constexpr std::string_view kPrivateUseF028 = "\xEF\x80\xA8";

}  // namespace

std::string trimSortPrefix(std::string_view str) {
    std::string s(str);
    RE2::GlobalReplace(&s, regexpSortPrefix(), "");
    return s;
}

std::string trimPrivSuffix(std::string_view str) {
    std::string s(str);
    RE2::GlobalReplace(&s, RegexpPrivateSuffix(), "");
    return s;
}

std::string DirTitle(std::string_view str) {
    std::string s = trimPrivSuffix(trimSortPrefix(str));
    s = base::ReplaceAll(s, kPrivateUseF028, "");
    RE2::GlobalReplace(&s, regexpProjectGroup(), " @ ");
    RE2::GlobalReplace(&s, RegexpWhiteSpaces(), " ");
    return base::TrimSpace(s);
}

std::string StringHtml(std::string_view str) {
    std::string s = base::ToLower(trimPrivSuffix(trimSortPrefix(str)));
    RE2::GlobalReplace(&s, regexpSingleQuote(), "");
    RE2::GlobalReplace(&s, regexpDoubleQuote(), " ");
    RE2::GlobalReplace(&s, regexpNonWebChars(), " ");
    std::string joined;
    for (const std::string& word : base::Fields(s)) {
        if (!joined.empty()) {
            joined += '_';
        }
        joined += word;
    }
    joined = base::ReplaceAll(joined, "_.", ".");
    return joined;
}

std::string ProjectRef2Id(std::string_view str) {
    return sys::MD5Hex(str);
}

std::string ReplaceExtension(std::string_view file, std::string_view ext) {
    size_t cut = file.size();
    for (size_t i = file.size(); i > 0; --i) {
        char c = file[i - 1];
        if (c == '/' || c == '\\') {
            break;
        }
        if (c == '.') {
            cut = i - 1;
            break;
        }
    }
    std::string out(file.substr(0, cut));
    out.append(ext);
    return out;
}

std::string LowerExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? "" : base::ToLower(name.substr(dot));
}

bool DestinationSet::Take(std::string_view path) {
    if (taken_.contains(path)) return false;
    taken_.insert(copies_.emplace_back(path));
    return true;
}

void DestinationSet::clear() {
    taken_.clear();
    copies_.clear();
}

std::string FileDestCheck(DestinationSet& taken, std::string_view destFilePath,
                          std::string_view extension, int suffixNum) {
    std::string path(destFilePath);
    // Each round is one step of the rule: a used path is replaced by the next numbered candidate.
    while (!taken.Take(path)) {
        std::string stem = ReplaceExtension(path, "");
        RE2::GlobalReplace(&stem, regexpSuffixNum(), "");
        ++suffixNum;
        path = stem + "_0" + std::to_string(suffixNum) + std::string(extension);
    }
    return sys::Base(path);
}

namespace {

// Whether RemoveHtml leaves `str` as it is: printable ASCII without "<" or
// "&", single spaces between words and none at the ends.
bool plainText(std::string_view str) {
    if (str.empty()) return true;
    if (str.front() == ' ' || str.back() == ' ') return false;
    char last = 0;
    for (char c : str) {
        if (c < ' ' || c > '~' || c == '<' || c == '&' || (c == ' ' && last == ' ')) return false;
        last = c;
    }
    return true;
}

}  // namespace

std::string RemoveHtml(std::string_view str) {
    if (plainText(str)) return std::string(str);
    std::string s(str);

    // All non-empty matches, found left to right; an empty match only moves the search on.
    std::vector<std::string> tags;
    const RE2& re = regexpHtml();
    for (size_t pos = 0; pos < s.size();) {
        // A tag starts with "<"; anywhere else the pattern only matches the empty text.
        pos = s.find('<', pos);
        if (pos == std::string::npos) break;
        re2::StringPiece m;
        if (!re.Match(s, pos, s.size(), RE2::UNANCHORED, &m, 1)) {
            break;
        }
        size_t start = static_cast<size_t>(m.data() - s.data());
        if (m.empty()) {
            pos = start + 1;
            continue;
        }
        tags.emplace_back(m.data(), m.size());
        pos = start + m.size();
    }

    // Longest first, so a run of tags goes before the single tags it contains.
    std::stable_sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) {
        return a.size() > b.size();
    });
    for (const std::string& tag : tags) {
        if (base::TrimSpace(tag).empty()) {
            continue;
        }
        s = base::ReplaceAll(s, tag, " ");
    }

    RE2::GlobalReplace(&s, regexpEditorNbsp(), " ");
    RE2::GlobalReplace(&s, RegexpWhiteSpaces(), " ");
    return base::TrimSpace(s);
}

}  // namespace vantorel::naming
