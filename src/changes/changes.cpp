// Change detection: the archive's files with their modification times, stored in "time.json"
// and compared with a fresh walk, and the archive that "build.json" names.
#include "changes/changes.h"

#include <memory>
#include <mutex>

#include <re2/re2.h>

#include "changes/lostcache.h"
#include "naming/names.h"
#include "naming/patterns.h"
#include "msg/msg.h"
#include "sys/filetext.h"
#include "sys/sys.h"

namespace vantorel::changes {

namespace {

// Per-process state: the list stored by the last build and the folder it
// describes.
std::mutex stateMutex;
// Guarded by stateMutex. The list is swapped whole, so a comparison sees
// either the old list or the new one.
std::shared_ptr<const ArchiveTimesLog> archiveTimes = std::make_shared<ArchiveTimesLog>();
std::string archivePath;

std::shared_ptr<const ArchiveTimesLog> storedTimes() {
    std::lock_guard lock(stateMutex);
    return archiveTimes;
}

std::string watchedPath() {
    std::lock_guard lock(stateMutex);
    return archivePath;
}

ModTimeLog decodeModTime(const json::Value& item) {
    ModTimeLog entry;
    json::Object fields(item, "ModTimeLog");
    fields.Get("Name", entry.Name);
    fields.Get("ModTime", entry.ModTime);
    return entry;
}

// The list's entries are decoded while the file is parsed.
using StreamedModTimes = json::DecodingSink<ModTimeLog>;

ArchiveTimesLog decodeTimesLog(const json::Value& value, StreamedModTimes& streamed) {
    ArchiveTimesLog log;
    json::Object object(value, "ArchiveTimesLog");
    const json::Value* list = object.Find("ModTimes");
    if (list == nullptr) return log;
    if (!list->is_array()) object.TypeError("ModTimes", *list, "[]log.ModTimeLog");
    log.ModTimes = streamed.Take(object);
    return log;
}

// Parses `path` with `decode`, handing `sink` the arrays it asks for. A
// damaged file is a lost cache: it is set aside in the build folder and
// false is returned.
template <typename Decode>
bool readLog(const std::string& path, const naming::Layout& layout, json::ElementSink& sink,
             Decode&& decode) {
    std::string error;
    bool read = false;
    {
        sys::FileText file;
        file.Open(path);
        sys::ReleasingSink releasing(sink, file);
        read = sys::DecodeJson(file.Text(), decode, error, &releasing);
    }
    if (!read) changes::SetAsideDamagedLog(path, layout.BuildPath, error);
    return read;
}

json::Value itemJson(const ModTimeLog& entry) {
    json::Value item = json::Value::object();
    item["Name"] = entry.Name;
    item["ModTime"] = json::FormatRFC3339(entry.ModTime);
    return item;
}

// Whether the two lists have the same "time.json" text, without writing the
// whole texts: the text is the members' texts in order, so the lists must be
// as long, and members whose fields are all equal have equal texts. Only a
// member that differs in some field is written out to decide.
bool sameText(const ArchiveTimesLog& a, const ArchiveTimesLog& b) {
    if (a.ModTimes.size() != b.ModTimes.size()) return false;
    for (std::size_t i = 0; i < a.ModTimes.size(); ++i) {
        const ModTimeLog& x = a.ModTimes[i];
        const ModTimeLog& y = b.ModTimes[i];
        if (x.Name == y.Name && x.ModTime.unixSeconds == y.ModTime.unixSeconds &&
            x.ModTime.nanos == y.ModTime.nanos &&
            x.ModTime.offsetSeconds == y.ModTime.offsetSeconds) {
            continue;
        }
        if (json::Write(itemJson(x), json::Style::Compact) !=
            json::Write(itemJson(y), json::Style::Compact)) {
            return false;
        }
    }
    return true;
}

}  // namespace

json::Value TimesLogJson(const ArchiveTimesLog& log) {
    json::Value root = json::Value::object();
    if (log.ModTimes.empty()) {
        root["ModTimes"] = nullptr;
        return root;
    }
    json::Value list = json::Value::array();
    for (const ModTimeLog& entry : log.ModTimes) list.push_back(itemJson(entry));
    root["ModTimes"] = std::move(list);
    return root;
}

ArchiveTimesLog ReadArchiveModTimes(const std::string& path, const sys::Listing* listing) {
    ArchiveTimesLog log;
    if (path.empty()) return log;
    sys::VisitTree(listing, path, [&](const sys::WalkEntry& e) {
        if (e.isDir) return sys::WalkAction::Continue;
        if (e.name == naming::HtmlTextFile || e.size == 0) return sys::WalkAction::Continue;
        if (re2::RE2::PartialMatch(e.name, naming::RegexpUnwatchedName())) return sys::WalkAction::Continue;
        log.ModTimes.push_back({e.name, json::LocalTime(e.mtimeSeconds, e.mtimeNanos)});
        return sys::WalkAction::Continue;
    });
    return log;
}

std::string ReadAllLogs(const naming::Layout& layout) {
    if (!sys::Exists(layout.TimesLogPath)) return "";
    StreamedModTimes modTimes("ModTimes", decodeModTime);
    std::shared_ptr<ArchiveTimesLog> times;
    if (!readLog(layout.TimesLogPath, layout, modTimes, [&](const json::Value& value) {
            times = std::make_shared<ArchiveTimesLog>(decodeTimesLog(value, modTimes));
        })) {
        return "";
    }
    {
        std::lock_guard lock(stateMutex);
        archiveTimes = std::move(times);
    }
    if (!sys::Exists(layout.BuildLogPath)) return "";
    // Only the archive's name is read: the entries are skipped unread.
    std::string archive;
    json::SkippingSink entries("Data");
    if (!readLog(layout.BuildLogPath, layout, entries, [&](const json::Value& value) {
            json::Object(value, "buildLog").Get("Archive", archive);
        })) {
        ReleaseStoredModTimes();
        return "";
    }
    std::string path = sys::Join({layout.ArchivesPath, archive});
    {
        std::lock_guard lock(stateMutex);
        archivePath = path;
    }
    return sys::Exists(path) ? archive : "";
}

bool IsArchiveChanged() {
    ArchiveTimesLog fresh = ReadArchiveModTimes(watchedPath());
    std::shared_ptr<const ArchiveTimesLog> stored = storedTimes();
    return !sameText(fresh, *stored);
}

void UpdateArchivePath(const std::string& path) {
    std::lock_guard lock(stateMutex);
    archivePath = path;
}

void ReleaseStoredModTimes() {
    std::lock_guard lock(stateMutex);
    archiveTimes = std::make_shared<const ArchiveTimesLog>();
}

std::string WriteStoreArchiveModTimes(const std::string& timesLogPath, const sys::Listing* listing) {
    auto fresh =
        std::make_shared<const ArchiveTimesLog>(ReadArchiveModTimes(watchedPath(), listing));
    {
        std::lock_guard lock(stateMutex);
        archiveTimes = fresh;
    }
    // The compact text of TimesLogJson(*fresh), written entry by entry.
    return sys::WriteJsonFileStreamed(timesLogPath, [&fresh](const sys::ChunkSink& out) {
        if (fresh->ModTimes.empty()) {
            out(json::Write(TimesLogJson(*fresh), json::Style::Compact));
            return;
        }
        out("{\"ModTimes\":[");
        for (std::size_t i = 0; i < fresh->ModTimes.size(); ++i) {
            if (i > 0) out(",");
            out(json::Write(itemJson(fresh->ModTimes[i]), json::Style::Compact));
        }
        out("]}");
    });
}

}  // namespace vantorel::changes
