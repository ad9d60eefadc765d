// The folder the program works from: its own folder when it may write there,
// else a per-user copy of its installed files in the user's data folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "msg/fatal.h"

namespace vantorel::userenv {

// The environment that places the per-user data folder.
struct DataHomeEnv {
    std::string xdgDataHome;  // $XDG_DATA_HOME as set, or empty
    std::string home;         // the user's home folder, or empty when unknown

    // The running process's values ($HOME, else the password database).
    static DataHomeEnv FromProcess();
};

// "$XDG_DATA_HOME/vantorel", or "<home>/.local/share/vantorel" when
// XDG_DATA_HOME is empty or not an absolute path (such a value is to be
// ignored); the empty text when the home folder is unknown too.
std::string DataHomeFolder(const DataHomeEnv& env);

// Whether the program may keep its files in `programFolder`: the folder and
// its resources folder are both writable.
bool IsWritableProgramFolder(const std::string& programFolder);

struct WorkingFolder {
    std::string path;                     // the program's folder to work from
    std::optional<msg::Failure> failure;  // the data folder could not be made or updated
};

// The folder the program works from when it runs from `programFolder` at
// `version`: that folder itself when writable; otherwise the data folder,
// made on the first start from the installed resources and pages and
// brought up to date when they change (see UpdateInstalledCopy).
[[nodiscard]] WorkingFolder ChooseWorkingFolder(const std::string& programFolder,
                                                std::string_view version, const DataHomeEnv& env);

}  // namespace vantorel::userenv
