// The build log "build.json": what every source folder and file of the site
// produced, and the page values carried from the scan to page generation.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json.h"

namespace vantorel::archive {

// Values of one page item. Every field is left out of the JSON when empty.
struct TemplateData {
    std::string ProjectID;
    std::string SectionName;
    std::string SectionRef;
    std::string SectionBuildIndexPath;
    std::string SectionSourceTextFilePath;
    std::string SectionSourceContentFilePath;
    std::string ProjectName;
    std::string ProjectDir;
    std::string ProjectRef;
    std::string ProjectBuildIndexPath;
    std::string ProjectSourceTextFilePath;
    std::string ProjectSourceContentFilePath;
    std::string FileArchiveSource;
    std::string FileRef;
    std::string FileTitle;
    std::string FileDescription;
    std::string FileCaption;
    std::string FileGalleryRef;
    std::string FileGalleryWidth;
    std::string FileGalleryHeight;
    std::string FileThumbnailRef;
    std::string FilePosterRef;
    std::string FileWaveformRef;
    std::string FileDocumentName;
    std::string HomefigureTemplate;

    bool operator==(const TemplateData&) const = default;
};

// One source folder or file of the site.
struct LogData {
    std::string DataType;  // "directory", "image", "video", "audio" or "document"
    std::string Context;   // "projectfile", "homefigure" or empty for folders
    json::Time SourceTime;
    std::string SourcePath;
    std::string BuildPath;
    std::string BuildThunbPath;
    std::optional<json::Time> SourcePosterTime;
    std::string SourcePosterPath;
    std::string BuildPosterPath;
    std::string BuildWaveformPath;
    std::optional<json::Time> CaptionTime;
    std::string CaptionPath;
    std::optional<TemplateData> Template;
};

struct BuildLog {
    std::string Archive;
    json::Time ConfigTime;
    std::string ServicePort;
    std::vector<LogData> Data;
};

// The build log in memory, for the whole process.
inline BuildLog newBuild;
// True while private items are left out of the build.
inline bool skipPrivateItems = false;

json::Value ToJson(const TemplateData& data);
json::Value ToJson(const LogData& data);
json::Value ToJson(const BuildLog& log);
// Decoders; throw json::DecodeError on a wrong type.
TemplateData TemplateDataFromJson(const json::Value& value);
LogData LogDataFromJson(const json::Value& value);
// Fills `log` from `value`: keys present in the file replace those in `log`.
void BuildLogFromJson(const json::Value& value, BuildLog& log);

// Loads "build.json" into newBuild when it exists and sets ConfigModTime from
// it. Ends the program when the file is damaged.
void LoadBuildLog();

// Appends a "directory" entry; the source time is read from `srcPath`.
void appendBuildDir(const std::string& srcPath, const std::string& buildPath);

// Appends a file entry. Times are read from the source, the poster (when
// `srcPosterPath` is set) and the caption file (when `captionPath` is set).
void appendBuildFile(const std::string& dataType, const std::string& context,
                     const std::string& srcPath, const std::string& buildPath,
                     const std::string& buildThunbPath, const std::string& srcPosterPath,
                     const std::string& buildPosterPath, const std::string& buildWaveformPath,
                     const std::string& captionPath, const TemplateData& templateData);

// Empties the site folder and the log's entries and reads "archive.json" again.
void buildReset();

// True when private items are skipped and `item` is a private name.
bool skipPrivate(const std::string& item);

}  // namespace vantorel::archive
