// vantorel: builds a static website from an archive of photos, videos, sounds
// and notes, then keeps it up to date while the user works.
//
// The entry module: it reads the program configuration, lays out the folders,
// makes sure an ffmpeg is available, lets the user choose an archive and
// prepares the build.

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/build.h"
#include "archive/buildlog.h"
#include "archive/config.h"
#include "archive/settings.h"
#include "ffmpeg/ffmpeg.h"
#include "ffmpegset/ffmpegset.h"
#include "json/json.h"
#include "lib/housekeeping.h"
#include "lib/input.h"
#include "lib/text.h"
#include "lib/tutorial.h"
#include "liveconfig/liveconfig.h"
#include "log/log.h"
#include "msg/msg.h"
#include "searchdata/searchdata.h"
#include "service/service.h"
#include "sys/sys.h"
#include "userenv/userenv.h"

namespace vantorel {
namespace {

constexpr const char* kProgramName = "vantorel";
constexpr const char* kVersion = "                          v1.4";
constexpr const char* kProgramConfigFile = "vantorel.json";
constexpr const char* kUserWorksDir = "vantorelWorks";
constexpr const char* kArchivesDir = "Archives";
constexpr const char* kReleasesDir = "Releases";
constexpr const char* kDefaultPort = "8080";

// The folder layout, computed once by programConfig.
struct Layout {
    std::string wd;
    std::string programConfigPath;
    std::string resourcesPath;
    std::string ffmpegStaticDirPath;
    std::string ffmpegStaticPath;
    std::string buildPath;
    std::string archiveBuildPath;
    std::string archivesPath;
    bool firstRun = false;
};

struct ProgramConfigData {
    std::string WorksPath;
    std::string ServicePort;
};

json::Value toJson(const ProgramConfigData& config) {
    json::Value v = json::Value::object();
    v["WorksPath"] = config.WorksPath;
    v["ServicePort"] = config.ServicePort;
    return v;
}

// Decodes "vantorel.json"; a damaged file ends the program.
ProgramConfigData decodeProgramConfig(const std::string& content) {
    std::string error;
    if (std::optional<json::Value> value = json::Parse(content, error)) {
        try {
            ProgramConfigData config;
            json::Object object(*value, "ProgramConfigData");
            object.Get("WorksPath", config.WorksPath);
            object.Get("ServicePort", config.ServicePort);
            return config;
        } catch (const json::DecodeError& e) {
            error = e.what();
        }
    }
    sys::ExitOnEvent(msg::ErrorJsonFormat(kProgramConfigFile), error);
}

// The folder of the running executable.
std::string programFolder() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) {
        sys::ExitOnEvent("Error: failed to get the program working path.\n",
                         sys::PathError("readlink", "/proc/self/exe", errno));
    }
    return sys::Dir(std::string(buf, static_cast<std::size_t>(n)));
}

// Reads or creates "vantorel.json", lays out the folders and hands every
// module its settings.
Layout programConfig() {
    Layout l;
    l.wd = programFolder();
    l.programConfigPath = sys::Join({l.wd, kProgramConfigFile});
    l.resourcesPath = sys::Join({l.wd, "resources"});
    l.ffmpegStaticDirPath = sys::Join({l.resourcesPath, "ffmpeg"});
    l.ffmpegStaticPath = sys::Join({l.ffmpegStaticDirPath, "ffmpeg"});
    msg::ProgramConfigFile = kProgramConfigFile;
    msg::ReadmeFile = "[Readme].html";
    msg::ViewFile = "[View].html";

    std::string port;
    std::string content;
    if (sys::ReadFile(l.programConfigPath, content)) {
        ProgramConfigData config = decodeProgramConfig(content);
        if (config.WorksPath.empty()) {
            sys::ExitOnEvent(msg::ErrorWorksPathEmpty(kProgramConfigFile), "");
        }
        if (sys::NotExists(config.WorksPath)) {
            sys::ExitOnEvent(msg::ErrorWorksPathNotFound(config.WorksPath, kProgramConfigFile), "");
        }
        l.archivesPath = sys::Join({config.WorksPath, kArchivesDir});
        if (sys::NotExists(l.archivesPath)) {
            sys::MkDir(l.archivesPath);
            msg::ArchivesDirCreated(l.archivesPath);
        }
        archive::ReleasesPath = sys::Join({config.WorksPath, kReleasesDir});
        bool portWasEmpty = config.ServicePort.empty();
        if (!portWasEmpty) {
            // Any decimal integer that fits in 64 bits; the text is used unchanged.
            std::int64_t number = 0;
            if (std::string err = lib::ParseInt(config.ServicePort, number); !err.empty()) {
                sys::ExitOnEvent(msg::ErrorConfigValue("ServicePort"), err);
            }
        } else {
            config.ServicePort = kDefaultPort;
        }
        port = config.ServicePort;
        if (portWasEmpty) sys::WriteJsonFileIndent(toJson(config), l.programConfigPath);
    } else {
        userenv::SetupResult setup = userenv::Setup(kUserWorksDir, kArchivesDir, sys::OS);
        if (!setup.error.empty()) {
            sys::ExitOnEvent(msg::ErrorHomePath(kArchivesDir, kProgramConfigFile), setup.error);
        }
        l.archivesPath = setup.archivesPath;
        l.firstRun = setup.firstRun;
        archive::ReleasesPath = sys::Join({setup.userDir, kUserWorksDir, kReleasesDir});
        port = kDefaultPort;
        ProgramConfigData config{sys::Join({setup.userDir, kUserWorksDir}), kDefaultPort};
        sys::WriteJsonFileIndent(toJson(config), l.programConfigPath);
    }
    archive::ReleasesDir = kReleasesDir;
    archive::ServicePort = port;

    ffmpegset::OS = sys::OS;
    lib::ArchivesDir = kArchivesDir;
    lib::ArchivesPath = l.archivesPath;

    l.buildPath = sys::Join({l.resourcesPath, "build"});
    l.archiveBuildPath = sys::Join({l.buildPath, "archive"});
    if (!sys::Exists(sys::Join({l.buildPath, "asset-default"}))) {
        sys::ExitOnEvent(
            msg::ErrorDefaultAssetNotFound("asset-default", sys::Join({"resources", "build"})), "");
    }
    if (!sys::Exists(
            sys::Join({l.buildPath, "asset-default", "theme", "css", "layout", "default.css"}))) {
        sys::ExitOnEvent(msg::ErrorDefaultLayoutNotFound("default.css", "asset-default"), "");
    }

    log::ArchivesPath = l.archivesPath;
    log::TimesLogPath = sys::Join({l.archiveBuildPath, "time.json"});
    log::BuildLogPath = sys::Join({l.archiveBuildPath, "build.json"});
    userenv::ArchivesPath = l.archivesPath;
    userenv::TutorialArchivePath = sys::Join({l.resourcesPath, "service", "tutorial"});
    archive::BuildPath = l.buildPath;
    archive::ArchiveBuildPath = l.archiveBuildPath;
    archive::BuildLogPath = log::BuildLogPath;
    archive::ResourcesPath = l.resourcesPath;
    liveconfig::BuildPath = l.buildPath;
    liveconfig::BuildLogPath = log::BuildLogPath;
    liveconfig::BuildRelpath = sys::Join({"resources", "build"});
    searchdata::ArchivesPath = l.archivesPath;
    searchdata::ArchiveBuildPath = l.archiveBuildPath;
    service::ArchivesPath = l.archivesPath;
    service::Port = port;
    service::ViewFilePath = sys::Join({l.wd, "[View].html"});
    return l;
}

// Makes sure ffmpeg can run and sets the command the media tools use.
void chooseFFmpeg(const Layout& l, const ffmpegset::StatusResult& status) {
    std::string relPath = sys::Join({"resources", "ffmpeg", "ffmpeg"});
    if (status.isPackaged) {
        if (!status.packagedWorks) sys::ExitOnEvent(msg::ErrorExecFFmpeg(relPath, sys::OS), "");
        ffmpeg::Cmd = l.ffmpegStaticPath;
        return;
    }
    lib::AnswerSet whiteList{"d"};
    if (status.systemWorks) whiteList.insert("s");
    msg::FFmpegPrintOptions(kProgramName, sys::Join({kProgramName, relPath}), sys::OS,
                            status.systemWorks);
    std::string choice = lib::InputSelection(whiteList, false);
    if (choice == "d") {
        ffmpegset::Download();
        ffmpeg::Cmd = l.ffmpegStaticPath;
    } else {
        ffmpeg::Cmd = "ffmpeg";
    }
}

int run(int argc, char** argv) {
    Layout l = programConfig();
    ffmpegset::StatusResult status =
        ffmpegset::Status(l.ffmpegStaticDirPath, l.ffmpegStaticPath, "ffmpeg");
    if (argc == 2 && std::string(argv[1]) == "ffmpeg") {
        ffmpegset::AdminStatus(status.isPackaged, status.packagedWorks, status.systemWorks);
        return 0;
    }
    chooseFFmpeg(l, status);

    msg::PrintStart(kProgramName, kVersion);
    if (l.firstRun) msg::PrintWelcome(l.archivesPath);

    std::string currentBuild = log::ReadAllLogs();
    bool currentChanged = !currentBuild.empty() && log::IsArchiveChanged();

    std::vector<std::string> archiveList = sys::ListDirs(l.archivesPath);
    userenv::MenuChoice choice;
    if (!archiveList.empty()) {
        choice = userenv::MainMenu(archiveList, currentBuild, currentChanged);
    } else {
        choice.archiveDirName = userenv::MakeFirstArchive();
        lib::SetTutorialPaths(sys::Join({kUserWorksDir, kArchivesDir}), choice.archiveDirName,
                              "[text].html");
    }
    const std::string& archiveDirName = choice.archiveDirName;

    if (choice.resetCurrent) {
        lib::CleanBuild(l.archiveBuildPath, l.buildPath);
        sys::CopyFile(sys::Join({l.resourcesPath, "service", "noarchive.html"}),
                      sys::Join({l.buildPath, "index.html"}));
        msg::ResetCurrentArchive(archiveDirName);
        msg::PrintEnter2Exit();
        lib::WaitForEnter();
        return 0;
    }

    std::string archiveSourcePath = sys::Join({l.archivesPath, archiveDirName});
    if (sys::ListDirs(archiveSourcePath).empty()) userenv::MakeMinimalArchive(archiveDirName);
    msg::Print("\n");

    archive::ArchiveDirName = archiveDirName;
    archive::ArchiveSourcePath = archiveSourcePath;
    archive::ArchiveConfigPath = sys::Join({archiveSourcePath, "archive.json"});

    if (archiveDirName == currentBuild) {
        // The site folder holds this archive: the build only redoes what changed.
        archive::LoadBuildLog();
    } else {
        lib::CleanBuild(l.archiveBuildPath, l.buildPath);
    }

    liveconfig::ArchivePath = archiveSourcePath;
    liveconfig::Data = archive::ArchiveConfig();
    liveconfig::Init(archiveDirName);

    archive::Build("Build", false);
    service::Start(archiveDirName);
}

}  // namespace
}  // namespace vantorel

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    vantorel::sys::Exit(vantorel::run(argc, argv));
}
