// Questions about the listed archive source tree that the build asks: custom
// posters, orphaned caption files, private items, and the archive's path as
// shown in pages. Nothing here reports failures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sys/listing.h"

namespace vantorel::naming {

// The video's custom poster (`srcVideoPath` + `videoposterSuffix`) when the
// listing of the archive has it, otherwise the empty text (a link out of the
// archive included).
std::string CustomPosterFile(const std::string& srcVideoPath, const std::string& videoposterSuffix,
                             const sys::Listing& archive);

// Caption files and custom posters in the listed archive whose media file is
// missing, as paths starting at the archive's own folder (every occurrence of
// the archives folder `archivesPath` removed), in walk order.
std::vector<std::string> OrphanFilesCheck(const std::string& archivesPath,
                                          const sys::Listing& archive,
                                          const std::string& videoposterSuffix);

// True when a folder, or a file below the archive root, carries the private
// marker (the archive folder's own name counts).
bool ArchiveHasPrivateItems(const sys::Listing& archive);

// True when `path`, below the archive source folder `root`, lies in a private
// folder or is a private file itself: one of its names below `root` carries
// the private marker, as the scan tells them.
bool InPrivateItem(std::string_view root, std::string_view path);

// `path` with every occurrence of the archives folder `archivesPath` replaced by "Archives"
// when `enabled`, otherwise the empty text.
std::string SetArchiveSourcePath(const std::string& archivesPath, const std::string& path,
                                 bool enabled);

}  // namespace vantorel::naming
