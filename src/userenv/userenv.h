// The user's works folder and the choice or creation of an archive.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "msg/fatal.h"

namespace vantorel::userenv {

// The default section and project of a new archive.
inline constexpr char DefaultSectionDir[] = "Section One";
inline constexpr char DefaultProjectDir[] = "Project One";

struct SetupResult {
    std::string userDir;       // the user's folder holding the works folder
    std::string archivesPath;  // userDir + userWorksDir + archivesDir
    bool firstRun = false;     // the archives folder was created by this call
    std::string error;         // set when the home folder is unknown
    std::optional<msg::Failure> failure;  // the archives folder could not be made
};

// Finds the default works folder below the user's home folder and creates its
// archives folder when missing.
SetupResult Setup(const std::string& userWorksDir, const std::string& archivesDir);

struct MenuChoice {
    std::string archiveDirName;
    bool resetCurrent = false;
    std::optional<msg::Failure> failure;  // a new archive could not be made
};

// A new archive's name, and the failure when it could not be made.
struct NewArchive {
    std::string name;
    std::optional<msg::Failure> failure;
};

// The archive menu over the sorted `archiveList`; "q" ends the program.
MenuChoice MainMenu(const std::string& archivesPath, const std::vector<std::string>& archiveList,
                    const std::string& currentBuild, bool currentChanged);

// Asks for the name of a new archive until a usable one arrives, creates it
// with its default section and project, and returns the name.
NewArchive MakeNewArchive(const std::string& archivesPath,
                          const std::vector<std::string>& archiveList);

// Asks for the name of the first archive and copies the tutorial archive
// `tutorialArchivePath` under that name.
NewArchive MakeFirstArchive(const std::string& archivesPath,
                            const std::string& tutorialArchivePath);

// Creates archive `archiveDir` with "Section One" / "Project One" as needed.
// Returns the failure when the folders cannot be made.
[[nodiscard]] std::optional<msg::Failure> MakeMinimalArchive(const std::string& archivesPath,
                                                             const std::string& archiveDir);

}  // namespace vantorel::userenv
