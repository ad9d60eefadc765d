// The archive configuration file "archive.json".
#pragma once

#include <string>

#include "json/json.h"

namespace vantorel::archive {

struct ArchiveConfigData {
    std::string ArchiveName;
    std::string ArchiveDescription;
    std::string ArchiveKeywords;
    std::string ArchiveAuthor;
    std::string ImageResizeHeight;
    std::string ThumbnailHeight;
    std::string JPGQuality;
    bool ConvertPNG = false;
    std::string MP4Quality;
    std::string MP4Bitrate;
    std::string MP3Bitrate;
    std::string AudioWaveFormColor;
    std::string AssetDirectory;
    std::string AssetLayoutFile;
    bool EnableEmptyCaptions = false;
    bool EnableEmbedSourcePath = false;
};

// The record as written to "archive.json", keys in file order.
json::Value ToJson(const ArchiveConfigData& data);

// Decodes "archive.json" content; throws json::DecodeError on a wrong type.
ArchiveConfigData ArchiveConfigFromJson(const json::Value& value);

// Reads "archive.json" (creating it when missing), completes missing values
// with the current settings and writes it back when one of them was missing.
// Updates the archive settings, the ffmpeg quality settings and
// TemplatesPath. Ends the program on a damaged file or a value that is not
// a number.
ArchiveConfigData ArchiveConfig();

// Writes `data` to "archive.json" and remembers the file's new modification
// time in ConfigModTime.
void writeConfigFile(const ArchiveConfigData& data);

}  // namespace vantorel::archive
