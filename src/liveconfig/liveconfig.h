// The live configuration: the chosen archive's settings as the live options
// change them while the service runs.
#pragma once

#include <map>
#include <set>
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

// The layout folder of the current asset folder.
inline std::string layoutDirPath;

// Repairs an asset folder or layout file setting that names something
// missing (with a warning and a wait for Enter) and takes the archive's
// captions template. Runs once before the first build.
void Init(const std::string& archiveDirName);

// The archive's "[captions-template].txt", empty when missing.
std::string ReadCaptionsTemplate();

struct Counts {
    int assets = 0;   // sub-folders of the build folder except the site folder
    int layouts = 0;  // ".css" files of the current layout folder
};
Counts AssetsLayoutsNum();

// Flips EnableEmptyCaptions, writes the configuration and makes or removes
// the placeholder caption files.
void ToggleEmptyCaptions();

// A printed numbered list: the accepted answers and number -> name.
struct Listing {
    std::set<std::string> accepted;
    std::map<std::string, std::string> names;
};
Listing ListAssets(const std::string& currentNum);
Listing ListLayouts(const std::string& currentNum);

// Switch the asset folder / layout file and write the configuration.
void ChangeAsset(const std::string& asset);
void ChangeLayout(const std::string& layout);

// Writes Data to "archive.json" and its new modification time to
// ConfigModTime and to the ConfigTime of "build.json".
void updateJsonFiles();

}  // namespace vantorel::liveconfig
