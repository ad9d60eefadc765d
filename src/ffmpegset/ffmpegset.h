// Which ffmpeg the program can use: the static one in the resources folder or
// the system's, and the download of a static one.
#pragma once

#include <string>

namespace vantorel::ffmpegset {

// Where the static ffmpeg lives. Made once at start and handed to every
// operation below.
struct Setting {
    std::string ffmpegDirPath;   // the ffmpeg folder of the resources folder
    std::string ffmpegFilePath;  // the static ffmpeg
};

struct StatusResult {
    bool isPackaged = false;     // the static ffmpeg file exists
    bool packagedWorks = false;  // it exists and answers "-version"
    bool systemWorks = false;    // the command `systemCmd` answers "-version"
};

// Checks the static ffmpeg of `setting` (not run when absent) and the system
// command `systemCmd`. Never fails.
StatusResult Status(const Setting& setting, const std::string& systemCmd);

// Runs `cmd -version`; returns an error text, empty when it started and
// ended with status 0.
std::string ffmpegCheck(const std::string& cmd);

// Fetches the static ffmpeg that "download.json" in the ffmpeg folder names
// for this system (sys::OS), verifies its SHA-256 digest, unpacks its tar
// archive into a temporary folder, checks the result there and only then
// moves it into the ffmpeg folder. Returns only when the static ffmpeg works;
// every failure removes what the download left in the ffmpeg folder and ends
// the program.
void Download(const Setting& setting);

// Prints the ffmpeg status report from the answers of Status, with a check of
// every download address of "download.json". Ends the program when that file
// is missing or malformed.
void AdminStatus(const Setting& setting, const StatusResult& status);

}  // namespace vantorel::ffmpegset
