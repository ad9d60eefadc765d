// File and folder operations, path joining, and the external program runner.

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "fixtures/tempdir.h"
#include "msg/fatal.h"
#include "msg/msg.h"
#include "sys/filemode.h"
#include "sys/filetext.h"
#include "sys/listing.h"
#include "sys/process.h"
#include "sys/sys.h"
#include "sys/treefile.h"

namespace vantorel::sys {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own. Tests name files relative to it and pass the full paths
// from P to the functions they check.
class SysTest : public ::testing::Test {
  protected:
    // The argument has to be relative: the path operator drops its left side when the right one is
    // absolute, and the result would then lie outside the test's folder.
    std::string P(const std::string& rel) { return (dir / rel).string(); }
    // Makes the parent folders first, so a test can name a file at any depth. The stream is a
    // temporary that closes at the end of the statement, so the content is in the file when this
    // returns.
    void Write(const std::string& rel, const std::string& content) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << content;
    }
    // Declared before dir, because members are initialized in this order and dir takes its value
    // from it.
    fixtures::TempDir tmp_{"sys"};
    const fs::path dir = tmp_.path();
};

// The size is cut down to whole mebibytes, not rounded: 3.9 times 1048576 is 4089446 bytes after
// the cast and is shown as 3 MB. One byte less than a mebibyte gives no text at all.
TEST_F(SysTest, DirSizeIsShownFromOneMebibyte) {
    struct Case {
        std::int64_t bytes;
        std::string shown;
    } cases[] = {
        {1048575, ""}, {1048576, " (1 MB)"}, {static_cast<std::int64_t>(3.9 * 1048576), " (3 MB)"}};
    for (const Case& c : cases) {
        fs::remove_all(dir / "a");
        // Split over two files in two folders, so that the walk adds them up.
        Write("a/x/one.bin", std::string(static_cast<std::size_t>(c.bytes / 2), 'x'));
        // The second file takes the remainder, not another half, so that odd sizes come out
        // exactly: 1048575 splits into 524287 and 524288.
        Write("a/two.bin", std::string(static_cast<std::size_t>(c.bytes - c.bytes / 2), 'y'));
        EXPECT_EQ(DirSizeMB(P("a")), c.shown) << c.bytes;
    }
    // A missing folder looks the same as a small one: the text is empty and no error is given.
    EXPECT_EQ(DirSizeMB(P("missing")), "");
}

TEST_F(SysTest, ExistenceAndReading) {
    Write("empty.txt", "");
    Write("text.txt", "hello");
    // The old text shows that a failed read clears the output and does not leave the previous
    // content in it.
    std::string content = "stale";
    EXPECT_FALSE(ReadFile(P("missing"), content));
    EXPECT_EQ(content, "");
    EXPECT_TRUE(ReadFile(P("empty.txt"), content));
    EXPECT_EQ(content, "");
    EXPECT_EQ(ReadTextFile(P("text.txt")), "hello");
    // ReadTextFile gives the same empty text for a missing file as for an empty one. A caller that
    // has to tell them apart needs the result of ReadFile.
    EXPECT_EQ(ReadTextFile(P("missing")), "");
    EXPECT_TRUE(NotExists(P("missing")));
    EXPECT_FALSE(Exists(P("missing")));
    EXPECT_TRUE(Exists(P("text.txt")));
    EXPECT_FALSE(NotExists(P("text.txt")));
    // Below a plain file nothing can exist: that is an absence too.
    EXPECT_TRUE(NotExists(P("text.txt/inner")));
}

// A file read front to back: the pages let go are read again from the file
// if they are looked at, so the text stays whole whatever was released.
TEST_F(SysTest, FileTextGivesTheBytesWhateverWasReleased) {
    std::string big;
    // Numbers in rising order make the text differ from place to place, so a part read back from
    // the wrong offset would not compare equal. The loop ends once at least 3145728 characters are
    // there.
    for (int i = 0; big.size() < (3u << 20); ++i) big += std::to_string(i) + ",";
    Write("big.json", big);
    Write("empty.txt", "");
    fs::create_directories(dir / "folder");
    struct {
        std::string name;
        bool exists;
        std::string text;
    } cases[] = {{"big.json", true, big},
                 {"empty.txt", true, ""},
                 {"folder", true, ""},
                 {"missing", false, ""}};
    for (const auto& c : cases) {
        // A new object for each case, so nothing opened or released earlier can affect the next
        // one.
        FileText file;
        // Opening a folder succeeds and gives an empty text, as an empty file does; only the
        // missing path is reported as a failure.
        EXPECT_EQ(file.Open(P(c.name)), c.exists) << c.name;
        EXPECT_EQ(file.Text(), c.text) << c.name;
        // Half of the text is let go first, then all of it, so the second call covers a range that
        // was partly released before. For the cases with an empty text both calls pass 0, which
        // has to be harmless.
        file.Release(file.Text().size() / 2);
        file.Release(file.Text().size());
        EXPECT_EQ(file.Text(), c.text) << c.name;
    }
}

// Sorting by bytes puts capitals before the underscore and the underscore before small letters,
// hence Zeta before _x before alpha. The plain file and the link to a folder are both left out.
TEST_F(SysTest, ListDirsSortsFoldersByBytes) {
    for (const char* d : {"beta", "Alpha", "alpha", "_x", "Zeta"}) fs::create_directories(dir / d);
    Write("file.txt", "x");
    fs::create_directory_symlink(dir / "beta", dir / "link");
    EXPECT_EQ(ListDirs(dir.string()),
              (std::vector<std::string>{"Alpha", "Zeta", "_x", "alpha", "beta"}));
    // A folder that cannot be found gives an empty list, the same answer as a folder without
    // subfolders.
    EXPECT_TRUE(ListDirs(P("missing")).empty());
}

TEST_F(SysTest, MkDirCreatesParentsAndLeavesWhatIsThere) {
    EXPECT_EQ(MkDir(P("a/b/c")), "");
    EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
    Write("plain", "x");
    // No error is given although a plain file has the name. An empty result therefore does not
    // prove that the path is a folder.
    EXPECT_EQ(MkDir(P("plain")), "");
    EXPECT_TRUE(fs::is_regular_file(dir / "plain"));
}

// A copy is data, whatever the source's mode (an archive on a stick whose
// files are all 0777); only a copy that asks for it keeps a program runnable.
TEST_F(SysTest, CopiesAreDataUnlessTheyKeepAProgramsMode) {
    // The umask can only be read by setting it, so a value is put in and the one it returns is put
    // back at once. It belongs to the whole process.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // AsSource does not copy the mode bit by bit. It decides between 0777 and 0666, each less the
    // umask: with a umask of 022 a source of 0744 ends as 0755 and one of 0644 as 0644. Data gives
    // 0666 less the umask even for a source of 0600.
    struct Case {
        mode_t source;
        CopyMode mode;
        mode_t copied;
    } cases[] = {
        {0644, CopyMode::Data, 0666 & ~mask},     {0777, CopyMode::Data, 0666 & ~mask},
        {0600, CopyMode::Data, 0666 & ~mask},     {0755, CopyMode::AsSource, 0777 & ~mask},
        {0744, CopyMode::AsSource, 0777 & ~mask}, {0644, CopyMode::AsSource, 0666 & ~mask},
    };
    for (const Case& c : cases) {
        Write("src", "x");
        ::chmod(P("src").c_str(), c.source);
        // Without this the second case would copy over the file of the first, and the mode seen
        // might be the old file's.
        fs::remove(P("dst"));
        ASSERT_FALSE(CopyFile(P("src"), P("dst"), c.mode).has_value());
        struct stat st {};
        ASSERT_EQ(::stat(P("dst").c_str(), &st), 0);
        // The mask drops the file type, which st_mode holds as well, and keeps the permission bits
        // together with the set-id and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, c.copied)
            << std::oct << c.source << " " << static_cast<int>(c.mode);
    }
}

// The old file has 10000 bytes and the new text 5, so a copy that wrote over the start without
// shortening the file would leave a tail of z.
TEST_F(SysTest, CopyFileReplacesALongerFileExactly) {
    Write("src", "short");
    Write("dst", std::string(10000, 'z'));
    EXPECT_FALSE(CopyFile(P("src"), P("dst")).has_value());
    EXPECT_EQ(ReadTextFile(P("dst")), "short");
}

// Each failing step of a copy comes back as a value.
TEST_F(SysTest, CopyFileReportsEachStep) {
    Write("src", "data");
    EXPECT_FALSE(CopyFile(P("src"), P("copy")).has_value());
    EXPECT_EQ(ReadTextFile(P("copy")), "data");

    // The failure carries both paths as they were passed in, besides the name of the step and the
    // text of the error.
    std::optional<CopyFailure> missing = CopyFile(P("none"), P("copy2"));
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->step, "Open src");
    EXPECT_EQ(missing->source, P("none"));
    EXPECT_EQ(missing->destination, P("copy2"));
    EXPECT_EQ(missing->error, PathError("open", P("none"), ENOENT));

    // CopyFile does not make the destination's folder. The error names the destination as the
    // caller gave it, not the name of any temporary file.
    std::optional<CopyFailure> noFolder = CopyFile(P("src"), P("no/copy"));
    ASSERT_TRUE(noFolder.has_value());
    EXPECT_EQ(noFolder->step, "OpenFile dest");
    EXPECT_EQ(noFolder->error, PathError("open", P("no/copy"), ENOENT));
}

// Covers the old file being absent, longer, shorter and of equal length, as well as an empty new
// text, which must leave a file of size 0 and not remove it.
TEST_F(SysTest, WriteFileReplacesWhatWasThereExactly) {
    struct Case {
        const char* name;
        std::string before;  // empty: no file yet
        std::string after;
    };
    for (const Case& c : std::vector<Case>{
             {"new file", "", "<p>page</p>"},
             {"longer before", std::string(10000, 'z'), "short"},
             {"shorter before", "ab", std::string(70000, 'y')},
             {"same size", "old text", "new text"},
             {"emptied", "something", ""},
         }) {
        const std::string path = P(std::string("w/") + c.name);
        if (!c.before.empty()) Write(std::string("w/") + c.name, c.before);
        // Write makes this folder itself, but the case without an earlier file skips that call,
        // and WriteFile does not create missing parents, as the last check shows.
        fs::create_directories(dir / "w");
        EXPECT_EQ(WriteFile(path, c.after), "") << c.name;
        EXPECT_EQ(ReadTextFile(path), c.after) << c.name;
        EXPECT_EQ(fs::file_size(path), c.after.size()) << c.name;
    }
    // Only the start is compared: it shows that the step that failed was opening the file.
    EXPECT_EQ(WriteFile(P("missing/page.html"), "x").substr(0, 5), "open ");
}

TEST_F(SysTest, CopyDirCopiesTreesAndMakesMissingSourcesEmpty) {
    Write("src/a.txt", "a");
    Write("src/sub/b.txt", "b");
    EXPECT_FALSE(CopyDir(P("src"), P("dst")).has_value());
    EXPECT_EQ(ReadTextFile(P("dst/a.txt")), "a");
    EXPECT_EQ(ReadTextFile(P("dst/sub/b.txt")), "b");
    // A missing source is no failure: the copy succeeds and the destination becomes an empty
    // folder. A caller that needs the source to exist has to check that itself.
    EXPECT_FALSE(CopyDir(P("nothing"), P("empty")).has_value());
    EXPECT_TRUE(fs::is_directory(dir / "empty"));
    EXPECT_TRUE(fs::is_empty(dir / "empty"));
}

TEST_F(SysTest, JsonFilesAreWrittenWholeWithEscapes) {
    json::Value v = json::Value::object();
    v["Name"] = "Tom & Jerry <3>";
    v["List"] = json::Value::array();
    EXPECT_EQ(WriteJsonFileIndent(v, P("i.json")), "");
    EXPECT_EQ(WriteJsonFile(v, P("c.json")), "");
    EXPECT_EQ(ReadTextFile(P("i.json")),
              "{\n\t\"Name\": \"Tom \\u0026 Jerry \\u003c3\\u003e\",\n\t\"List\": []\n}");
    EXPECT_EQ(ReadTextFile(P("c.json")),
              "{\"Name\":\"Tom \\u0026 Jerry \\u003c3\\u003e\",\"List\":[]}");
    // No temporary file is left beside it.
    int files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 2);
}

// Many threads replace one file at once, as request threads saving the same
// page text or storing the same JSON file do: every write succeeds, a reader
// only ever sees one whole text, the file ends as one of the texts, with the
// mode of a written file, and no temporary file is left.
TEST_F(SysTest, ConcurrentAtomicWritesLeaveOneWholeText) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    // Distinct letters and lengths, so that a mix or a cut shows.
    std::vector<std::string> texts;
    for (int t = 0; t < kThreads; ++t) {
        // Each text is one letter repeated, with its own length: text 0 is 150000 times "a", text
        // 7 is 205433 times "h". Two texts mixed, or one cut off, equal none of the list.
        texts.push_back(std::string(150000 + t * 7919, static_cast<char>('a' + t)));
    }
    json::Value records[kThreads];
    std::vector<std::string> jsonTexts;
    for (int t = 0; t < kThreads; ++t) {
        records[t] = json::Value::object();
        records[t]["Text"] = texts[t];
        jsonTexts.push_back(json::Write(records[t], json::Style::Compact));
    }
    struct Case {
        std::string name;
        // A reference, so the vector has to outlive the cases and already be filled when the
        // threads look into it.
        const std::vector<std::string>& written;  // what the file may hold
        std::function<std::string(int)> write;    // writes text t, gives an error text
    } cases[] = {
        {"WriteFileAtomic", texts,
         [&](int t) { return WriteFileAtomic(P("page.html"), texts[t]); }},
        {"WriteJsonFile", jsonTexts,
         [&](int t) { return WriteJsonFile(records[t], P("page.html")); }},
    };
    mode_t mask = ::umask(0);
    ::umask(mask);
    for (const Case& c : cases) {
        // Empties the whole test folder, so that the list taken at the end of the case contains
        // nothing but what its writes left.
        fs::remove_all(dir);
        fs::create_directories(dir);
        auto isOneOf = [&](const std::string& s) {
            return std::find(c.written.begin(), c.written.end(), s) != c.written.end();
        };
        // The file has to exist before the reader starts. ReadTextFile gives an empty text for a
        // missing file, which is none of the written texts and would be counted as torn.
        ASSERT_EQ(c.write(0), "") << c.name;
        std::atomic<bool> writing{true};
        std::atomic<int> failures{0};
        std::atomic<int> torn{0};
        std::thread reader([&] {
            while (writing) {
                // Each pass reads the file anew while the writers replace it. A gap between
                // removing the old file and placing the new one would be counted too, as an empty
                // text.
                if (!isOneOf(ReadTextFile(P("page.html")))) ++torn;
            }
        });
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            // The number t is captured by value because the loop goes on changing it while the
            // threads run; everything else outlives them and is captured by reference.
            writers.emplace_back([&, t] {
                for (int r = 0; r < kRounds; ++r) {
                    if (!c.write(t).empty()) ++failures;
                }
            });
        }
        // The writers are joined before the flag is cleared, so the reader watches for the whole
        // time they write. Joining the reader before clearing the flag would wait forever.
        for (auto& w : writers) w.join();
        writing = false;
        reader.join();
        EXPECT_EQ(failures, 0) << c.name;
        EXPECT_EQ(torn, 0) << c.name;
        EXPECT_TRUE(isOneOf(ReadTextFile(P("page.html")))) << c.name;
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename());
        // A temporary file left by any of the 200 writes of the threads would appear in this list.
        EXPECT_EQ(left, std::vector<std::string>{"page.html"}) << c.name;
        struct stat st;
        ASSERT_EQ(::stat(P("page.html").c_str(), &st), 0);
        // The mode has to be that of an ordinary new file, although the text may have reached its
        // name by way of another file.
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << c.name;
    }
}

// The mode a write leaves, from the mode the file had before (0 for no file).
TEST_F(SysTest, WriteFileForSetsWhoMayRead) {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    // The mode an ordinary new file gets: 0644 when the umask is 022.
    const mode_t fresh = 0666 & ~mask;
    // Keep leaves an existing mode alone, and OwnerOnly narrows 0644 to 0600. Shared turns 0600
    // into the mode of a new file but leaves 0640 as it is, so it does not reset every mode it
    // finds.
    struct Case {
        FileAccess access;
        mode_t before;
        mode_t after;
    } cases[] = {
        {FileAccess::Keep, 0, fresh},        {FileAccess::Keep, 0600, 0600},
        {FileAccess::Keep, 0640, 0640},      {FileAccess::OwnerOnly, 0, 0600},
        {FileAccess::OwnerOnly, 0644, 0600}, {FileAccess::OwnerOnly, 0600, 0600},
        {FileAccess::Shared, 0, fresh},      {FileAccess::Shared, 0600, fresh},
        {FileAccess::Shared, 0640, 0640},
    };
    for (const Case& c : cases) {
        const std::string path = P("page.html");
        fs::remove(path);
        // The mode is set after the content is written, so it is exactly the one in the table.
        // With 0 no file is made, and the write has to create one.
        if (c.before != 0) {
            Write("page.html", "an older and longer text");
            ::chmod(path.c_str(), c.before);
        }
        const int access = static_cast<int>(c.access);
        ASSERT_EQ(WriteFileFor(path, "new", c.access), "") << access << " " << c.before;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << access << " " << std::oct << c.before;
        EXPECT_EQ(ReadTextFile(path), "new") << access << " " << c.before;
    }
}

TEST_F(SysTest, AtomicWriteFailureLeavesNothingBehind) {
    fs::create_directories(dir / "f");
    Write("f/page.html", "old");
    // A folder in the way of the rename.
    fs::create_directories(dir / "f" / "taken");
    // The file inside matters: rename cannot replace a folder that is not empty, so the write gets
    // as far as its last step and fails there.
    Write("f/taken/inner", "x");
    EXPECT_EQ(WriteFileAtomic(P("f/taken"), "new").substr(0, 6), "write ");
    EXPECT_EQ(WriteFileAtomic(P("missing/page.html"), "new").substr(0, 5), "open ");
    // The folder is iterated with hidden names included, so a temporary file left by the failed
    // rename would be in the list. The iterator gives no fixed order, hence the sort.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / "f")) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"page.html", "taken"}));
    EXPECT_EQ(ReadTextFile(P("f/page.html")), "old");
}

// A folder is reported before its contents, and the names within a folder come in byte order, so B
// stands before a. The link to a folder is reported as an entry that is no folder, and the walk
// does not enter it.
TEST_F(SysTest, WalkOrderAndStops) {
    Write("r/b.txt", "b");
    Write("r/a/z.txt", "z");
    Write("r/B/y.txt", "y");
    fs::create_directory_symlink(dir / "r" / "a", dir / "r" / "link");
    std::vector<std::string> seen;
    Walk(P("r"), [&](const WalkEntry& e) {
        // Cuts off the test folder and the slash after it, so the expected paths do not depend on
        // where that folder was made.
        seen.push_back(e.path.substr(dir.string().size() + 1) + (e.isDir ? "/" : ""));
        return WalkAction::Continue;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"r/", "r/B/", "r/B/y.txt", "r/a/", "r/a/z.txt",
                                              "r/b.txt", "r/link"}));
    seen.clear();
    Walk(P("r"), [&](const WalkEntry& e) {
        seen.push_back(e.name);
        // SkipDir leaves out what is below B, here y.txt, and goes on with its neighbour a. Stop
        // ends the whole walk, so b.txt and the link are not reached.
        if (e.name == "B") return WalkAction::SkipDir;
        return e.name == "z.txt" ? WalkAction::Stop : WalkAction::Continue;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"r", "B", "a", "z.txt"}));
    seen.clear();
    Walk(P("missing"), [&](const WalkEntry& e) {
        seen.push_back(e.name);
        return WalkAction::Continue;
    });
    EXPECT_TRUE(seen.empty());
}

TEST_F(SysTest, WalkPassesOverEntriesThatVanish) {
    for (const char* name : {"r/a.txt", "r/b.txt", "r/c/in.txt", "r/d.txt", "r/e.txt"})
        Write(name, "x");
    std::vector<std::string> seen;
    // The visitor deletes two files and a folder that come later in the same folder. The walk must
    // neither report them nor fail, and it goes on to e.txt.
    bool through = Walk(P("r"), [&](const WalkEntry& e) {
        seen.push_back(e.name);
        if (e.name == "a.txt") {
            fs::remove(dir / "r" / "b.txt");
            fs::remove_all(dir / "r" / "c");
            fs::remove(dir / "r" / "d.txt");
        }
        return WalkAction::Continue;
    });
    EXPECT_TRUE(through);
    EXPECT_EQ(seen, (std::vector<std::string>{"r", "a.txt", "e.txt"}));
    // A missing root gives false, unlike an entry that vanishes on the way.
    EXPECT_FALSE(Walk(P("missing"), [](const WalkEntry&) { return WalkAction::Continue; }));
}

// A listing answers as the walk and stat(2) would at the time it was taken.
TEST_F(SysTest, ListingAnswersAsTheWalkDid) {
    Write("r/a/x.txt", "xx");
    Write("r/a.b", "abc");
    // The names a, "a b" and a.b check the order. A space and a dot both sort before a slash, so
    // sorting whole paths as text would put "a b" and a.b between the folder a and its own file
    // x.txt.
    Write("r/a b/y", "");
    Write("r/z.txt", "z");
    fs::create_symlink(dir / "r" / "a.b", dir / "r" / "link");
    fs::create_symlink(dir / "r" / "gone", dir / "r" / "dangling");
    // Runs whichever walk it is given with one and the same visitor, so the records from the disk
    // and from the listing can be compared directly.
    auto walked = [](auto&& walk) {
        std::vector<std::string> seen;
        walk([&](const WalkEntry& e) {
            seen.push_back(e.path + "|" + e.name + "|" + std::to_string(e.isDir) +
                           std::to_string(e.isSymlink) + "|" + std::to_string(e.size) + "|" +
                           std::to_string(e.mtimeSeconds) + "." + std::to_string(e.mtimeNanos));
            // Skipping a folder has to work in the listing's ForEach as it does in Walk.
            return e.name == "a" ? WalkAction::SkipDir : WalkAction::Continue;
        });
        return seen;
    };
    Listing listing = Listing::Take(P("r"));
    std::vector<std::string> fromDisk = walked([&](auto v) { Walk(P("r"), v); });
    EXPECT_EQ(walked([&](auto v) { listing.ForEach(v); }), fromDisk);
    EXPECT_EQ(fromDisk.size(), 8u);  // all but the skipped folder's file

    // Written after the listing was taken, so the listing has to go on calling it missing although
    // the disk has it.
    Write("r/new.txt", "later");
    struct Case {
        std::string path;
        bool missing;
        std::int64_t size;  // as Stat gives it, following links
    } cases[] = {
        {P("r"), false, 0},         {P("r/a/x.txt"), false, 2},
        {P("r/a.b"), false, 3},     {P("r/link"), false, 3},
        {P("r/dangling"), true, 0}, {P("r/new.txt"), true, 0},  // made after the listing was taken
        {P("r/nothing"), true, 0},  {P("r2"), true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listing.Missing(c.path), c.missing) << c.path;
        std::optional<EntryFacts> facts = listing.Stat(c.path);
        EXPECT_EQ(facts.has_value(), !c.missing) << c.path;
        // The size of a folder is left unchecked because it depends on the file system; the 0
        // given for the root in the table is not compared.
        if (facts && !facts->isDir) {
            EXPECT_EQ(facts->size, c.size) << c.path;
        }
    }
    // Find describes the link itself, whereas Stat above gave the 3 bytes of the file it points
    // to.
    EXPECT_FALSE(listing.Find(P("r/link"))->isDir);
    EXPECT_TRUE(listing.Find(P("r/link"))->isSymlink);
    // Outside the root the disk answers.
    Write("other.txt", "1234");
    // This file too was made after the listing, and it is found all the same because it lies
    // beside the root and not below it.
    EXPECT_EQ(listing.Stat(P("other.txt"))->size, 4);

    listing.Forget(P("r/z.txt"));
    EXPECT_TRUE(listing.Missing(P("r/z.txt")));
    std::vector<std::string> names;
    listing.ForEach([&](const WalkEntry& e) {
        names.push_back(e.name);
        return WalkAction::Continue;
    });
    // The forgotten z.txt is gone and the later new.txt has not appeared. Nothing is skipped this
    // time, so x.txt is there, directly after its folder.
    EXPECT_EQ(names,
              (std::vector<std::string>{"r", "a", "x.txt", "a b", "y", "a.b", "dangling", "link"}));

    // Folder contents as the walk saw them, less what was forgotten; any
    // other path is read from the disk.
    fs::create_symlink(dir / "r" / "a", dir / "r" / "folderlink");
    auto listed = [&](const std::string& path) {
        // The entry put in beforehand shows that ListSorted clears the vector, on failure as well:
        // a failed call must give "failed:" with no name after it.
        std::vector<Entry> entries{{"stale"}};
        bool ok = listing.ListSorted(path, entries);
        std::string text = ok ? "" : "failed:";
        for (const Entry& e : entries) {
            text += e.name + (e.isDir ? "/" : "") + (e.isSymlink ? "@" : "") + " ";
        }
        return text;
    };
    EXPECT_EQ(listed(P("r")), "a/ a b/ a.b dangling@ link@ ");
    EXPECT_EQ(listed(P("r/a")), "x.txt ");
    EXPECT_EQ(listed(P("r/a b")), "y ");
    // A plain file cannot be listed and fails in the same way as a path that does not exist.
    EXPECT_EQ(listed(P("r/a.b")), "failed:");
    EXPECT_EQ(listed(P("r/nothing")), "failed:");
    // The link was made after the listing was taken, so its contents come from the disk, through
    // the link.
    EXPECT_EQ(listed(P("r/folderlink")), "x.txt ");
    EXPECT_EQ(listed(dir.string()), "other.txt r/ ");
}

// A symbolic link whose target lies outside the listed root is as if it were
// not there, except to ForEach; one inside behaves as its target. "Outside"
// is decided on resolved paths element by element: "Archive" is not inside
// "Arch".
TEST_F(SysTest, ListingHidesLinksOutOfItsRoot) {
    Write("Arch/in.txt", "inside");
    Write("Arch/sub/deep.txt", "deep");
    Write("Archive/secret.txt", "secret");
    Write("out/o.txt", "out");
    // The target is stored as given. A relative one is resolved from the folder the link is in, so
    // in Arch/sub the target ../../Archive climbs out of Arch.
    auto link = [&](const std::string& target, const std::string& rel) {
        fs::create_symlink(target, dir / rel);
    };
    link(P("Archive/secret.txt"), "Arch/sib.txt");
    link(P("out/o.txt"), "Arch/out.txt");
    link(P("out"), "Arch/outdir");
    link(P("Arch"), "Arch/self");
    link(P("Arch/sub/deep.txt"), "Arch/inlink.txt");
    link("sub/deep.txt", "Arch/rel.txt");
    link("../Arch/in.txt", "Arch/up.txt");
    link(P("nowhere"), "Arch/dangling");
    link("../../Archive/secret.txt", "Arch/sub/back.txt");
    link(P("Arch/sub"), "Arch/sublink");

    Listing listing = Listing::Take(P("Arch"));
    // The links come in the order of the walk. The one to Arch itself counts as leading outside,
    // while the dangling link is hidden but not reported here.
    EXPECT_EQ(listing.SkippedLinks(),
              (std::vector<std::string>{P("Arch/out.txt"), P("Arch/outdir"), P("Arch/self"),
                                        P("Arch/sib.txt"), P("Arch/sub/back.txt")}));
    // The sizes tell which target was reached: 4 is the text "deep", 6 the text "inside". The link
    // up.txt leaves Arch and comes back in by its name, and it is accepted because the resolved
    // path decides.
    struct Case {
        std::string rel;
        bool missing;
        std::int64_t size;  // as Stat gives it
    } cases[] = {
        {"Arch/sib.txt", true, 0},
        {"Arch/out.txt", true, 0},
        {"Arch/outdir", true, 0},
        {"Arch/self", true, 0},
        {"Arch/sub/back.txt", true, 0},
        {"Arch/dangling", true, 0},
        {"Arch/inlink.txt", false, 4},
        {"Arch/rel.txt", false, 4},
        {"Arch/up.txt", false, 6},
        {"Arch/sublink/back.txt", true, 0},  // below a link: not listed
    };
    for (const Case& c : cases) {
        EXPECT_EQ(listing.Missing(P(c.rel)), c.missing) << c.rel;
        std::optional<EntryFacts> facts = listing.Stat(P(c.rel));
        EXPECT_EQ(facts.has_value(), !c.missing) << c.rel;
        if (facts) {
            EXPECT_EQ(facts->size, c.size) << c.rel;
        }
    }
    // Does not look at the result of ListSorted, so a failure would show as an empty text and miss
    // the expected names.
    auto listed = [&](const std::string& rel) {
        std::vector<Entry> entries;
        listing.ListSorted(P(rel), entries);
        std::string text;
        for (const Entry& e : entries) text += e.name + (e.isSymlink ? "@ " : " ");
        return text;
    };
    // Links that lead outside are missing here, but the dangling one is still listed, although
    // Stat and Missing treat it as absent.
    EXPECT_EQ(listed("Arch"), "dangling@ in.txt inlink.txt@ rel.txt@ sub sublink@ up.txt@ ");
    EXPECT_EQ(listed("Arch/sub"), "deep.txt ");
    EXPECT_EQ(listed("Arch/sublink"), "deep.txt ");  // from the disk, filtered as well
    std::size_t visited = 0;
    listing.ForEach([&](const WalkEntry&) {
        ++visited;
        return WalkAction::Continue;
    });
    EXPECT_EQ(visited, 14u);  // the root, its 11 entries and the 2 in "sub", as a walk sees them

    // Reading goes through the same door, and notes what it refused.
    link(P("out/o.txt"), "Arch/later.txt");  // made after the listing
    // Seven bytes, one more than the limit of 6 used in the reads below. It was made after the
    // listing, so these reads go by the disk and not by what the listing recorded.
    Write("Arch/big.txt", "1234567");
    ::mkfifo(P("Arch/fifo").c_str(), 0600);
    struct Read {
        std::string rel;
        TreeRead result;
        std::string content;
    } reads[] = {
        {"Arch/in.txt", TreeRead::Read, "inside"}, {"Arch/rel.txt", TreeRead::Read, "deep"},
        {"Arch/sib.txt", TreeRead::Outside, ""},   {"Arch/later.txt", TreeRead::Outside, ""},
        {"Arch/dangling", TreeRead::Missing, ""},  {"Arch/sub", TreeRead::Missing, ""},
        {"Arch/fifo", TreeRead::Missing, ""},  // never waits for a writer
        {"Arch/none", TreeRead::Missing, ""},      {"Arch/big.txt", TreeRead::TooLarge, ""},
        {"Arch/big.txt", TreeRead::TooLarge, ""},
    };
    for (const Read& r : reads) {
        std::string content = "stale";
        // With a limit of 6 the text "inside" just fits. Refused, missing and oversized files all
        // have to clear the content, which starts out as old text.
        EXPECT_EQ(listing.ReadText(P(r.rel), 6, content), r.result) << r.rel;
        EXPECT_EQ(content, r.content) << r.rel;
    }
    // The file was read twice in the table and is noted once.
    EXPECT_EQ(listing.TooLargeFiles(), std::vector<std::string>{P("Arch/big.txt")});
    EXPECT_EQ(listing.SkippedLinks().back(), P("Arch/later.txt"));
    // The five links found when the listing was taken, plus later.txt, which was noted when its
    // read was refused. Reading sib.txt again added no second entry.
    EXPECT_EQ(listing.SkippedLinks().size(), 6u);

    // The limit itself is allowed.
    std::string content;
    // Here the root is passed in resolved form and the limit equals the file's 7 bytes.
    EXPECT_EQ(ReadTreeText(Canonical(P("Arch")), P("Arch/big.txt"), 7, content), TreeRead::Read);
    EXPECT_EQ(content, "1234567");
    EXPECT_EQ(ReadTreeText(Canonical(P("Arch")), P("Arch/sub/back.txt"), 7, content),
              TreeRead::Outside);
    EXPECT_TRUE(ResolvesInside(Canonical(P("Arch")), P("Arch/up.txt")));
    // The root is not inside itself, which agrees with the link Arch/self being hidden above.
    EXPECT_FALSE(ResolvesInside(Canonical(P("Arch")), P("Arch")));
    EXPECT_FALSE(ResolvesInside(Canonical(P("Arch")), P("Archive/secret.txt")));
}

// A slash at the start of a later part does not begin a new path, unlike with std::filesystem.
// Parts that are all empty give an empty text and not ".", and ".." cannot climb above the root.
TEST(PathTest, JoinCleans) {
    struct Case {
        std::initializer_list<std::string_view> parts;
        std::string joined;
    } cases[] = {
        {{"/a/", "/b//", "c/"}, "/a/b/c"},
        {{"a", "", "b"}, "a/b"},
        {{"/a/b", "../c"}, "/a/c"},
        {{"vantorelWorks/Archives", "/My Site/S"}, "vantorelWorks/Archives/My Site/S"},
        {{"", ""}, ""},
        {{"/", ".."}, "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Join(c.parts), c.joined) << c.joined;
    }
    EXPECT_EQ(Dir("/a/b/c.txt"), "/a/b");
    // A bare name gives ".", so the result can be used as a folder without a check for an empty
    // text.
    EXPECT_EQ(Dir("c.txt"), ".");
    EXPECT_EQ(Base("/a/b/c.txt"), "c.txt");
    // The slash at the end is ignored; the last element is b, not an empty name.
    EXPECT_EQ(Base("/a/b/"), "b");
}

TEST(ProcessTest, RunsWithoutShellAndReportsFailures) {
    // Standard error arrives in the same output as standard output, in the order written. The read
    // fails at once, which shows that the program's standard input is at its end and cannot make
    // it wait.
    RunResult ok =
        sys::Run({"sh", "-c", "echo out; echo err >&2; read x || echo eof"}, Capture::Output);
    EXPECT_TRUE(ok.Ok());
    EXPECT_EQ(ok.output, "out\nerr\neof\n");

    RunResult discard = sys::Run({"echo", "hidden"}, Capture::Discard);
    EXPECT_TRUE(discard.Ok());
    EXPECT_EQ(discard.output, "");

    // Arguments reach the program unchanged: with no shell between them, the substitution, the
    // semicolon and the star are plain characters.
    RunResult literal = sys::Run({"echo", "$(touch /tmp/never-made) ; *"}, Capture::Output);
    EXPECT_EQ(literal.output, "$(touch /tmp/never-made) ; *\n");

    // A program that ran and ended with another status than 0 is not Ok. It gives both the number
    // and a text.
    RunResult failed = sys::Run({"sh", "-c", "exit 3"}, Capture::Discard);
    EXPECT_FALSE(failed.Ok());
    EXPECT_EQ(failed.exitCode, 3);
    EXPECT_EQ(failed.error, "exit status 3");

    // A name without a slash is looked up in PATH, and failing there means nothing was started. A
    // name with a slash skips that search, so the next case gets its error from the system, with a
    // different text.
    RunResult missing = sys::Run({"no-such-program-vantorel"}, Capture::Discard);
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(missing.error,
              "exec: \"no-such-program-vantorel\": executable file not found in $PATH");
    RunResult missingPath = sys::Run({"/no/such/program"}, Capture::Discard);
    EXPECT_EQ(missingPath.error, "fork/exec /no/such/program: no such file or directory");
}

// Runs `body` in a child process whose standard input and output are pipes,
// waits until it shows the exit hint, gives it `settle` to print or end more,
// then presses Enter. Returns the child's whole output; `status` gets its
// exit status (-1 when it did not exit normally), `endedBeforeEnter` whether
// it had ended before Enter was pressed.
std::string RunFatalChild(const std::function<void()>& body, std::chrono::milliseconds settle,
                          int& status, bool& endedBeforeEnter) {
    // In each pair element 0 is the end to read from and element 1 the end to write to. The child
    // reads from in and writes to out.
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return "pipe failed";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[1]);
        ::close(out[0]);
        // The tests look for the child's messages in the pipe, so with this setting they have to
        // arrive on its standard output.
        msg::SetSink(nullptr);
        body();
        ::_exit(3);  // the fatal end never returns
    }
    ::close(in[0]);
    ::close(out[1]);
    std::string output;
    // Collects output until the given time, or until the child's end of the pipe is closed. poll
    // waits 20 ms at most, so the time is looked at again even when the child prints nothing.
    auto read = [&](std::chrono::steady_clock::time_point until) {
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            char buf[4096];
            ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) return;
            output.append(buf, static_cast<std::size_t>(n));
        }
    };
    const std::string hint = "Press Enter to exit";
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Searches everything collected so far, because the hint can arrive split over two reads. The
    // limit of 10 seconds ends the search when the hint does not come.
    while (output.find(hint) == std::string::npos && std::chrono::steady_clock::now() < limit) {
        read(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    }
    read(std::chrono::steady_clock::now() + settle);
    int raw = 0;
    // WNOHANG makes waitpid return 0 while the child still runs. If the child has ended, it is
    // reaped here and its status is already in raw.
    endedBeforeEnter = ::waitpid(pid, &raw, WNOHANG) == pid;
    [[maybe_unused]] ssize_t n = ::write(in[1], "\n", 1);
    ::close(in[1]);
    // Waits only for a child not yet reaped; a second call for the same one would fail.
    if (!endedBeforeEnter) ::waitpid(pid, &raw, 0);
    // Picks up what the child printed between Enter and its end, which is still in the pipe.
    read(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
    ::close(out[0]);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return output;
}

// Moves on by one character after each match, so overlapping matches count as well: "aa" occurs
// twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

// Two threads that fail at once show one fatal message and end once; a
// thread that ends the program normally meanwhile waits for the fatal end.
TEST(ExitOnEventTest, EndsOnceWhenThreadsFailTogether) {
    struct Case {
        const char* name;
        std::function<void()> second;  // what the other thread does
    } cases[] = {
        {"second fatal end", [] { msg::ExitOnEvent("Error two\n", "second cause"); }},
        {"normal end", [] { Exit(0); }},
    };
    for (const Case& c : cases) {
        // Set here because RunFatalChild leaves both values untouched when it cannot make its
        // pipes; a status of 0 then fails the check below.
        int status = 0;
        bool endedBeforeEnter = false;
        std::string out = RunFatalChild(
            [&c] {
                // Both threads spin on this flag, so they set off close together and neither gains
                // a lead from being created first.
                std::atomic<bool> go{false};
                std::thread first([&go] {
                    while (!go) std::this_thread::yield();
                    msg::ExitOnEvent("Error one\n", "first cause");
                });
                std::thread second([&go, &c] {
                    while (!go) std::this_thread::yield();
                    // The normal end comes while the fatal end waits for Enter.
                    if (std::string(c.name) == "normal end") {
                        // The pause is well within the 500 ms the parent waits before pressing
                        // Enter, so the normal end falls into the time when the fatal end is still
                        // waiting.
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    }
                    c.second();
                });
                go = true;
                // Neither thread is expected to come back. If both did, the body would return and
                // the child would end with status 3, not the 1 checked below.
                first.join();
                second.join();
            },
            std::chrono::milliseconds(500), status, endedBeforeEnter);
        EXPECT_EQ(Occurrences(out, "Press Enter to exit"), 1u) << c.name << ":\n" << out;
        // Either thread may win the race, so the word common to both messages is counted, not one
        // of the two texts.
        EXPECT_EQ(Occurrences(out, " Error "), 1u) << c.name << ":\n" << out;
        // In the normal-end case this would be true if Exit(0) had ended the program without
        // waiting for the fatal end.
        EXPECT_FALSE(endedBeforeEnter) << c.name;
        EXPECT_EQ(status, 1) << c.name << ":\n" << out;
    }
}

// EXPECT_EXIT runs the block in a child process, so it is not the test program that ends.
TEST(ExitOnEventTest, PrintsMessageAndErrorThenEndsWithStatusOne) {
    EXPECT_EXIT(
        {
            msg::SetSink(nullptr);
            msg::ExitOnEvent("Error making dir /x\n", "mkdir /x: permission denied");
        },
        ::testing::ExitedWithCode(1), "");
}

// Temporary names keep the extension (tools pick a format by it), are hidden,
// differ from call to call, and are told apart from archive names.
TEST(TemporaryPaths, KeepTheExtensionAndAreKnownAgain) {
    struct Case {
        std::string path;
        std::string prefix;
        std::string suffix;
    };
    // Only the last dot begins the extension, so clip.final.mp4 keeps .mp4 at the end. A dot at
    // the start of a name begins none: .hidden gets a second dot in front and no suffix.
    for (const Case& c :
         {Case{"/a/b/photo.jpg", "/a/b/.photo.tmp-", ".jpg"},
          Case{"/a/clip.final.mp4", "/a/.clip.final.tmp-", ".mp4"},
          Case{"/a/noext", "/a/.noext.tmp-", ""}, Case{"/a/.hidden", "/a/..hidden.tmp-", ""}}) {
        const std::string tmp = TemporaryPathFor(c.path);
        // rfind with position 0 can match at the very start only, so this checks for a prefix
        // without searching the rest.
        EXPECT_EQ(tmp.rfind(c.prefix, 0), 0u) << c.path << " -> " << tmp;
        EXPECT_TRUE(tmp.ends_with(c.suffix)) << c.path << " -> " << tmp;
        EXPECT_TRUE(IsTemporaryName(Base(tmp))) << tmp;
        EXPECT_NE(TemporaryPathFor(c.path), tmp) << c.path;
    }
    // Near misses: a marker without the leading dot, the bare marker with nothing before or after
    // it, and a hidden name without the marker.
    for (const char* name : {"photo.jpg", "x.tmp-1-2.jpg", ".tmp-", ".hidden", "notes.tmp-"}) {
        EXPECT_FALSE(IsTemporaryName(name)) << name;
    }
}

// A copy never shows a partial file under its destination's name, and leaves
// no temporary file behind.
TEST(CopyFileTest, ReplacesTheDestinationWhole) {
    fixtures::TempDir tmp("copy");
    const fs::path dir = tmp.path();
    const std::string source = (dir / "source.bin").string();
    const std::string dest = (dir / "dest.bin").string();
    // The source is much longer than the old destination, so a copy that stopped partway would
    // differ from it in length.
    ASSERT_TRUE(WriteFile(source, std::string(300000, 'n')).empty());
    ASSERT_TRUE(WriteFile(dest, "old").empty());
    EXPECT_FALSE(CopyFile(source, dest).has_value());
    EXPECT_EQ(ReadTextFile(dest), std::string(300000, 'n'));
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++entries;
    }
    // The source and the destination; a temporary file left beside them would make it three.
    EXPECT_EQ(entries, 2);
}

}  // namespace
}  // namespace vantorel::sys
