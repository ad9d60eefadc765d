// The live configuration: the chosen archive's settings as the live options
// change them while the service runs.
#pragma once

#include <map>
#include <set>
#include <string>

#include "archive/settings.h"

namespace vantorel::liveconfig {

// Every operation works on the site's live configuration (its archive
// settings) and is called with the site's lock held once the service runs.

// Repairs an asset folder or layout file setting that names something
// missing (with a warning and a wait for Enter) and takes the archive's
// captions template. Runs once before the first build.
void Init(archive::Site& site);

// The archive's "[captions-template].txt", empty when missing.
std::string ReadCaptionsTemplate(const archive::Site& site);

struct Counts {
    int assets = 0;   // sub-folders of the build folder except the site folder
    int layouts = 0;  // ".css" files of the current layout folder
};
Counts AssetsLayoutsNum(const archive::Site& site);

// Flips EnableEmptyCaptions, writes the configuration and makes or removes
// the placeholder caption files.
void ToggleEmptyCaptions(archive::Site& site);

// A printed numbered list: the accepted answers and number -> name.
struct NumberedList {
    std::set<std::string> accepted;
    std::map<std::string, std::string> names;
};
NumberedList ListAssets(const archive::Site& site, const std::string& currentNum);
NumberedList ListLayouts(const archive::Site& site, const std::string& currentNum);

// Switch the asset folder / layout file and write the configuration.
void ChangeAsset(archive::Site& site, const std::string& asset);
void ChangeLayout(archive::Site& site, const std::string& layout);

// Writes the live configuration to "archive.json" and its new modification
// time to ConfigModTime and to the ConfigTime of "build.json".
void updateJsonFiles(archive::Site& site);

}  // namespace vantorel::liveconfig
