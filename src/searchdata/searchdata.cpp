// Writes "searchdata.js" and "searchdata.json": the archive's page texts, additional contents,
// tag lists and captions, collected per page folder.
#include "searchdata/searchdata.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <re2/re2.h>

#include "base/unicode.h"
#include "json/json.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "naming/captions.h"
#include "naming/names.h"
#include "naming/naming.h"
#include "naming/patterns.h"
#include "sys/sys.h"
#include "sys/treefile.h"

namespace vantorel::searchdata {
namespace {

// A piece of text is cut at the first space after it has grown past this many bytes.
constexpr std::size_t sliceTextAt = 64;

constexpr std::string_view kScriptFile = "searchdata.js";
constexpr std::string_view kJoinFile = "searchdata.json";
constexpr std::string_view kFilesScriptFile = "searchfiles.js";
// The href of the archive's top folder, whose page is the site's home page one level up.
constexpr std::string_view kTopHrefPrefix = "../";

// One leading slash or backslash.
const re2::RE2& regexpTrimIndexSlash() {
    static const re2::RE2 re(R"(^(/|\\))");
    return re;
}

// One leading and one trailing slash or backslash.
const re2::RE2& regexpTrimPathSlash() {
    static const re2::RE2 re(R"(^(/|\\)|(/|\\)$)");
    return re;
}

// One line break: CR LF, or one of CR, LF, VT, FF, U+0085, U+2028, U+2029.
const re2::RE2& regexpNewLine() {
    static const re2::RE2 re(R"(\r\n|[\r\n\v\f\x{0085}\x{2028}\x{2029}])");
    return re;
}

// A leading "#", a trailing "#", or a trailing "#" followed by white space.
const re2::RE2& regexpTrimTags() {
    static const re2::RE2 re(R"(^#|#$|#\s+$)");
    return re;
}

// The names collected: the page text, the additional content and every name ending in ".txt"
// with at least one character before the dot (letter case counts). "^*" repeats the start
// anchor, so the last alternative is in effect unanchored at the start. Matched on bytes, so a
// name that is not valid UTF-8 is judged like any other.
std::string textFilePattern() {
    return "^" + naming::QuoteMeta(naming::HtmlTextFile) + "$|^" +
           naming::QuoteMeta(naming::LocalContentFile) + R"($|^*.\.txt$)";
}

re2::RE2::Options latin1() {
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    return options;
}

std::string replaceAll(std::string text, const re2::RE2& re, std::string_view with) {
    re2::RE2::GlobalReplace(&text, re, re2::StringPiece(with.data(), with.size()));
    return text;
}

// Splits at every occurrence of `separators`' characters; empty parts are kept, so the empty
// text gives one empty part.
std::vector<std::string> split(std::string_view text, std::string_view separators) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find_first_of(separators, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// One collected file.
struct File {
    std::string Context;
    std::string Href;
    std::string Name;
    std::string Content;
};

// One search entry, for one page folder.
struct Data {
    std::string Name;  // left out of the JSON when empty
    std::string Context;
    std::string Href;
    std::vector<std::string> Text;
    std::vector<std::string> Tags;
    std::vector<std::string> Captions;
    // For each caption, the web name of the file it belongs to ("photo_1.jpg" for the caption
    // "Photo 1.jpg.txt"): the theme links a caption to its file on the project page with it.
    // Written to "searchfiles.js", beside the search data, whose entries keep their fields.
    std::vector<std::string> Files;
};

json::Value toJson(const Data& data) {
    json::Value value = json::Value::object();
    if (!data.Name.empty()) value["name"] = data.Name;
    value["context"] = data.Context;
    value["href"] = data.Href;
    // Lists stay lists when empty.
    value["text"] = json::Value::array();
    for (const std::string& s : data.Text) value["text"].push_back(s);
    value["tags"] = json::Value::array();
    for (const std::string& s : data.Tags) value["tags"].push_back(s);
    value["captions"] = json::Value::array();
    for (const std::string& s : data.Captions) value["captions"].push_back(s);
    return value;
}

std::string hrefOf(const std::string& relativeFolder) {
    std::string web = convertPath(relativeFolder);
    if (web == "/") return std::string(kTopHrefPrefix) + naming::IndexFile;
    re2::RE2::Replace(&web, regexpTrimIndexSlash(), "");
    return web + naming::IndexFile;
}

// What the text file of `entry` gives the search data; `opened` tells
// whether the file could be read (one that cannot counts as empty). A link
// out of the archive and a file over the size limit give nothing, and the
// listing, when there is one, notes them.
TextCache::Text readText(const Sources& sources, const std::string& canonicalRoot,
                         const sys::WalkEntry& entry, bool& opened) {
    std::string text;
    sys::TreeRead read =
        sources.listing != nullptr
            ? sources.listing->ReadText(entry.path, naming::TextFileLimit, text)
            : sys::ReadTreeText(canonicalRoot, entry.path, naming::TextFileLimit, text);
    opened = read == sys::TreeRead::Read;
    // Left out like an untouched caption: the file gives nothing.
    if (read == sys::TreeRead::Outside || read == sys::TreeRead::TooLarge) return {true, {}};
    const std::string& captionsTemplate = sources.captionsTemplate;
    if (naming::LowerExtension(entry.name) == ".txt" &&
        naming::UntouchedCaption(text, captionsTemplate)) {
        return {true, {}};
    }
    std::string content = replaceAll(std::move(text), regexpNewLine(), " ");
    if (entry.name != naming::TagsFile) content = naming::RemoveHtml(content);
    return {false, std::move(content)};
}

std::vector<File> collect(const Sources& sources) {
    const std::string& archivePath = sources.archivePath;
    std::vector<File> files;
    // An empty path would otherwise be walked as the current folder.
    if (archivePath.empty()) return files;
    const std::string root = sys::Clean(archivePath);
    const std::string canonicalRoot = sources.listing != nullptr ? "" : sys::Canonical(root);
    const re2::RE2 regexpTextFile(textFilePattern(), latin1());
    // The walk takes a folder's files one after another, and the context and
    // href depend only on the folder: they are worked out once per folder.
    std::string lastFolder;
    std::string lastContext;
    std::string lastHref;
    bool haveLast = false;
    TextCache::Text own;  // a text read and not kept
    sys::VisitTree(sources.listing, root, [&](const sys::WalkEntry& entry) {
        // The root itself is not a file of the archive, even when it is a file.
        if (entry.path.size() <= root.size()) return sys::WalkAction::Continue;
        if (entry.isDir || !re2::RE2::PartialMatch(entry.name, regexpTextFile) ||
            re2::RE2::PartialMatch(entry.name, naming::RegexpHiddenFile())) {
            return sys::WalkAction::Continue;
        }
        if (entry.name == naming::CaptionsTemplateFile || entry.size == 0) {
            return sys::WalkAction::Continue;
        }
        if (sources.skipPrivateItems &&
            re2::RE2::PartialMatch(entry.path, naming::RegexpPrivateSuffix())) {
            return sys::WalkAction::Continue;
        }
        const TextCache::Text* text = sources.texts ? sources.texts->Find(entry) : nullptr;
        if (text == nullptr) {
            bool opened = false;
            own = readText(sources, canonicalRoot, entry, opened);
            text = &own;
            if (opened && sources.texts != nullptr) {
                text = &sources.texts->Keep(entry, std::move(own));
            }
        }
        if (text->untouched) return sys::WalkAction::Continue;
        // The folder relative to the archive, with a separator at both ends.
        std::string relativeFolder =
            entry.path.substr(root.size(), entry.path.size() - root.size() - entry.name.size());

        if (!haveLast || relativeFolder != lastFolder) {
            lastContext = getContext(relativeFolder);
            lastHref = hrefOf(relativeFolder);
            lastFolder = std::move(relativeFolder);
            haveLast = true;
        }
        File file;
        file.Context = lastContext;
        file.Href = lastHref;
        file.Name = entry.name;
        file.Content = text->content;
        files.push_back(std::move(file));
        return sys::WalkAction::Continue;
    });
    return files;
}

// One entry per distinct href, in ascending byte order of the hrefs. Files sharing an href are
// taken in walk order: the last page text, additional content and tag list win, captions
// accumulate.
std::vector<Data> group(std::vector<File> files) {
    std::stable_sort(files.begin(), files.end(),
                     [](const File& a, const File& b) { return a.Href < b.Href; });
    std::vector<Data> entries;
    std::size_t i = 0;
    while (i < files.size()) {
        Data entry;
        std::vector<std::string> mainPieces;
        std::vector<std::string> additionalPieces;
        const std::string& href = files[i].Href;
        for (; i < files.size() && files[i].Href == href; ++i) {
            const File& file = files[i];
            entry.Context = file.Context;
            entry.Href = file.Href;
            if (file.Name == naming::HtmlTextFile) {
                mainPieces = sliceText(file.Content);
            } else if (file.Name == naming::LocalContentFile) {
                additionalPieces = sliceText(file.Content);
            } else if (file.Name == naming::TagsFile) {
                entry.Tags = tagSet(file.Content);
            } else {
                entry.Captions.push_back(file.Content);
                // A caption file is named after its file with ".txt" appended.
                entry.Files.push_back(naming::StringHtml(
                    std::string_view(file.Name).substr(0, file.Name.size() - 4)));
            }
        }
        entry.Text = std::move(mainPieces);
        entry.Text.insert(entry.Text.end(), std::make_move_iterator(additionalPieces.begin()),
                          std::make_move_iterator(additionalPieces.end()));
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<msg::Failure> writeScript(const std::string& archiveBuildPath,
                                        const std::vector<Data>& entries) {
    json::Value list = json::Value::array();
    for (const Data& entry : entries) list.push_back(toJson(entry));
    std::string text;
    try {
        text = json::Write(list, json::Style::Indent);
    } catch (const std::exception& e) {
        return msg::Failure{msg::ErrorJsonSys("MarshalIndent(searchdata)", kScriptFile), e.what()};
    }
    std::string script = "var searchdata = " + text + ";";
    std::string err =
        sys::WriteFileAtomic(sys::Join({archiveBuildPath, std::string(kScriptFile)}), script);
    if (!err.empty()) return msg::Failure{msg::ErrorWriteSearchData(kScriptFile), err};
    return std::nullopt;
}

// "searchfiles.js": for each entry with captions, by its address as
// "searchdata.js" gives it, the web names of the captions' files in order.
std::optional<msg::Failure> writeFileNames(const std::string& archiveBuildPath,
                                           const std::vector<Data>& entries) {
    json::Value names = json::Value::object();
    for (const Data& entry : entries) {
        if (entry.Files.empty()) continue;
        json::Value list = json::Value::array();
        for (const std::string& name : entry.Files) list.push_back(name);
        names[entry.Href] = std::move(list);
    }
    std::string text;
    try {
        text = json::Write(names, json::Style::Indent);
    } catch (const std::exception& e) {
        return msg::Failure{msg::ErrorJsonSys("MarshalIndent(searchfiles)", kFilesScriptFile),
                            e.what()};
    }
    std::string err = sys::WriteFileAtomic(
        sys::Join({archiveBuildPath, std::string(kFilesScriptFile)}), "var searchfiles = " + text + ";");
    if (!err.empty()) return msg::Failure{msg::ErrorWriteSearchData(kFilesScriptFile), err};
    return std::nullopt;
}

std::optional<msg::Failure> writeJoinData(const std::string& archiveBuildPath,
                                          std::vector<Data> entries,
                                          const std::string& archiveName) {
    const std::string archiveDir = naming::StringHtml(archiveName);
    const std::string topHref = std::string(kTopHrefPrefix) + naming::IndexFile;
    json::Value list = json::Value::array();
    for (Data& entry : entries) {
        entry.Name = archiveName;
        if (entry.Href == topHref) {
            entry.Href = archiveDir + "/" + naming::IndexFile;
        } else {
            entry.Href = archiveDir + "/" + naming::ArchiveBuildDir + "/" + entry.Href;
        }
        list.push_back(toJson(entry));
    }
    json::Value join = json::Value::object();
    join["ArchiveName"] = archiveName;
    join["ArchiveDir"] = archiveDir;
    join["SearchData"] = std::move(list);
    const std::string path = sys::Join({archiveBuildPath, std::string(kJoinFile)});
    return msg::JsonWriteFailure(path, sys::WriteJsonFileIndent(join, path));
}

}  // namespace

std::optional<msg::Failure> WriteDataFiles(const Sources& sources) {
    if (sources.texts != nullptr) sources.texts->Begin(sources.captionsTemplate, ::time(nullptr));
    std::vector<File> files = collect(sources);
    if (sources.texts != nullptr) sources.texts->End();
    std::vector<Data> entries = group(std::move(files));
    if (std::optional<msg::Failure> failure = writeScript(sources.archiveBuildPath, entries)) {
        return failure;
    }
    if (std::optional<msg::Failure> failure = writeFileNames(sources.archiveBuildPath, entries)) {
        return failure;
    }
    return writeJoinData(sources.archiveBuildPath, std::move(entries), sources.archiveName);
}

std::vector<std::string> sliceText(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    std::size_t count = 0;
    bool cut = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (cut && c == ' ') {
            pieces.push_back(std::move(piece));
            piece.clear();
            count = 0;
            cut = false;
            continue;
        }
        ++count;
        piece.push_back(c);
        if (count > sliceTextAt) cut = true;
    }
    // The last piece, unless the text ended on the space of a cut.
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

std::vector<std::string> tagSet(std::string_view text) {
    std::string tags = replaceAll(std::string(text), regexpTrimTags(), "");
    tags = base::TrimSpace(replaceAll(std::move(tags), naming::RegexpWhiteSpaces(), " "));
    return split(tags, "#");
}

std::string getContext(std::string_view relativeFolder) {
    std::string rest = replaceAll(std::string(relativeFolder), regexpTrimPathSlash(), "");
    std::vector<std::string> parts = split(rest, "/\\");
    if (parts.size() == 1) return naming::DirTitle(parts[0]);
    if (parts.size() == 2) {
        std::string project = naming::DirTitle(parts[1]);
        std::replace(project.begin(), project.end(), '@', '-');
        return naming::DirTitle(parts[0]) + " / " + project;
    }
    return "";
}

std::string convertPath(std::string_view relativeFolder) {
    std::string path(relativeFolder);
    std::replace(path.begin(), path.end(), '\\', '/');
    std::string out;
    bool first = true;
    for (const std::string& part : split(path, "/")) {
        if (!first) out += '/';
        first = false;
        out += naming::StringHtml(part);
    }
    return out;
}

}  // namespace vantorel::searchdata
