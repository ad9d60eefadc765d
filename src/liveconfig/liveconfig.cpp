#include "liveconfig/liveconfig.h"

#include "archive/buildlog.h"
#include "archive/settings.h"
#include "lib/captions.h"
#include "lib/input.h"
#include "msg/msg.h"
#include "sys/sys.h"

namespace vantorel::liveconfig {

namespace {

std::string layoutDirOf(const std::string& asset) {
    return sys::Join({BuildPath, asset, ThemeDir, CssDir, LayoutDirName});
}

std::vector<std::string> assetFolders() {
    std::vector<std::string> folders;
    for (const std::string& name : sys::ListDirs(BuildPath)) {
        if (name != ArchiveBuildDir) folders.push_back(name);
    }
    return folders;
}

std::vector<std::string> layoutFiles() {
    std::vector<std::string> files;
    std::vector<sys::Entry> entries;
    sys::ListSorted(layoutDirPath, entries);
    for (const sys::Entry& e : entries) {
        if (e.isDir) continue;
        if (e.name.size() >= 4 && e.name.compare(e.name.size() - 4, 4, ".css") == 0) {
            files.push_back(e.name);
        }
    }
    return files;
}

Listing list(const std::string& context, const std::string& currentNum, const std::string& current,
             const std::vector<std::string>& names) {
    Listing listing;
    msg::PrintChangeAssetLayoutHeader(context, currentNum, current);
    int count = 0;
    std::string lines;
    for (const std::string& name : names) {
        if (name == current) {
            listing.accepted.insert(currentNum);
            continue;
        }
        std::string num = std::to_string(++count);
        listing.accepted.insert(num);
        listing.names[num] = name;
        lines += std::string(msg::kIndent) + num + " : " + name + "\n";
    }
    // "0" keeps the current choice even when it no longer exists.
    listing.accepted.insert(currentNum);
    msg::Print(lines);
    msg::PrintChangeAssetLayoutFooter();
    return listing;
}

}  // namespace

std::string ReadCaptionsTemplate() {
    return sys::ReadTextFile(sys::Join({ArchivePath, CaptionsTemplateFile}));
}

void Init(const std::string& archiveDirName) {
    std::string captionsTemplate = ReadCaptionsTemplate();
    if (!captionsTemplate.empty() && Data.EnableEmptyCaptions) {
        lib::CaptionsManager(ArchivePath, false);
        lib::CaptionsTemplate = captionsTemplate;
    }
    std::string configShown = sys::Join({archiveDirName, ArchiveConfigFile});
    if (Data.AssetDirectory != AssetDir &&
        !sys::Exists(sys::Join({BuildPath, Data.AssetDirectory}))) {
        msg::PrintCurrentAssetNotFound(Data.AssetDirectory, configShown, BuildRelpath, AssetDir);
        ChangeAsset(AssetDir);
        lib::WaitForEnter();
    }
    layoutDirPath = layoutDirOf(Data.AssetDirectory);
    if (Data.AssetLayoutFile != LayoutFile &&
        !sys::Exists(sys::Join({layoutDirPath, Data.AssetLayoutFile}))) {
        std::string missing = Data.AssetLayoutFile;
        ChangeLayout(LayoutFile);
        msg::PrintCurrentLayoutNotFound(
            missing, configShown, sys::Join({Data.AssetDirectory, ThemeDir, CssDir, LayoutDirName}),
            LayoutFile);
        lib::WaitForEnter();
    }
}

Counts AssetsLayoutsNum() {
    return {static_cast<int>(assetFolders().size()), static_cast<int>(layoutFiles().size())};
}

void ToggleEmptyCaptions() {
    Data.EnableEmptyCaptions = !Data.EnableEmptyCaptions;
    archive::EmptyCaptions = Data.EnableEmptyCaptions;
    updateJsonFiles();
    lib::CaptionsManager(ArchivePath, Data.EnableEmptyCaptions);
}

Listing ListAssets(const std::string& currentNum) {
    return list("asset directory", currentNum, Data.AssetDirectory, assetFolders());
}

Listing ListLayouts(const std::string& currentNum) {
    return list("layout file", currentNum, Data.AssetLayoutFile, layoutFiles());
}

void ChangeAsset(const std::string& asset) {
    layoutDirPath = layoutDirOf(asset);
    Data.AssetDirectory = asset;
    archive::AssetDir = asset;
    archive::TemplatesPath = sys::Join({BuildPath, asset, TemplatesDir});
    updateJsonFiles();
}

void ChangeLayout(const std::string& layout) {
    Data.AssetLayoutFile = layout;
    archive::LayoutFile = layout;
    updateJsonFiles();
}

void updateJsonFiles() {
    std::string configPath = sys::Join({ArchivePath, ArchiveConfigFile});
    sys::WriteJsonFileIndent(archive::ToJson(Data), configPath);
    json::Time modTime = json::ModTime(configPath).value_or(json::Time{});
    archive::ConfigModTime = modTime;

    std::string content;
    if (!sys::ReadFile(BuildLogPath, content)) return;
    std::string error;
    if (std::optional<json::Value> value = json::Parse(content, error)) {
        try {
            archive::BuildLog log;
            archive::BuildLogFromJson(*value, log);
            log.ConfigTime = modTime;
            sys::WriteJsonFile(archive::ToJson(log), BuildLogPath);
            return;
        } catch (const json::DecodeError& e) {
            error = e.what();
        }
    }
    sys::ExitOnEvent(msg::ErrorJsonSys("Unmarshal(liveconfig)", "build.json"), error);
}

}  // namespace vantorel::liveconfig
