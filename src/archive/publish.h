// What a release publishes beyond the copy of the built site: the outputs of
// private items it leaves out, and the sitemap, robots.txt and feed it adds.
#pragma once

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "archive/pagecard.h"

namespace vantorel::archive {

struct RunState;

// The outputs of the site folder a release does not copy.
struct LeftOut {
    std::unordered_set<std::string> paths;       // files and whole folders
    std::unordered_set<std::string> webpStems;   // stems whose "<stem>.<height>.webp" copies go too
    bool Contains(const std::string& path) const;
};

// A file the release adds at its root: its name and content.
using RootFile = std::pair<std::string, std::string>;

// The outputs of the private items of the run's log; none unless the run
// leaves private items out.
LeftOut PrivateOutputs(const RunState& run);

// The pages of `cards` (as the release's pages were written) dated by their
// newest sources, with "robots.txt" always and "sitemap.xml" and "feed.xml"
// when the site has an address.
std::vector<RootFile> WebFiles(const RunState& run, const std::vector<PageCard>& cards,
                               const std::string& address);

}  // namespace vantorel::archive
