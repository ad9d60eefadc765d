// What a page tells a chat preview, a social network and a search engine about
// itself: its title, a short description and a picture, written as the meta
// elements of its head.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::archive {

struct ArchiveConfigData;
struct TemplateData;

// A picture of the site that stands for a page.
struct CardPicture {
    std::string path;  // relative to the site's root: "archive/trips/rome/image/gallery/a.jpg"
    int width = 0;     // 0 when not known
    int height = 0;
    std::string alt;  // plain text
};

// One page's card. Texts are plain text, escaped only when written.
struct PageCard {
    // The page's address relative to the site's root: "" for the home page,
    // "archive/" for the search page, a section's or project's folder + "/".
    std::string path;
    std::string title;
    std::string description;  // at most kSummaryLength characters; may be empty
    std::string projectID;    // set on project pages
    std::optional<CardPicture> picture;
};

// The archive-wide values of every card.
struct CardSettings {
    std::string siteName;
    std::string description;  // the archive's description
    std::string keywords;
    std::string author;
    std::string address;  // the site's public address; empty when not set
};

inline constexpr std::size_t kSummaryLength = 200;

// The gallery picture of `file` (its only picture when it has no gallery
// copy) as a card picture; `folder` is the file's page folder relative to the
// site's root, with its "/" ("" on the home page), `siteRoot` the folder the
// site's root lies in on disk, where a size not in the record is read.
// Nothing for a drawing (SVG), which sharing previews do not show.
std::optional<CardPicture> GalleryCardPicture(const TemplateData& file, std::string_view folder,
                                              const std::string& siteRoot);

// The poster of the video `file` as a card picture; nothing without one.
std::optional<CardPicture> PosterCardPicture(const TemplateData& file, std::string_view folder,
                                             const std::string& siteRoot);

// Whether an archive setting still holds the placeholder of a new
// "archive.json" ("...") or nothing at all: such a value is never published.
bool IsPlaceholderValue(std::string_view value);

// The keys of the settings that describe the site and still hold their
// placeholder, in file order.
std::vector<std::string> PlaceholderKeys(const ArchiveConfigData& config);

// `html` as plain text on one line: elements, comments, scripts and styles
// removed, character references decoded, white space runs as one space, cut
// at a word to at most `limit` characters with "…" when longer.
std::string PlainSummary(std::string_view html, std::size_t limit = kSummaryLength);

// The meta and link elements of `card`, one per line: description, keywords
// and author only where the archive set them; the Open Graph and Twitter
// values; and with an address the canonical link, og:url and the picture's
// absolute address with its size and text.
std::string CardMeta(const PageCard& card, const CardSettings& settings);

}  // namespace vantorel::archive
