// The build journal: the log entries of a run's finished media files, written
// as each file is done, so that a run cut short (a crash, SIGKILL, a power
// cut) loses only the files it had not finished. The run removes the journal
// once "build.json" and "time.json" are written.
//
// The file "build.journal" lies in the build folder, outside the published
// site, and goes with every reset of the build. Its first line is
// {"Archive":"<archive folder name>"}; every further line is one entry in the
// compact JSON of "build.json". A line cut short by a crash is left out.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "archive/buildlog.h"

namespace vantorel::archive {

inline constexpr char JournalFile[] = "build.journal";

// The journal's path in the build folder `buildPath`.
std::string JournalPath(const std::string& buildPath);

// Appends a run's finished entries to the journal. Thread-safe: the media
// workers append as they finish. Write failures are not fatal: the journal
// only saves work, and a missing line means the file is converted again.
class BuildJournal {
  public:
    BuildJournal(std::string path, std::string archiveName);
    ~BuildJournal();
    BuildJournal(const BuildJournal&) = delete;
    BuildJournal& operator=(const BuildJournal&) = delete;

    // Opens the journal, making it with its head line when it is new; later
    // calls do nothing. Called before the first file's work starts, so that
    // a crash during it leaves a journal behind.
    void Open();
    // Appends one line per entry.
    void Append(const std::vector<LogData>& entries);

  private:
    std::mutex mutex_;
    std::string path_;
    std::string archiveName_;
    int fd_ = -1;
    bool opened_ = false;
};

// What a journal holds. `archive` is empty when there is no journal or its
// head cannot be read.
struct JournalContent {
    std::string archive;
    std::vector<LogData> entries;
};

// Reads the journal at `path`; lines that do not decode are left out.
JournalContent ReadJournal(const std::string& path);

// The archive folder name in the head of the journal at `path`, or the
// empty text.
std::string JournalArchive(const std::string& path);

struct Site;

// After "build.json" is loaded: when a journal is left from a run cut short,
// removes the temporary files that run left in the site folder and, when the
// journal is the chosen archive's, takes its entries into the log in place
// of the log's entries for the same sources. An entry whose outputs are
// missing is left out, so its source is converted again.
void RecoverJournal(Site& site);

}  // namespace vantorel::archive
