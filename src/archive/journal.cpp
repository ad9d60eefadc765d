// The build journal: finished files' log entries appended as they are done, and taken back
// into the next run's log after a run was cut short.
#include "archive/journal.h"

#include "archive/picturesizes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string_view>
#include <unordered_set>

#include "archive/picturesizes.h"
#include "archive/settings.h"
#include "sys/filetext.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

constexpr int kFileMode = 0666;

std::string headLine(const std::string& archiveName) {
    json::Value head = json::Value::object();
    head["Archive"] = archiveName;
    return json::Write(head, json::Style::Compact) + "\n";
}

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string archiveOfHead(std::string_view line) {
    std::string error;
    std::optional<json::Value> head = json::Parse(line, error);
    if (!head || !head->is_object()) return "";
    auto it = head->find("Archive");
    if (it == head->end() || !it->is_string()) return "";
    return it->get<std::string>();
}

}  // namespace

std::string JournalPath(const std::string& buildPath) {
    return sys::Join({buildPath, JournalFile});
}

BuildJournal::BuildJournal(std::string path, std::string archiveName)
    : path_(std::move(path)), archiveName_(std::move(archiveName)) {}

BuildJournal::~BuildJournal() {
    if (fd_ >= 0) ::close(fd_);
}

void BuildJournal::Open() {
    std::lock_guard lock(mutex_);
    if (opened_) return;
    opened_ = true;
    // A journal of another archive is no use to this one.
    if (JournalArchive(path_) != archiveName_) ::unlink(path_.c_str());
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kFileMode);
    if (fd_ < 0) return;
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_size == 0) writeAll(fd_, headLine(archiveName_));
}

void BuildJournal::Append(const std::vector<LogData>& entries) {
    if (entries.empty()) return;
    std::string text;
    for (const LogData& entry : entries) {
        text += json::Write(ToJson(entry), json::Style::Compact);
        text += '\n';
    }
    std::lock_guard lock(mutex_);
    // One write per file: lines of two files never mix.
    if (fd_ >= 0) writeAll(fd_, text);
}

JournalContent ReadJournal(const std::string& path) {
    JournalContent content;
    std::string text;
    if (!sys::ReadFile(path, text)) return content;
    std::string_view rest = text;
    bool head = true;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        // A last line without its line break was cut short.
        if (end == std::string_view::npos) break;
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (head) {
            content.archive = archiveOfHead(line);
            if (content.archive.empty()) return content;
            head = false;
            continue;
        }
        std::string error;
        std::optional<json::Value> value = json::Parse(line, error);
        if (!value) continue;
        try {
            content.entries.push_back(LogDataFromJson(*value));
        } catch (const json::DecodeError&) {
        }
    }
    return content;
}

std::string JournalArchive(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || in.eof()) return "";
    return archiveOfHead(line);
}

namespace {

// Whether every output the entry names is in the site folder and there.
bool outputsPresent(const Site& site, const LogData& entry) {
    for (const std::string* path : {&entry.BuildPath, &entry.BuildThunbPath, &entry.BuildPosterPath,
                                    &entry.BuildWaveformPath}) {
        if (path->empty()) continue;
        if (!sys::IsInside(site.program.layout.ArchiveBuildPath, *path) || !sys::Exists(*path)) {
            return false;
        }
    }
    if (!entry.BuildWebpPath.empty() && entry.Template) {
        // The WebP copies lie beside their stem, as the srcset names them.
        for (const std::string& ref : SrcsetRefs(entry.Template->FileSrcset)) {
            const std::string copy = sys::Join({sys::Dir(entry.BuildWebpPath), sys::Base(ref)});
            if (!sys::IsInside(site.program.layout.ArchiveBuildPath, copy) || !sys::Exists(copy)) {
                return false;
            }
        }
    }
    return !entry.SourcePath.empty() && entry.DataType != ItemKind::Directory;
}

// Removes the temporary files that a run cut short left in the site folder.
void removeTemporaryFiles(const std::string& siteFolder) {
    std::vector<std::string> found;
    sys::Walk(siteFolder, [&](const sys::WalkEntry& e) {
        if (!e.isDir && sys::IsTemporaryName(e.name)) found.push_back(e.path);
        return sys::WalkAction::Continue;
    });
    for (const std::string& path : found) ::unlink(path.c_str());
}

}  // namespace

void RecoverJournal(Site& site) {
    const std::string path = JournalPath(site.program.layout.BuildPath);
    if (!sys::Exists(path)) return;
    removeTemporaryFiles(site.program.layout.ArchiveBuildPath);
    JournalContent journal = ReadJournal(path);
    if (journal.archive != site.settings.ArchiveDirName) {
        ::unlink(path.c_str());
        return;
    }
    // A journal entry stands for its source in place of the log's: the
    // journal is newer. One whose outputs are gone is dropped, so that its
    // source is converted again.
    std::unordered_set<std::string> sources;
    for (const LogData& entry : journal.entries) sources.insert(entry.SourcePath);
    LogEntries& data = site.kept.newBuild.Data;
    LogEntries kept;
    while (!data.empty()) {
        if (!sources.contains(data.front().SourcePath)) kept.push_back(std::move(data.front()));
        data.pop_front();
    }
    // The latest line of a source wins.
    std::unordered_set<std::string> taken;
    std::vector<LogData> recovered;
    for (auto it = journal.entries.rbegin(); it != journal.entries.rend(); ++it) {
        if (!taken.insert(it->SourcePath).second) continue;
        if (outputsPresent(site, *it)) recovered.push_back(std::move(*it));
    }
    for (auto it = recovered.rbegin(); it != recovered.rend(); ++it) {
        kept.push_back(std::move(*it));
    }
    data = std::move(kept);
}

}  // namespace vantorel::archive
