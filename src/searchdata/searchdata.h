// Search data of the site: "searchdata.js" for the site's own search page and "searchdata.json"
// for joining the search data of several archives, both built from the archive's page texts,
// additional contents, tag lists and caption files.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msg/fatal.h"
#include "searchdata/textcache.h"
#include "sys/listing.h"

namespace vantorel::searchdata {

// The shared patterns (hidden names, the private marker, white space) are the ones of
// naming/patterns.h, the special file names those of naming/names.h.

// What one writing of the search data needs.
struct Sources {
    std::string archivePath;        // the archive source folder
    std::string archiveBuildPath;   // the site folder; both search files are written into it
    std::string archiveName;        // the archive's display name
    std::string captionsTemplate;   // a ".txt" holding exactly this is an untouched caption
    bool skipPrivateItems = false;  // a public release leaves out private files
    // A listing of `archivePath` taken by the caller, read in place of a walk.
    const sys::Listing* listing = nullptr;
    // Texts kept from the last writing, read in place of unchanged files.
    TextCache* texts = nullptr;
};

// Walks `archivePath` (the archive source folder) and writes "searchdata.js" and
// "searchdata.json" into `archiveBuildPath`, replacing earlier ones. `skipPrivateItems` leaves
// out every file whose path carries the private marker (a public release). A folder that cannot be
// walked, wholly or in part, gives the search data of what was read before the error; an unreadable
// file counts as empty. Returns the failure of a file that cannot be written.
[[nodiscard]] std::optional<msg::Failure> WriteDataFiles(const Sources& sources);

// ---- Internal, declared for tests. ----

// Returns `text` cut into pieces at spaces: a piece is closed at the first space that follows
// its 65th byte, and that space belongs to no piece. An empty text gives no pieces.
std::vector<std::string> sliceText(std::string_view text);

// Returns the tags of a "[tags].txt" text: a leading "#" and a trailing "#" (with any white
// space after it) removed, white-space runs collapsed to one space, the ends trimmed, then
// split at every "#". The tags themselves are not trimmed; an empty text gives one empty tag.
std::vector<std::string> tagSet(std::string_view text);

// Returns the context label of a folder given relative to the archive, with separators at both
// ends ("/" for the archive itself): the empty text at the top, the section's display title one
// level down, "Section / Project" two levels down (each "@" of the project title shown as "-"),
// and the empty text deeper.
std::string getContext(std::string_view relativeFolder);

// Returns `relativeFolder` as a web path: backslashes become slashes and every element,
// empty ones included, is turned into its web name ("/01 # Section One/" gives
// "/section_one/").
std::string convertPath(std::string_view relativeFolder);

}  // namespace vantorel::searchdata
