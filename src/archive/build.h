// One build, update or release run of the chosen archive.
#pragma once

#include <string>

namespace vantorel::archive {

// Runs a build: `action` is "Build" or "Release"; `serviceCall` is true when
// the preview service asked for it (an update). Converts only what changed
// since the last run, writes every page, the search data and both logs, and
// prints the timing and the warnings. A hand-made change of "archive.json"
// during a service call ends the program.
void Build(const std::string& action, bool serviceCall);

// True when `path` lies inside the build folder (compared on canonical forms,
// element by element). Deletions driven by the build log only touch such paths.
bool InsideBuildFolder(const std::string& path);

}  // namespace vantorel::archive
