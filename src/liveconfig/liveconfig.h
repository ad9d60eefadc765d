// The live configuration: the chosen archive's settings as the live options
// change them while the service runs.
#pragma once

#include <string>

#include "archive/config.h"

namespace vantorel::liveconfig {

// Settings handed over at start.
inline std::string BuildPath;
inline std::string BuildLogPath;
inline std::string BuildRelpath;
inline std::string ArchiveConfigFile = "archive.json";
inline std::string ArchiveBuildDir = "archive";
inline std::string ThemeDir = "theme";
inline std::string CssDir = "css";
inline std::string LayoutDirName = "layout";
inline std::string AssetDir = "asset-default";
inline std::string LayoutFile = "default.css";
inline std::string TemplatesDir = "templates";
inline std::string CaptionsTemplateFile = "[captions-template].txt";

// Set by the main flow once the archive is chosen.
inline std::string ArchivePath;
inline archive::ArchiveConfigData Data;

}  // namespace vantorel::liveconfig
