// "archive.json": its defaults and JSON fields, and reading it with missing values filled in
// and written back; also the template and layout folders of the chosen asset folder.
#include "archive/config.h"

#include <cerrno>
#include <cstdlib>

#include "archive/settings.h"
#include "naming/names.h"
#include "base/text.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

// Takes the numeric setting `key` from the file, or the current value when
// the file has none (and marks the file for rewriting). A value that is not
// a number ends the program.
void takeNumber(const char* key, std::string& fileValue, const std::string& current,
                std::int64_t* parsed, bool& rewrite) {
    if (fileValue.empty()) {
        fileValue = current;
        rewrite = true;
    }
    std::int64_t value = 0;
    std::string err = base::ParseInt(fileValue, value);
    if (!err.empty()) msg::ExitOnEvent(msg::ErrorConfigValue(key), err);
    if (parsed != nullptr) *parsed = value;
}

void takeText(std::string& fileValue, const std::string& current, bool& rewrite) {
    if (!fileValue.empty()) return;
    fileValue = current;
    rewrite = true;
}

ArchiveConfigData decodeConfig(const std::string& content) {
    return msg::DecodeJsonOrExit(content, msg::ErrorJsonFormat(naming::ArchiveConfigFile),
                                 ArchiveConfigFromJson);
}

}  // namespace

ArchiveConfigData DefaultArchiveConfig() {
    ArchiveConfigData d;
    d.ArchiveDescription = "...";
    d.ArchiveKeywords = "...";
    d.ArchiveAuthor = "...";
    d.ImageResizeHeight = "1200";
    d.ThumbnailHeight = "400";
    d.JPGQuality = "2";
    d.ConvertPNG = true;
    d.MP4Quality = "19";
    d.MP4Bitrate = "192";
    d.MP3Bitrate = "192";
    d.AudioWaveFormColor = "#333333";
    d.AssetDirectory = naming::DefaultAssetDir;
    d.AssetLayoutFile = naming::DefaultLayoutFile;
    d.EnableEmptyCaptions = true;
    d.EnableEmbedSourcePath = false;
    return d;
}

json::Value ToJson(const ArchiveConfigData& d) {
    json::Value v = json::Value::object();
    v["ArchiveName"] = d.ArchiveName;
    v["ArchiveDescription"] = d.ArchiveDescription;
    v["ArchiveKeywords"] = d.ArchiveKeywords;
    v["ArchiveAuthor"] = d.ArchiveAuthor;
    v["ImageResizeHeight"] = d.ImageResizeHeight;
    v["ThumbnailHeight"] = d.ThumbnailHeight;
    v["JPGQuality"] = d.JPGQuality;
    v["ConvertPNG"] = d.ConvertPNG;
    v["MP4Quality"] = d.MP4Quality;
    v["MP4Bitrate"] = d.MP4Bitrate;
    v["MP3Bitrate"] = d.MP3Bitrate;
    v["AudioWaveFormColor"] = d.AudioWaveFormColor;
    v["AssetDirectory"] = d.AssetDirectory;
    v["AssetLayoutFile"] = d.AssetLayoutFile;
    v["EnableEmptyCaptions"] = d.EnableEmptyCaptions;
    v["EnableEmbedSourcePath"] = d.EnableEmbedSourcePath;
    return v;
}

ArchiveConfigData ArchiveConfigFromJson(const json::Value& value) {
    ArchiveConfigData d;
    json::Object o(value, "ArchiveConfigData");
    o.Get("ArchiveName", d.ArchiveName);
    o.Get("ArchiveDescription", d.ArchiveDescription);
    o.Get("ArchiveKeywords", d.ArchiveKeywords);
    o.Get("ArchiveAuthor", d.ArchiveAuthor);
    o.Get("ImageResizeHeight", d.ImageResizeHeight);
    o.Get("ThumbnailHeight", d.ThumbnailHeight);
    o.Get("JPGQuality", d.JPGQuality);
    o.Get("ConvertPNG", d.ConvertPNG);
    o.Get("MP4Quality", d.MP4Quality);
    o.Get("MP4Bitrate", d.MP4Bitrate);
    o.Get("MP3Bitrate", d.MP3Bitrate);
    o.Get("AudioWaveFormColor", d.AudioWaveFormColor);
    o.Get("AssetDirectory", d.AssetDirectory);
    o.Get("AssetLayoutFile", d.AssetLayoutFile);
    o.Get("EnableEmptyCaptions", d.EnableEmptyCaptions);
    o.Get("EnableEmbedSourcePath", d.EnableEmbedSourcePath);
    return d;
}

void writeConfigFile(Site& site) {
    const std::string& path = site.settings.ArchiveConfigPath;
    msg::ExitOnJsonWriteError(path, sys::WriteJsonFileIndent(ToJson(site.settings.config), path));
    if (std::optional<json::Time> t = json::ModTime(path)) site.ConfigModTime = *t;
}

void ArchiveConfig(Site& site) {
    ArchiveSettings& s = site.settings;
    std::string content;
    if (!sys::ReadFile(s.ArchiveConfigPath, content)) {
        s.archiveName = s.ArchiveDirName;
        s.config.ArchiveName = s.archiveName;
        writeConfigFile(site);
        return;
    }
    ArchiveConfigData d = decodeConfig(content);
    const ArchiveConfigData& current = s.config;
    bool rewrite = false;
    if (!d.ArchiveName.empty()) s.archiveName = d.ArchiveName;
    takeNumber("ImageResizeHeight", d.ImageResizeHeight, current.ImageResizeHeight,
               &s.intImageHeight, rewrite);
    takeNumber("ThumbnailHeight", d.ThumbnailHeight, current.ThumbnailHeight, &s.intThumbHeight,
               rewrite);
    takeNumber("JPGQuality", d.JPGQuality, current.JPGQuality, nullptr, rewrite);
    takeNumber("MP4Quality", d.MP4Quality, current.MP4Quality, nullptr, rewrite);
    takeNumber("MP4Bitrate", d.MP4Bitrate, current.MP4Bitrate, nullptr, rewrite);
    takeNumber("MP3Bitrate", d.MP3Bitrate, current.MP3Bitrate, nullptr, rewrite);
    takeText(d.AudioWaveFormColor, current.AudioWaveFormColor, rewrite);
    takeText(d.AssetDirectory, current.AssetDirectory, rewrite);
    takeText(d.AssetLayoutFile, current.AssetLayoutFile, rewrite);
    s.config = std::move(d);
    if (rewrite) writeConfigFile(site);
}

std::string TemplatesPath(const Site& site) {
    return sys::Join(
        {site.layout.BuildPath, site.settings.config.AssetDirectory, naming::TemplatesDir});
}

std::string LayoutDirPath(const Site& site, const std::string& asset) {
    return sys::Join(
        {site.layout.BuildPath, asset, naming::ThemeDir, naming::CssDir, naming::LayoutDirName});
}

}  // namespace vantorel::archive
