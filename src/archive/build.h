// One build, update or release run of the chosen archive.
#pragma once

#include <cstddef>
#include <string>

#include "archive/run.h"
#include "archive/settings.h"

namespace vantorel::archive {

// What a run leaves for its caller to judge.
struct RunReport {
    // Media files that could not be converted or measured (the warnings).
    std::size_t failedMedia = 0;
    // Files that could not be written (a full or read-only disk, a page that
    // failed): the site is incomplete for a reason that is not the media's.
    std::size_t failedWrites = 0;
    // The release folder of a release run.
    std::string releasePath;
};

// Runs a build of `kind`; `caller` is Caller::Service when the preview service
// asked for it (an update). Converts only what changed since the last run,
// writes every page, the search data and both logs, and prints the timing and
// the warnings. A hand-made change of "archive.json" during a service call
// ends the program. The caller holds the site's lock once the service runs.
RunReport Build(Site& site, RunKind kind, Caller caller);

// True when `path` lies inside the site folder (compared on canonical forms,
// element by element). Deletions and rewrites driven by the build log only
// touch such paths.
bool InsideSiteFolder(const Site& site, const std::string& path);

}  // namespace vantorel::archive
