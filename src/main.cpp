// vantorel: builds a static website from an archive of photos, videos, sounds
// and notes, then keeps it up to date while the user works.
//
// The entry module: it reads the program configuration, lays out the folders,
// makes sure an ffmpeg is available, lets the user choose an archive and
// prepares the build.

#include <malloc.h>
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
#include "archive/journal.h"
#include "archive/settings.h"
#include "ffmpeg/ffmpeg.h"
#include "ffmpegset/ffmpegset.h"
#include "json/json.h"
#include "lib/housekeeping.h"
#include "lib/input.h"
#include "lib/layout.h"
#include "lib/names.h"
#include "lib/text.h"
#include "lib/tutorial.h"
#include "lib/workers.h"
#include "liveconfig/liveconfig.h"
#include "log/log.h"
#include "msg/msg.h"
#include "searchdata/searchdata.h"
#include "service/service.h"
#include "sys/childguard.h"
#include "sys/sys.h"
#include "userenv/userenv.h"

namespace vantorel {
namespace {

constexpr const char* kVersion = "                          v1.4";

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
    return sys::DecodeJsonOrExit(content, msg::ErrorJsonFormat(lib::ProgramConfigFile),
                                 [](const json::Value& value) {
                                     ProgramConfigData config;
                                     json::Object object(value, "ProgramConfigData");
                                     object.Get("WorksPath", config.WorksPath);
                                     object.Get("ServicePort", config.ServicePort);
                                     return config;
                                 });
}

// The folder of the running executable.
std::string programFolder() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) {
        sys::ExitOnEvent(msg::ErrorProgramPath(),
                         sys::PathError("readlink", "/proc/self/exe", errno));
    }
    return sys::Dir(std::string(buf, static_cast<std::size_t>(n)));
}

// What "vantorel.json" gives: the works folder's two folders and the port.
struct WorksFolders {
    std::string archivesPath;
    std::string releasesPath;
    std::string port;
    bool firstRun = false;
};

// Reads an existing "vantorel.json": the works folder must exist; its
// archives folder is made when missing and an empty port gets the default.
WorksFolders readProgramConfig(const std::string& configPath, const std::string& content) {
    ProgramConfigData config = decodeProgramConfig(content);
    if (config.WorksPath.empty()) {
        sys::ExitOnEvent(msg::ErrorWorksPathEmpty(lib::ProgramConfigFile), "");
    }
    if (sys::NotExists(config.WorksPath)) {
        sys::ExitOnEvent(msg::ErrorWorksPathNotFound(config.WorksPath, lib::ProgramConfigFile), "");
    }
    WorksFolders works;
    works.archivesPath = sys::Join({config.WorksPath, lib::ArchivesDir});
    if (sys::NotExists(works.archivesPath)) {
        sys::MkDir(works.archivesPath);
        msg::ArchivesDirCreated(works.archivesPath);
    }
    works.releasesPath = sys::Join({config.WorksPath, lib::ReleasesDir});
    if (config.ServicePort.empty()) {
        config.ServicePort = lib::DefaultPort;
        sys::WriteJsonFileIndent(toJson(config), configPath);
    } else {
        // Any decimal integer that fits in 64 bits; the text is used unchanged.
        // One that is no port number ends the start of the service.
        std::int64_t number = 0;
        if (std::string err = lib::ParseInt(config.ServicePort, number); !err.empty()) {
            sys::ExitOnEvent(msg::ErrorConfigValue("ServicePort"), err);
        }
    }
    works.port = config.ServicePort;
    return works;
}

// The first start: the default works folder in the user's home, written to a
// new "vantorel.json".
WorksFolders makeProgramConfig(const std::string& configPath) {
    userenv::SetupResult setup =
        userenv::Setup(lib::UserWorksDir, lib::ArchivesDir, std::string(sys::OS));
    if (!setup.error.empty()) {
        sys::ExitOnEvent(msg::ErrorHomePath(lib::ArchivesDir, lib::ProgramConfigFile), setup.error);
    }
    WorksFolders works;
    works.archivesPath = setup.archivesPath;
    works.firstRun = setup.firstRun;
    works.releasesPath = sys::Join({setup.userDir, lib::UserWorksDir, lib::ReleasesDir});
    works.port = lib::DefaultPort;
    ProgramConfigData config{sys::Join({setup.userDir, lib::UserWorksDir}), lib::DefaultPort};
    sys::WriteJsonFileIndent(toJson(config), configPath);
    return works;
}

// The build folder must hold the default asset folder with its default layout.
void checkDefaultAsset(const lib::Layout& l) {
    if (!sys::Exists(sys::Join({l.BuildPath, lib::DefaultAssetDir}))) {
        sys::ExitOnEvent(msg::ErrorDefaultAssetNotFound(
                             lib::DefaultAssetDir, sys::Join({lib::ResourcesDir, lib::BuildDir})),
                         "");
    }
    if (!sys::Exists(sys::Join({l.BuildPath, lib::DefaultAssetDir, lib::ThemeDir, lib::CssDir,
                                lib::LayoutDirName, lib::DefaultLayoutFile}))) {
        sys::ExitOnEvent(
            msg::ErrorDefaultLayoutNotFound(lib::DefaultLayoutFile, lib::DefaultAssetDir), "");
    }
}

// Reads or creates "vantorel.json" and lays out the folders.
lib::Layout programConfig(bool& firstRun) {
    lib::Layout l;
    l.ProgramPath = programFolder();
    l.ProgramConfigPath = sys::Join({l.ProgramPath, lib::ProgramConfigFile});
    l.ResourcesPath = sys::Join({l.ProgramPath, lib::ResourcesDir});
    l.FFmpegStaticDirPath = sys::Join({l.ResourcesPath, lib::FFmpegDir});
    l.FFmpegStaticPath = sys::Join({l.FFmpegStaticDirPath, "ffmpeg"});

    std::string content;
    WorksFolders works = sys::ReadFile(l.ProgramConfigPath, content)
                             ? readProgramConfig(l.ProgramConfigPath, content)
                             : makeProgramConfig(l.ProgramConfigPath);
    firstRun = works.firstRun;
    l.ArchivesPath = works.archivesPath;
    l.ReleasesPath = works.releasesPath;
    l.ServicePort = works.port;

    l.BuildPath = sys::Join({l.ResourcesPath, lib::BuildDir});
    l.ArchiveBuildPath = sys::Join({l.BuildPath, lib::ArchiveBuildDir});
    checkDefaultAsset(l);
    l.TimesLogPath = sys::Join({l.ArchiveBuildPath, lib::TimesLogFile});
    l.BuildLogPath = sys::Join({l.ArchiveBuildPath, lib::BuildLogFile});
    l.TutorialArchivePath = sys::Join({l.ResourcesPath, lib::ServiceDir, lib::TutorialDir});
    l.ViewFilePath = sys::Join({l.ProgramPath, lib::ViewFile});
    return l;
}

// Makes sure ffmpeg can run; returns the command the media tools use.
std::string chooseFFmpeg(const lib::Layout& l, const ffmpegset::StatusResult& status) {
    std::string relPath = sys::Join({lib::ResourcesDir, lib::FFmpegDir, "ffmpeg"});
    if (status.isPackaged) {
        if (!status.packagedWorks) {
            sys::ExitOnEvent(msg::ErrorExecFFmpeg(relPath, sys::OS), "");
        }
        return l.FFmpegStaticPath;
    }
    lib::AnswerSet whiteList{"d"};
    if (status.systemWorks) whiteList.insert("s");
    msg::FFmpegPrintOptions(lib::ProgramName, sys::Join({lib::ProgramName, relPath}), sys::OS,
                            status.systemWorks);
    std::string choice = lib::InputSelection(whiteList, false);
    if (choice == "d") {
        ffmpegset::Download({l.FFmpegStaticDirPath, l.FFmpegStaticPath, std::string(sys::OS)});
        return l.FFmpegStaticPath;
    }
    return "ffmpeg";
}

// Puts the placeholder home page back and ends after Enter.
int resetCurrentArchive(const lib::Layout& l, const std::string& archiveDirName) {
    lib::CleanBuild(l.ArchiveBuildPath, l.BuildPath);
    sys::CopyFile(sys::Join({l.ResourcesPath, lib::ServiceDir, lib::HomeIndexPlaceholderFile}),
                  sys::Join({l.BuildPath, lib::IndexFile}));
    msg::ResetCurrentArchive(archiveDirName);
    msg::PrintEnter2Exit();
    lib::WaitForEnter();
    return 0;
}

// The archive menu, or the first archive when there is none.
userenv::MenuChoice chooseArchive(const lib::Layout& l, const std::string& currentBuild,
                                  bool currentChanged) {
    std::vector<std::string> archiveList = sys::ListDirs(l.ArchivesPath);
    if (!archiveList.empty()) {
        return userenv::MainMenu(l.ArchivesPath, archiveList, currentBuild, currentChanged);
    }
    userenv::MenuChoice choice;
    choice.archiveDirName = userenv::MakeFirstArchive(l.ArchivesPath, l.TutorialArchivePath);
    lib::SetTutorialPaths(l.ArchivesPath, sys::Join({lib::UserWorksDir, lib::ArchivesDir}),
                          choice.archiveDirName, lib::HtmlTextFile);
    return choice;
}

// The archive of a first build that was cut short before it wrote its logs,
// whose finished files its journal holds; or the empty text.
std::string interruptedArchive(const lib::Layout& l) {
    std::string archive = archive::JournalArchive(archive::JournalPath(l.BuildPath));
    if (archive.empty() || !sys::Exists(sys::Join({l.ArchivesPath, archive}))) return "";
    log::UpdateArchivePath(sys::Join({l.ArchivesPath, archive}));
    return archive;
}

// Makes `archiveDirName` the site's archive, giving an archive without
// sections a minimal one, and readies the site folder: the working archive's
// build log is loaded, any other archive starts from a clean build folder.
void prepareArchive(archive::Site& site, const std::string& archiveDirName,
                    const std::string& currentBuild) {
    const lib::Layout& l = site.layout;
    archive::ArchiveSettings& settings = site.settings;
    settings.ArchiveDirName = archiveDirName;
    settings.ArchiveSourcePath = sys::Join({l.ArchivesPath, archiveDirName});
    settings.ArchiveConfigPath = sys::Join({settings.ArchiveSourcePath, lib::ArchiveConfigFile});
    if (sys::ListDirs(settings.ArchiveSourcePath).empty()) {
        userenv::MakeMinimalArchive(l.ArchivesPath, archiveDirName);
    }
    msg::PrintEmptyLine();

    if (archiveDirName == currentBuild) {
        // The site folder holds this archive: the build only redoes what changed.
        archive::LoadBuildLog(site);
    } else {
        lib::CleanBuild(l.ArchiveBuildPath, l.BuildPath);
    }
}

int run(int argc, char** argv) {
    bool firstRun = false;
    // Lives until the process ends: the preview service keeps using it.
    static archive::Site site;
    site.layout = programConfig(firstRun);
    std::optional<std::string> refusedJobs;
    site.mediaJobs = lib::JobCount(std::getenv("VANTOREL_JOBS"), refusedJobs);
    if (refusedJobs) msg::PrintJobsRefused(*refusedJobs, site.mediaJobs);
    const lib::Layout& l = site.layout;
    const ffmpegset::Setting ffmpegSetting{l.FFmpegStaticDirPath, l.FFmpegStaticPath,
                                           std::string(sys::OS)};
    ffmpegset::StatusResult status = ffmpegset::Status(ffmpegSetting, "ffmpeg");
    if (argc == 2 && std::string(argv[1]) == "ffmpeg") {
        ffmpegset::AdminStatus(ffmpegSetting, status);
        return 0;
    }
    site.ffmpegCmd = chooseFFmpeg(l, status);
    site.serviceToken = service::NewToken();

    msg::PrintStart(lib::ProgramName, kVersion);
    if (firstRun) msg::PrintWelcome(l.ArchivesPath);

    std::string currentBuild = log::ReadAllLogs(l);
    if (currentBuild.empty()) currentBuild = interruptedArchive(l);
    bool currentChanged = !currentBuild.empty() && log::IsArchiveChanged();
    userenv::MenuChoice choice = chooseArchive(l, currentBuild, currentChanged);
    const std::string& archiveDirName = choice.archiveDirName;
    if (choice.resetCurrent) return resetCurrentArchive(l, archiveDirName);

    prepareArchive(site, archiveDirName, currentBuild);
    archive::ArchiveConfig(site);
    liveconfig::Init(site);

    archive::Build(site, archive::RunKind::Build, archive::Caller::Start);
    service::Start(site);
}

}  // namespace
}  // namespace vantorel

int main(int argc, char** argv) {
    // Before any thread starts: the guard is forked from this process.
    vantorel::sys::StartChildGuard();
    std::signal(SIGPIPE, SIG_IGN);
    // One allocator pool for every thread: the first build runs on this
    // thread and later ones on the service's, and a pool per thread would
    // keep the peak of each.
    ::mallopt(M_ARENA_MAX, 1);
    vantorel::sys::Exit(vantorel::run(argc, argv));
}
