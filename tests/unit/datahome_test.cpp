// The per-user data folder: where it lies, when it is used, and how the copy of
// the installed files is made and kept up to date.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fixtures/tempdir.h"
#include "msg/msg.h"
#include "sys/digest.h"
#include "userenv/datahome.h"
#include "userenv/installcopy.h"

namespace vantorel::userenv {
namespace {

namespace fs = std::filesystem;

// Builds an installed program folder and a data folder inside a temporary directory, runs the copy
// or the choice of working folder, and then reads the files back. Most tests follow one path:
// Install writes the package's files, Update brings the data folder up to a version, and Copy
// reads what arrived there. Later steps change either side and call Update again, so the order of
// calls within a test is its scenario. The manifest left in the data folder links one Update to
// the next, with the version and a digest for each installed file. The remaining tests cover where
// the data folder lies and when the program folder is used instead.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes the missing parent folders first, since ofstream creates none, and replaces a file that
// exists. Failures go unreported here and show up in the later checks of the content.
void writeFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The names handed to UpdateInstalledCopy, one folder and two files. What lies beside them in the
// program folder, such as "vantorel", must stay out of the copy.
const std::vector<std::string> kEntries{"resources", "[Readme].html", "[View].html"};

// An installed program folder and a data folder for its copy.
class InstalledCopyTest : public ::testing::Test {
  protected:
    // Each content carries a number, so that a later check can tell which package a copied file
    // came from.
    void SetUp() override {
        Install("[Readme].html", "readme 1");
        Install("[View].html", "view 1");
        Install("resources/service/noarchive.html", "placeholder 1");
        Install("resources/build/asset-default/theme/site.css", "css 1");
        Install("resources/build/asset-default/templates/page.html", "page 1");
        Install("resources/ffmpeg/download.json", "{}");
        // Beside the program but not installed: never copied.
        Install("vantorel.json", "{\"WorksPath\": \"/elsewhere\"}");
        Install("vantorel", "binary");
        // An empty folder has no file that would bring it along, so it shows that folders are
        // copied for themselves.
        fs::create_directories(installed / "resources/service/empty");
    }
    void Install(const std::string& rel, const std::string& content) {
        writeFile(installed / rel, content);
    }
    // Returns nullopt on success. The version is the argument that stands for a newer package,
    // while Install changes the files behind it.
    std::optional<msg::Failure> Update(std::string_view version) {
        return UpdateInstalledCopy(installed.string(), kEntries, data.string(), version);
    }
    std::string Copy(const std::string& rel) { return readFile(data / rel); }

    // Must stay above the two paths: members are initialized in the order of declaration, and both
    // paths are built from tmp_.path().
    fixtures::TempDir tmp_{"datahome"};
    const fs::path installed = fs::path(tmp_.path()) / "usr/lib/vantorel";
    // SetUp does not create this folder, so the first Update has to make it and its parents.
    const fs::path data = fs::path(tmp_.path()) / "home/.local/share/vantorel";
};

// A relative XDG_DATA_HOME counts as unset, "~/data" included, as nothing expands the tilde. The
// home folder then decides, and without one the result is empty. A trailing slash must not double:
// "/x/data/" gives "/x/data/vantorel".
TEST(DataHomeFolderTest, XdgDataHomeOnlyWhenAbsolute) {
    struct Case {
        DataHomeEnv env;
        std::string folder;
    } cases[] = {
        {{"/x/data", "/home/u"}, "/x/data/vantorel"},
        {{"/x/data/", "/home/u"}, "/x/data/vantorel"},
        {{"", "/home/u"}, "/home/u/.local/share/vantorel"},
        {{"x/data", "/home/u"}, "/home/u/.local/share/vantorel"},
        {{"~/data", "/home/u"}, "/home/u/.local/share/vantorel"},
        {{"/x/data", ""}, "/x/data/vantorel"},
        {{"relative", ""}, ""},
        {{"", ""}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataHomeFolder(c.env), c.folder) << c.env.xdgDataHome << " | " << c.env.home;
    }
}

TEST_F(InstalledCopyTest, FirstStartCopiesTheInstalledFilesAndWritesTheManifest) {
    ASSERT_EQ(Update("1.4"), std::nullopt);
    for (const char* rel :
         {"[Readme].html", "[View].html", "resources/service/noarchive.html",
          "resources/build/asset-default/theme/site.css",
          "resources/build/asset-default/templates/page.html", "resources/ffmpeg/download.json"}) {
        EXPECT_EQ(Copy(rel), readFile(installed / rel)) << rel;
    }
    EXPECT_TRUE(fs::is_directory(data / "resources/service/empty"));
    EXPECT_FALSE(fs::exists(data / "vantorel.json"));
    EXPECT_FALSE(fs::exists(data / "vantorel"));
    // Only its user may enter the data folder.
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);

    std::string manifest = Copy(InstallManifestFile);
    EXPECT_NE(manifest.find("\"Version\": \"1.4\""), std::string::npos) << manifest;
    // The manifest maps the relative path to the SHA-256 of the content as installed, here of the
    // text "css 1".
    EXPECT_NE(manifest.find("\"resources/build/asset-default/theme/site.css\": \"" +
                            sys::SHA256Hex("css 1") + "\""),
              std::string::npos)
        << manifest;
    EXPECT_EQ(manifest.find("vantorel.json"), std::string::npos) << manifest;
}

TEST_F(InstalledCopyTest, SameVersionLeavesTheCopyAlone) {
    ASSERT_EQ(Update("1.4"), std::nullopt);
    // The edit and the removal below must both outlast the next Update, since neither the version
    // nor the installed files have changed.
    writeFile(data / "resources/build/asset-default/theme/site.css", "edited");
    fs::remove(data / "[View].html");
    ASSERT_EQ(Update("1.4"), std::nullopt);
    EXPECT_EQ(Copy("resources/build/asset-default/theme/site.css"), "edited");
    EXPECT_FALSE(fs::exists(data / "[View].html"));
}

// Follows one data folder through 1.4, 1.5 and 1.6. Untouched files are replaced, the edited page
// stays, and files the package never had are left alone.
TEST_F(InstalledCopyTest, NewVersionUpdatesUntouchedFilesAndKeepsTheUsers) {
    ASSERT_EQ(Update("1.4"), std::nullopt);
    // The user edits one installed file and removes another, and the program
    // and the user add files of their own.
    writeFile(data / "resources/build/asset-default/templates/page.html", "my page");
    // Unlike an edit, a removal does not last into the new version: "view 2" is expected here
    // after the update to 1.5.
    fs::remove(data / "[View].html");
    // These paths lie partly inside folders that the package fills too, so the update must go by
    // file and not replace whole folders. The dot file has ".tmp-" in its name without being a
    // leftover of a copy.
    const std::map<std::string, std::string> own{
        {"vantorel.json", "{\"WorksPath\": \"/home/u/vantorelWorks\"}"},
        {"resources/ffmpeg/ffmpeg", "downloaded ffmpeg"},
        {"resources/build/archive/index.html", "my site"},
        {"resources/build/asset-mine/theme/site.css", "my theme"},
        {"resources/service/.notes.tmp-keep", "a dot file of mine"},
    };
    for (const auto& [rel, content] : own) writeFile(data / rel, content);

    // The next package changes every installed file, drops one and adds one.
    Install("[Readme].html", "readme 2");
    Install("[View].html", "view 2");
    Install("resources/service/noarchive.html", "placeholder 2");
    Install("resources/build/asset-default/theme/site.css", "css 2");
    Install("resources/build/asset-default/templates/page.html", "page 2");
    Install("resources/build/asset-default/theme/new.css", "new 2");
    // The package drops this file, but the copy in the data folder is expected to remain with its
    // old content "{}".
    fs::remove(installed / "resources/ffmpeg/download.json");
    ASSERT_EQ(Update("1.5"), std::nullopt);

    EXPECT_EQ(Copy("[Readme].html"), "readme 2");
    EXPECT_EQ(Copy("[View].html"), "view 2");
    EXPECT_EQ(Copy("resources/service/noarchive.html"), "placeholder 2");
    EXPECT_EQ(Copy("resources/build/asset-default/theme/site.css"), "css 2");
    EXPECT_EQ(Copy("resources/build/asset-default/theme/new.css"), "new 2");
    EXPECT_EQ(Copy("resources/build/asset-default/templates/page.html"), "my page");
    EXPECT_EQ(Copy("resources/ffmpeg/download.json"), "{}");
    for (const auto& [rel, content] : own) EXPECT_EQ(Copy(rel), content) << rel;
    EXPECT_NE(Copy(InstallManifestFile).find("\"Version\": \"1.5\""), std::string::npos);

    // The edited file stays the user's in the versions after, too.
    Install("resources/build/asset-default/templates/page.html", "page 3");
    // By now the page has been kept through one update. If that update had made "my page" count as
    // the installed content, this one would overwrite it with "page 3".
    ASSERT_EQ(Update("1.6"), std::nullopt);
    EXPECT_EQ(Copy("resources/build/asset-default/templates/page.html"), "my page");
}

// An equal version alone is no reason to skip the update: a package rebuilt as 1.4 with other
// content must still reach the data folder.
TEST_F(InstalledCopyTest, ChangedInstalledFilesUnderTheSameVersionAreTakenToo) {
    ASSERT_EQ(Update("1.4"), std::nullopt);
    Install("resources/build/asset-default/theme/site.css", "css rebuilt");
    ASSERT_EQ(Update("1.4"), std::nullopt);
    EXPECT_EQ(Copy("resources/build/asset-default/theme/site.css"), "css rebuilt");
}

TEST_F(InstalledCopyTest, CopyCutShortIsDoneAgainOnTheNextStart) {
    // A file where the copy needs a folder stops the copy after the files
    // that sort before it, as a crash would.
    writeFile(data / "resources/build", "in the way");
    // A copy of an earlier, killed run left its temporary file behind.
    const fs::path leftover = data / "resources/service/.noarchive.tmp-4242-00ff00ff00ff00ff.html";
    // The name has the form of a temporary copy of noarchive.html, and the cut-off content must
    // never end up under the final name.
    writeFile(leftover, "placeh");
    writeFile(data / "resources/service/.notes.tmp-keep", "a dot file of mine");

    std::optional<msg::Failure> failure = Update("1.4");
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message, msg::ErrorDataFolder(data.string()));
    // The general message names the data folder only, so the path that stopped the copy has to be
    // in `error`.
    EXPECT_NE(failure->error.find("resources/build"), std::string::npos) << failure->error;
    // kEntries lists "resources" first, yet this file is already there: the files are taken in
    // sorted order, and "[" sorts before "r".
    EXPECT_EQ(Copy("[Readme].html"), "readme 1");
    // The manifest comes last. Had it been written before the failure, the half-made copy would
    // pass for a finished 1.4.
    EXPECT_FALSE(fs::exists(data / InstallManifestFile));

    fs::remove(data / "resources/build");
    ASSERT_EQ(Update("1.4"), std::nullopt);
    EXPECT_EQ(Copy("resources/build/asset-default/theme/site.css"), "css 1");
    EXPECT_EQ(Copy("resources/service/noarchive.html"), "placeholder 1");
    // The leftover goes with the run that completes, while the dot file checked next stays because
    // its name only resembles a temporary one.
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(Copy("resources/service/.notes.tmp-keep"), "a dot file of mine");
    EXPECT_TRUE(fs::exists(data / InstallManifestFile));
}

TEST_F(InstalledCopyTest, UpdateCutShortKeepsTheOldManifestUntilItIsDone) {
    ASSERT_EQ(Update("1.4"), std::nullopt);
    const std::string manifest14 = Copy(InstallManifestFile);
    Install("[Readme].html", "readme 2");
    Install("resources/service/noarchive.html", "placeholder 2");
    Install("resources/build/asset-default/theme/site.css", "css 2");
    // The update stops at resources/build: "[Readme].html" is new by then,
    // the rest still as 1.4 left it.
    fs::rename(data / "resources/build", data / "build-aside");
    // The real folder was moved aside, not deleted, so its 1.4 files can return for the second
    // try.
    writeFile(data / "resources/build", "in the way");
    ASSERT_TRUE(Update("1.5").has_value());
    EXPECT_EQ(Copy("[Readme].html"), "readme 2");
    // "resources/service" sorts after "resources/build", so the stopped update never reached it.
    EXPECT_EQ(Copy("resources/service/noarchive.html"), "placeholder 1");
    // With the 1.4 manifest still in place the next start sees unfinished work. A manifest for 1.5
    // would hide the files that are still old.
    EXPECT_EQ(Copy(InstallManifestFile), manifest14);

    // The file has to go first, because a folder cannot be renamed onto an existing file.
    fs::remove(data / "resources/build");
    fs::rename(data / "build-aside", data / "resources/build");
    // "[Readme].html" already holds the 1.5 text, which no longer matches its digest in the 1.4
    // manifest. The second run must cope with that and finish the others.
    ASSERT_EQ(Update("1.5"), std::nullopt);
    EXPECT_EQ(Copy("[Readme].html"), "readme 2");
    EXPECT_EQ(Copy("resources/service/noarchive.html"), "placeholder 2");
    EXPECT_EQ(Copy("resources/build/asset-default/theme/site.css"), "css 2");
}

TEST_F(InstalledCopyTest, DataFolderThatCannotBeMadeIsAFailure) {
    // The data folder lies below "home/.local", so with a file of that name no folder can be made
    // there.
    writeFile(fs::path(tmp_.path()) / "home/.local", "a file, not a folder");
    std::optional<msg::Failure> failure = Update("1.4");
    ASSERT_TRUE(failure.has_value());
    // The message is spelled out here, where an earlier test calls msg::ErrorDataFolder, so this
    // check pins its wording and line breaks.
    EXPECT_EQ(failure->message,
              "Error: unable to prepare the data folder\n " + data.string() +
                  "\n The program folder is read-only, so the\n program keeps its files there.\n");
    EXPECT_NE(failure->error.find("mkdir"), std::string::npos) << failure->error;
}

TEST_F(InstalledCopyTest, WritableProgramFolderIsUsedAsItIs) {
    // HOME is empty and XDG_DATA_HOME is usable, so a data folder chosen by mistake would appear
    // under "xdg", which the last check finds absent.
    DataHomeEnv env{(fs::path(tmp_.path()) / "xdg").string(), ""};
    ASSERT_TRUE(IsWritableProgramFolder(installed.string()));
    WorkingFolder folder = ChooseWorkingFolder(installed.string(), "1.4", env);
    EXPECT_EQ(folder.failure, std::nullopt);
    EXPECT_EQ(folder.path, installed.string());
    EXPECT_FALSE(fs::exists(fs::path(tmp_.path()) / "xdg"));
}

// A program folder without its resources folder is one the program cannot
// keep its files in, whoever runs the test (root may write anywhere else).
TEST_F(InstalledCopyTest, ProgramFolderWithoutResourcesWorksFromTheDataFolder) {
    fs::remove_all(installed / "resources");
    EXPECT_FALSE(IsWritableProgramFolder(installed.string()));

    const fs::path xdg = fs::path(tmp_.path()) / "xdg";
    WorkingFolder folder = ChooseWorkingFolder(installed.string(), "1.4", {xdg.string(), ""});
    EXPECT_EQ(folder.failure, std::nullopt);
    EXPECT_EQ(folder.path, (xdg / "vantorel").string());
    // The missing "resources" entry does not stop the copy: the entries that exist are still
    // brought over.
    EXPECT_EQ(readFile(xdg / "vantorel/[View].html"), "view 1");
    EXPECT_TRUE(fs::exists(xdg / "vantorel" / InstallManifestFile));

    // A relative XDG_DATA_HOME is ignored and HOME is empty, so there is no data folder to fall
    // back on and the choice itself fails.
    folder = ChooseWorkingFolder(installed.string(), "1.4", {"relative", ""});
    ASSERT_TRUE(folder.failure.has_value());
    EXPECT_EQ(folder.failure->message,
              "Error: the program folder is read-only and\n no home directory is known for its "
              "data\n folder. Set $HOME or $XDG_DATA_HOME.\n");
}

}  // namespace
}  // namespace vantorel::userenv
