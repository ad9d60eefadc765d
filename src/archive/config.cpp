#include "archive/config.h"

#include <cerrno>
#include <cstdlib>

#include "archive/settings.h"
#include "ffmpeg/ffmpeg.h"
#include "lib/text.h"
#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

// Takes the numeric setting `key` over from the file, or marks the file for
// rewriting when it is empty there.
void takeNumber(const char* key, std::string& fileValue, std::string& setting, std::int64_t* parsed,
                bool& rewrite) {
    if (fileValue.empty()) {
        fileValue = setting;
        rewrite = true;
        return;
    }
    setting = fileValue;
    std::int64_t value = 0;
    std::string err = lib::ParseInt(fileValue, value);
    if (!err.empty()) sys::ExitOnEvent(msg::ErrorConfigValue(key), err);
    if (parsed != nullptr) *parsed = value;
}

void takeText(std::string& fileValue, std::string& setting, bool& rewrite) {
    if (fileValue.empty()) {
        fileValue = setting;
        rewrite = true;
        return;
    }
    setting = fileValue;
}

}  // namespace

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

void writeConfigFile(const ArchiveConfigData& data) {
    sys::WriteJsonFileIndent(ToJson(data), ArchiveConfigPath);
    if (std::optional<json::Time> t = json::ModTime(ArchiveConfigPath)) ConfigModTime = *t;
}

ArchiveConfigData ArchiveConfig() {
    std::string content;
    ArchiveConfigData d;
    if (!sys::ReadFile(ArchiveConfigPath, content)) {
        archiveName = ArchiveDirName;
        d = {archiveName,       archiveDescription, archiveKeywords, archiveAuthor,
             imageResizeHeight, thumbnailHeight,    jpgQuality,      convertPNG,
             mp4Quality,        mp4Bitrate,         mp3Bitrate,      waveformColor,
             AssetDir,          LayoutFile,         EmptyCaptions,   embedSourcePath};
        writeConfigFile(d);
    } else {
        std::string error;
        std::optional<json::Value> value = json::Parse(content, error);
        if (value) {
            try {
                d = ArchiveConfigFromJson(*value);
            } catch (const json::DecodeError& e) {
                value.reset();
                error = e.what();
            }
        }
        if (!value) sys::ExitOnEvent(msg::ErrorJsonFormat(ArchiveConfigFile), error);

        bool rewrite = false;
        if (!d.ArchiveName.empty()) archiveName = d.ArchiveName;
        archiveDescription = d.ArchiveDescription;
        archiveKeywords = d.ArchiveKeywords;
        archiveAuthor = d.ArchiveAuthor;
        takeNumber("ImageResizeHeight", d.ImageResizeHeight, imageResizeHeight, &intImageHeight,
                   rewrite);
        takeNumber("ThumbnailHeight", d.ThumbnailHeight, thumbnailHeight, &intThumbHeight, rewrite);
        takeNumber("JPGQuality", d.JPGQuality, jpgQuality, nullptr, rewrite);
        convertPNG = d.ConvertPNG;
        takeNumber("MP4Quality", d.MP4Quality, mp4Quality, nullptr, rewrite);
        takeNumber("MP4Bitrate", d.MP4Bitrate, mp4Bitrate, nullptr, rewrite);
        takeNumber("MP3Bitrate", d.MP3Bitrate, mp3Bitrate, nullptr, rewrite);
        takeText(d.AudioWaveFormColor, waveformColor, rewrite);
        takeText(d.AssetDirectory, AssetDir, rewrite);
        takeText(d.AssetLayoutFile, LayoutFile, rewrite);
        EmptyCaptions = d.EnableEmptyCaptions;
        embedSourcePath = d.EnableEmbedSourcePath;
        if (rewrite) writeConfigFile(d);
    }
    ffmpeg::JPGQuality = jpgQuality;
    ffmpeg::MP4Quality = mp4Quality;
    ffmpeg::MP4Bitrate = mp4Bitrate;
    ffmpeg::MP3Bitrate = mp3Bitrate;
    TemplatesPath = sys::Join({BuildPath, AssetDir, TemplatesDir});
    return d;
}

}  // namespace vantorel::archive
