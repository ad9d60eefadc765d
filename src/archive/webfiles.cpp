// Writes the sitemap, robots.txt and the Atom feed of a release as text.
#include "archive/webfiles.h"

#include <algorithm>

#include "archive/picturesizes.h"
#include "base/text.h"
#include "base/unicode.h"
#include "naming/siteaddress.h"

namespace vantorel::archive {

namespace {

// A feed keeps its newest entries; older work stays on the site.
constexpr std::size_t kFeedEntries = 50;

// The time to the second: sitemaps and feeds want no fraction.
std::string w3cTime(json::Time time) {
    // `time` is a copy, so the caller's value keeps its fraction.
    time.nanos = 0;
    return json::FormatRFC3339(time);
}

// `text` as XML character data: escaped, and without what XML 1.0 cannot
// hold at all (control characters, invalid UTF-8), which a folder name may.
std::string xmlText(const std::string& text) {
    std::string valid;
    valid.reserve(text.size());
    // An invalid byte comes back with length 1, so the loop moves on and drops just that byte. For
    // example, "a", the control character 0x01 and "&" become "a&amp;".
    for (std::size_t pos = 0; pos < text.size();) {
        base::Utf8Unit u = base::DecodeUtf8(text, pos);
        pos += u.len;
        bool allowed = u.valid && (u.cp >= 0x20 || u.cp == '\t' || u.cp == '\n' || u.cp == '\r') &&
                       u.cp != 0xFFFE && u.cp != 0xFFFF;
        if (allowed) base::AppendUtf8(valid, u.cp);
    }
    // Escaping yields only XML's predefined entities and a numeric reference, so the result needs
    // no entity declarations.
    return base::EscapeHtml(valid);
}

}  // namespace

// Pages appear in the order given; an empty list still yields a complete document with an empty
// urlset.
std::string SitemapXml(const std::string& address, const std::vector<DatedPage>& pages) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const DatedPage& page : pages) {
        out += "  <url>\n    <loc>" + xmlText(naming::AbsoluteAddress(address, page.card.path)) +
               "</loc>\n";
        // An unknown time leaves the element out rather than publishing a false date.
        if (!page.updated.IsZero()) out += "    <lastmod>" + w3cTime(page.updated) + "</lastmod>\n";
        out += "  </url>\n";
    }
    return out + "</urlset>\n";
}

std::string RobotsTxt(const std::string& address) {
    std::string out = "User-agent: *\nAllow: /\n";
    // Without an address there is no absolute sitemap link to name, so the line is dropped. The
    // file is plain text, hence no XML escaping here.
    if (!address.empty()) {
        out += "\nSitemap: " + naming::AbsoluteAddress(address, "sitemap.xml") + "\n";
    }
    return out;
}

std::string AtomFeed(const std::string& address, const std::string& siteName,
                     const std::string& author, std::vector<DatedPage> projects) {
    // `projects` is the function's own copy, so sorting and cutting leave the caller's list alone.
    // The stable sort keeps pages of equal time in the order given, so the feed does not shuffle
    // between builds.
    std::stable_sort(projects.begin(), projects.end(), [](const DatedPage& a, const DatedPage& b) {
        return a.updated > b.updated;
    });
    // Must follow the sort: of 60 projects the 10 at the end are cut, which are the oldest only
    // once sorted.
    if (projects.size() > kFeedEntries) projects.resize(kFeedEntries);
    const std::string root = naming::AbsoluteAddress(address, "");
    // Relies on the sort having put the latest time in front. Atom requires a feed to carry an
    // update time, so the current time stands in when there are no projects or the first has no
    // known time.
    json::Time newest = projects.empty() ? json::Now() : projects.front().updated;
    if (newest.IsZero()) newest = json::Now();
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
        "  <id>" + xmlText(root) + "</id>\n"
        "  <title>" + xmlText(siteName) + "</title>\n"
        "  <updated>" + w3cTime(newest) + "</updated>\n"
        "  <link rel=\"alternate\" type=\"text/html\" href=\"" + xmlText(root) + "\"/>\n"
        "  <link rel=\"self\" type=\"application/atom+xml\" href=\"" +
        xmlText(naming::AbsoluteAddress(address, "feed.xml")) + "\"/>\n"
        "  <author><name>" + xmlText(author.empty() ? siteName : author) + "</name></author>\n"
        "  <generator>vantorel</generator>\n";
    for (const DatedPage& project : projects) {
        const PageCard& card = project.card;
        // The address serves as both the entry's id and its link, so a project whose path changes
        // looks like a new entry to feed readers.
        const std::string link = naming::AbsoluteAddress(address, card.path);
        // Atom requires a time on entries too; an undated project borrows the feed's own, which is
        // never zero here.
        json::Time updated = project.updated.IsZero() ? newest : project.updated;
        out += "  <entry>\n"
               "    <id>" + xmlText(link) + "</id>\n"
               "    <title>" + xmlText(card.title) + "</title>\n"
               "    <updated>" + w3cTime(updated) + "</updated>\n"
               "    <link rel=\"alternate\" type=\"text/html\" href=\"" + xmlText(link) + "\"/>\n";
        // The summary and the picture link below are optional, so a card without them still gives
        // a complete entry.
        if (!card.description.empty()) {
            out += "    <summary>" + xmlText(card.description) + "</summary>\n";
        }
        if (card.picture) {
            out += "    <link rel=\"enclosure\" type=\"" + PictureType(card.picture->path) +
                   "\" href=\"" + xmlText(naming::AbsoluteAddress(address, card.picture->path)) +
                   "\"/>\n";
        }
        out += "  </entry>\n";
    }
    return out + "</feed>\n";
}

}  // namespace vantorel::archive
