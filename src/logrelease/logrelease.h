// The release log "logrelease.json": every file and folder of a release with
// the MD5 digest of each file.
#pragma once

#include <string>

namespace vantorel::logrelease {

// Lists the release folder `releasePath` in walk order and writes the list to
// its "archive/logrelease.json" (fatal end when writing fails).
void WriteLog(const std::string& releasePath);

}  // namespace vantorel::logrelease
