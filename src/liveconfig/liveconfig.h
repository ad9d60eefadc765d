// The live configuration: the chosen archive's settings as the live options
// change them while the service runs.
#pragma once

#include <map>
#include <set>
#include <optional>
#include <string>

#include "archive/settings.h"
#include "msg/fatal.h"

namespace vantorel::liveconfig {

// Every operation works on the site's live configuration (its archive
// settings) and is called with the site's lock held once the service runs.

// Repairs an asset folder or layout file setting that names something
// missing (with a warning and a wait for Enter) and takes the archive's
// captions template. Runs once before the first build. Returns the failure
// of a file write.
[[nodiscard]] std::optional<msg::Failure> Init(archive::Site& site);

// The archive's "[captions-template].txt", empty when missing.
std::string ReadCaptionsTemplate(const archive::Site& site);

struct Counts {
    int assets = 0;   // sub-folders of the build folder except the site folder
    int layouts = 0;  // ".css" files of the current layout folder
};
Counts AssetsLayoutsNum(const archive::Site& site);

// Flips EnableEmptyCaptions, writes the configuration and makes or removes
// the placeholder caption files. Returns the failure of a file write.
[[nodiscard]] std::optional<msg::Failure> ToggleEmptyCaptions(archive::Site& site);

// A printed numbered list: the accepted answers and number -> name.
struct NumberedList {
    std::set<std::string> accepted;
    std::map<std::string, std::string> names;
};
NumberedList ListAssets(const archive::Site& site, const std::string& currentNum);
NumberedList ListLayouts(const archive::Site& site, const std::string& currentNum);

// Switch the asset folder / layout file and write the configuration.
// Return the failure of a file write.
[[nodiscard]] std::optional<msg::Failure> ChangeAsset(archive::Site& site, const std::string& asset);
[[nodiscard]] std::optional<msg::Failure> ChangeLayout(archive::Site& site,
                                                       const std::string& layout);

// Writes the live configuration to "archive.json" and its new modification
// time to ConfigModTime and to the ConfigTime of "build.json". Returns the
// failure of the build log's write.
[[nodiscard]] std::optional<msg::Failure> updateJsonFiles(archive::Site& site);

}  // namespace vantorel::liveconfig
