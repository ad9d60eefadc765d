// The texts of the command line and of runs without a console.
#include "msg/scripted.h"

#include <atomic>
#include <cstdio>

#include "msg/msg.h"

namespace vantorel::msg {

namespace {

// Holds the wording of command-line runs and one process-wide flag that says whether the run is
// unattended. The Error functions only build a text and hand it back, so their caller decides
// where it goes, while the Print functions write at once. Help, version and results go through
// Print; usage errors and failure counts go through printStderr. That split keeps the last line of
// a build or release usable by a script that reads the output.
std::atomic<bool> unattendedRun{false};

// Flushes stdout first, so that text printed earlier comes before this one when both streams end
// in the same terminal or file. fwrite takes the length from the string, so a percent sign in a
// file name is plain text and not a format.
void printStderr(const std::string& text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// Shared by PrintHelp and PrintUsageError, so both show the same synopsis. The text ends with its
// own newline, and callers append directly after it.
std::string usageLine(std::string_view program) {
    std::string p(program);
    return "usage: " + p + " [ffmpeg | build ARCHIVE [--strict] | release ARCHIVE [--strict] " +
           "[--with-private] [--site-address URL] | --help | --version]\n";
}

}  // namespace

void SetUnattended(bool unattended) {
    // An atomic store, so Unattended can be called from another thread without a lock.
    unattendedRun = unattended;
}

bool Unattended() {
    return unattendedRun.load();
}

void PrintHelp(std::string_view program) {
    std::string p(program);
    // The whole help goes out in one Print call. Commands and options stand both here and in
    // usageLine, so a new one has to be added in both places.
    Print(usageLine(program) +
          "\n"
          "Builds a static website from an archive of photos, videos, sounds and notes.\n"
          "\n"
          "Without arguments " +
          p +
          " starts its console: choose an archive, build it,\n"
          "and keep the site up to date in the browser while you work.\n"
          "\n"
          "Commands:\n"
          "  ffmpeg             report which ffmpeg the program can use\n"
          "  build ARCHIVE      build the archive once and exit\n"
          "  release ARCHIVE    build the archive and release it into a dated folder;\n"
          "                     the release folder's path is the last line printed\n"
          "  --help, help       show this text\n"
          "  --version, version show the program's version\n"
          "\n"
          "ARCHIVE is a folder name in the archives folder, or a path to such a folder.\n"
          "Build and release never read standard input, start no preview service and\n"
          "open no browser. When the program's resources hold no ffmpeg, they use the\n"
          "system's ffmpeg.\n"
          "\n"
          "Options of build and release:\n"
          "  --strict           a media file that fails to convert fails the run\n"
          "  --with-private     (release) keep the archive's private items in the release;\n"
          "                     without it they are left out\n"
          "  --site-address URL (release) the site's public address, such as\n"
          "                     https://example.org/photos/, for this release; it stands\n"
          "                     in for SiteAddress in archive.json and makes the sitemap,\n"
          "                     the feed and the pages' absolute links\n"
          "\n"
          "Exit status:\n"
          "  0  success (a media file that failed to convert is a warning)\n"
          "  1  the run ended with an error, a file of the site could not be written\n"
          "     (a full or read-only disk), or --strict and a conversion failed\n"
          "  2  wrong command line\n"
          "\n"
          "Environment:\n"
          "  VANTOREL_JOBS      how many media files are converted at once\n");
}

void PrintVersion(std::string_view program, std::string_view version) {
    Print(std::string(program) + " " + std::string(version) + "\n");
}

void PrintUsageError(std::string_view program, std::string_view problem) {
    // Three parts in order: the problem, the synopsis, and a pointer to the full help. Only the
    // problem passes through ConsoleText; the program name is used as given.
    printStderr(std::string(program) + ": " + ConsoleText(problem) + "\n" + usageLine(program) +
                "Try '" + std::string(program) + " --help' for more.\n");
}

std::string ErrorArchiveNotFound(std::string_view archive, std::string_view archivesPath,
                                 const std::vector<std::string>& archives) {
    std::string text = "The archive '" + ConsoleText(archive) +
                       "' is not a folder in the archives folder\n " + ConsoleText(archivesPath) +
                       "\n";
    // With no archive to list, the message ends here with a hint on how to make one.
    if (archives.empty()) {
        return text + " It holds no archive yet: start vantorel without arguments to make one.\n";
    }
    text += " Its archives:";
    // The newline comes before each name, so the list ends without one and the return adds it.
    // Archives a and b give the heading line, then a and b each on a line indented by three
    // spaces.
    for (const std::string& name : archives) text += "\n   " + ConsoleText(name);
    return text + "\n";
}

std::string ErrorBuildFolderBusy(std::string_view buildPath) {
    return "Another vantorel is using the build folder\n " + ConsoleText(buildPath) +
           "\n Wait until it ends (or quit it), then try again.\n";
}

std::string ErrorBuildFolderLock(std::string_view buildPath) {
    // Unlike ErrorBuildFolderBusy this gives no advice to wait, because no other run is known to
    // hold the folder.
    return "The build folder cannot be locked for this run\n " + ConsoleText(buildPath) + "\n";
}

std::string ErrorNoFFmpegUnattended(std::string_view program, std::string_view staticRelPath) {
    std::string p(program);
    // Names both places an ffmpeg can come from, the file at staticRelPath and the system's, so
    // the text is true only after both have failed.
    return "No ffmpeg to convert media: " + ConsoleText(staticRelPath) +
           " is missing\n and the system's ffmpeg does not run.\n Install your distribution's "
           "ffmpeg package, or start '" +
           p + "' without arguments\n and choose the download; '" + p +
           " ffmpeg' shows what it finds.\n";
}

void PrintPrivateItemsUnattended(std::string_view archive, bool kept) {
    Print(std::string(" Archive '") + ConsoleText(archive) + "' contains private item/s: " +
          (kept ? "kept in the release (--with-private)\n" : "left out of the release\n"));
}

void PrintReleasedUnattended(std::string_view archive, std::string_view relativePath,
                             std::string_view absolutePath) {
    // The paths inside the summary pass through ConsoleText, but the absolute path after the
    // closing rule is written as it is, so a script can use that line directly. Output added after
    // it would break the promise in the help text.
    Print(std::string("\n") + std::string(kDoubleRule) + "\n The archive '" + ConsoleText(archive) +
          "' has been released in\n " + ConsoleText(relativePath) + "\n" +
          std::string(kDoubleRule) + "\n" + std::string(absolutePath) + "\n");
}

void PrintBuiltPageUnattended(std::string_view absolutePath) {
    // Not passed through ConsoleText, for the same reason as the last line of
    // PrintReleasedUnattended.
    Print(std::string(absolutePath) + "\n");
}

void PrintWriteFailure(std::size_t count) {
    // A count of 1 gives "1 file", any other count "files". Zero is not filtered out and would
    // still print, so call this only after a failure.
    printStderr(std::to_string(count) + " file" + (count == 1 ? "" : "s") +
                " could not be written: the site is incomplete\n");
}

void PrintStrictFailure(std::size_t count) {
    // Only reports; the exit status is left to the caller.
    printStderr("--strict: " + std::to_string(count) + " media file" + (count == 1 ? "" : "s") +
                " failed to convert\n");
}

}  // namespace vantorel::msg
