// The archive configuration file "archive.json".
#pragma once

#include <cstdint>
#include <string>

#include "json/json.h"

namespace vantorel::archive {

// The default picture heights, held as text in "archive.json".
inline constexpr std::int64_t DefaultImageHeight = 1200;
inline constexpr std::int64_t DefaultThumbnailHeight = 400;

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
    // The site's public address ("https://example.org/photos/"); empty when
    // not set, and then left out of the file, so a file from before the
    // setting keeps its bytes.
    std::string SiteAddress;
};

struct Site;

// The settings of an archive whose "archive.json" has never been read. The
// conversion qualities are those of ffmpeg::Settings.
ArchiveConfigData DefaultArchiveConfig();

// The record as written to "archive.json", keys in file order.
json::Value ToJson(const ArchiveConfigData& data);

// Decodes "archive.json" content; throws json::DecodeError on a wrong type.
ArchiveConfigData ArchiveConfigFromJson(const json::Value& value);

// Reads "archive.json" (creating it when missing) into the site's archive
// settings, completes missing values with the current settings and writes it
// back when one of them was missing. Ends the program on a damaged file or a
// value that is not a number.
void ArchiveConfig(Site& site);

// Writes the site's live configuration to "archive.json" and remembers the
// file's new modification time in ConfigModTime.
void writeConfigFile(Site& site);

}  // namespace vantorel::archive
