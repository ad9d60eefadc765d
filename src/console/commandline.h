// What the command line asks the program to do.
#pragma once

#include <string>
#include <vector>

namespace vantorel::console {

enum class Command {
    Interactive,   // the console program: no argument, or one it does not know
    FFmpegReport,  // "ffmpeg": the ffmpeg status report
    Build,         // "build ARCHIVE": one build, no preview, no prompt
    Release,       // "release ARCHIVE": a build and a release, no prompt
    Help,          // "--help"
    Version,       // "--version"
    Wrong,         // a command line the program cannot run: usage, status 2
};

struct CommandLine {
    Command command = Command::Interactive;
    std::string archive;       // the archive of a build or release
    bool strict = false;       // "--strict": a failed conversion fails the run
    bool withPrivate = false;  // "--with-private": a release keeps private items
    std::string siteAddress;   // "--site-address URL": the release's public address
    std::string problem;       // why a Wrong command line is wrong
};

// Reads the arguments after the program's name. Words the program does not
// know start the console program as they always did; an unknown option
// ("-x", "--xyz") or a build or release with a wrong argument list is Wrong.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace vantorel::console
