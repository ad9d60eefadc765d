// The archive's file-name patterns, compiled once: black list, hidden and private names,
// white-space runs, and the sets of special file names.
#include "naming/patterns.h"

#include <array>

namespace vantorel::naming {

// Latin-1 turns each byte into one character, so no name is malformed under these options. Case
// sensitivity stays at RE2's default, which is why patterns that ignore case carry their own
// "(?i)".
RE2::Options ByteOptions() {
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);
    return options;
}

std::string QuoteMeta(std::string_view s) {
    static constexpr std::string_view kMeta = "\\.+*?()|[]{}^$";
    std::string out;
    // Worst case: every character is a metacharacter and gains a backslash.
    out.reserve(s.size() * 2);
    for (char c : s) {
        if (kMeta.find(c) != std::string_view::npos) {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

const std::string& BlackListFilePattern() {
    static const std::string text = [] {
        static constexpr std::array<std::string_view, 5> kNames = {
            "archive.json", "[text].html", "[header].html", "[content].html", "-videoposter.jpg",
        };
        std::string pattern = "(?i)(";
        for (size_t i = 0; i < kNames.size(); ++i) {
            if (i > 0) {
                pattern += "|";
            }
            pattern += QuoteMeta(kNames[i]);
        }
        // The "$" stands outside the group and so ends every alternative, while only the dot-file
        // one is tied to the start: "clip-videoposter.jpg" matches, "archive.json.bak" does not.
        pattern += R"(|\.txt|desktop\.ini|thumbs\.db|^\..*)$)";
        return pattern;
    }();
    return text;
}

const re2::RE2& RegexpBlackListFile() {
    static const re2::RE2 re(BlackListFilePattern(), ByteOptions());
    return re;
}

const re2::RE2& RegexpBlackListDir() {
    static const re2::RE2 re(R"((?i)(^\..*|__MACOSX)$)");
    return re;
}

const re2::RE2& RegexpUnwatchedName() {
    static const re2::RE2 re(R"((?i)(^\..*|^\!.*|__MACOSX|desktop\.ini)$)");
    return re;
}

const re2::RE2& RegexpHiddenFile() {
    static const re2::RE2 re(R"(^\..*)", ByteOptions());
    return re;
}

const re2::RE2& RegexpPrivateItem() {
    // "trip #priv" matches by the first alternative and "photo#priv.jpg" by the second;
    // "a#private" matches neither, since a letter follows the marker.
    static const re2::RE2 re(R"((?i)(#priv|#priv\..*)$)", ByteOptions());
    return re;
}

const re2::RE2& RegexpPrivateSuffix() {
    static const re2::RE2 re(R"((?i)#priv)", ByteOptions());
    return re;
}

const re2::RE2& RegexpWhiteSpaces() {
    // At least one character is required, so replacing matches with a space never inserts one
    // between two letters. A no-break space (U+00A0) is not matched.
    static const re2::RE2 re(R"(\s+)");
    return re;
}

const std::set<std::string>& SpecialTxtFiles() {
    // Lookups in this set are exact, so letter case counts here, unlike in the black list pattern.
    static const std::set<std::string> files = {"[tags].txt", "[captions-template].txt"};
    return files;
}

const std::set<std::string>& SpecialHtmlFiles() {
    static const std::set<std::string> files = {"[header].html", "[menu].html", "[footer].html",
                                                "[content].html"};
    return files;
}

}  // namespace vantorel::naming
