// Reading and writing "build.json": entries and page values to and from JSON, a quick reader
// and a streaming writer for large logs, and appending new folder and file entries.
#include "archive/buildlog.h"

#include <map>

#include <sys/stat.h>

#include "archive/buildfolder.h"
#include "archive/config.h"
#include "archive/journal.h"
#include "archive/settings.h"
#include "base/unicode.h"
#include "changes/lostcache.h"
#include "json/plain.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "naming/captions.h"
#include "naming/names.h"
#include "naming/pathtext.h"
#include "sys/filetext.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

// The TemplateData fields in file order, with their JSON keys.
using TemplateField = base::CompactText TemplateData::*;
const std::vector<std::pair<const char*, TemplateField>>& templateFields() {
    static const std::vector<std::pair<const char*, TemplateField>> fields = {
        {"ProjectID", &TemplateData::ProjectID},
        {"SectionName", &TemplateData::SectionName},
        {"SectionRef", &TemplateData::SectionRef},
        {"SectionBuildIndexPath", &TemplateData::SectionBuildIndexPath},
        {"SectionSourceTextFilePath", &TemplateData::SectionSourceTextFilePath},
        {"SectionSourceContentFilePath", &TemplateData::SectionSourceContentFilePath},
        {"ProjectName", &TemplateData::ProjectName},
        {"ProjectDir", &TemplateData::ProjectDir},
        {"ProjectRef", &TemplateData::ProjectRef},
        {"ProjectBuildIndexPath", &TemplateData::ProjectBuildIndexPath},
        {"ProjectSourceTextFilePath", &TemplateData::ProjectSourceTextFilePath},
        {"ProjectSourceContentFilePath", &TemplateData::ProjectSourceContentFilePath},
        {"FileArchiveSource", &TemplateData::FileArchiveSource},
        {"FileRef", &TemplateData::FileRef},
        {"FileTitle", &TemplateData::FileTitle},
        {"FileDescription", &TemplateData::FileDescription},
        {"FileCaption", &TemplateData::FileCaption},
        {"FileGalleryRef", &TemplateData::FileGalleryRef},
        {"FileGalleryWidth", &TemplateData::FileGalleryWidth},
        {"FileGalleryHeight", &TemplateData::FileGalleryHeight},
        {"FileThumbnailRef", &TemplateData::FileThumbnailRef},
        {"FilePosterRef", &TemplateData::FilePosterRef},
        {"FileWaveformRef", &TemplateData::FileWaveformRef},
        {"FileDocumentName", &TemplateData::FileDocumentName},
        {"HomefigureTemplate", &TemplateData::HomefigureTemplate},
        {"FileSrcset", &TemplateData::FileSrcset},
    };
    return fields;
}

void putIfSet(json::Value& v, const char* key, const std::string& value) {
    if (!value.empty()) v[key] = value;
}

std::optional<json::Time> readTime(const json::Object& o, const char* key) {
    json::Time t;
    if (o.Get(key, t) && !t.IsZero()) return t;
    return std::nullopt;
}

// A size written as decimal digits; nothing for any other text (the size is
// then taken again at the next look).
std::optional<std::int64_t> parseSize(std::string_view text) {
    std::int64_t size = 0;
    if (text.empty() || text.size() > 18) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        size = size * 10 + (c - '0');
    }
    return size;
}

json::Time modTime(const std::string& path) {
    return json::ModTime(path).value_or(json::Time{});
}

ItemKind parseKind(const std::string& text) {
    for (ItemKind k : {ItemKind::Directory, ItemKind::Image, ItemKind::Video, ItemKind::Audio,
                       ItemKind::Document}) {
        if (text == KindText(k)) return k;
    }
    return ItemKind::Other;
}

MediaContext parseContext(const std::string& text) {
    if (text.empty()) return MediaContext::None;
    for (MediaContext c : {MediaContext::ProjectFile, MediaContext::HomeFigure}) {
        if (text == ContextText(c)) return c;
    }
    return MediaContext::Other;
}

// The fields of a log entry in the order they are written, with how each is
// written: the one table the writers and readers of entries are made from.
// "Template" follows them.
enum class FieldKind {
    DataType,      // the kind's text, always written
    Context,       // the context's text, left out when empty
    Time,          // an RFC 3339 time, always written
    OptionalTime,  // an RFC 3339 time, left out when absent or zero
    Path,          // a path as text, always written
    OptionalPath,  // a path as text, left out when empty
    OptionalSize,  // a size in bytes as decimal text, left out when absent
};
struct LogField {
    const char* key;
    FieldKind kind;
    std::string LogData::*path = nullptr;
    std::optional<json::Time> LogData::*optionalTime = nullptr;
};
constexpr LogField kLogFields[] = {
    {"DataType", FieldKind::DataType},
    {"Context", FieldKind::Context},
    {"SourceTime", FieldKind::Time},
    {"SourceSize", FieldKind::OptionalSize},
    {"SourcePath", FieldKind::Path, &LogData::SourcePath},
    {"BuildPath", FieldKind::Path, &LogData::BuildPath},
    {"BuildThunbPath", FieldKind::OptionalPath, &LogData::BuildThunbPath},
    {"SourcePosterTime", FieldKind::OptionalTime, nullptr, &LogData::SourcePosterTime},
    {"SourcePosterPath", FieldKind::OptionalPath, &LogData::SourcePosterPath},
    {"BuildPosterPath", FieldKind::OptionalPath, &LogData::BuildPosterPath},
    {"BuildWaveformPath", FieldKind::OptionalPath, &LogData::BuildWaveformPath},
    {"BuildWebpPath", FieldKind::OptionalPath, &LogData::BuildWebpPath},
    {"CaptionTime", FieldKind::OptionalTime, nullptr, &LogData::CaptionTime},
    {"CaptionPath", FieldKind::OptionalPath, &LogData::CaptionPath},
};

// The text field `f` of `d` is written as; nothing when it is left out.
std::optional<std::string> fieldText(const LogData& d, const LogField& f) {
    std::string text;
    switch (f.kind) {
        case FieldKind::DataType:
            return d.DataType == ItemKind::Other ? d.otherDataType : KindText(d.DataType);
        case FieldKind::Context:
            text = d.Context == MediaContext::Other ? d.otherContext : ContextText(d.Context);
            break;
        case FieldKind::Time:
            return json::FormatRFC3339(d.SourceTime);
        case FieldKind::OptionalTime: {
            const std::optional<json::Time>& time = d.*f.optionalTime;
            if (!time || time->IsZero()) return std::nullopt;
            return json::FormatRFC3339(*time);
        }
        case FieldKind::Path:
            return naming::PathToText(d.*f.path);
        case FieldKind::OptionalPath:
            text = naming::PathToText(d.*f.path);
            break;
        case FieldKind::OptionalSize:
            if (!d.SourceSize) return std::nullopt;
            return std::to_string(*d.SourceSize);
    }
    if (text.empty()) return std::nullopt;
    return text;
}

// Sets field `f` of `d` from its text; false for a time that does not read.
bool setField(LogData& d, const LogField& f, std::string& text) {
    switch (f.kind) {
        case FieldKind::DataType:
            d.DataType = parseKind(text);
            if (d.DataType == ItemKind::Other) d.otherDataType = std::move(text);
            return true;
        case FieldKind::Context:
            d.Context = parseContext(text);
            if (d.Context == MediaContext::Other) d.otherContext = std::move(text);
            return true;
        case FieldKind::Path:
        case FieldKind::OptionalPath:
            d.*f.path = naming::TextToPath(text);
            return true;
        case FieldKind::OptionalSize:
            d.SourceSize = parseSize(text);
            return d.SourceSize.has_value() || text.empty();
        case FieldKind::Time:
        case FieldKind::OptionalTime:
            break;
    }
    std::string error;
    const std::optional<json::Time> time = json::ParseRFC3339(text, error);
    if (!time) return false;
    if (f.kind == FieldKind::Time) {
        d.SourceTime = *time;
    } else if (!time->IsZero()) {
        d.*f.optionalTime = *time;
    }
    return true;
}

}  // namespace

std::string KindText(ItemKind kind) {
    switch (kind) {
        case ItemKind::Directory:
            return "directory";
        case ItemKind::Image:
            return "image";
        case ItemKind::Video:
            return "video";
        case ItemKind::Audio:
            return "audio";
        case ItemKind::Document:
            return "document";
        case ItemKind::Other:
            break;
    }
    return "";
}

std::string ContextText(MediaContext context) {
    switch (context) {
        case MediaContext::ProjectFile:
            return "projectfile";
        case MediaContext::HomeFigure:
            return "homefigure";
        case MediaContext::None:
        case MediaContext::Other:
            break;
    }
    return "";
}

void SetCaptionValues(TemplateData& values, const naming::Caption& caption) {
    values.FileTitle = caption.stringTitle;
    values.FileDescription = caption.htmlDescription;
    values.FileCaption = caption.htmlCaption;
}

json::Value ToJson(const TemplateData& data) {
    json::Value v = json::Value::object();
    for (const auto& [key, field] : templateFields()) putIfSet(v, key, (data.*field).str());
    return v;
}

json::Value ToJson(const LogData& d) {
    json::Value v = json::Value::object();
    for (const LogField& f : kLogFields) {
        if (std::optional<std::string> text = fieldText(d, f)) v[f.key] = *text;
    }
    if (d.Template) v["Template"] = ToJson(*d.Template);
    return v;
}

json::Value ToJson(const BuildLog& log) {
    json::Value v = json::Value::object();
    v["Archive"] = log.Archive;
    v["ConfigTime"] = json::FormatRFC3339(log.ConfigTime);
    v["ServicePort"] = log.ServicePort;
    json::Value data = json::Value::array();
    for (const LogData& entry : log.Data) data.push_back(ToJson(entry));
    v["Data"] = std::move(data);
    return v;
}

TemplateData TemplateDataFromJson(const json::Value& value) {
    TemplateData data;
    json::Object o(value, "TemplateData");
    std::string text;
    for (const auto& [key, field] : templateFields()) {
        text.clear();
        o.Get(key, text);
        data.*field = text;
    }
    return data;
}

LogData LogDataFromJson(const json::Value& value) {
    LogData d;
    json::Object o(value, "LogData");
    for (const LogField& f : kLogFields) {
        // Times are decoded by the object, which names a malformed one in its error.
        if (f.kind == FieldKind::Time) {
            o.Get(f.key, d.SourceTime);
        } else if (f.kind == FieldKind::OptionalTime) {
            d.*f.optionalTime = readTime(o, f.key);
        } else {
            std::string text;
            o.Get(f.key, text);
            setField(d, f, text);
        }
    }
    if (const json::Value* t = o.Find("Template")) d.Template = TemplateDataFromJson(*t);
    return d;
}

namespace {

// The index of the item named `key` among `items`, or -1 when there is none
// or it was met before in the same object (`seen`, a bit per item). Keys are
// written in the order of the items, so the search starts after the one found
// last (`cursor`).
template <typename Items, typename Name>
int takeField(const Items& items, std::string_view key, std::size_t& cursor, std::uint32_t& seen,
              Name nameOf) {
    const std::size_t n = std::size(items);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = (cursor + i) % n;
        if (key != nameOf(items[at])) continue;
        if ((seen & (1u << at)) != 0) return -1;
        seen |= 1u << at;
        cursor = at + 1;
        return static_cast<int>(at);
    }
    return -1;
}

// Reads the members of a "Template" object just opened in `reader`.
bool quickTemplateData(json::PlainObjectReader& reader, TemplateData& data) {
    const auto& fields = templateFields();  // fewer than 32
    std::uint32_t seen = 0;
    std::size_t cursor = 0;
    std::string_view key;
    std::string text;
    for (;;) {
        switch (reader.Next(key, text)) {
            case json::PlainObjectReader::Member::End:
                return true;
            case json::PlainObjectReader::Member::String:
                break;
            default:
                return false;
        }
        const int at = takeField(fields, key, cursor, seen,
                                 [](const auto& field) { return std::string_view(field.first); });
        if (at < 0) return false;
        data.*fields[static_cast<std::size_t>(at)].second = text;
    }
}

// Reads the entry at `pos` straight from the text when it is written as
// WriteBuildLog writes entries, with every key spelled as it spells them and
// none twice; anything else is left to LogDataFromJson.
bool quickLogData(std::string_view text, std::size_t& pos, LogData& d) {
    json::PlainObjectReader reader(text, pos);
    if (!reader.Open()) return false;
    constexpr int kFields = static_cast<int>(std::size(kLogFields));
    std::uint32_t seen = 0;
    std::size_t cursor = 0;
    std::string_view key;
    std::string value;
    for (;;) {
        switch (reader.Next(key, value)) {
            case json::PlainObjectReader::Member::End:
                pos = reader.Position();
                return true;
            case json::PlainObjectReader::Member::Object:
                if (key != "Template" || (seen & (1u << kFields)) != 0) return false;
                seen |= 1u << kFields;
                d.Template = TemplateData{};
                if (!quickTemplateData(reader, *d.Template)) return false;
                continue;
            case json::PlainObjectReader::Member::String:
                break;
            case json::PlainObjectReader::Member::Decline:
                return false;
        }
        const int field = takeField(kLogFields, key, cursor, seen,
                                    [](const LogField& f) { return std::string_view(f.key); });
        if (field < 0 || !setField(d, kLogFields[field], value)) return false;
    }
}

// The log's entries, decoded while the file is parsed, so that a log of
// many entries is never held as a tree.
using StreamedEntries = json::DecodingSink<LogData, LogEntries>;

// Fills `log` from `value`; the entries come from `streamed` when the
// document was parsed with it.
void decodeBuildLog(const json::Value& value, BuildLog& log, StreamedEntries* streamed) {
    json::Object o(value, "BuildLog");
    o.Get("Archive", log.Archive);
    o.Get("ConfigTime", log.ConfigTime);
    o.Get("ServicePort", log.ServicePort);
    const json::Value* data = o.Find("Data");
    if (data == nullptr) return;
    if (!data->is_array()) o.TypeError("Data", *data, "[]archive.LogData");
    if (streamed != nullptr) {
        log.Data = streamed->Take(o);
        return;
    }
    LogEntries entries;
    for (const json::Value& item : *data) entries.push_back(LogDataFromJson(item));
    log.Data = std::move(entries);
}

}  // namespace

void BuildLogFromJson(const json::Value& value, BuildLog& log) {
    decodeBuildLog(value, log, nullptr);
}

bool QuickLogData(std::string_view text, std::size_t& pos, LogData& d) {
    return quickLogData(text, pos, d);
}

namespace {

void decodeBuildLogText(std::string_view text, std::string_view message, BuildLog& log,
                        sys::FileText* file) {
    StreamedEntries streamed("Data", LogDataFromJson, quickLogData);
    auto decode = [&](const json::Value& value) {
        decodeBuildLog(value, log, &streamed);
        return true;
    };
    if (file == nullptr) {
        msg::DecodeJsonOrExit(text, message, decode, &streamed);
        return;
    }
    sys::ReleasingSink releasing(streamed, *file);
    msg::DecodeJsonOrExit(text, message, decode, &releasing);
}

}  // namespace

void DecodeBuildLogOrExit(std::string_view text, std::string_view message, BuildLog& log) {
    decodeBuildLogText(text, message, log, nullptr);
}

bool ReadBuildLogOrExit(const std::string& path, std::string_view message, BuildLog& log) {
    sys::FileText file;
    if (!file.Open(path)) return false;
    decodeBuildLogText(file.Text(), message, log, &file);
    return true;
}

namespace {

// Writes the members of one object in compact JSON text, in the order they
// are put, as json::Write writes an object built in that order.
class ObjectText {
  public:
    explicit ObjectText(std::string& out) : out_(out) { out_ += '{'; }
    void Put(std::string_view key, std::string_view value) {
        Key(key);
        json::AppendString(out_, value);
    }
    void PutIfSet(std::string_view key, std::string_view value) {
        if (!value.empty()) Put(key, value);
    }
    void Key(std::string_view key) {
        if (!first_) out_ += ',';
        first_ = false;
        json::AppendString(out_, key);
        out_ += ':';
    }
    void End() { out_ += '}'; }

  private:
    std::string& out_;
    bool first_ = true;
};

// Appends the compact text of ToJson(d) without building the value: the
// log of a large archive is written without a tree per entry.
void appendEntryText(std::string& out, const LogData& d) {
    ObjectText o(out);
    for (const LogField& f : kLogFields) {
        if (std::optional<std::string> text = fieldText(d, f)) o.Put(f.key, *text);
    }
    if (d.Template) {
        o.Key("Template");
        ObjectText t(out);
        for (const auto& [key, field] : templateFields()) t.PutIfSet(key, (*d.Template).*field);
        t.End();
    }
    o.End();
}

}  // namespace

std::string WriteBuildLog(const BuildLog& log, const std::string& path) {
    // The text is the compact form of ToJson(log), written entry by entry.
    return sys::WriteJsonFileStreamed(path, [&log](const sys::ChunkSink& out) {
        std::string head;
        ObjectText o(head);
        o.Put("Archive", log.Archive);
        o.Put("ConfigTime", json::FormatRFC3339(log.ConfigTime));
        o.Put("ServicePort", log.ServicePort);
        o.Key("Data");
        head += '[';
        out(head);  // the array and the object are closed after the entries
        std::string entry;
        for (std::size_t i = 0; i < log.Data.size(); ++i) {
            entry.clear();
            if (i > 0) entry += ',';
            appendEntryText(entry, log.Data[i]);
            out(entry);
        }
        out("]}");
    });
}

bool ReadBuildLog(const std::string& path, BuildLog& log, std::string& error) {
    sys::FileText file;
    if (!file.Open(path)) return true;
    // Decoded aside: a log that turns out damaged half way leaves `log` as it was.
    BuildLog read;
    read.Archive = log.Archive;
    read.ConfigTime = log.ConfigTime;
    read.ServicePort = log.ServicePort;
    StreamedEntries streamed("Data", LogDataFromJson, quickLogData);
    sys::ReleasingSink releasing(streamed, file);
    if (!sys::DecodeJson(
            file.Text(), [&](const json::Value& value) { decodeBuildLog(value, read, &streamed); },
            error, &releasing)) {
        return false;
    }
    log = std::move(read);
    return true;
}

void LoadBuildLog(Site& site) {
    std::string error;
    if (!ReadBuildLog(site.program.layout.BuildLogPath, site.kept.newBuild, error)) {
        // A damaged log is a lost cache: the site is made again from nothing.
        changes::SetAsideDamagedLog(site.program.layout.BuildLogPath, site.program.layout.BuildPath,
                                    error);
        archive::CleanBuild(site.program.layout.ArchiveBuildPath, site.program.layout.BuildPath);
        site.kept.newBuild.Data.clear();
        site.kept.ConfigModTime = json::Time{};
        site.kept.newBuild.ConfigTime = json::Time{};
        return;
    }
    if (sys::Exists(site.program.layout.BuildLogPath))
        site.kept.ConfigModTime = site.kept.newBuild.ConfigTime;
    RecoverJournal(site);
}

void appendBuildDir(BuildLog& log, const std::string& srcPath, const std::string& buildPath) {
    LogData d;
    d.DataType = ItemKind::Directory;
    d.SourceTime = modTime(srcPath);
    d.SourcePath = srcPath;
    d.BuildPath = buildPath;
    log.Data.push_back(std::move(d));
}

void appendBuildFile(std::vector<LogData>& entries, ItemKind kind, MediaContext context,
                     const FileOutputs& files, const TemplateData& templateData) {
    LogData d;
    d.DataType = kind;
    d.Context = context;
    // The source's time and size from one look at it.
    struct stat st {};
    if (::stat(files.srcPath.c_str(), &st) == 0) {
        d.SourceTime =
            json::LocalTime(st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec));
        d.SourceSize = st.st_size;
    }
    d.SourcePath = files.srcPath;
    d.BuildPath = files.buildPath;
    d.BuildThunbPath = files.buildThunbPath;
    if (!files.srcPosterPath.empty()) d.SourcePosterTime = modTime(files.srcPosterPath);
    d.SourcePosterPath = files.srcPosterPath;
    d.BuildPosterPath = files.buildPosterPath;
    d.BuildWaveformPath = files.buildWaveformPath;
    d.BuildWebpPath = files.buildWebpPath;
    if (!files.captionPath.empty()) d.CaptionTime = modTime(files.captionPath);
    d.CaptionPath = files.captionPath;
    d.Template = templateData;
    entries.push_back(std::move(d));
}

void buildReset(Site& site) {
    archive::CleanBuild(site.program.layout.ArchiveBuildPath, site.program.layout.BuildPath);
    site.kept.newBuild.Data.clear();
    site.kept.logOnDiskOnly = false;
    ArchiveConfig(site);
}

}  // namespace vantorel::archive
