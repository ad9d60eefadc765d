// A folder tree walked once and looked up by path; links leading out of the tree are hidden
// and noted, as are files too large to read.
#include "sys/listing.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

namespace vantorel::sys {

// Fills the listing from one walk, then builds the path index over it. `root_` and
// `canonicalRoot_` must be set before the walk starts, because foreignOnDisk reads both from
// inside the callback.
Listing Listing::Take(const std::string& root) {
    Listing listing;
    listing.root_ = root;
    listing.canonicalRoot_ = Canonical(root);
    listing.complete_ = Walk(root, [&listing, &root](const WalkEntry& e) {
        Item item;
        // The offset is the buffer's length before this entry's path is appended below. For root
        // "/s", the entry "/s/a/b" is stored as "/a/b" with pathSize 4 and nameSize 1; the root
        // itself is stored as the empty path.
        item.pathAt = listing.paths_.size();
        item.pathSize = static_cast<std::uint32_t>(e.path.size() - root.size());
        item.nameSize = static_cast<std::uint32_t>(e.name.size());
        item.facts = {e.isDir, e.isSymlink, e.size, e.mtimeSeconds, e.mtimeNanos};
        if (e.isSymlink && e.path.size() > root.size() && listing.foreignOnDisk(e.path)) {
            item.foreign = true;
            listing.foreignLinks_.push_back(e.path);
        }
        listing.paths_.append(e.path, root.size());
        listing.items_.push_back(item);
        return WalkAction::Continue;
    });
    listing.paths_.shrink_to_fit();
    listing.items_.shrink_to_fit();
    // Lookup needs byte order, but `items_` must stay in walk order for ListSorted and ForEach, so
    // only indexes are sorted. The orders differ: "-" sorts before "/", so "/a-b" comes before
    // "/a/b" here, while the walk puts "/a/b" right after "/a".
    listing.byPath_.resize(listing.items_.size());
    for (std::size_t i = 0; i < listing.byPath_.size(); ++i) {
        listing.byPath_[i] = static_cast<std::uint32_t>(i);
    }
    std::sort(listing.byPath_.begin(), listing.byPath_.end(),
              [&listing](std::uint32_t a, std::uint32_t b) {
                  return listing.relative(listing.items_[a]) < listing.relative(listing.items_[b]);
              });
    return listing;
}

// The character after the prefix must be a slash: root "/s" covers "/s" and "/s/x" but not "/s2".
// True does not mean that the path exists, only that the listing may answer for it.
bool Listing::Covers(std::string_view path) const {
    if (!complete_ || path.substr(0, root_.size()) != root_) return false;
    return path.size() == root_.size() || path[root_.size()] == '/';
}

// Binary search through `byPath_`; the result is an index into `items_`. Forgotten and foreign
// items are found too, so callers check those flags themselves.
std::size_t Listing::indexOf(std::string_view relativePath) const {
    auto at = std::lower_bound(
        byPath_.begin(), byPath_.end(), relativePath,
        [this](std::uint32_t i, std::string_view path) { return relative(items_[i]) < path; });
    if (at == byPath_.end() || relative(items_[*at]) != relativePath) return npos;
    return *at;
}

std::optional<EntryFacts> Listing::Find(std::string_view path) const {
    if (!Covers(path)) return std::nullopt;
    std::size_t i = indexOf(path.substr(root_.size()));
    if (i == npos || items_[i].forgotten || items_[i].foreign) return std::nullopt;
    return items_[i].facts;
}

// Tests the prefix itself instead of calling Covers, so that links are still checked when the walk
// ended early and the listing covers nothing.
bool Listing::foreignOnDisk(const std::string& path) const {
    if (path.size() <= root_.size() || path.compare(0, root_.size(), root_) != 0 ||
        path[root_.size()] != '/') {
        return false;
    }
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    // A dangling link is no file, not a foreign one.
    return ::stat(path.c_str(), &st) == 0 && !ResolvesInside(canonicalRoot_, path);
}

// A covered path that Find does not give is answered as absent without asking the disk. A listed
// link goes on to stat, since the listing holds the link's own lstat facts and not its target's.
std::optional<EntryFacts> Listing::Stat(const std::string& path) const {
    if (Covers(path)) {
        std::optional<EntryFacts> listed = Find(path);
        if (!listed || !listed->isSymlink) return listed;
    } else if (foreignOnDisk(path)) {
        return std::nullopt;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return EntryFacts{S_ISDIR(st.st_mode), false, st.st_size, st.st_mtim.tv_sec,
                      static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
}

// For a covered path the walk's view wins: a file created after the walk still counts as missing.
bool Listing::Missing(const std::string& path) const {
    if (Covers(path)) {
        std::optional<EntryFacts> listed = Find(path);
        if (!listed) return true;
        if (!listed->isSymlink) return false;
    } else if (foreignOnDisk(path)) {
        return true;
    }
    return NotExists(path);
}

bool Listing::ListSorted(const std::string& path, std::vector<Entry>& entries) const {
    std::size_t folder = Covers(path) ? indexOf(std::string_view(path).substr(root_.size())) : npos;
    // The disk answers for folders that are unlisted, forgotten or reached through a link, as the
    // walk's items give no contents to rely on for them. A foreign link gives no entries at all.
    if (folder == npos || items_[folder].forgotten || items_[folder].facts.isSymlink) {
        if (folder != npos && items_[folder].foreign) {
            entries.clear();
            return false;
        }
        bool listed = sys::ListSorted(path, entries);
        // Entries read from the disk carry no foreign flag, so each link among them is checked
        // here to give the same view as the listing.
        std::erase_if(entries, [this, &path](const Entry& e) {
            return e.isSymlink && foreignOnDisk(Join({path, e.name}));
        });
        return listed;
    }
    entries.clear();
    if (!items_[folder].facts.isDir) return false;
    // The walk put a folder's contents right after it, each child (sorted
    // by name) followed by its own contents.
    std::string_view folderPath = relative(items_[folder]);
    for (std::size_t i = folder + 1; i < items_.size(); ++i) {
        const Item& item = items_[i];
        std::string_view rel = relative(item);
        // The folder's contents are contiguous, so the first item outside it ends the scan. For
        // "/a", the item "/a/b" continues and "/ab" stops. The root's path is empty, so every
        // other item passes.
        if (rel.size() <= folderPath.size() || rel[folderPath.size()] != '/' ||
            rel.substr(0, folderPath.size()) != folderPath) {
            break;
        }
        // Keeps direct children only. Under "/a", "/a/b" has length 4 = 2 + 1 + 1 and is kept;
        // "/a/b/c" has length 6 with a name of 1, so it is passed over.
        if (item.forgotten || item.foreign || rel.size() != folderPath.size() + 1 + item.nameSize) {
            continue;
        }
        Entry e;
        e.name = rel.substr(rel.size() - item.nameSize);
        e.isDir = item.facts.isDir;
        e.isSymlink = item.facts.isSymlink;
        entries.push_back(std::move(e));
    }
    return true;
}

// Only a flag is set, because erasing the item would shift the indexes held in `byPath_`. Items
// below a forgotten folder are not marked with it.
void Listing::Forget(std::string_view path) {
    if (!Covers(path)) return;
    std::size_t i = indexOf(path.substr(root_.size()));
    if (i != npos) items_[i].forgotten = true;
}

TreeRead Listing::ReadText(const std::string& path, std::size_t limit, std::string& content) const {
    TreeRead read;
    std::size_t i = Covers(path) ? indexOf(std::string_view(path).substr(root_.size())) : npos;
    // A link the walk found foreign is refused without touching the disk; ReadTreeText judges
    // everything else against the resolved root.
    if (i != npos && items_[i].foreign) {
        content.clear();
        read = TreeRead::Outside;
    } else {
        read = ReadTreeText(canonicalRoot_, path, limit, content);
    }
    if (read == TreeRead::Outside || read == TreeRead::TooLarge) {
        // The lock is taken only to note a refusal, after the read is over, so threads do not wait
        // for each other's file reads.
        std::lock_guard lock(notes_->mutex);
        (read == TreeRead::Outside ? notes_->links : notes_->tooLarge).push_back(path);
    }
    return read;
}

void Listing::NoteSkippedLink(const std::string& path) const {
    std::lock_guard lock(notes_->mutex);
    notes_->links.push_back(path);
}

std::vector<std::string> Listing::SkippedLinks() const {
    std::vector<std::string> links = foreignLinks_;
    // Seeding the set with the walk's links keeps one that ReadText noted again from being listed
    // twice.
    std::set<std::string> seen(links.begin(), links.end());
    {
        std::lock_guard lock(notes_->mutex);
        for (const std::string& path : notes_->links) {
            if (seen.insert(path).second) links.push_back(path);
        }
    }
    // Those the walk saw in its order, then the others as they were met.
    auto rank = [this](const std::string& path) {
        // npos is the largest index value, so links the walk did not see rank last, and the stable
        // sort keeps them in the order they were noted. A noted link that the walk did see moves
        // to its place in walk order.
        return Covers(path) ? indexOf(std::string_view(path).substr(root_.size())) : npos;
    };
    std::stable_sort(
        links.begin(), links.end(),
        [&rank](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    return links;
}

std::vector<std::string> Listing::TooLargeFiles() const {
    std::lock_guard lock(notes_->mutex);
    // The set both sorts the paths and drops repeats from files that were read more than once.
    std::set<std::string> files(notes_->tooLarge.begin(), notes_->tooLarge.end());
    return {files.begin(), files.end()};
}

}  // namespace vantorel::sys
