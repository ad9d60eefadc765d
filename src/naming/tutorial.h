// Makes the tutorial archive's pages name the folders where the user finds them.
#pragma once

#include <string>

namespace vantorel::naming {

// Replaces "(@_FOLDER_PATH_@)" in every `htmlFile` below archive `archiveDir`
// of the archives folder `archivesPath` by `worksDir` joined with the page's
// folder, starting at the archive's own folder. Unreadable pages count as
// empty; failed writes are not reported.
void SetTutorialPaths(const std::string& archivesPath, const std::string& worksDir,
                      const std::string& archiveDir, const std::string& htmlFile);

}  // namespace vantorel::naming
