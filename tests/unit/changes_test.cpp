// Change detection of the working archive through "time.json".

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fixtures/tempdir.h"
#include "changes/changes.h"
#include "sys/sys.h"

namespace vantorel::changes {
namespace {

namespace fs = std::filesystem;

class LogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = tmp_.path();
        layout.ArchivesPath = (root / "Archives").string();
        layout.TimesLogPath = (root / "site" / "time.json").string();
        layout.BuildLogPath = (root / "site" / "build.json").string();
        layout.BuildPath = root.string();
        TimesLogPath = layout.TimesLogPath;
        fs::create_directories(root / "site");
        archive = root / "Archives" / "Trip";
        Write(archive / "Rome" / "Day" / "photo.jpg", "jpg");
        Write(archive / "Rome" / "Day" / "[text].html", "<p>x</p>");
        changes::UpdateArchivePath(archive.string());
        ASSERT_EQ(changes::WriteStoreArchiveModTimes(TimesLogPath), "");
    }
    void Write(const fs::path& p, const std::string& content) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
    }
    fixtures::TempDir tmp_{"log"};
    fs::path root;
    fs::path archive;
    naming::Layout layout;
    std::string TimesLogPath;
};

TEST_F(LogTest, ChangesThatCountAndChangesThatDoNot) {
    EXPECT_FALSE(changes::IsArchiveChanged());
    // Page texts, empty files, hidden and "!" files, desktop.ini and folders alone do not count.
    Write(archive / "Rome" / "Day" / "[text].html", "<p>edited</p>");
    Write(archive / "Rome" / "Day" / "empty.txt", "");
    Write(archive / "Rome" / ".hidden", "x");
    Write(archive / "Rome" / "!draft.jpg", "x");
    Write(archive / "DESKTOP.INI", "x");
    Write(archive / "__MACOSX", "x");
    fs::create_directories(archive / "New folder");
    EXPECT_FALSE(changes::IsArchiveChanged());

    // A touched photo counts, to the nanosecond.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
    ::utimensat(AT_FDCWD, (archive / "Rome" / "Day" / "photo.jpg").c_str(), times, 0);
    EXPECT_TRUE(changes::IsArchiveChanged());
    ASSERT_EQ(changes::WriteStoreArchiveModTimes(TimesLogPath), "");
    EXPECT_FALSE(changes::IsArchiveChanged());
    EXPECT_NE(sys::ReadTextFile(TimesLogPath).find("\"ModTime\":\"2023-11-14T"), std::string::npos);
    EXPECT_NE(sys::ReadTextFile(TimesLogPath).find(".123456789"), std::string::npos);
    // The list is written entry by entry, with the bytes of the whole document.
    EXPECT_EQ(
        sys::ReadTextFile(TimesLogPath),
        json::Write(changes::TimesLogJson(changes::ReadArchiveModTimes(archive.string())), json::Style::Compact));

    // A move that keeps the order of the listed names is no change; a new name is.
    fs::create_directories(archive / "Rome" / "Dax");
    fs::rename(archive / "Rome" / "Day" / "photo.jpg", archive / "Rome" / "Dax" / "photo.jpg");
    EXPECT_FALSE(changes::IsArchiveChanged());
    Write(archive / "Rome" / "note.md", "x");
    EXPECT_TRUE(changes::IsArchiveChanged());
}

TEST_F(LogTest, EmptyArchiveStoresNull) {
    fs::remove_all(archive);
    fs::create_directories(archive / "Empty");
    ASSERT_EQ(changes::WriteStoreArchiveModTimes(TimesLogPath), "");
    EXPECT_EQ(sys::ReadTextFile(TimesLogPath), "{\"ModTimes\":null}");
    EXPECT_FALSE(changes::IsArchiveChanged());
}

TEST_F(LogTest, WorkingArchiveComesFromTheBuildLog) {
    EXPECT_EQ(changes::ReadAllLogs(layout), "");  // time.json without build.json
    Write(root / "site" / "build.json", "{\"archive\":\"Trip\",\"Data\":[]}");
    EXPECT_EQ(changes::ReadAllLogs(layout), "Trip");
    // Only the name is read: entries of any shape are skipped.
    Write(root / "site" / "build.json", "{\"Archive\":\"Trip\",\"data\":[5,{\"SourcePath\":1}]}");
    EXPECT_EQ(changes::ReadAllLogs(layout), "Trip");
    EXPECT_FALSE(changes::IsArchiveChanged());
    Write(root / "site" / "build.json", "{\"Archive\":\"Deleted\"}");
    EXPECT_EQ(changes::ReadAllLogs(layout), "");
    fs::remove(TimesLogPath);
    Write(root / "site" / "build.json", "{\"Archive\":\"Trip\"}");
    EXPECT_EQ(changes::ReadAllLogs(layout), "");
}

// A damaged log counts as missing: it is kept aside in the build folder and
// no working archive is named, so the site is built anew.
TEST_F(LogTest, DamagedLogsAreSetAside) {
    const std::string timesText = "{\"ModTimes\":[{\"Name\":1}]}";
    Write(root / "site" / "time.json", timesText);
    Write(root / "site" / "build.json", "{\"Archive\":\"Trip\"}");
    EXPECT_EQ(changes::ReadAllLogs(layout), "");
    EXPECT_FALSE(fs::exists(root / "site" / "time.json"));
    EXPECT_EQ(sys::ReadTextFile((fs::path(layout.BuildPath) / "time.json.damaged").string()),
              timesText);

    ASSERT_EQ(changes::WriteStoreArchiveModTimes(TimesLogPath), "");
    Write(root / "site" / "build.json", "{\"Archive\":");
    EXPECT_EQ(changes::ReadAllLogs(layout), "");
    EXPECT_TRUE(fs::exists(fs::path(layout.BuildPath) / "build.json.damaged"));
    // The stored list went with it: the archive counts as changed.
    EXPECT_TRUE(changes::IsArchiveChanged());
}

}  // namespace
}  // namespace vantorel::changes
