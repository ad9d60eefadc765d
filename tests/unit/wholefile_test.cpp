// Whole-file reads and replacements, also several at once on one file.
#include "sys/wholefile.h"

#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "sys/sys.h"
#include "unit/picture_tools.h"

namespace vantorel::sys {
namespace {

using fixtures::ReadBytes;

TEST(WholeFileTest, ReadsOrSaysWhyNot) {
    fixtures::TempDir dir;
    const std::string big(300000, 'x');  // more than one read
    fixtures::WriteBytes(dir / "big", big);
    fixtures::WriteBytes(dir / "empty", "");
    // The path "big/below" treats a regular file as a folder, which fails on open. A directory can
    // be opened but not read, hence the other verb in its message.
    struct {
        std::string path;
        std::string content;
        std::string error;
    } cases[] = {
        {dir / "big", big, ""},
        {dir / "empty", "", ""},
        {dir / "absent", "", "open " + (dir / "absent") + ": no such file or directory"},
        {dir.path(), "", "read " + dir.path() + ": is a directory"},
        {dir / "big/below", "", "open " + (dir / "big/below") + ": not a directory"},
    };
    for (const auto& c : cases) {
        // Starts filled to show that old content is replaced, and that it is cleared on failure
        // and for an empty file.
        std::string content = "left over";
        EXPECT_EQ(sys::ReadWholeFile(c.path, content), c.error) << c.path;
        EXPECT_EQ(content, c.content) << c.path;
    }
}

TEST(WholeFileTest, ReplacesWholeOrNotAtAll) {
    fixtures::TempDir dir;
    const std::string path = dir / "page.html";
    EXPECT_EQ(sys::WriteFileAtomic(path, "first"), "");
    EXPECT_EQ(ReadBytes(path), "first");
    EXPECT_EQ(sys::WriteFileAtomic(path, "second, longer"), "");
    EXPECT_EQ(ReadBytes(path), "second, longer");

    // Mode 0666 before the umask, like the program's other files.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The umask can be read only by setting it, so it was set to 0 and put back at once. With a
    // umask of 022 the expected mode is 0644.
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

    // A folder in the way of the rename, and a missing folder.
    std::filesystem::create_directory(dir / "folder");
    // Compares just the verb and the path, since the rest is the system's own wording; 6 is the
    // length of "write " with its space.
    EXPECT_EQ(sys::WriteFileAtomic(dir / "folder", "x").substr(0, 6 + (dir / "folder").size()),
              "write " + (dir / "folder"));
    EXPECT_EQ(sys::WriteFileAtomic(dir / "absent/page.html", "x"),
              "open " + (dir / "absent/page.html") + ": no such file or directory");
    // Neither failed write may leave a temporary file behind.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"folder", "page.html"}));
}

TEST(WholeFileTest, ConcurrentReplacementsNeverMix) {
    fixtures::TempDir dir;
    const std::string path = dir / "shared";
    constexpr int kThreads = 4, kRounds = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Length and letter both identify the writer: thread 2 writes 100002 times 'c'.
            const std::string content(100000 + t, char('a' + t));
            for (int r = 0; r < kRounds; ++r) EXPECT_EQ(sys::WriteFileAtomic(path, content), "");
        });
    }
    for (std::thread& t : threads) t.join();
    const std::string last = ReadBytes(path);
    // Guards the subtraction below, which would wrap around for a shorter file.
    ASSERT_GE(last.size(), 100000u);
    // Recovers the writer from the length, 100002 giving 'c', and requires that letter throughout,
    // so a mix of two writers fails.
    EXPECT_EQ(last, std::string(last.size(), char('a' + (last.size() - 100000))));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"shared"});
}

}  // namespace
}  // namespace vantorel::sys
