// The build folder kept clean: the site folder emptied for a new build,
// folders left empty removed, and the home figure's old copies deleted.
// Nothing here reports failures but the site folder that cannot be made.
#pragma once

#include <string>
#include <vector>

namespace vantorel::archive {

// Deletes the site folder `archiveBuildPath` and every plain file directly in
// the build folder `buildPath`, then creates the site folder again, empty
// (fatal end when that fails). Asset folders stay, and so do damaged logs
// kept for inspection (see lostcache.h).
void CleanBuild(const std::string& archiveBuildPath, const std::string& buildPath);

// Deletes, in two passes over the site folder, every folder that is empty
// when the walk reaches it (the site folder itself included).
void RemoveBuildEmptyDir(const std::string& archiveBuildPath);

// Deletes `anyFigurePath` + each extension that exists.
void CleanBuildHomefigure(const std::string& anyFigurePath, const std::vector<std::string>& ext);

}  // namespace vantorel::archive
