// Console message catalogue: every text the program shows on its 44-column console, the
// printers that write them and the builders of the messages handed to the fatal end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::msg {

// Conventions of this module:
// - A printer writes its whole block with one call of Print, so the block reaches the console
//   at once and is flushed; a block that ends in a prompt has no line break after the prompt.
// - Nothing here reads input, and nothing ends the program.
// - Printers may be called from several threads at once; their blocks may then interleave.

// ---- Shared pieces of the layout, without line break. ----

inline constexpr std::string_view kIndent = "    ";
// Rules, headers and hints below are 44 characters wide, except the short dash rule.
inline constexpr std::string_view kDoubleRule = " ===========================================";
inline constexpr std::string_view kIndentedDoubleRule =
    "    ========================================";
inline constexpr std::string_view kStarRule = " *******************************************";
inline constexpr std::string_view kWarningHeader = " WARNING ***********************************";
inline constexpr std::string_view kInfoHeader = " INFO **************************************";
inline constexpr std::string_view kDashRule = " -------------------------------------------";
inline constexpr std::string_view kShortDashRule = "       -----------------------------";
inline constexpr std::string_view kLetterHint = "               Type a letter and press Enter";
inline constexpr std::string_view kNumberHint = "               Type a number and press Enter";
inline constexpr std::string_view kContinueHint = "                     Press Enter to continue";
inline constexpr std::string_view kExitHint = "                         Press Enter to exit";
inline constexpr std::string_view kWrongInputHint = "                     Wrong input, try again!";
inline constexpr std::string_view kPlainPrompt = ":";
inline constexpr std::string_view kIndentedPrompt = "    :";

// ---- Output. ----

// Receives every block the printers write.
using Sink = std::function<void(std::string_view)>;

// Replaces the destination of Print; an empty sink restores the default, which writes to
// standard output and flushes. Not safe while other threads print: call it at start or in tests.
void SetSink(Sink sink);

// Writes `text` unchanged to the calling thread's sink when it has one (see ThreadSink),
// otherwise to the current sink (by default: standard output, then a flush).
void Print(std::string_view text);

// While alive, sends what the calling thread prints to `sink` instead; the sink must outlive
// it. Nests: the previous thread sink comes back when it ends.
class ThreadSink {
  public:
    explicit ThreadSink(const Sink* sink);
    ~ThreadSink();
    ThreadSink(const ThreadSink&) = delete;
    ThreadSink& operator=(const ThreadSink&) = delete;

  private:
    const Sink* previous_;
};

// ---- Names on the console. ----

// `text` as a console line shows it: C0 control characters, DEL and C1 control characters
// (U+0080 to U+009F in UTF-8, or single bytes 0x80 to 0x9F outside a UTF-8 sequence) become
// escapes ("\n", "\r", "\t", "\x1b", "\x7f", "\u009b", "\x9b"), so that a name cannot move the
// cursor, retitle or clear the terminal, or start a line of its own. Every other byte is kept,
// backslashes and other bytes that are not UTF-8 included: an ordinary name comes back as it is,
// and escaping twice changes nothing more.
std::string ConsoleText(std::string_view text);

// ---- Printers. Each writes one block. Names, paths and error texts given to them are shown
// through ConsoleText; the printers' own line breaks stay. ----

// Reports that the archives folder `archivesPath` has been created in a configured works folder.
void ArchivesDirCreated(std::string_view archivesPath);

// The menu shown when the static ffmpeg is missing: its path `ffmpegRelPath`, the download
// option, the system-ffmpeg option only when `ffmpegSys`, quit, and the plain prompt.
void FFmpegPrintOptions(std::string_view programName, std::string_view ffmpegRelPath,
                        bool ffmpegSys);

// The start banner: program name `prog` followed directly by `version`.
void PrintStart(std::string_view prog, std::string_view version);

// The first-run greeting naming the new archives folder `archivesDir`.
void PrintWelcome(std::string_view archivesDir);

// Reports that the working archive `archiveDirName` has been reset.
void ResetCurrentArchive(std::string_view archiveDirName);

// Warns that asset folder `assetDir`, set in `configFile`, is missing from `relpath`, and that
// `defaultAssetDir` takes its place; ends with the continue hint.
void PrintCurrentAssetNotFound(std::string_view assetDir, std::string_view configFile,
                               std::string_view relpath, std::string_view defaultAssetDir);

// Warns that layout file `layoutFile`, set in `configFile`, is missing from `relpath`, and that
// `defaultLayoutFile` takes its place; ends with the continue hint.
void PrintCurrentLayoutNotFound(std::string_view layoutFile, std::string_view configFile,
                                std::string_view relpath, std::string_view defaultLayoutFile);

// Asks for the name of the "first" (when `first`) or "new" archive; ends with the indented
// prompt.
void PrintInputArchiveName(bool first);

// Warns that a typed archive name contains characters that are not allowed.
void PrintArchiveNameInvalidChars();

// Warns that an archive called `name` exists already.
void PrintArchiveNameExists(std::string_view name);

// The archive menu's line for `archiveName` with its size text `size` (may be empty), titled
// "Working archive" when `current`, and the Enter hint: update/view when `current` and
// `currentChanged`, view when only `current`, build otherwise.
void PrintMainBuild(std::string_view archiveName, std::string_view size, bool current,
                    bool currentChanged);

// The title of the archive list. Without a working archive it counts all `archivesNum`;
// with one it counts the others, writing a single other archive as "One".
void PrintListArchivesHeader(int archivesNum, bool isThereCurrent);

// One line of the archive list: "<num> : <name><size>" after the indent; `size` is the size text
// of the archive folder (may be empty).
void PrintListArchivesItem(std::string_view num, std::string_view name, std::string_view size);

// Closes the archive list with the number hint.
void PrintListArchivesFooter();

// The archive menu's options; the reset option only when `resetCurrent`. Ends with the indented
// prompt.
void PrintMenuOptions(bool resetCurrent);

// The goodbye printed when the user quits.
void PrintGoodbye();

// Warns that the service port changed from `oldPort` to `newPort`, which needs a full build;
// ends with the continue hint.
void PrintServicePortChanged(std::string_view oldPort, std::string_view newPort);

// A log of the program ("build.json", "time.json") that cannot be read: where
// it was, the reader's error, where the damaged file was kept (empty when it
// could not be kept), and that the site is built anew.
void PrintDamagedLog(std::string_view path, std::string_view kept, std::string_view error);

// The head of a run of `archive`: for `action` "Build" an "Update" line when `serviceCall`,
// otherwise a "Build" line; for "Release" a "Release" line; no title for any other action.
// The double rule follows in every case.
void PrintActionBuild(std::string_view action, std::string_view archive, bool serviceCall);

// Asks whether the private items of `archive` go into the release; ends with the plain prompt.
void PrintReleasePriv(std::string_view archive);

// The end of a run: "Update" when `isUpdate`, "Build" otherwise, with timeSpent(seconds).
void PrintBuilt(bool isUpdate, std::int64_t seconds);

// Reports the release of `archiveDir` into `relativePath`, with an advice to open it by hand
// when `errOpen`; ends with the PrintEnter2Exit block (it does not wait).
void PrintBuiltRelease(std::string_view archiveDir, std::string_view relativePath, bool errOpen);

// Module-internal (declared for tests): each item of `list` as a " * " line, then the star rule
// and an empty line.
void listWarnings(const std::vector<std::string>& list);

// Warns about project folder names with more than one '@', listing `list`.
void PrintProjectGroupWarnings(const std::vector<std::string>& list);

// Warns about source files that ffmpeg could not process, listing `list`.
void PrintFFmpegWarning(const std::vector<std::string>& list);

// The outputs that could not be written because their folder was full or
// read-only, each as "unable to ACTION NAME (FOLDER: CAUSE)".
void PrintDiskWriteWarning(const std::vector<std::string>& list);

// Warns about images whose size could not be read, listing `list`.
void PrintImageSizeWarning(const std::vector<std::string>& list);

// Informs about missing template files, listing `list`.
void PrintTemplateWarning(const std::vector<std::string>& list);

// Warns about pages of the site that could not be written, listing `list`.
void PrintPageWriteWarning(const std::vector<std::string>& list);

// Informs about orphan files in the archive folder, with their count, listing `list`.
void PrintOrphanFilesWarning(const std::vector<std::string>& list);

// Warns that the symbolic links `list`, whose targets lie outside the archive folder, have been
// skipped.
void PrintSkippedLinksWarning(const std::vector<std::string>& list);

// Warns that the text files `list` (captions, page texts, additional contents, tag lists) are
// larger than `limit` bytes and have been left out of the site; the limit is shown in whole MB.
void PrintTooLargeFilesWarning(const std::vector<std::string>& list, std::size_t limit);

// Warns that the home page has several figure files (`list`), of which one is supported.
void PrintHomefiguresWarning(const std::vector<std::string>& list);

// Informs that the home page figure is missing and a placeholder is used.
void PrintMissingHomefiguresWarning();
// A release's archive settings `keys` that still hold their placeholder, in
// the archive's "archive.json" at `archiveConfigPath`.
void PrintPlaceholderSettingsWarning(const std::vector<std::string>& keys,
                                     std::string_view archiveConfigPath);
// A release without a site address: how to get the sitemap and the feed.
void PrintNoSiteAddressNote(std::string_view archiveConfigPath);

// Informs that `archiveConfigFile` has been modified and a full build has been done.
void PrintConfigChangedWarning(std::string_view archiveConfigFile);

// Reports, from the watcher, that the archive has been modified; ends with the plain prompt.
void PrintArchiveChanged();

// Reports at start that the number of media jobs `value` (from VANTOREL_JOBS) was refused and
// `jobs` are used.
void PrintJobsRefused(std::string_view value, std::size_t jobs);

// ---- The scan's lines. A file's line is printed in pieces as its work goes on: the start, the
// marks, failure lines, and the line break. ----

// " [Section] <title>" and "   [Project] <title>", each a whole line.
void PrintSection(std::string_view title);
void PrintProject(std::string_view title);

// The start of a project file's line: the kind ("image", "video", "audio" or "doc")
// right-aligned in 11 columns, ": " and the file name.
void PrintMediaFile(std::string_view kind, std::string_view fileName);
// The start of the home figure's line: " [Homepage]: <name>".
void PrintHomeFigureFile(std::string_view name);

// The marks of a file's line.
enum class Mark { Set, Converting, Resize, SetPoster, CreatePoster, CreateWaveform };
void PrintMark(Mark mark);

// The end of a file's line.
void PrintLineEnd();

// A failure under a file's line: "\n             > Unable to <action> (<error>)\n".
void PrintMediaFailure(std::string_view action, std::string_view error);

// The carry-over's lines for a kept entry: " * Update caption: <name>" and
// " * Update poster: <name> (set poster)" or "(create poster)" when `created`.
void PrintUpdateCaption(std::string_view name);
void PrintUpdatePoster(std::string_view name, bool created);
// " * Update waveform: <name> (create waveform)": a waveform drawn again.
void PrintUpdateWaveform(std::string_view name);

// An item of the ffmpeg warnings: "unable to <action> <file> (<error>)".
std::string WarningUnable(std::string_view action, std::string_view file, std::string_view error);
// An item of the image size warnings: "<file> (<error>)".
std::string WarningImageSize(std::string_view file, std::string_view error);

// The note shown once the service runs: where to set the content of `archiveName`, and, when
// `errOpenBrowser`, to open the ViewFile page by hand.
void PrintServiceMessage(std::string_view archiveName, bool errOpenBrowser);

// The live options menu. The caption option reads "disable" when `emptyCaptions`, else
// "enable", and "template" when `captionsTemplate`, else "empty"; the asset and layout options
// appear only when more than one asset folder (`assetsNum`) or layout file (`layoutsNum`)
// exists. Ends with the plain prompt.
void PrintLiveOptions(bool emptyCaptions, bool captionsTemplate, int assetsNum, int layoutsNum);

// The head of the asset-folder or layout-file list: "Select `context`" and the entry
// `currentNum` that keeps `current`.
void PrintChangeAssetLayoutHeader(std::string_view context, std::string_view currentNum,
                                  std::string_view current);

// One choice of the asset or layout list: its number and the folder or file name.
struct NumberedName {
    std::string num;
    std::string name;
};

// The choices of the asset or layout list, one "<num> : <name>" line each after the indent, in
// the order given.
void PrintChangeAssetLayoutItems(const std::vector<NumberedName>& items);

// Closes the asset or layout list with the number hint and the indented prompt.
void PrintChangeAssetLayoutFooter();

// Refuses an answer and repeats the prompt: the indented one when `indent`, else the plain one.
void PrintWrongInput(bool indent);

// The double rule and the exit hint, shown before waiting for a last Enter.
void PrintEnter2Exit();

// An empty line, printed after a menu answer has been read.
void PrintEmptyLine();

// The head of the fatal end: the double rule, an empty line, " <message>" and, when `osErr` is
// not empty, " <osErr>" on a line of its own; then, when `note` is not empty, an empty line and
// the note as it is. PrintEnter2Exit follows it.
void PrintFatalEvent(std::string_view message, std::string_view osErr, std::string_view note = {});

// ---- The ffmpeg download and the ffmpeg status report. ----

// The download entry's `info` line, shown when the download begins.
void PrintDownloadInfo(std::string_view info);
// The steps of the download, each a tab-indented line: downloaded, extracting, extracted.
void PrintDownloaded();
void PrintExtracting();
void PrintExtracted();
// The end of a successful download: an empty line and a tab-indented continue hint, without
// line break.
void PrintDownloadContinue();

// The head of the status report: whether the static ffmpeg is packaged and works and whether
// the system ffmpeg works, each false answer written with "*not* ".
void PrintFFmpegStatus(bool isPackaged, bool packagedWorks, bool systemWorks);
// The title of the check of the download addresses.
void PrintDownloadsCheck();
// One checked address: the entry for `os` gave no response, or answered `statusLine` (the code
// and its reason phrase).
void PrintDownloadNoResponse(std::string_view os);
void PrintDownloadResponse(std::string_view statusLine, std::string_view os);
// Closes the status report with the double rule and an empty line.
void PrintDownloadsCheckEnd();

// ---- Texts. ----

// The duration suffix of PrintBuilt: empty for 0 seconds or less, " in N sec" up to 60,
// " in M:S min" above (no zero padding).
std::string timeSpent(std::int64_t seconds);

// The message for a static ffmpeg at `ffmpegRelPath` that does not start.
std::string ErrorExecFFmpeg(std::string_view ffmpegRelPath);

// ---- Message builders for the fatal end. Each returns its message, ending in a line break;
// the names and paths in it are shown through ConsoleText. ----

// The program configuration file at `path` does not read: a syntax error at
// `line` and `column` (both from 1; a `line` of 0 names no place, as for a
// value of the wrong kind).
std::string ErrorProgramConfigFormat(std::string_view path, std::size_t line, std::size_t column);
// The line under it that says how to mend the file.
std::string NoteProgramConfigMend();

// JSON syntax error in `file`.
std::string ErrorJsonFormat(std::string_view file);
// A configuration value named `ctx` that is not a number.
std::string ErrorConfigValue(std::string_view ctx);
// The site address setting `ctx` holds no absolute http(s) address.
std::string ErrorConfigAddress(std::string_view ctx);
// "WorksPath" missing in the configuration file `jsonFile`.
std::string ErrorWorksPathEmpty(std::string_view jsonFile);
// Works folder `archivesPath`, configured in `jsonFile`, not found; names ReadmeFile.
std::string ErrorWorksPathNotFound(std::string_view archivesPath, std::string_view jsonFile);
// The home folder cannot be found: asks to create `archivesDir` and `jsonFile` by hand; names
// ReadmeFile.
std::string ErrorHomePath(std::string_view archivesDir, std::string_view jsonFile);
// The default asset folder `defaultAssetDir` is missing from `relPath`.
std::string ErrorDefaultAssetNotFound(std::string_view defaultAssetDir, std::string_view relPath);
// The default layout file `defaultLayoutFile` is missing from the asset folder `defaultAsset`.
std::string ErrorDefaultLayoutNotFound(std::string_view defaultLayoutFile,
                                       std::string_view defaultAsset);
// Folder `dir` could not be created.
std::string ErrorMakingDir(std::string_view dir);
// Tree `src` could not be copied to `dest`.
std::string ErrorCopyDir(std::string_view src, std::string_view dest);
// File `src` could not be copied to `dest`; `ctx` tells which step failed.
std::string ErrorCopyFile(std::string_view ctx, std::string_view src, std::string_view dest);
// The note of a failed release's fatal end, after its error: the unfinished release was
// removed, or its folder `path` is to be deleted by hand.
std::string NoteReleaseRemoved();
std::string NoteReleaseNotRemoved(std::string_view path);
// A JSON error of step `what` (e.g. "WriteFile(sys)", "Unmarshal(log)") on `path`.
std::string ErrorJsonSys(std::string_view what, std::string_view path);
// File `file` not found.
std::string ErrorFileNotFound(std::string_view file);
// Service port `port` seems busy; names ProgramConfigFile.
std::string ErrorService(std::string_view port);
// Service port `port` is no port number from 1 to 65535; names ProgramConfigFile.
std::string ErrorServicePortInvalid(std::string_view port);
// The search data file `path` could not be written.
std::string ErrorWriteSearchData(std::string_view path);
// The archive configuration `archiveConfigFile` was changed by hand and a restart is needed.
std::string WarningConfigChanged(std::string_view archiveConfigFile);
// The folder of the running program cannot be found.
std::string ErrorProgramPath();
// The program's folder is read-only and its per-user data folder `path` could not be made or
// brought up to date.
std::string ErrorDataFolder(std::string_view path);
// The program's folder is read-only and no home folder is known to hold its data folder.
std::string ErrorDataHome();
// The system gave no random numbers for the service token.
std::string ErrorServiceToken();

// The download of the static ffmpeg: the file for it cannot be created, or the body cannot be
// written into it; `url` gave no response.
std::string ErrorDownloadCreate();
std::string ErrorDownloadCopy();
std::string ErrorInternet(std::string_view url);
// The downloaded file's SHA-256 digest is missing from "download.json" or differs from it.
std::string ErrorDownloadVerification();
// "tar" could not unpack the ffmpeg.
std::string ErrorTarExtract();
// The unpacked ffmpeg does not answer "-version".
std::string ErrorFFmpegNoResponse();

}  // namespace vantorel::msg
