// The choice between the program's own folder and the per-user data folder.
#include "userenv/datahome.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "msg/msg.h"
#include "naming/names.h"
#include "sys/sys.h"
#include "userenv/home.h"
#include "userenv/installcopy.h"

namespace vantorel::userenv {

DataHomeEnv DataHomeEnv::FromProcess() {
    DataHomeEnv env;
    if (const char* xdg = std::getenv("XDG_DATA_HOME")) env.xdgDataHome = xdg;
    std::string error;
    if (!HomeDir(env.home, error)) env.home.clear();
    return env;
}

std::string DataHomeFolder(const DataHomeEnv& env) {
    if (env.xdgDataHome.starts_with('/')) return sys::Join({env.xdgDataHome, naming::ProgramName});
    if (env.home.empty()) return "";
    return sys::Join({env.home, ".local", "share", naming::ProgramName});
}

bool IsWritableProgramFolder(const std::string& programFolder) {
    return ::access(programFolder.c_str(), W_OK) == 0 &&
           ::access(sys::Join({programFolder, naming::ResourcesDir}).c_str(), W_OK) == 0;
}

WorkingFolder ChooseWorkingFolder(const std::string& programFolder, std::string_view version,
                                  const DataHomeEnv& env) {
    if (IsWritableProgramFolder(programFolder)) return {programFolder, std::nullopt};
    WorkingFolder folder{DataHomeFolder(env), std::nullopt};
    if (folder.path.empty()) {
        folder.failure = msg::Failure{msg::ErrorDataHome(), "$HOME is not defined"};
        return folder;
    }
    // What the program installs beside itself; its configuration is the
    // user's and is made in the data folder on the first start.
    const std::vector<std::string> installed{naming::ResourcesDir, naming::ReadmeFile,
                                             naming::ViewFile};
    folder.failure = UpdateInstalledCopy(programFolder, installed, folder.path, version);
    return folder;
}

}  // namespace vantorel::userenv
