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
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "archive/build.h"
#include "archive/buildfolder.h"
#include "archive/buildlog.h"
#include "archive/config.h"
#include "archive/journal.h"
#include "archive/settings.h"
#include "base/text.h"
#include "base/workers.h"
#include "changes/changes.h"
#include "console/commandline.h"
#include "console/input.h"
#include "ffmpeg/ffmpeg.h"
#include "ffmpegset/ffmpegset.h"
#include "json/json.h"
#include "liveconfig/liveconfig.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "msg/scripted.h"
#include "naming/archivetree.h"
#include "naming/layout.h"
#include "naming/names.h"
#include "naming/tutorial.h"
#include "searchdata/searchdata.h"
#include "service/service.h"
#include "sys/childguard.h"
#include "sys/folderlock.h"
#include "sys/sys.h"
#include "userenv/datahome.h"
#include "userenv/userenv.h"

namespace vantorel {
namespace {

constexpr const char* kVersion = "                          v1.4";
// The banner's version is the project's (CMakeLists.txt).
static_assert(std::string_view(kVersion).ends_with("v" VANTOREL_VERSION));

struct ProgramConfigData {
    std::string WorksPath;
    std::string ServicePort;
};

// The fields of "vantorel.json" in file order: the one list its writer and
// reader are made from.
template <typename Config, typename Visit>
void forEachField(Config& config, Visit&& visit) {
    visit("WorksPath", config.WorksPath);
    visit("ServicePort", config.ServicePort);
}

json::Value toJson(const ProgramConfigData& config) {
    json::Value v = json::Value::object();
    forEachField(config, [&v](const char* key, const std::string& field) { v[key] = field; });
    return v;
}

// Decodes "vantorel.json" at `configPath`; a damaged file ends the program
// with its path, the place of a syntax error and how to mend it.
ProgramConfigData decodeProgramConfig(const std::string& configPath, const std::string& content) {
    std::string error;
    std::size_t errorOffset = 0;
    std::optional<json::Value> value = json::Parse(content, error, nullptr, &errorOffset);
    if (!value) {
        const json::TextPlace place = json::PlaceOf(content, errorOffset);
        msg::ExitOnEvent(msg::ErrorProgramConfigFormat(configPath, place.line, place.column), error,
                         msg::NoteProgramConfigMend());
    }
    try {
        ProgramConfigData config;
        json::Object object(*value, "ProgramConfigData");
        forEachField(config,
                     [&object](const char* key, std::string& field) { object.Get(key, field); });
        return config;
    } catch (const json::DecodeError& e) {
        msg::ExitOnEvent(msg::ErrorProgramConfigFormat(configPath, 0, 0), e.what(),
                         msg::NoteProgramConfigMend());
    }
}

// The folder the program works from: the folder of the running executable,
// or the user's data folder when that one is read-only (an installed copy).
std::string programFolder() {
    char buf[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) {
        msg::ExitOnEvent(msg::ErrorProgramPath(),
                         sys::PathError("readlink", "/proc/self/exe", errno));
    }
    userenv::WorkingFolder folder =
        userenv::ChooseWorkingFolder(sys::Dir(std::string(buf, static_cast<std::size_t>(n))),
                                     VANTOREL_VERSION, userenv::DataHomeEnv::FromProcess());
    msg::ExitOnFailure(folder.failure);
    return folder.path;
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
    ProgramConfigData config = decodeProgramConfig(configPath, content);
    if (config.WorksPath.empty()) {
        msg::ExitOnEvent(msg::ErrorWorksPathEmpty(naming::ProgramConfigFile), "");
    }
    if (sys::NotExists(config.WorksPath)) {
        msg::ExitOnEvent(msg::ErrorWorksPathNotFound(config.WorksPath, naming::ProgramConfigFile),
                         "");
    }
    WorksFolders works;
    works.archivesPath = sys::Join({config.WorksPath, naming::ArchivesDir});
    if (sys::NotExists(works.archivesPath)) {
        msg::ExitOnMkDirError(works.archivesPath, sys::MkDir(works.archivesPath));
        msg::ArchivesDirCreated(works.archivesPath);
    }
    works.releasesPath = sys::Join({config.WorksPath, naming::ReleasesDir});
    if (config.ServicePort.empty()) {
        config.ServicePort = naming::DefaultPort;
        msg::ExitOnJsonWriteError(configPath, sys::WriteJsonFileIndent(toJson(config), configPath));
    } else {
        // Any decimal integer that fits in 64 bits; the text is used unchanged.
        // One that is no port number ends the start of the service.
        std::int64_t number = 0;
        if (std::string err = base::ParseInt(config.ServicePort, number); !err.empty()) {
            msg::ExitOnEvent(msg::ErrorConfigValue("ServicePort"), err);
        }
    }
    works.port = config.ServicePort;
    return works;
}

// The first start: the default works folder in the user's home, written to a
// new "vantorel.json".
WorksFolders makeProgramConfig(const std::string& configPath) {
    userenv::SetupResult setup = userenv::Setup(naming::UserWorksDir, naming::ArchivesDir);
    if (!setup.error.empty()) {
        msg::ExitOnEvent(msg::ErrorHomePath(naming::ArchivesDir, naming::ProgramConfigFile),
                         setup.error);
    }
    msg::ExitOnFailure(setup.failure);
    WorksFolders works;
    works.archivesPath = setup.archivesPath;
    works.firstRun = setup.firstRun;
    works.releasesPath = sys::Join({setup.userDir, naming::UserWorksDir, naming::ReleasesDir});
    works.port = naming::DefaultPort;
    ProgramConfigData config{sys::Join({setup.userDir, naming::UserWorksDir}), naming::DefaultPort};
    msg::ExitOnJsonWriteError(configPath, sys::WriteJsonFileIndent(toJson(config), configPath));
    return works;
}

// The build folder must hold the default asset folder with its default layout.
void checkDefaultAsset(const naming::Layout& l) {
    if (!sys::Exists(sys::Join({l.BuildPath, naming::DefaultAssetDir}))) {
        msg::ExitOnEvent(
            msg::ErrorDefaultAssetNotFound(naming::DefaultAssetDir,
                                           sys::Join({naming::ResourcesDir, naming::BuildDir})),
            "");
    }
    if (!sys::Exists(
            sys::Join({l.BuildPath, naming::DefaultAssetDir, naming::ThemeDir, naming::CssDir,
                       naming::LayoutDirName, naming::DefaultLayoutFile}))) {
        msg::ExitOnEvent(
            msg::ErrorDefaultLayoutNotFound(naming::DefaultLayoutFile, naming::DefaultAssetDir),
            "");
    }
}

// Reads or creates "vantorel.json" and lays out the folders.
naming::Layout programConfig(bool& firstRun) {
    naming::Layout l;
    l.ProgramPath = programFolder();
    l.ProgramConfigPath = sys::Join({l.ProgramPath, naming::ProgramConfigFile});
    l.ResourcesPath = sys::Join({l.ProgramPath, naming::ResourcesDir});
    l.FFmpegStaticDirPath = sys::Join({l.ResourcesPath, naming::FFmpegDir});
    l.FFmpegStaticPath = sys::Join({l.FFmpegStaticDirPath, "ffmpeg"});

    std::string content;
    WorksFolders works = sys::ReadFile(l.ProgramConfigPath, content)
                             ? readProgramConfig(l.ProgramConfigPath, content)
                             : makeProgramConfig(l.ProgramConfigPath);
    firstRun = works.firstRun;
    l.ArchivesPath = works.archivesPath;
    l.ReleasesPath = works.releasesPath;
    l.ServicePort = works.port;

    l.BuildPath = sys::Join({l.ResourcesPath, naming::BuildDir});
    l.ArchiveBuildPath = sys::Join({l.BuildPath, naming::ArchiveBuildDir});
    checkDefaultAsset(l);
    l.TimesLogPath = sys::Join({l.ArchiveBuildPath, naming::TimesLogFile});
    l.BuildLogPath = sys::Join({l.ArchiveBuildPath, naming::BuildLogFile});
    l.TutorialArchivePath = sys::Join({l.ResourcesPath, naming::ServiceDir, naming::TutorialDir});
    l.ViewFilePath = sys::Join({l.ProgramPath, naming::ViewFile});
    return l;
}

// Makes sure ffmpeg can run; returns the command the media tools use.
std::string chooseFFmpeg(const naming::Layout& l, const ffmpegset::StatusResult& status) {
    std::string relPath = sys::Join({naming::ResourcesDir, naming::FFmpegDir, "ffmpeg"});
    if (status.isPackaged) {
        if (!status.packagedWorks) {
            msg::ExitOnEvent(msg::ErrorExecFFmpeg(relPath), "");
        }
        return l.FFmpegStaticPath;
    }
    console::AnswerSet whiteList{"d"};
    if (status.systemWorks) whiteList.insert("s");
    msg::FFmpegPrintOptions(naming::ProgramName, sys::Join({naming::ProgramName, relPath}),
                            status.systemWorks);
    std::string choice = console::InputSelection(whiteList, false);
    if (choice == "d") {
        msg::ExitOnFailure(ffmpegset::Download({l.FFmpegStaticDirPath, l.FFmpegStaticPath}));
        return l.FFmpegStaticPath;
    }
    return "ffmpeg";
}

// Puts the placeholder home page back and ends after Enter.
int resetCurrentArchive(const naming::Layout& l, const std::string& archiveDirName) {
    archive::CleanBuild(l.ArchiveBuildPath, l.BuildPath);
    msg::ExitOnCopyFailure(sys::CopyFile(
        sys::Join({l.ResourcesPath, naming::ServiceDir, naming::HomeIndexPlaceholderFile}),
        sys::Join({l.BuildPath, naming::IndexFile})));
    msg::ResetCurrentArchive(archiveDirName);
    msg::PrintEnter2Exit();
    console::WaitForEnter();
    return 0;
}

// The archive menu, or the first archive when there is none.
userenv::MenuChoice chooseArchive(const naming::Layout& l, const std::string& currentBuild,
                                  bool currentChanged) {
    std::vector<std::string> archiveList = sys::ListDirs(l.ArchivesPath);
    if (!archiveList.empty()) {
        userenv::MenuChoice choice =
            userenv::MainMenu(l.ArchivesPath, archiveList, currentBuild, currentChanged);
        msg::ExitOnFailure(choice.failure);
        return choice;
    }
    userenv::NewArchive first = userenv::MakeFirstArchive(l.ArchivesPath, l.TutorialArchivePath);
    msg::ExitOnFailure(first.failure);
    userenv::MenuChoice choice;
    choice.archiveDirName = first.name;
    naming::SetTutorialPaths(l.ArchivesPath, sys::Join({naming::UserWorksDir, naming::ArchivesDir}),
                             choice.archiveDirName, naming::HtmlTextFile);
    return choice;
}

// The archive of a first build that was cut short before it wrote its logs,
// whose finished files its journal holds; or the empty text.
std::string interruptedArchive(const naming::Layout& l) {
    std::string archive = archive::JournalArchive(archive::JournalPath(l.BuildPath));
    if (archive.empty() || !sys::Exists(sys::Join({l.ArchivesPath, archive}))) return "";
    changes::UpdateArchivePath(sys::Join({l.ArchivesPath, archive}));
    return archive;
}

// Makes `archiveDirName` the site's archive, giving an archive without
// sections a minimal one, and readies the site folder: the working archive's
// build log is loaded, any other archive starts from a clean build folder.
void prepareArchive(archive::Site& site, const std::string& archiveDirName,
                    const std::string& currentBuild) {
    const naming::Layout& l = site.program.layout;
    archive::ArchiveSettings& settings = site.settings;
    settings.ArchiveDirName = archiveDirName;
    settings.ArchiveSourcePath = sys::Join({l.ArchivesPath, archiveDirName});
    settings.ArchiveConfigPath = sys::Join({settings.ArchiveSourcePath, naming::ArchiveConfigFile});
    if (sys::ListDirs(settings.ArchiveSourcePath).empty()) {
        msg::ExitOnFailure(userenv::MakeMinimalArchive(l.ArchivesPath, archiveDirName));
    }
    msg::PrintEmptyLine();

    if (archiveDirName == currentBuild) {
        // The site folder holds this archive: the build only redoes what changed.
        archive::LoadBuildLog(site);
    } else {
        archive::CleanBuild(l.ArchiveBuildPath, l.BuildPath);
    }
}

// The ffmpeg of a run without a console: the static one when present (it
// must run), else the system's; with neither the run ends, saying how to get one.
std::string unattendedFFmpeg(const naming::Layout& l, const ffmpegset::StatusResult& status) {
    std::string relPath = sys::Join({naming::ResourcesDir, naming::FFmpegDir, "ffmpeg"});
    if (status.isPackaged) {
        if (!status.packagedWorks) msg::ExitOnEvent(msg::ErrorExecFFmpeg(relPath), "");
        return l.FFmpegStaticPath;
    }
    if (status.systemWorks) return "ffmpeg";
    msg::ExitOnEvent(msg::ErrorNoFFmpegUnattended(naming::ProgramName, relPath), "");
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(path, ec);
}

// The folder name of the archive a scripted run names: a folder of the
// archives folder, given by its name or by a path to it.
std::string namedArchive(const naming::Layout& l, const std::string& given) {
    namespace fs = std::filesystem;
    bool plainName = given.find('/') == std::string::npos && given != "." && given != "..";
    std::string name = given;
    bool found = false;
    if (plainName) {
        found = isFolder(sys::Join({l.ArchivesPath, given}));
    } else {
        std::error_code ec;
        fs::path path = fs::absolute(given, ec).lexically_normal();
        if (!ec && !path.has_filename()) path = path.parent_path();
        fs::path parent = fs::canonical(path.parent_path(), ec);
        std::error_code archivesEc;
        fs::path archives = fs::canonical(l.ArchivesPath, archivesEc);
        name = path.filename().string();
        found = !ec && !archivesEc && parent == archives && name != "." && name != ".." &&
                isFolder(sys::Join({l.ArchivesPath, name}));
    }
    if (!found) {
        msg::ExitOnEvent(
            msg::ErrorArchiveNotFound(given, l.ArchivesPath, sys::ListDirs(l.ArchivesPath)), "");
    }
    return name;
}

// Holds the build folder for this process: two runs on one build folder
// would write the same site.
sys::FolderLock lockBuildFolder(const naming::Layout& l) {
    bool busy = false;
    std::string error;
    std::optional<sys::FolderLock> lock = sys::FolderLock::Take(l.BuildPath, busy, error);
    if (!lock && busy) msg::ExitOnEvent(msg::ErrorBuildFolderBusy(l.BuildPath), "");
    if (!lock) msg::ExitOnEvent(msg::ErrorBuildFolderLock(l.BuildPath), error);
    return std::move(*lock);
}

// The archive whose site the build folder holds, if any.
std::string workingArchive(const naming::Layout& l) {
    std::string currentBuild = changes::ReadAllLogs(l);
    if (currentBuild.empty()) currentBuild = interruptedArchive(l);
    return currentBuild;
}

// "build ARCHIVE" and "release ARCHIVE": the console's first build of the
// archive (and its release), with no question, preview or browser.
int runUnattended(archive::Site& site, const console::CommandLine& command) {
    const naming::Layout& l = site.program.layout;
    std::string archiveDirName = namedArchive(l, command.archive);
    std::string currentBuild = workingArchive(l);
    prepareArchive(site, archiveDirName, currentBuild);
    archive::ArchiveConfig(site);
    msg::ExitOnFailure(liveconfig::Init(site));

    archive::RunReport report =
        archive::Build(site, archive::RunKind::Build, archive::Caller::Start);
    if (command.command == console::Command::Release) {
        // As from the console: the release is an update of the site just built.
        report = archive::Build(site, archive::RunKind::Release, archive::Caller::Service);
    } else {
        // The page to open, for the script that goes on with the site.
        msg::PrintBuiltPageUnattended(
            sys::AbsolutePath(sys::Join({l.BuildPath, naming::IndexFile})));
    }
    // A site missing files for the disk's sake is a failed run, strict or not.
    if (report.failedWrites > 0) {
        msg::PrintWriteFailure(report.failedWrites);
        return 1;
    }
    if (command.strict && report.failedMedia > 0) {
        msg::PrintStrictFailure(report.failedMedia);
        return 1;
    }
    return 0;
}

int run(int argc, char** argv) {
    const console::CommandLine command =
        console::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (command.command) {
        case console::Command::Help:
            msg::PrintHelp(naming::ProgramName);
            return 0;
        case console::Command::Version:
            msg::PrintVersion(naming::ProgramName, VANTOREL_VERSION);
            return 0;
        case console::Command::Wrong:
            msg::PrintUsageError(naming::ProgramName, command.problem);
            return 2;
        default:
            break;
    }
    const bool unattended =
        command.command == console::Command::Build || command.command == console::Command::Release;
    msg::SetUnattended(unattended);

    bool firstRun = false;
    // Lives until the process ends: the preview service keeps using it.
    static archive::Site site;
    site.program.layout = programConfig(firstRun);
    std::optional<std::string> refusedJobs;
    site.program.mediaJobs = base::JobCount(std::getenv("VANTOREL_JOBS"), refusedJobs);
    if (refusedJobs) msg::PrintJobsRefused(*refusedJobs, site.program.mediaJobs);
    const naming::Layout& l = site.program.layout;
    const ffmpegset::Setting ffmpegSetting{l.FFmpegStaticDirPath, l.FFmpegStaticPath};
    ffmpegset::StatusResult status = ffmpegset::Status(ffmpegSetting, "ffmpeg");
    if (command.command == console::Command::FFmpegReport) {
        msg::ExitOnFailure(ffmpegset::AdminStatus(ffmpegSetting, status));
        return 0;
    }
    // Held until the process ends, however it ends.
    static sys::FolderLock buildFolderLock = lockBuildFolder(l);
    site.program.unattended = unattended;
    site.program.keepPrivateItems = command.withPrivate;
    site.program.siteAddress = command.siteAddress;
    site.program.ffmpegCmd = unattended ? unattendedFFmpeg(l, status) : chooseFFmpeg(l, status);
    std::string tokenError;
    std::optional<std::string> token = service::NewToken(tokenError);
    if (!token) msg::ExitOnEvent(msg::ErrorServiceToken(), tokenError);
    site.program.serviceToken = *token;

    msg::PrintStart(naming::ProgramName, kVersion);
    if (unattended) return runUnattended(site, command);
    if (firstRun) msg::PrintWelcome(l.ArchivesPath);

    std::string currentBuild = workingArchive(l);
    bool currentChanged = !currentBuild.empty() && changes::IsArchiveChanged();
    userenv::MenuChoice choice = chooseArchive(l, currentBuild, currentChanged);
    const std::string& archiveDirName = choice.archiveDirName;
    if (choice.resetCurrent) return resetCurrentArchive(l, archiveDirName);

    prepareArchive(site, archiveDirName, currentBuild);
    archive::ArchiveConfig(site);
    msg::ExitOnFailure(liveconfig::Init(site));

    archive::RunReport first =
        archive::Build(site, archive::RunKind::Build, archive::Caller::Start);
    static_cast<void>(first);  // the console shows the warnings; it goes on regardless
    msg::ExitOnFailure(service::Start(site));
    return 0;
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
