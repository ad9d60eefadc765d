// Keeps the build folder clean and answers questions about the archive source
// folder for the build. Nothing here reports failures.
#pragma once

#include <string>
#include <vector>

#include "sys/listing.h"

namespace vantorel::lib {

// Deletes the site folder `archiveBuildPath` and every plain file directly in
// the build folder `buildPath`, then creates the site folder again, empty
// (fatal end when that fails). Asset folders stay, and so do damaged logs
// kept for inspection (see lostcache.h).
void CleanBuild(const std::string& archiveBuildPath, const std::string& buildPath);

// Deletes, in two passes over the site folder, every folder that is empty
// when the walk reaches it (the site folder itself included).
void RemoveBuildEmptyDir(const std::string& archiveBuildPath);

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

// Deletes `anyFigurePath` + each extension that exists.
void CleanBuildHomefigure(const std::string& anyFigurePath, const std::vector<std::string>& ext);

// True when a folder, or a file below the archive root, carries the private
// marker (the archive folder's own name counts).
bool ArchiveHasPrivateItems(const sys::Listing& archive);

// `path` with every occurrence of the archives folder `archivesPath` replaced by "Archives"
// when `enabled`, otherwise the empty text.
std::string SetArchiveSourcePath(const std::string& archivesPath, const std::string& path,
                                 bool enabled);

}  // namespace vantorel::lib
