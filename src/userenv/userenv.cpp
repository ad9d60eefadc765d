// The user's works folder, the archive menu, and the making of a new archive: a minimal one,
// or the tutorial's copy on the first run.
#include "userenv/userenv.h"

#include <map>

#include <re2/re2.h>

#include "base/unicode.h"
#include "console/input.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "sys/sys.h"
#include "userenv/home.h"

namespace vantorel::userenv {

namespace {

// Characters that cannot stand in an archive name on any system we support.
const re2::RE2& regexpInvalidChars() {
    // In the raw string the doubled backslash is the pattern's escape for one backslash. The match
    // is partial, so one such character anywhere is enough: "a/b" is refused.
    static const re2::RE2 re(R"([\\/:"*?<>|]+)");
    return re;
}

// Reads an archive name until it is neither empty nor holds invalid characters.
std::string readArchiveName(bool first) {
    for (;;) {
        msg::PrintInputArchiveName(first);
        std::string name = console::ReadInputLine();
        if (name.empty()) continue;
        // "." and ".." would name the archives folder or its parent.
        if (re2::RE2::PartialMatch(name, regexpInvalidChars()) || name == "." || name == "..") {
            msg::PrintArchiveNameInvalidChars();
            continue;
        }
        return name;
    }
}

}  // namespace

// An unknown home folder comes back as text in `error` with the paths unset, while a folder that
// cannot be made comes back in `failure`.
SetupResult Setup(const std::string& userWorksDir, const std::string& archivesDir) {
    SetupResult result;
    std::string home;
    if (!HomeDir(home, result.error)) return result;
    result.userDir = home;
    result.archivesPath = sys::Join({result.userDir, userWorksDir, archivesDir});
    if (sys::NotExists(result.archivesPath)) {
        // Set before the folder is made, so it is true even when making it fails; `failure` has to
        // be looked at as well.
        result.firstRun = true;
        result.failure = msg::MkDirFailure(result.archivesPath, sys::MkDir(result.archivesPath));
    }
    return result;
}

MenuChoice MainMenu(const std::string& archivesPath, const std::vector<std::string>& archiveList,
                    const std::string& currentBuild, bool currentChanged) {
    console::AnswerSet whiteList;
    std::map<std::string, std::string> nameList;
    const std::size_t archivesNum = archiveList.size();
    std::size_t archivesMinNum = 0;
    std::string buildName;

    // There is a default archive when a build is current or only one archive exists. The empty
    // answer and "x" are accepted only then, as both act on `buildName`.
    if (!currentBuild.empty() || archivesNum == 1) {
        whiteList.insert("");
        whiteList.insert("x");
        buildName = currentBuild.empty() ? archiveList.front() : currentBuild;
        msg::PrintMainBuild(buildName, sys::DirSizeMB(sys::Join({archivesPath, buildName})),
                            !currentBuild.empty(), currentChanged);
        // The default is already shown above and does not count towards the list: a single archive
        // gives 1 > 1, so no list is printed.
        archivesMinNum = 1;
    }
    if (archivesNum > archivesMinNum) {
        msg::PrintListArchivesHeader(static_cast<int>(archivesNum), !currentBuild.empty());
        int count = 0;
        for (const std::string& name : archiveList) {
            // Skipped before counting, so the numbers have no gap: with a, b, c and b current, 1
            // is a and 2 is c.
            if (name == currentBuild) continue;
            ++count;
            std::string num = std::to_string(count);
            whiteList.insert(num);
            nameList[num] = name;
            msg::PrintListArchivesItem(num, name, sys::DirSizeMB(sys::Join({archivesPath, name})));
        }
        msg::PrintListArchivesFooter();
    }
    whiteList.insert("n");
    msg::PrintMenuOptions(whiteList.count("x") > 0);
    std::string selection = console::InputSelection(whiteList, true);

    if (selection == "n") {
        // A failure to make the archive is handed on beside its name, so the name alone does not
        // mean that the folder exists.
        NewArchive made = MakeNewArchive(archivesPath, archiveList);
        return {made.name, false, made.failure};
    }
    if (selection == "x") return {buildName, true, std::nullopt};
    if (auto it = nameList.find(selection); it != nameList.end())
        return {it->second, false, std::nullopt};
    // Of the accepted answers only the empty one is left, which picks the default without the flag
    // that "x" sets.
    return {buildName, false, std::nullopt};
}

// Asks again until the name differs from each one in `archiveList`, ignoring case: "Novel" is
// refused when "novel" is listed. The disk itself is not consulted, so the list has to be current.
NewArchive MakeNewArchive(const std::string& archivesPath,
                          const std::vector<std::string>& archiveList) {
    for (;;) {
        std::string name = readArchiveName(false);
        bool taken = false;
        for (const std::string& existing : archiveList) {
            if (base::EqualFold(existing, name)) {
                taken = true;
                break;
            }
        }
        if (taken) {
            msg::PrintArchiveNameExists(name);
            continue;
        }
        std::optional<msg::Failure> failure = MakeMinimalArchive(archivesPath, name);
        return {name, failure};
    }
}

// Takes the first valid name without comparing it with existing archives, then copies the whole
// tutorial folder under it.
NewArchive MakeFirstArchive(const std::string& archivesPath,
                            const std::string& tutorialArchivePath) {
    std::string name = readArchiveName(true);
    return {name,
            msg::CopyFailure(sys::CopyDir(tutorialArchivePath, sys::Join({archivesPath, name})))};
}

std::optional<msg::Failure> MakeMinimalArchive(const std::string& archivesPath,
                                               const std::string& archiveDir) {
    // Only the deepest path is passed on, so the archive and section folders come from MkDir
    // making missing parents.
    const std::string project =
        sys::Join({archivesPath, archiveDir, DefaultSectionDir, DefaultProjectDir});
    return msg::MkDirFailure(project, sys::MkDir(project));
}

}  // namespace vantorel::userenv
