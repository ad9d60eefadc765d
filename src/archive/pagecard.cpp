// The sharing card of a page: plain-text summaries of page texts and the meta
// elements that carry them.
#include "archive/pagecard.h"

#include <cctype>
#include <cstdint>

#include "archive/buildlog.h"
#include "archive/config.h"
#include "archive/picturesizes.h"
#include "base/text.h"
#include "base/unicode.h"
#include "mediafile/imagesize.h"
#include "naming/naming.h"
#include "naming/siteaddress.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

// Turns page HTML into short plain text and writes it, with addresses and a picture, into a page's
// meta elements. PlainSummary walks the HTML once, skipping markup and decoding references, then
// has oneLine tidy the spaces and cutAtWord limit the length. The gallery and poster functions
// choose a reference and share cardPicture, which finds the size and the alternative text.
// CardMeta puts the results together and leaves out whatever needs an absolute address when the
// settings have none.
bool startsWithNoCase(std::string_view text, std::size_t pos, std::string_view word) {
    // `pos` must not be past the end of the text, or this unsigned subtraction wraps. `word` must
    // be in lower case, since only the text's letters are folded.
    if (text.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = text[pos + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

// The position after the element `name` that starts at `pos` with its
// content ("<script ...>...</script>"); the end of the text when it is not closed.
std::size_t skipElement(std::string_view html, std::size_t pos, std::string_view closing) {
    for (std::size_t at = html.find('<', pos); at != std::string_view::npos;
         at = html.find('<', at + 1)) {
        // `closing` comes without its ">", so "</SCRIPT>" and "</script >" both match.
        if (startsWithNoCase(html, at, closing)) {
            std::size_t end = html.find('>', at);
            return end == std::string_view::npos ? html.size() : end + 1;
        }
    }
    return html.size();
}

// The position after the markup that starts with "<" at `pos`.
std::size_t skipMarkup(std::string_view html, std::size_t pos) {
    // Comments are tested first because they may contain ">", where the plain search at the end
    // would stop too early.
    if (html.compare(pos, 4, "<!--") == 0) {
        std::size_t end = html.find("-->", pos + 4);
        return end == std::string_view::npos ? html.size() : end + 3;
    }
    // What stands inside these elements is not page text, so it is skipped along with the tags.
    for (std::string_view raw : {"script", "style", "template"}) {
        if (startsWithNoCase(html, pos + 1, raw)) {
            return skipElement(html, pos + 1, "</" + std::string(raw));
        }
    }
    std::size_t end = html.find('>', pos);
    return end == std::string_view::npos ? html.size() : end + 1;
}

// Whether the tag at `pos` belongs to running text ("<b>", "</em>"), so that
// taking it out leaves no space.
bool inlineTag(std::string_view html, std::size_t pos) {
    std::size_t start = pos + 1;
    // An end tag is judged by the same name as its start tag.
    if (start < html.size() && html[start] == '/') ++start;
    std::size_t end = start;
    while (end < html.size() && std::isalnum(static_cast<unsigned char>(html[end])) != 0) ++end;
    // The name is empty for "<!--", so a comment counts as not inline and leaves a space.
    // "one<br>two" becomes "one two", while "<b>o</b>ne" stays "one".
    std::string name(html.substr(start, end - start));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const char* const kInline[] = {"a",    "abbr", "b",   "cite", "code", "em",
                                          "i",    "mark", "q",   "s",    "small", "span",
                                          "strong", "sub", "sup", "u",   "time", "wbr",
                                          "dfn", "kbd", "var", "samp", "del", "ins", "bdi", "data"};
    for (const char* tag : kInline) {
        if (name == tag) return true;
    }
    return false;
}

// The character a reference "&...;" at `pos` stands for, appended to `out`;
// returns the position after it, or `pos` + 1 with "&" appended when it is none.
std::size_t decodeReference(std::string_view html, std::size_t pos, std::string& out) {
    std::size_t semicolon = html.find(';', pos);
    // At most nine characters may stand between "&" and ";", so a bare "&" in a sentence is not
    // paired with a semicolon far behind it.
    if (semicolon == std::string_view::npos || semicolon - pos > 10) {
        out += '&';
        return pos + 1;
    }
    std::string_view name = html.substr(pos + 1, semicolon - pos - 1);
    char32_t cp = 0;
    if (!name.empty() && name.front() == '#') {
        bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
        std::string_view digits = name.substr(hex ? 2 : 1);
        std::uint32_t value = 0;
        bool ok = !digits.empty();
        for (char c : digits) {
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                  : -1;
            // Testing the value before it grows keeps the arithmetic within 32 bits, however many
            // digits follow. "&#x41;" runs through 4 and 4 * 16 + 1 = 65, which is "A".
            if (d < 0 || value > 0x10FFFF) {
                ok = false;
                break;
            }
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
        }
        // Zero, surrogates and values above the Unicode range are no characters; `cp` stays 0 for
        // them and the reference is kept as written.
        if (ok && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
            cp = value;
        }
    } else if (name == "amp") {
        cp = '&';
    } else if (name == "lt") {
        cp = '<';
    } else if (name == "gt") {
        cp = '>';
    } else if (name == "quot") {
        cp = '"';
    } else if (name == "apos") {
        cp = '\'';
    } else if (name == "nbsp") {
        // An ordinary space lets oneLine merge it with its neighbours and cutAtWord cut there.
        cp = ' ';
    }
    if (cp == 0) {
        // Only the "&" is consumed; the caller then copies the rest as plain text, so an unknown
        // name stays readable in the summary.
        out += '&';
        return pos + 1;
    }
    base::AppendUtf8(out, cp);
    return semicolon + 1;
}

// `text` with white-space runs as one space and no control characters.
std::string oneLine(std::string_view text) {
    std::string out;
    bool space = false;
    for (std::size_t pos = 0; pos < text.size();) {
        base::Utf8Unit u = base::DecodeUtf8(text, pos);
        pos += u.len;
        if (!u.valid) continue;
        if (base::IsSpace(u.cp) || u.cp < 0x20 || u.cp == 0x7F) {
            // The space is only remembered here and written before the next visible character, so
            // the result neither starts nor ends with one.
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        base::AppendUtf8(out, u.cp);
    }
    return out;
}

// `text` cut to at most `limit` characters, at the last space that keeps
// room for the ellipsis.
std::string cutAtWord(const std::string& text, std::size_t limit) {
    std::size_t count = 0;
    std::size_t cut = std::string::npos;
    std::size_t lastSpace = std::string::npos;
    for (std::size_t pos = 0; pos < text.size();) {
        // Remembers the byte offset after `limit` - 1 characters, which leaves one place for the
        // ellipsis. `limit` must be at least 1.
        if (count == limit - 1) cut = pos;
        if (text[pos] == ' ') lastSpace = pos;
        pos += base::DecodeUtf8(text, pos).len;
        ++count;
        // Only a character beyond the limit causes a cut; text of exactly `limit` characters is
        // returned unchanged.
        if (count > limit) {
            // With a limit of 10, "hello wonderful" has `cut` at 9 and its last space at 5, giving
            // "hello" and the ellipsis. Without a usable space the cut falls inside the word, but
            // still between whole characters.
            if (lastSpace != std::string::npos && lastSpace <= cut && lastSpace > 0) cut = lastSpace;
            std::string out = text.substr(0, cut);
            while (!out.empty() && (out.back() == ' ' || out.back() == ',' || out.back() == '.'))
                out.pop_back();
            return out + "\xE2\x80\xA6";
        }
    }
    return text;
}

void addMeta(std::string& out, std::string_view attribute, std::string_view key,
             std::string_view value) {
    out += "<meta ";
    out += attribute;
    out += "=\"";
    out += key;
    out += "\" content=\"";
    // Only the value is escaped; the attribute and key are written as they are, so callers must
    // pass plain literals.
    out += base::EscapeHtml(value);
    out += "\">\n";
}

// Reads a decimal size, giving 0 for empty text, for any other character ("640px") and for numbers
// that grow too large. cardPicture takes 0 as "not given". The bound is tested before each
// multiplication, so the int can't overflow.
int number(std::string_view text) {
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9' || value > 100000) return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The card picture of the file `ref` in `folder`, its size read from the
// file when not given.
std::optional<CardPicture> cardPicture(std::string_view ref, std::string_view folder, int width,
                                       int height, const TemplateData& file,
                                       const std::string& siteRoot) {
    // Sharing previews show bitmaps only, not drawings.
    const std::string type = PictureType(ref);
    if (type.empty() || type == "image/svg+xml") return std::nullopt;
    CardPicture picture;
    picture.path = std::string(folder) + std::string(ref);
    // One missing side is enough to read both from the file, so that width and height describe the
    // same picture. If reading fails, the given values stay, and CardMeta writes sizes only when
    // both are positive.
    if (width <= 0 || height <= 0) {
        mediafile::ImageSize size = mediafile::GetJpgPngSize(
            sys::Join({siteRoot, picture.path}), type == "image/png" ? ".png" : ".jpg");
        if (size.error.empty()) {
            width = size.width;
            height = size.height;
        }
    }
    picture.width = width;
    picture.height = height;
    picture.alt = PlainSummary(file.FileTitle.str());
    if (picture.alt.empty()) picture.alt = PlainSummary(file.FileDescription.str());
    return picture;
}

}  // namespace

// Prefers the gallery version of a picture. The gallery width and height don't apply to the file
// itself, so the fallback to FileRef passes zeros and has the size read from disk.
std::optional<CardPicture> GalleryCardPicture(const TemplateData& file, std::string_view folder,
                                              const std::string& siteRoot) {
    const bool gallery = !file.FileGalleryRef.empty();
    return cardPicture(gallery ? file.FileGalleryRef.str() : file.FileRef.str(), folder,
                       gallery ? number(file.FileGalleryWidth.str()) : 0,
                       gallery ? number(file.FileGalleryHeight.str()) : 0, file, siteRoot);
}

// Passes no size, so cardPicture reads it from the poster file.
std::optional<CardPicture> PosterCardPicture(const TemplateData& file, std::string_view folder,
                                             const std::string& siteRoot) {
    return cardPicture(file.FilePosterRef.str(), folder, 0, 0, file, siteRoot);
}

bool IsPlaceholderValue(std::string_view value) {
    std::string trimmed = base::TrimSpace(value);
    return trimmed.empty() || trimmed == "...";
}

// Applies the same test by which CardMeta leaves out its settings, and returns the keys in a fixed
// order.
std::vector<std::string> PlaceholderKeys(const ArchiveConfigData& config) {
    std::vector<std::string> keys;
    if (IsPlaceholderValue(config.ArchiveDescription)) keys.emplace_back("ArchiveDescription");
    if (IsPlaceholderValue(config.ArchiveKeywords)) keys.emplace_back("ArchiveKeywords");
    if (IsPlaceholderValue(config.ArchiveAuthor)) keys.emplace_back("ArchiveAuthor");
    return keys;
}

// References are decoded into a separate buffer that is not scanned again, so "&lt;b&gt;" ends up
// as the visible text "<b>" and not as a tag. "<p>Tom &amp; <b>Jo</b>e</p>" gives "Tom & Joe".
std::string PlainSummary(std::string_view html, std::size_t limit) {
    std::string text;
    for (std::size_t pos = 0; pos < html.size();) {
        char c = html[pos];
        if (c == '<') {
            if (!inlineTag(html, pos)) text += ' ';
            pos = skipMarkup(html, pos);
        } else if (c == '&') {
            pos = decodeReference(html, pos, text);
        } else {
            text += c;
            ++pos;
        }
    }
    return cutAtWord(oneLine(text), limit);
}

std::string CardMeta(const PageCard& card, const CardSettings& settings) {
    std::string out;
    // The card's own description is used unchanged; the one from the settings is summarised first.
    // If neither yields text, both description elements are left out.
    std::string description =
        !card.description.empty() ? card.description
        : IsPlaceholderValue(settings.description) ? std::string()
                                                   : PlainSummary(settings.description);
    if (!description.empty()) addMeta(out, "name", "description", description);
    if (!IsPlaceholderValue(settings.keywords)) addMeta(out, "name", "keywords", settings.keywords);
    if (!IsPlaceholderValue(settings.author)) addMeta(out, "name", "author", settings.author);
    addMeta(out, "property", "og:type", "website");
    addMeta(out, "property", "og:site_name", settings.siteName);
    addMeta(out, "property", "og:title", card.title);
    if (!description.empty()) addMeta(out, "property", "og:description", description);
    // og:image needs an absolute address, so without a site address the large card is not
    // announced even if a picture exists.
    bool picture = card.picture.has_value() && !settings.address.empty();
    addMeta(out, "name", "twitter:card", picture ? "summary_large_image" : "summary");
    if (settings.address.empty()) {
        // Removes the line end of the last element. `out` can't be empty here, because several
        // elements above are written in every case.
        out.pop_back();
        return out;
    }
    std::string url = naming::AbsoluteAddress(settings.address, card.path);
    out += "<link rel=\"canonical\" href=\"" + base::EscapeHtml(url) + "\">\n";
    addMeta(out, "property", "og:url", url);
    if (!picture) {
        out.pop_back();
        return out;
    }
    const CardPicture& p = *card.picture;
    addMeta(out, "property", "og:image", naming::AbsoluteAddress(settings.address, p.path));
    if (p.width > 0 && p.height > 0) {
        addMeta(out, "property", "og:image:width", std::to_string(p.width));
        addMeta(out, "property", "og:image:height", std::to_string(p.height));
    }
    // The last fallback for the alternative text, after the file's title and description tried in
    // cardPicture.
    addMeta(out, "property", "og:image:alt", p.alt.empty() ? card.title : p.alt);
    out.pop_back();
    return out;
}

}  // namespace vantorel::archive
