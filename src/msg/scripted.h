// The texts of the command line and of runs without a console: help,
// version, usage, and what a scripted build or release says.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::msg {

// Whether the program runs without a console: a scripted build or release
// never reads standard input, so the fatal end and the pauses do not wait
// for Enter. Set once at start, before any thread runs.
void SetUnattended(bool unattended);
bool Unattended();

// The text of "--help" and the line of "--version" (standard output).
void PrintHelp(std::string_view program);
void PrintVersion(std::string_view program, std::string_view version);

// A command line the program cannot run: what is wrong and the usage line,
// on standard error.
void PrintUsageError(std::string_view program, std::string_view problem);

// The archive named for a scripted run is not a folder in the archives folder,
// which holds `archives`.
std::string ErrorArchiveNotFound(std::string_view archive, std::string_view archivesPath,
                                 const std::vector<std::string>& archives);

// Another run of the program (the console program or a scripted run) is
// using the build folder `buildPath`.
std::string ErrorBuildFolderBusy(std::string_view buildPath);
// The build folder `buildPath` cannot be opened or locked.
std::string ErrorBuildFolderLock(std::string_view buildPath);

// A scripted run found no ffmpeg it can use.
std::string ErrorNoFFmpegUnattended(std::string_view program, std::string_view staticRelPath);

// A scripted release of an archive with private items: they are left out,
// or kept because "--with-private" was given.
void PrintPrivateItemsUnattended(std::string_view archive, bool kept);

// The end of a scripted release: the summary, then the release folder's
// absolute path alone on the last line.
void PrintReleasedUnattended(std::string_view archive, std::string_view relativePath,
                             std::string_view absolutePath);

// `count` files of the site could not be written, for a full or read-only
// disk or a page that failed (standard error).
// The last line of a scripted build: the absolute path of the site's home page.
void PrintBuiltPageUnattended(std::string_view absolutePath);

void PrintWriteFailure(std::size_t count);

// "--strict": `count` media files failed to convert (standard error).
void PrintStrictFailure(std::size_t count);

}  // namespace vantorel::msg
