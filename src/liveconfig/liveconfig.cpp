// The live options that change the archive's settings (empty captions, asset folder, layout
// file), saved to "archive.json" and the build log; one that is gone falls back to the default.
#include "liveconfig/liveconfig.h"

#include "archive/buildlog.h"
#include "archive/config.h"
#include "naming/captions.h"
#include "console/input.h"
#include "naming/names.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::liveconfig {

namespace {

std::vector<std::string> assetFolders(const archive::Site& site) {
    std::vector<std::string> folders;
    for (const std::string& name : sys::ListDirs(site.program.layout.BuildPath)) {
        if (name != naming::ArchiveBuildDir) folders.push_back(name);
    }
    return folders;
}

std::vector<std::string> layoutFiles(const archive::Site& site) {
    std::vector<std::string> files;
    std::vector<sys::Entry> entries;
    sys::ListSorted(archive::LayoutDirPath(site, site.settings.config.AssetDirectory), entries);
    for (const sys::Entry& e : entries) {
        if (e.isDir) continue;
        // The size test comes first because size() - 4 would wrap around for a shorter name. The
        // comparison is case-sensitive, so THEME.CSS is not listed.
        if (e.name.size() >= 4 && e.name.compare(e.name.size() - 4, 4, ".css") == 0) {
            files.push_back(e.name);
        }
    }
    return files;
}

// Prints the choices and returns the answers that go with them. The current name gets currentNum
// and no entry in names, and the others are numbered from 1 without a gap: with b current among a,
// b and c, 1 stands for a and 2 for c. A caller must therefore expect an accepted answer that is
// not a key of names.
NumberedList list(const std::string& context, const std::string& currentNum, const std::string& current,
             const std::vector<std::string>& names) {
    NumberedList listing;
    msg::PrintChangeAssetLayoutHeader(context, currentNum, current);
    int count = 0;
    std::vector<msg::NumberedName> items;
    for (const std::string& name : names) {
        if (name == current) {
            listing.accepted.insert(currentNum);
            continue;
        }
        std::string num = std::to_string(++count);
        listing.accepted.insert(num);
        listing.names[num] = name;
        items.push_back({num, name});
    }
    // "0" keeps the current choice even when it no longer exists.
    listing.accepted.insert(currentNum);
    msg::PrintChangeAssetLayoutItems(items);
    msg::PrintChangeAssetLayoutFooter();
    return listing;
}

// A name that stays inside the folder it is looked up in: no separator, not
// "." or "..".
bool plainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

// An asset folder setting the build can use: a plain name of an existing
// entry of the build folder other than the site folder.
bool usableAsset(const archive::Site& site, const std::string& asset) {
    // plainName is tested first, so a setting such as .. or one with a slash is turned down before
    // it is joined to a path.
    return plainName(asset) && asset != naming::ArchiveBuildDir &&
           sys::Exists(sys::Join({site.program.layout.BuildPath, asset}));
}

// A layout file setting the build can use: a plain name of an existing entry
// of the layout folder.
bool usableLayout(const archive::Site& site, const std::string& asset, const std::string& layout) {
    return plainName(layout) &&
           sys::Exists(sys::Join({archive::LayoutDirPath(site, asset), layout}));
}

}  // namespace

std::string ReadCaptionsTemplate(const archive::Site& site) {
    return sys::ReadTextFile(
        sys::Join({site.settings.ArchiveSourcePath, naming::CaptionsTemplateFile}));
}

// The asset folder is settled before the layout file, because a layout is looked up inside the
// asset folder that the configuration names at that moment. The first failed write ends the
// function, leaving the later steps undone.
std::optional<msg::Failure> Init(archive::Site& site) {
    archive::ArchiveConfigData& config = site.settings.config;
    const std::string& archivePath = site.settings.ArchiveSourcePath;
    std::string captionsTemplate = ReadCaptionsTemplate(site);
    if (!captionsTemplate.empty() && config.EnableEmptyCaptions) {
        // This call must still get the template held so far; the archive's own text replaces it
        // only afterwards. Swapping the two lines would hand over the new text instead.
        naming::CaptionsManager(archivePath, false, site.settings.CaptionsTemplate);
        site.settings.CaptionsTemplate = captionsTemplate;
    }
    std::string configShown = sys::Join({site.settings.ArchiveDirName, naming::ArchiveConfigFile});
    std::string buildRelpath = sys::Join({naming::ResourcesDir, naming::BuildDir});
    // The default name is not tested here, since it is the very value a repair falls back to.
    if (config.AssetDirectory != naming::DefaultAssetDir &&
        !usableAsset(site, config.AssetDirectory)) {
        msg::PrintCurrentAssetNotFound(config.AssetDirectory, configShown, buildRelpath,
                                       naming::DefaultAssetDir);
        // The repair is stored and written before the wait, so archive.json already has it while
        // the user reads the warning.
        if (std::optional<msg::Failure> failure = ChangeAsset(site, naming::DefaultAssetDir)) {
            return failure;
        }
        console::WaitForEnter();
    }
    // AssetDirectory may have just been reset above, so a layout that exists only in another asset
    // folder counts as missing here.
    if (config.AssetLayoutFile != naming::DefaultLayoutFile &&
        !usableLayout(site, config.AssetDirectory, config.AssetLayoutFile)) {
        // ChangeLayout overwrites the setting, so the old name is copied first for the message.
        // The asset branch needs no copy because it prints before it changes anything.
        std::string missing = config.AssetLayoutFile;
        if (std::optional<msg::Failure> failure = ChangeLayout(site, naming::DefaultLayoutFile)) {
            return failure;
        }
        msg::PrintCurrentLayoutNotFound(
            missing, configShown,
            sys::Join({config.AssetDirectory, naming::ThemeDir, naming::CssDir, naming::LayoutDirName}),
            naming::DefaultLayoutFile);
        console::WaitForEnter();
    }
    return std::nullopt;
}

// Both counts include the current choice, unlike the names of a NumberedList: with two asset
// folders the count is 2, while ListAssets offers one other name.
Counts AssetsLayoutsNum(const archive::Site& site) {
    return {static_cast<int>(assetFolders(site).size()),
            static_cast<int>(layoutFiles(site).size())};
}

std::optional<msg::Failure> ToggleEmptyCaptions(archive::Site& site) {
    // A reference, so the flip is already in the configuration when updateJsonFiles writes it.
    bool& enabled = site.settings.config.EnableEmptyCaptions;
    enabled = !enabled;
    // A failed write returns before the caption files are touched.
    if (std::optional<msg::Failure> failure = updateJsonFiles(site)) return failure;
    naming::CaptionsManager(site.settings.ArchiveSourcePath, enabled, site.settings.CaptionsTemplate);
    return std::nullopt;
}

NumberedList ListAssets(const archive::Site& site, const std::string& currentNum) {
    return list("asset directory", currentNum, site.settings.config.AssetDirectory,
                assetFolders(site));
}

NumberedList ListLayouts(const archive::Site& site, const std::string& currentNum) {
    return list("layout file", currentNum, site.settings.config.AssetLayoutFile, layoutFiles(site));
}

// Stores the name as given, without testing that it exists, and must do so before the write, which
// takes its values from the site.
std::optional<msg::Failure> ChangeAsset(archive::Site& site, const std::string& asset) {
    site.settings.config.AssetDirectory = asset;
    return updateJsonFiles(site);
}

std::optional<msg::Failure> ChangeLayout(archive::Site& site, const std::string& layout) {
    site.settings.config.AssetLayoutFile = layout;
    return updateJsonFiles(site);
}

std::optional<msg::Failure> updateJsonFiles(archive::Site& site) {
    // Must come first: the new modification time it leaves in ConfigModTime is copied into the
    // build log below.
    archive::writeConfigFile(site);
    const std::string& buildLogPath = site.program.layout.BuildLogPath;
    archive::BuildLog log;
    std::string error;
    // A damaged log is left for the next update, which sets it aside and
    // builds the site anew.
    if (!sys::Exists(buildLogPath) || !archive::ReadBuildLog(buildLogPath, log, error)) {
        return std::nullopt;
    }
    // Only the time changes; the rest of the log goes back as it was read. Otherwise the log would
    // keep the time of the previous archive.json.
    log.ConfigTime = site.kept.ConfigModTime;
    return msg::JsonWriteFailure(buildLogPath, archive::WriteBuildLog(log, buildLogPath));
}

}  // namespace vantorel::liveconfig
