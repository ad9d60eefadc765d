// Keeps the build folder clean and answers questions about the archive source
// folder for the build. Nothing here reports failures.
#pragma once

#include <string>

namespace vantorel::lib {

// Deletes the site folder `archiveBuildPath` and every plain file directly in
// the build folder `buildPath`, then creates the site folder again, empty
// (fatal end when that fails). Asset folders stay.
void CleanBuild(const std::string& archiveBuildPath, const std::string& buildPath);

}  // namespace vantorel::lib
