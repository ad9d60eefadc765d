// Change detection of the working archive: the list of its files with their
// modification times, stored in "time.json", and the name of the archive the
// site folder holds, read from "build.json".
#pragma once

#include <string>
#include <vector>

#include "json/json.h"
#include "naming/layout.h"
#include "sys/listing.h"

namespace vantorel::changes {

// The stored list and the watched archive folder are per-process state of
// this module, behind its own lock: the build writes them and the watcher
// compares against them from its own thread.

struct ModTimeLog {
    std::string Name;
    json::Time ModTime;
};

// The content of "time.json"; an empty list is written as null.
struct ArchiveTimesLog {
    std::vector<ModTimeLog> ModTimes;
};

// The working archive's folder name from "build.json", or the empty text when
// there is none (no log, or its archive folder no longer exists). Loads the
// stored list from "time.json". A damaged file of the two is set aside
// (changes/lostcache.h) and counts as missing.
std::string ReadAllLogs(const naming::Layout& layout);

// True when a fresh list of the watched archive differs from the stored one.
bool IsArchiveChanged();

// Watches the archive source folder `archivePath` from now on.
void UpdateArchivePath(const std::string& archivePath);

// Lets the stored list go until the next WriteStoreArchiveModTimes, so
// that a run does not hold it beside everything else: call only where the
// watcher cannot compare (under the site's lock), as a comparison with the
// empty list finds a change.
void ReleaseStoredModTimes();

// Takes a fresh list, stores it and writes it to "time.json" at `timesLogPath`.
// Returns the error text of a failed write, empty on success. A listing of the watched archive taken by the
// caller gives the list in place of a walk: the list is then the archive
// as the listing saw it, so a change made after it shows on the next tick.
[[nodiscard]] std::string WriteStoreArchiveModTimes(const std::string& timesLogPath,
                                                    const sys::Listing* listing = nullptr);

// The JSON form of a list as written to "time.json".
json::Value TimesLogJson(const ArchiveTimesLog& log);

// A fresh list of the files below `archivePath`, in walk order; from
// `listing` when it lists that folder.
ArchiveTimesLog ReadArchiveModTimes(const std::string& archivePath,
                                    const sys::Listing* listing = nullptr);

}  // namespace vantorel::changes
