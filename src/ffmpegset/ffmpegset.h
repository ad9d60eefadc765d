// Which ffmpeg the program can use: the static one in the resources folder or
// the system's, and the download of a static one.
#pragma once

#include <string>

namespace vantorel::ffmpegset {

// Operating-system name, handed over at start.
inline std::string OS = "linux";

struct StatusResult {
    bool isPackaged = false;     // the static ffmpeg file exists
    bool packagedWorks = false;  // it exists and answers "-version"
    bool systemWorks = false;    // the command `systemCmd` answers "-version"
};

// Checks the static ffmpeg at `ffmpegPath` (".exe" added on "windows" for the
// existence test) and the system command `systemCmd`. Never fails.
StatusResult Status(const std::string& ffmpegDirPath, const std::string& ffmpegPath,
                    const std::string& systemCmd);

// Runs `cmd -version`; returns an error text, empty when it started and
// ended with status 0.
std::string ffmpegCheck(const std::string& cmd);

// Fetches the static ffmpeg named in "download.json", verifies its SHA-256
// digest, unpacks it and checks that it runs. Returns only when it works;
// every failure ends the program.
void Download();

// Prints the ffmpeg status report from the three answers of Status, with a
// check of every download address of "download.json".
void AdminStatus(bool isPackaged, bool packagedWorks, bool systemWorks);

}  // namespace vantorel::ffmpegset
