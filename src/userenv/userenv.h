// The user's works folder and the choice or creation of an archive.
#pragma once

#include <string>
#include <vector>

namespace vantorel::userenv {

// The default section and project of a new archive.
inline constexpr char DefaultSectionDir[] = "Section One";
inline constexpr char DefaultProjectDir[] = "Project One";

struct SetupResult {
    std::string userDir;       // the user's folder holding the works folder
    std::string archivesPath;  // userDir + userWorksDir + archivesDir
    bool firstRun = false;     // the archives folder was created by this call
    std::string error;         // set when the home folder is unknown
};

// Finds the default works folder below the user's home folder and creates its
// archives folder when missing (fatal end when that fails).
SetupResult Setup(const std::string& userWorksDir, const std::string& archivesDir);

struct MenuChoice {
    std::string archiveDirName;
    bool resetCurrent = false;
};

// The archive menu over the sorted `archiveList`; "q" ends the program.
MenuChoice MainMenu(const std::string& archivesPath, const std::vector<std::string>& archiveList,
                    const std::string& currentBuild, bool currentChanged);

// Asks for the name of a new archive until a usable one arrives, creates it
// with its default section and project, and returns the name.
std::string MakeNewArchive(const std::string& archivesPath,
                           const std::vector<std::string>& archiveList);

// Asks for the name of the first archive and copies the tutorial archive
// `tutorialArchivePath` under that name (a minimal archive when the copy fails).
std::string MakeFirstArchive(const std::string& archivesPath,
                             const std::string& tutorialArchivePath);

// Creates archive `archiveDir` with "Section One" / "Project One" as needed.
void MakeMinimalArchive(const std::string& archivesPath, const std::string& archiveDir);

}  // namespace vantorel::userenv
