// The build log "build.json": what every source folder and file of the site
// produced, and the page values carried from the scan to page generation.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/boxed.h"
#include "base/compacttext.h"
#include "json/json.h"

namespace vantorel::naming {
struct Caption;
}  // namespace vantorel::naming

namespace vantorel::archive {

// Values of one page item. Every field is left out of the JSON when empty.
struct TemplateData {
    base::CompactText ProjectID;
    base::CompactText SectionName;
    base::CompactText SectionRef;
    base::CompactText SectionBuildIndexPath;
    base::CompactText SectionSourceTextFilePath;
    base::CompactText SectionSourceContentFilePath;
    base::CompactText ProjectName;
    base::CompactText ProjectDir;
    base::CompactText ProjectRef;
    base::CompactText ProjectBuildIndexPath;
    base::CompactText ProjectSourceTextFilePath;
    base::CompactText ProjectSourceContentFilePath;
    base::CompactText FileArchiveSource;
    base::CompactText FileRef;
    base::CompactText FileTitle;
    base::CompactText FileDescription;
    base::CompactText FileCaption;
    base::CompactText FileGalleryRef;
    base::CompactText FileGalleryWidth;
    base::CompactText FileGalleryHeight;
    base::CompactText FileThumbnailRef;
    base::CompactText FilePosterRef;
    base::CompactText FileWaveformRef;
    base::CompactText FileDocumentName;
    base::CompactText HomefigureTemplate;
    // The picture's WebP copies as a srcset ("image/sizes/a.jpg.240.webp 360w, ..."), made only
    // when the theme's templates ask for them.
    base::CompactText FileSrcset;

    bool operator==(const TemplateData&) const = default;
};

// Copies the title, description and caption of `caption` into `values`.
void SetCaptionValues(TemplateData& values, const naming::Caption& caption);

// What a log entry stands for; written as "directory", "image", "video",
// "audio" and "document". Other holds a text that none of these is.
enum class ItemKind { Directory, Image, Video, Audio, Document, Other };

// Where a file is shown; written as "projectfile", "homefigure" and left out
// for folders. Other holds a text that none of these is.
enum class MediaContext { None, ProjectFile, HomeFigure, Other };

// The texts of the log file.
std::string KindText(ItemKind kind);
std::string ContextText(MediaContext context);

// One source folder or file of the site.
struct LogData {
    ItemKind DataType = ItemKind::Other;
    MediaContext Context = MediaContext::None;
    // The texts of a DataType or Context read as Other, written back unchanged.
    std::string otherDataType;
    std::string otherContext;
    json::Time SourceTime;
    // The source's size in bytes when the entry was made: with its time, what tells that the
    // source was replaced. Absent in logs written before sizes were kept, and for folders.
    std::optional<std::int64_t> SourceSize;
    std::string SourcePath;
    std::string BuildPath;
    std::string BuildThunbPath;
    std::optional<json::Time> SourcePosterTime;
    std::string SourcePosterPath;
    std::string BuildPosterPath;
    std::string BuildWaveformPath;
    // The stem of the picture's WebP copies: they lie beside it, named stem + ".<height>.webp".
    std::string BuildWebpPath;
    std::optional<json::Time> CaptionTime;
    std::string CaptionPath;
    base::Boxed<TemplateData> Template;
};

// The entries of a log. A deque grows without moving what it holds, so a
// log read entry by entry never needs room for its entries twice.
using LogEntries = std::deque<LogData>;

struct BuildLog {
    std::string Archive;
    json::Time ConfigTime;
    std::string ServicePort;
    LogEntries Data;
};

struct Site;

json::Value ToJson(const TemplateData& data);
json::Value ToJson(const LogData& data);
json::Value ToJson(const BuildLog& log);
// Decoders; throw json::DecodeError on a wrong type.
TemplateData TemplateDataFromJson(const json::Value& value);
LogData LogDataFromJson(const json::Value& value);
// Reads the entry at `text[pos]` straight from the text when it is written as
// WriteBuildLog writes entries, moving `pos` past it; false leaves it to
// LogDataFromJson. What it accepts is valid JSON that LogDataFromJson reads
// the same way.
bool QuickLogData(std::string_view text, std::size_t& pos, LogData& d);
// Fills `log` from `value`: keys present in the file replace those in `log`.
void BuildLogFromJson(const json::Value& value, BuildLog& log);
// As BuildLogFromJson on the text of "build.json", decoding the entries as
// they are parsed. A damaged text ends the program with `message` and the
// error.
void DecodeBuildLogOrExit(std::string_view text, std::string_view message, BuildLog& log);
// As DecodeBuildLogOrExit on the file at `path`, read front to back without
// holding the whole text. False when the file does not exist.
bool ReadBuildLogOrExit(const std::string& path, std::string_view message, BuildLog& log);
// Writes `log` to `path` as compact JSON, entry by entry; the bytes are those
// of ToJson(log). A failed write ends the program.
[[nodiscard]] std::string WriteBuildLog(const BuildLog& log, const std::string& path);

// Reads the build log at `path` into `log` (keys in the file replace those
// in `log`). True when it was read or does not exist; false with the
// reader's error when it is damaged, `log` then unchanged.
[[nodiscard]] bool ReadBuildLog(const std::string& path, BuildLog& log, std::string& error);

// Loads "build.json" into the site's build log when it exists and sets
// ConfigModTime from it, then takes in the journal of a run cut short
// (journal.h). A damaged log is set aside (changes/lostcache.h): the site folder
// is emptied and the log starts empty.
void LoadBuildLog(Site& site);

// Appends a "directory" entry; the source time is read from `srcPath`.
void appendBuildDir(BuildLog& log, const std::string& srcPath, const std::string& buildPath);

// The files behind one file entry; empty texts for what the file has not.
struct FileOutputs {
    std::string srcPath = {};
    std::string buildPath = {};
    std::string buildThunbPath = {};
    std::string srcPosterPath = {};
    std::string buildPosterPath = {};
    std::string buildWaveformPath = {};
    std::string buildWebpPath = {};
    std::string captionPath = {};
};

// Appends a file entry. Times are read from the source, the poster (when
// `srcPosterPath` is set) and the caption file (when `captionPath` is set).
void appendBuildFile(std::vector<LogData>& entries, ItemKind kind, MediaContext context,
                     const FileOutputs& files, const TemplateData& templateData);

// Empties the site folder and the log's entries and reads "archive.json" again.
void buildReset(Site& site);

}  // namespace vantorel::archive
