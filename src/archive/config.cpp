// "archive.json": its defaults and JSON fields, and reading it with missing values filled in
// and written back; also the template and layout folders of the chosen asset folder.
#include "archive/config.h"

#include <cerrno>
#include <cstdlib>

#include "archive/settings.h"
#include "base/text.h"
#include "ffmpeg/ffmpeg.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "naming/names.h"
#include "naming/siteaddress.h"
#include "sys/sys.h"

namespace vantorel::archive {

namespace {

// Takes the numeric setting `key` from the file, or the current value when
// the file has none (and marks the file for rewriting). A value that is not
// a number ends the program.
void takeNumber(const char* key, std::string& fileValue, const std::string& current,
                std::int64_t* parsed, bool& rewrite) {
    // An empty text counts as missing, so a key that is present but set to "" is filled in as
    // well.
    if (fileValue.empty()) {
        fileValue = current;
        rewrite = true;
    }
    std::int64_t value = 0;
    // The check also covers a value just filled in from `current`, so the live settings must hold
    // numeric text too. An empty `err` means the text was parsed.
    std::string err = base::ParseInt(fileValue, value);
    if (!err.empty()) msg::ExitOnEvent(msg::ErrorConfigValue(key), err);
    if (parsed != nullptr) *parsed = value;
}

// The counterpart of takeNumber for settings whose text is not checked. `rewrite` is only ever
// raised here, so one flag can gather the result of several calls.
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

// ArchiveName and SiteAddress stay empty: ArchiveConfig takes the name from the archive's folder
// when it creates the file, and an empty address means none is set.
ArchiveConfigData DefaultArchiveConfig() {
    ArchiveConfigData d;
    d.ArchiveDescription = "...";
    d.ArchiveKeywords = "...";
    d.ArchiveAuthor = "...";
    d.ImageResizeHeight = std::to_string(DefaultImageHeight);
    d.ThumbnailHeight = std::to_string(DefaultThumbnailHeight);
    const ffmpeg::Settings conversion;
    d.JPGQuality = conversion.JPGQuality;
    d.ConvertPNG = true;
    d.MP4Quality = conversion.MP4Quality;
    d.MP4Bitrate = conversion.MP4Bitrate;
    d.MP3Bitrate = conversion.MP3Bitrate;
    d.AudioWaveFormColor = "#333333";
    d.AssetDirectory = naming::DefaultAssetDir;
    d.AssetLayoutFile = naming::DefaultLayoutFile;
    d.EnableEmptyCaptions = true;
    d.EnableEmbedSourcePath = false;
    return d;
}

namespace {

// Written last, and only when set.
constexpr const char* kSiteAddressKey = "SiteAddress";

// The fields of "archive.json" in file order: the one list its writer and
// reader are made from.
template <typename Config, typename Visit>
void forEachField(Config& d, Visit&& visit) {
    // `Config` may be const (ToJson) or not (ArchiveConfigFromJson), and the fields are both texts
    // and switches, so a visitor must accept either type. The keys are the file format: after a
    // rename, values under the old key are no longer picked up.
    visit("ArchiveName", d.ArchiveName);
    visit("ArchiveDescription", d.ArchiveDescription);
    visit("ArchiveKeywords", d.ArchiveKeywords);
    visit("ArchiveAuthor", d.ArchiveAuthor);
    visit("ImageResizeHeight", d.ImageResizeHeight);
    visit("ThumbnailHeight", d.ThumbnailHeight);
    visit("JPGQuality", d.JPGQuality);
    visit("ConvertPNG", d.ConvertPNG);
    visit("MP4Quality", d.MP4Quality);
    visit("MP4Bitrate", d.MP4Bitrate);
    visit("MP3Bitrate", d.MP3Bitrate);
    visit("AudioWaveFormColor", d.AudioWaveFormColor);
    visit("AssetDirectory", d.AssetDirectory);
    visit("AssetLayoutFile", d.AssetLayoutFile);
    visit("EnableEmptyCaptions", d.EnableEmptyCaptions);
    visit("EnableEmbedSourcePath", d.EnableEmbedSourcePath);
}

}  // namespace

json::Value ToJson(const ArchiveConfigData& d) {
    json::Value v = json::Value::object();
    forEachField(d, [&v](const char* key, const auto& field) { v[key] = field; });
    if (!d.SiteAddress.empty()) v[kSiteAddressKey] = d.SiteAddress;
    return v;
}

// Starts from empty texts rather than from DefaultArchiveConfig; this is what lets takeNumber and
// takeText recognise a missing value.
ArchiveConfigData ArchiveConfigFromJson(const json::Value& value) {
    ArchiveConfigData d;
    json::Object o(value, "ArchiveConfigData");
    forEachField(d, [&o](const char* key, auto& field) { o.Get(key, field); });
    o.Get(kSiteAddressKey, d.SiteAddress);
    return d;
}

void writeConfigFile(Site& site) {
    const std::string& path = site.settings.ArchiveConfigPath;
    msg::ExitOnJsonWriteError(path, sys::WriteJsonFileIndent(ToJson(site.settings.config), path));
    // Taken after the write, since an earlier reading would give the time of the replaced file. If
    // the time cannot be read, the old one stays.
    if (std::optional<json::Time> t = json::ModTime(path)) site.kept.ConfigModTime = *t;
}

void ArchiveConfig(Site& site) {
    ArchiveSettings& s = site.settings;
    std::string content;
    if (!sys::ReadFile(s.ArchiveConfigPath, content)) {
        // Without a file the live settings become its content, under the folder's name. The
        // integer heights are not set on this path, so they must already agree with the texts in
        // `s.config`.
        s.archiveName = s.ArchiveDirName;
        s.config.ArchiveName = s.archiveName;
        writeConfigFile(site);
        return;
    }
    ArchiveConfigData d = decodeConfig(content);
    // A reference into `s.config`, so every value must be filled in before the move below
    // overwrites it.
    const ArchiveConfigData& current = s.config;
    bool rewrite = false;
    if (!d.ArchiveName.empty()) s.archiveName = d.ArchiveName;
    takeNumber("ImageResizeHeight", d.ImageResizeHeight, current.ImageResizeHeight,
               &s.intImageHeight, rewrite);
    // With a current height of "400", a file lacking the key gets "400", sets intThumbHeight to
    // 400 and is rewritten; a file holding "800" gives 800 and causes no rewrite.
    takeNumber("ThumbnailHeight", d.ThumbnailHeight, current.ThumbnailHeight, &s.intThumbHeight,
               rewrite);
    // The qualities and bitrates are only checked to be numbers; they remain in use as text, hence
    // no integer target.
    takeNumber("JPGQuality", d.JPGQuality, current.JPGQuality, nullptr, rewrite);
    takeNumber("MP4Quality", d.MP4Quality, current.MP4Quality, nullptr, rewrite);
    takeNumber("MP4Bitrate", d.MP4Bitrate, current.MP4Bitrate, nullptr, rewrite);
    takeNumber("MP3Bitrate", d.MP3Bitrate, current.MP3Bitrate, nullptr, rewrite);
    takeText(d.AudioWaveFormColor, current.AudioWaveFormColor, rewrite);
    takeText(d.AssetDirectory, current.AssetDirectory, rewrite);
    takeText(d.AssetLayoutFile, current.AssetLayoutFile, rewrite);
    // The address is not completed from the current settings, so deleting it from the file clears
    // it.
    if (!d.SiteAddress.empty() && !naming::IsSiteAddress(d.SiteAddress)) {
        msg::ExitOnEvent(msg::ErrorConfigAddress(kSiteAddressKey), "'" + d.SiteAddress + "'");
    }
    // Must precede the write, because writeConfigFile takes its content from the site's settings.
    s.config = std::move(d);
    if (rewrite) writeConfigFile(site);
}

// An address held by the program's settings wins over the one in "archive.json". The result refers
// into `site`, so it must not be kept across a call to ArchiveConfig, which replaces the
// configuration.
const std::string& SiteAddress(const Site& site) {
    if (!site.program.siteAddress.empty()) return site.program.siteAddress;
    return site.settings.config.SiteAddress;
}

std::string TemplatesPath(const Site& site) {
    return sys::Join(
        {site.program.layout.BuildPath, site.settings.config.AssetDirectory, naming::TemplatesDir});
}

// Unlike TemplatesPath, this takes the asset folder from the caller, so it can name the layout
// folder of one that is not configured.
std::string LayoutDirPath(const Site& site, const std::string& asset) {
    return sys::Join({site.program.layout.BuildPath, asset, naming::ThemeDir, naming::CssDir,
                      naming::LayoutDirName});
}

}  // namespace vantorel::archive
