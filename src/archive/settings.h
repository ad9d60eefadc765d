// Settings of the site builder, handed over at start, and the settings of the
// chosen archive read from its "archive.json".
#pragma once

#include <cstdint>
#include <string>

#include "json/time.h"

namespace vantorel::archive {

// Paths and names handed over at start.
inline std::string ReleasesPath;
inline std::string ReleasesDir = "Releases";
inline std::string ServicePort = "8080";
inline std::string BuildPath;
inline std::string ArchiveBuildPath;
inline std::string BuildLogPath;
inline std::string TimesLogFile = "time.json";
inline std::string ResourcesPath;
inline std::string ArchiveConfigFile = "archive.json";
inline std::string ArchiveBuildDir = "archive";
inline std::string HtmlTextFile = "[text].html";
inline std::string IndexFile = "index.html";
inline std::string HomeIndexPlaceholderFile = "noarchive.html";
inline std::string ServiceDir = "service";
inline std::string ThemeDir = "theme";
inline std::string CssDir = "css";
inline std::string LayoutDirName = "layout";
inline std::string GlobalHeaderFile = "[header].html";
inline std::string GlobalMenuFile = "[menu].html";
inline std::string GlobalFooterFile = "[footer].html";
inline std::string LocalContentFile = "[content].html";
inline std::string VideoposterSuffix = "-videoposter.jpg";
inline std::string ProgramName = "vantorel";
inline std::string TemplatesDir = "templates";

// Set by the main flow once the archive is chosen.
inline std::string ArchiveDirName;
inline std::string ArchiveSourcePath;
inline std::string ArchiveConfigPath;

// The chosen archive's settings (defaults until "archive.json" is read).
inline std::string AssetDir = "asset-default";
inline std::string LayoutFile = "default.css";
inline bool EmptyCaptions = true;
inline std::string archiveName;
inline std::string archiveDescription = "...";
inline std::string archiveKeywords = "...";
inline std::string archiveAuthor = "...";
inline std::string imageResizeHeight = "1200";
inline std::int64_t intImageHeight = 1200;
inline std::string thumbnailHeight = "400";
inline std::int64_t intThumbHeight = 400;
inline std::string jpgQuality = "2";
inline bool convertPNG = true;
inline std::string mp4Quality = "19";
inline std::string mp4Bitrate = "192";
inline std::string mp3Bitrate = "192";
inline std::string waveformColor = "#333333";
inline bool embedSourcePath = false;

// Modification time of "archive.json" after the program's own last write;
// the zero time until known.
inline json::Time ConfigModTime;

// Template folder of the current asset folder.
inline std::string TemplatesPath;

}  // namespace vantorel::archive
