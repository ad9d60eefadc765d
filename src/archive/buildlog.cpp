#include "archive/buildlog.h"

#include <re2/re2.h>

#include "archive/config.h"
#include "archive/settings.h"
#include "lib/housekeeping.h"
#include "lib/patterns.h"
#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

// The TemplateData fields in file order, with their JSON keys.
using TemplateField = std::string TemplateData::*;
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
    };
    return fields;
}

void putIfSet(json::Value& v, const char* key, const std::string& value) {
    if (!value.empty()) v[key] = value;
}

void putTime(json::Value& v, const char* key, const std::optional<json::Time>& time) {
    if (time && !time->IsZero()) v[key] = json::FormatRFC3339(*time);
}

std::optional<json::Time> readTime(const json::Object& o, const char* key) {
    json::Time t;
    if (o.Get(key, t) && !t.IsZero()) return t;
    return std::nullopt;
}

json::Time modTime(const std::string& path) {
    return json::ModTime(path).value_or(json::Time{});
}

}  // namespace

json::Value ToJson(const TemplateData& data) {
    json::Value v = json::Value::object();
    for (const auto& [key, field] : templateFields()) putIfSet(v, key, data.*field);
    return v;
}

json::Value ToJson(const LogData& d) {
    json::Value v = json::Value::object();
    v["DataType"] = d.DataType;
    putIfSet(v, "Context", d.Context);
    v["SourceTime"] = json::FormatRFC3339(d.SourceTime);
    v["SourcePath"] = d.SourcePath;
    v["BuildPath"] = d.BuildPath;
    putIfSet(v, "BuildThunbPath", d.BuildThunbPath);
    putTime(v, "SourcePosterTime", d.SourcePosterTime);
    putIfSet(v, "SourcePosterPath", d.SourcePosterPath);
    putIfSet(v, "BuildPosterPath", d.BuildPosterPath);
    putIfSet(v, "BuildWaveformPath", d.BuildWaveformPath);
    putTime(v, "CaptionTime", d.CaptionTime);
    putIfSet(v, "CaptionPath", d.CaptionPath);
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
    for (const auto& [key, field] : templateFields()) o.Get(key, data.*field);
    return data;
}

LogData LogDataFromJson(const json::Value& value) {
    LogData d;
    json::Object o(value, "LogData");
    o.Get("DataType", d.DataType);
    o.Get("Context", d.Context);
    o.Get("SourceTime", d.SourceTime);
    o.Get("SourcePath", d.SourcePath);
    o.Get("BuildPath", d.BuildPath);
    o.Get("BuildThunbPath", d.BuildThunbPath);
    d.SourcePosterTime = readTime(o, "SourcePosterTime");
    o.Get("SourcePosterPath", d.SourcePosterPath);
    o.Get("BuildPosterPath", d.BuildPosterPath);
    o.Get("BuildWaveformPath", d.BuildWaveformPath);
    d.CaptionTime = readTime(o, "CaptionTime");
    o.Get("CaptionPath", d.CaptionPath);
    if (const json::Value* t = o.Find("Template")) d.Template = TemplateDataFromJson(*t);
    return d;
}

void BuildLogFromJson(const json::Value& value, BuildLog& log) {
    json::Object o(value, "BuildLog");
    o.Get("Archive", log.Archive);
    o.Get("ConfigTime", log.ConfigTime);
    o.Get("ServicePort", log.ServicePort);
    if (const json::Value* data = o.Find("Data")) {
        if (!data->is_array()) o.TypeError("Data", *data, "[]archive.LogData");
        std::vector<LogData> entries;
        entries.reserve(data->size());
        for (const json::Value& item : *data) entries.push_back(LogDataFromJson(item));
        log.Data = std::move(entries);
    }
}

void LoadBuildLog() {
    std::string content;
    if (!sys::ReadFile(BuildLogPath, content)) return;
    std::string error;
    if (std::optional<json::Value> value = json::Parse(content, error)) {
        try {
            BuildLog loaded = newBuild;
            BuildLogFromJson(*value, loaded);
            newBuild = std::move(loaded);
            ConfigModTime = newBuild.ConfigTime;
            return;
        } catch (const json::DecodeError& e) {
            error = e.what();
        }
    }
    sys::ExitOnEvent(msg::ErrorJsonSys("Unmarshal(archive)", "build.json"), error);
}

void appendBuildDir(const std::string& srcPath, const std::string& buildPath) {
    LogData d;
    d.DataType = "directory";
    d.SourceTime = modTime(srcPath);
    d.SourcePath = srcPath;
    d.BuildPath = buildPath;
    newBuild.Data.push_back(std::move(d));
}

void appendBuildFile(const std::string& dataType, const std::string& context,
                     const std::string& srcPath, const std::string& buildPath,
                     const std::string& buildThunbPath, const std::string& srcPosterPath,
                     const std::string& buildPosterPath, const std::string& buildWaveformPath,
                     const std::string& captionPath, const TemplateData& templateData) {
    LogData d;
    d.DataType = dataType;
    d.Context = context;
    d.SourceTime = modTime(srcPath);
    d.SourcePath = srcPath;
    d.BuildPath = buildPath;
    d.BuildThunbPath = buildThunbPath;
    if (!srcPosterPath.empty()) d.SourcePosterTime = modTime(srcPosterPath);
    d.SourcePosterPath = srcPosterPath;
    d.BuildPosterPath = buildPosterPath;
    d.BuildWaveformPath = buildWaveformPath;
    if (!captionPath.empty()) d.CaptionTime = modTime(captionPath);
    d.CaptionPath = captionPath;
    d.Template = templateData;
    newBuild.Data.push_back(std::move(d));
}

void buildReset() {
    lib::CleanBuild(ArchiveBuildPath, BuildPath);
    newBuild.Data.clear();
    ArchiveConfig();
}

bool skipPrivate(const std::string& item) {
    return skipPrivateItems && re2::RE2::PartialMatch(item, lib::RegexpPrivateItem());
}

}  // namespace vantorel::archive
