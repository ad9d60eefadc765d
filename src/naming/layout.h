// The program's folders and service port, learnt once at start and passed
// down by value or const reference; nothing changes them afterwards.
#pragma once

#include <string>

namespace vantorel::naming {

struct Layout {
    std::string ProgramPath;          // beside the executable, or the data folder
    std::string ProgramConfigPath;    // "vantorel.json" beside it
    std::string ResourcesPath;        // the resources folder
    std::string FFmpegStaticDirPath;  // resources/ffmpeg
    std::string FFmpegStaticPath;     // the static ffmpeg in it
    std::string TutorialArchivePath;  // resources/service/tutorial
    std::string ViewFilePath;         // "[View].html" beside the program
    std::string BuildPath;            // resources/build
    std::string ArchiveBuildPath;     // the site folder, build/archive
    std::string BuildLogPath;         // build/archive/build.json
    std::string TimesLogPath;         // build/archive/time.json
    std::string ArchivesPath;         // the works folder's archives folder
    std::string ReleasesPath;         // the works folder's releases folder
    std::string ServicePort;          // as written in "vantorel.json"
};

}  // namespace vantorel::naming
