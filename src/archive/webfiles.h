// The files a release offers to search engines and feed readers beside its
// pages: "sitemap.xml", "robots.txt" and the Atom feed "feed.xml".
#pragma once

#include <string>
#include <vector>

#include "archive/pagecard.h"
#include "json/time.h"

namespace vantorel::archive {

// A page of the site with the time of its newest source.
struct DatedPage {
    PageCard card;
    json::Time updated;  // the zero time when not known
};

// The sitemap of `pages` under the site address `address` (not empty): one
// <url> per page with its absolute address and, when known, its lastmod.
std::string SitemapXml(const std::string& address, const std::vector<DatedPage>& pages);

// A robots.txt that lets every crawler in and, with an address, names the
// sitemap.
std::string RobotsTxt(const std::string& address);

// The Atom feed of the project pages `projects`, newest first, under the
// site address `address` (not empty). `author` is left out while it is a
// placeholder; the site's name stands in for it then.
std::string AtomFeed(const std::string& address, const std::string& siteName,
                     const std::string& author, std::vector<DatedPage> projects);

}  // namespace vantorel::archive
