// Shared pieces of the media and caption end-to-end tests: tiny media files
// made with the real ffmpeg, a probe of written media, a sandbox holding one
// archive, and cutters for the parts of a build transcript.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/harness.h"

namespace vantorel::e2e {

// Runs `argv` (found on PATH) with no input; returns its exit status and puts
// its standard output in `out` when given.
int RunTool(const std::vector<std::string>& argv, std::string* out = nullptr);

// A one-colour picture; the format follows the extension (.jpg, .png, .gif).
void MakeImage(const fs::path& file, int width, int height, const std::string& color = "red");
// A test-pattern video of `seconds` at 10 frames a second, 64x48 pixels:
// H.264 for ".mp4", the older "mpeg4" codec for any other extension.
void MakeVideo(const fs::path& file, double seconds);
// A video of exactly one frame (a tenth of a second), H.264.
void MakeOneFrameVideo(const fs::path& file);
// A sine tone of `seconds`; the format follows the extension (.wav, .mp3).
void MakeAudio(const fs::path& file, double seconds);

// What ffprobe says about the first stream of a media file; an empty codec
// when the file is missing or unreadable.
struct MediaInfo {
    std::string codec;
    int width = 0;
    int height = 0;
};
MediaInfo Probe(const fs::path& file);
// The packets of every stream of `file` as ffmpeg reads them, one hash a stream: the same for a
// video and its streams copied into another container layout.
std::string Packets(const fs::path& file);
// Whether the picture holds a pixel of exactly this RGB colour.
bool HasPixel(const fs::path& picture, unsigned char r, unsigned char g, unsigned char b);

// Whether `text` is well-formed UTF-8.
bool ValidUtf8(const std::string& text);

// Nanosecond modification time of a file, 0 when missing.
long long ModTimeNs(const fs::path& file);

// A sandbox with a working ffmpeg in the resources folder, a free service
// port and one archive "Solo" whose project folder is "01 Trips" / "Rome".
class ArchiveSandbox {
  public:
    ArchiveSandbox();

    // Starts the program once with `input` (Enter at the archive menu, then
    // "q" at the live options by default) and returns what it printed.
    RunOutput Start(const std::string& input = "\nq\n");
    // Replaces resources/ffmpeg/ffmpeg by one that answers "-version" and
    // fails on everything else, or restores the working one.
    void UseFailingFFmpeg();
    void UseWorkingFFmpeg();

    // The site's "build.json", parsed.
    nlohmann::json BuildLog() const;
    // The log entry whose source has this file name; null when there is none.
    nlohmann::json Entry(const std::string& sourceName) const;

    Sandbox sb;
    int port = 0;
    fs::path archive;      // the archive source folder
    fs::path project;      // archive / "01 Trips" / "Rome"
    fs::path siteProject;  // the project's folder in the site
};

// Readies `sb` for runs that build: the system ffmpeg as the static one, an
// "xdg-open" in `bin` that appends what it opens to `openedLog`, an archives
// folder and a configuration with a free port.
void PrepareWorks(Sandbox& sb, const fs::path& bin, const fs::path& openedLog);

// The entries of the sandbox's releases folder, sorted; with `namedOnly`,
// only those carrying a release's name (not a hidden temporary one).
std::vector<fs::path> ReleaseFolders(const Sandbox& sb, bool namedOnly);

// The lines of a build between the head rule and the closing rule.
std::string BuildLines(const std::string& out);
// What is printed after the "done" line: the warnings of the run.
std::string Warnings(const std::string& out);
// The head line and rule of a run, e.g. " Build 'Solo'" or " Update 'Solo' changes".
std::string Head(const std::string& line);

// Matches `text` against `pattern`, where each "{}" stands for any text
// without a line break; returns what the "{}" matched, in order.
std::optional<std::vector<std::string>> MatchWithHoles(const std::string& pattern,
                                                       const std::string& text);

inline const std::string kStarRule = " " + std::string(43, '*');
inline const std::string kWarningHeader = " WARNING ***********************************";
inline const std::string kInfoHeader = " INFO **************************************";
inline const std::string kFailIndent = "             > ";
// The message of a build without a media file at the archive root.
inline const std::string kMissingHomeFigure =
    "\n" + kInfoHeader + "\n Archive is missing the homepage figure files\n" +
    " a default placeholder image has been set.\n" + kStarRule + "\n\n";

}  // namespace vantorel::e2e
