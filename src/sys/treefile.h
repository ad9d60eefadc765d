// Reading the files of a folder tree that may come from someone else: never
// through a symbolic link to a place outside the tree, never more than a set
// size.
#pragma once

#include <cstddef>
#include <string>

namespace vantorel::sys {

// Whether `path`, every symbolic link in it resolved, lies inside the folder
// `canonicalRoot`, itself given in canonical form (see Canonical). Paths are
// compared element by element, so "/a/Arch" is not inside "/a/Archive". A
// path that does not resolve (a dangling link) is not inside.
bool ResolvesInside(const std::string& canonicalRoot, const std::string& path);

// The canonical form of `path` (every link resolved, "." and ".." gone), or
// `path` cleaned lexically when it cannot be resolved.
std::string Canonical(const std::string& path);

// What came of reading one file of a tree.
enum class TreeRead {
    Read,      // the content was read
    Missing,   // nothing to read: no such file, a folder, a fifo, a dangling link, no access
    TooLarge,  // more than the limit: nothing was read
    Outside,   // a symbolic link to a place outside the tree: nothing was read
};

// Reads file `path` of the tree at `canonicalRoot` into `content` (cleared
// first), when it is a regular file of at most `limit` bytes. A symbolic link
// is followed only when its target lies inside the tree. The folders on
// `path` are taken to be the tree's own (a walk that does not follow links
// found them): only the last element is checked.
TreeRead ReadTreeText(const std::string& canonicalRoot, const std::string& path, std::size_t limit,
                      std::string& content);

}  // namespace vantorel::sys
