// An installed program that its user may not write to: the real binary, run by
// an ordinary user from a read-only program folder, works from the user's data
// folder and keeps it up to date.

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace vantorel::e2e {
namespace {

constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Gives `path` and everything below it to `uid`:`gid` (root only).
void chownTree(const fs::path& path, uid_t uid, gid_t gid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    if (!fs::is_directory(fs::symlink_status(path))) return;
    for (const auto& e : fs::recursive_directory_iterator(path)) {
        ASSERT_EQ(::lchown(e.path().c_str(), uid, gid), 0) << e.path();
    }
}

// Adds or removes everyone's write permission on the tree at `path`.
void setWritable(const fs::path& path, bool writable) {
    auto apply = [writable](const fs::path& p) {
        if (fs::is_symlink(p)) return;
        fs::permissions(p,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        writable ? fs::perm_options::add : fs::perm_options::remove);
    };
    for (const auto& e : fs::recursive_directory_iterator(path)) apply(e.path());
    apply(path);
}

class ReadOnlyProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() == 0) {
            // Root may write anywhere: the program runs as "nobody" instead.
            const struct passwd* pw = ::getpwnam("nobody");
            if (pw == nullptr || ::access(kSetpriv, X_OK) != 0) {
                GTEST_SKIP() << "running as root with no user \"nobody\" or no " << kSetpriv
                             << " to run the program as: root may write to any program folder";
            }
            fs::permissions(sb.root(), fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec);
            fs::permissions(sb.root() / "quiet-bin/xdg-open",
                            fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
            ASSERT_NO_FATAL_FAILURE(chownTree(sb.home(), pw->pw_uid, pw->pw_gid));
            sb.SetWrapper({kSetpriv, "--reuid=" + std::to_string(pw->pw_uid),
                           "--regid=" + std::to_string(pw->pw_gid), "--clear-groups"});
        }
        // An empty XDG_DATA_HOME counts as unset: the data folder is then below HOME.
        sb.SetEnv("XDG_DATA_HOME", "");
        setWritable(sb.programDir(), false);
        readOnly_ = true;
    }
    void TearDown() override {
        if (readOnly_) setWritable(sb.programDir(), true);
    }
    fs::path dataDir() const { return sb.home() / ".local/share/vantorel"; }

    Sandbox sb;
    bool readOnly_ = false;
};

TEST_F(ReadOnlyProgramTest, FirstStartBuildsTheSiteInTheDataFolderAndLaterStartsUpdateIt) {
    // The ffmpeg menu (no ffmpeg among the resources: "s", the system's),
    // then the name of the first archive, made from the tutorial.
    RunOutput r = sb.Run({}, "s\nTour\n", std::chrono::seconds(240));
    ASSERT_FALSE(r.timedOut) << r.out;
    ASSERT_NE(r.out.find(" Build 'Tour'\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;

    // Everything the program wrote is in the data folder.
    EXPECT_TRUE(fs::exists(dataDir() / "resources/build/archive/index.html"));
    EXPECT_EQ(
        ReadFile(dataDir() / "vantorel.json"),
        "{\n\t\"WorksPath\": \"" + sb.worksDir().string() + "\",\n\t\"ServicePort\": \"8080\"\n}");
    EXPECT_EQ(ReadFile(dataDir() / "[View].html"), ReadFile(sb.programDir() / "[View].html"));
    EXPECT_TRUE(fs::exists(dataDir() / "installed.json"));
    EXPECT_TRUE(fs::exists(sb.archivesDir() / "Tour/archive.json"));
    // Nothing was written beside the program.
    EXPECT_FALSE(fs::exists(sb.programDir() / "vantorel.json"));
    EXPECT_FALSE(fs::exists(sb.programDir() / "resources/build/archive"));

    // A new package changes two installed files; the user edited one of them.
    const fs::path css = "resources/build/asset-default/theme/css/base.css";
    const fs::path js = "resources/build/asset-default/theme/js/site.js";
    const std::string site = ReadFile(dataDir() / "resources/build/archive/index.html");
    WriteFile(dataDir() / js, "/* mine */\n");
    setWritable(sb.programDir(), true);
    WriteFile(sb.programDir() / css, ReadFile(sb.programDir() / css) + "/* new */\n");
    WriteFile(sb.programDir() / js, ReadFile(sb.programDir() / js) + "/* new */\n");
    setWritable(sb.programDir(), false);

    r = sb.Run({}, "s\nq\n");
    ASSERT_FALSE(r.timedOut) << r.out;
    EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dataDir() / css), ReadFile(sb.programDir() / css));
    EXPECT_EQ(ReadFile(dataDir() / js), "/* mine */\n");
    EXPECT_EQ(ReadFile(dataDir() / "resources/build/archive/index.html"), site);
}

TEST_F(ReadOnlyProgramTest, DataFolderThatCannotBeMadeEndsTheStart) {
    // The data folder's parent is a file.
    WriteFile(sb.home() / ".local", "not a folder");
    if (::geteuid() == 0) {
        const struct passwd* pw = ::getpwnam("nobody");
        ASSERT_NO_FATAL_FAILURE(chownTree(sb.home() / ".local", pw->pw_uid, pw->pw_gid));
    }
    RunOutput r = sb.Run({}, "\n");
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string expected = kDoubleRule + "\n\n Error: unable to prepare the data folder\n " +
                                 dataDir().string() +
                                 "\n The program folder is read-only, so the\n program keeps "
                                 "its files there.\n";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
    EXPECT_NE(r.out.find("mkdir " + (sb.home() / ".local").string()), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vantorel::e2e
