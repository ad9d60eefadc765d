// A folder tree as one walk saw it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sys/sys.h"
#include "sys/treefile.h"

namespace vantorel::sys {

// The lstat facts of one listed entry.
struct EntryFacts {
    bool isDir = false;
    bool isSymlink = false;
    std::int64_t size = 0;
    std::int64_t mtimeSeconds = 0;
    std::int32_t mtimeNanos = 0;
};

// Every entry below a root (the root included) in the order of sys::Walk,
// taken by one walk. A build lists its archive once and asks the listing
// instead of the file system; the files the build deletes itself are
// forgotten, so that later readers agree with the disk. Paths are kept
// relative to the root in one buffer, so a listing of 50,000 files costs
// a few MiB.
//
// The tree may come from someone else: a symbolic link whose target lies
// outside the root is foreign. Find, Stat, Missing, ListSorted and ReadText
// answer as if it were not there; ForEach still visits it, as sys::Walk
// would (its readers go through ReadText). A link whose target is inside
// behaves as its target; a dangling link is no file.
class Listing {
  public:
    Listing() = default;

    // Walks `root`. Entries that vanish while the walk passes are left out;
    // a walk that ends early (a folder it cannot read) gives a listing that
    // covers nothing, so that every question goes to the disk.
    static Listing Take(const std::string& root);

    const std::string& Root() const { return root_; }
    // The root with every link resolved (see sys::Canonical).
    const std::string& CanonicalRoot() const { return canonicalRoot_; }

    // The facts of `path` (spelt as the walk spells it: the root, a "/",
    // the names below it), or nothing when the walk did not see it or it
    // was forgotten. Paths outside the root are never found.
    std::optional<EntryFacts> Find(std::string_view path) const;

    // Whether `path` is below the root of a complete listing, so that
    // Find's answer counts.
    bool Covers(std::string_view path) const;

    // The facts of `path` as stat(2) gives them, following a symbolic link:
    // from the listing for a covered path (the disk for listed links), from
    // the disk for any other.
    std::optional<EntryFacts> Stat(const std::string& path) const;
    // As sys::NotExists, answered in the same way as Stat.
    bool Missing(const std::string& path) const;
    // As sys::ListSorted: the entries of folder `path`, sorted by name, from
    // the listing for a folder that the walk saw, from the disk for any other
    // path or a listed link.
    bool ListSorted(const std::string& path, std::vector<Entry>& entries) const;

    // Takes `path` out of the listing (the build has deleted it).
    void Forget(std::string_view path);

    // Reads file `path` of the tree as sys::ReadTreeText does, at most
    // `limit` bytes. Foreign links (Outside) and files over the limit
    // (TooLarge) are noted for SkippedLinks and TooLargeFiles. Safe from
    // several threads at once.
    TreeRead ReadText(const std::string& path, std::size_t limit, std::string& content) const;

    // Notes a link that the build left out although its target lies inside
    // the root (a link to a folder where only files belong, or a cycle of
    // links), so that SkippedLinks names it with the foreign ones. Safe from
    // several threads at once.
    void NoteSkippedLink(const std::string& path) const;

    // The foreign links met, in walk order, then those that ReadText met
    // (a link made after the walk). Each once.
    std::vector<std::string> SkippedLinks() const;
    // The files ReadText found over their limit, sorted, each once.
    std::vector<std::string> TooLargeFiles() const;

    // Calls `visit` with each entry in walk order, as sys::Walk does:
    // WalkAction::SkipDir skips a folder's contents, Stop ends the visit.
    template <typename Visit>
    void ForEach(Visit&& visit) const;

  private:
    struct Item {
        std::uint64_t pathAt = 0;  // offset of the relative path in paths_
        std::uint32_t pathSize = 0;
        std::uint32_t nameSize = 0;
        EntryFacts facts;
        bool forgotten = false;
        bool foreign = false;  // a symbolic link to a place outside the root
    };
    std::string_view relative(const Item& item) const {
        return std::string_view(paths_).substr(item.pathAt, item.pathSize);
    }
    // The index into items_ of `relativePath`, or npos.
    std::size_t indexOf(std::string_view relativePath) const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    // Whether `path`, under the root but not answered by the walk, is a
    // symbolic link whose target lies outside the root.
    bool foreignOnDisk(const std::string& path) const;

    // What readers noted, shared by the threads that read.
    struct Notes {
        std::mutex mutex;
        std::vector<std::string> links;     // guarded by mutex
        std::vector<std::string> tooLarge;  // guarded by mutex
    };

    std::string root_;
    std::string canonicalRoot_;
    std::vector<std::string> foreignLinks_;  // paths of the foreign items, in walk order
    std::unique_ptr<Notes> notes_ = std::make_unique<Notes>();
    bool complete_ = false;
    std::string paths_;
    std::vector<Item> items_;
    std::vector<std::uint32_t> byPath_;  // indexes of items_ in byte order of their paths
};

template <typename Visit>
void Listing::ForEach(Visit&& visit) const {
    WalkEntry entry;
    std::string skipped;  // relative path of a folder whose contents are skipped, plus "/"
    for (const Item& item : items_) {
        std::string_view rel = relative(item);
        if (!skipped.empty() && rel.substr(0, skipped.size()) == skipped) continue;
        skipped.clear();
        if (item.forgotten) continue;
        entry.path.assign(root_).append(rel);
        entry.name.assign(rel.empty() ? std::string_view(Base(root_))
                                      : rel.substr(rel.size() - item.nameSize));
        entry.isDir = item.facts.isDir;
        entry.isSymlink = item.facts.isSymlink;
        entry.size = item.facts.size;
        entry.mtimeSeconds = item.facts.mtimeSeconds;
        entry.mtimeNanos = item.facts.mtimeNanos;
        WalkAction action = visit(static_cast<const WalkEntry&>(entry));
        if (action == WalkAction::Stop) return;
        if (action == WalkAction::SkipDir && item.facts.isDir) {
            if (rel.empty()) return;
            skipped.assign(rel).append("/");
        }
    }
}

// Visits the tree below `root` as sys::Walk does, from `listing` when it is
// a listing of that root, else by walking the disk.
template <typename Visit>
void VisitTree(const Listing* listing, const std::string& root, Visit&& visit) {
    if (listing != nullptr && listing->Root() == root) {
        listing->ForEach(std::forward<Visit>(visit));
        return;
    }
    Walk(root, std::forward<Visit>(visit));
}

}  // namespace vantorel::sys
