// The release log "logrelease.json": every file and folder of a release with
// the MD5 digest of each file.
#pragma once

#include <string>

namespace vantorel::archive {

// The release log's path in the release folder `releasePath`.
std::string ReleaseLogPath(const std::string& releasePath);

// Lists the release folder `releasePath` in walk order and writes the list to
// ReleaseLogPath (replaced atomically). Returns the error text of a failed write,
// empty on success: the caller decides what a failed release leaves behind.
[[nodiscard]] std::string WriteReleaseLog(const std::string& releasePath);

}  // namespace vantorel::archive
