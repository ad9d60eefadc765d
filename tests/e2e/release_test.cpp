// Releases through the live option "r": the dated folder, its layout, the
// release log, private items, and the placeholder home page afterwards; a
// failed or killed release leaves nothing under a release name.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/fixtures.h"
#include "e2e/harness.h"
#include "sys/digest.h"

namespace vantorel::e2e {
namespace {

// Every path below `root` in byte order, folders before their contents.
void walk(const fs::path& root, const std::string& prefix,
          std::vector<std::pair<std::string, bool>>& out) {
    std::vector<fs::directory_entry> entries{fs::directory_iterator(root),
                                             fs::directory_iterator()};
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    for (const auto& e : entries) {
        std::string rel = prefix + e.path().filename().string();
        bool dir = e.is_directory() && !e.is_symlink();
        out.emplace_back(rel, dir);
        if (dir) walk(e.path(), rel + "/", out);
    }
}

// `text` as a regular expression that matches it literally.
std::string literal(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class ReleaseTest : public ::testing::Test {
  protected:
    void SetUp() override { PrepareWorks(sb, sb.root() / "bin", sb.root() / "opened"); }
    void MakeArchive(const std::string& name, bool withPrivate) {
        fs::path a = sb.archivesDir() / name;
        WriteFile(a / "Places" / "Rome" / "guide.pdf", "%PDF rome");
        WriteFile(a / "Places" / "Rome" / "[text].html", "<p>Rome page</p>");
        WriteFile(a / "Places" / "[text].html", "");
        if (withPrivate) {
            WriteFile(a / "Places" / "Secret #priv" / "hidden.pdf", "%PDF secret");
            WriteFile(a / "Places" / "Rome" / "diary#priv.pdf", "%PDF diary");
        }
    }
    std::vector<fs::path> Releases() { return ReleaseFolders(sb, false); }
    std::vector<fs::path> NamedReleases() { return ReleaseFolders(sb, true); }
    Sandbox sb;
};

// The order of the top-level boxes of an MP4 file, read from their headers.
std::vector<std::string> topBoxes(const fs::path& file) {
    const std::string bytes = ReadFile(file);
    std::vector<std::string> types;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        types.push_back(bytes.substr(at + 4, 4));
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (int i = 8; i < 16; ++i)
                size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        }
        if (size == 0) break;
        at += size;
    }
    return types;
}

// Whether `types` has a movie box before the first media data.
bool movieFirst(const std::vector<std::string>& types) {
    const auto moov = std::find(types.begin(), types.end(), "moov");
    return moov != types.end() && std::find(types.begin(), moov, "mdat") == moov;
}

// A release is for a web server: its files are data (0666 before the umask)
// whatever the archive's modes, its folders can be entered, and every video
// has its index before its media data, converted or copied.
TEST_F(ReleaseTest, ReleasedFilesAreDataAndVideosPlayAtOnce) {
    MakeArchive("Trips", false);
    const fs::path rome = sb.archivesDir() / "Trips" / "Places" / "Rome";
    MakeImage(rome / "forum.jpg", 64, 48);
    MakeVideo(rome / "walk.mp4", 1);  // H.264, copied: its index is at the end
    MakeVideo(rome / "boat.avi", 1);  // converted
    // Already ready for the web: copied byte for byte.
    ASSERT_EQ(RunTool({"ffmpeg", "-loglevel", "error", "-i", (rome / "walk.mp4").string(), "-c",
                       "copy", "-movflags", "+faststart", (rome / "ready.mp4").string()}),
              0);
    ASSERT_FALSE(movieFirst(topBoxes(rome / "walk.mp4")))
        << ::testing::PrintToString(topBoxes(rome / "walk.mp4"));
    for (const auto& e : fs::recursive_directory_iterator(sb.archivesDir() / "Trips")) {
        fs::permissions(e.path(), fs::perms::all);  // as an archive on a memory stick
    }
    RunOutput r = sb.Run({}, "\nr\n\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("video: walk.mp4 *set"), std::string::npos) << r.out;
    const std::vector<fs::path> releases = NamedReleases();
    ASSERT_EQ(releases.size(), 1u) << r.out;

    const mode_t mask = ::umask(022);
    ::umask(mask);
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(releases[0])) {
        struct stat st {};
        ASSERT_EQ(::lstat(e.path().c_str(), &st), 0) << e.path();
        if (S_ISDIR(st.st_mode)) {
            EXPECT_EQ(st.st_mode & 07777, 0777 & ~mask) << e.path();
        } else {
            EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << e.path();
            ++files;
        }
    }
    EXPECT_GT(files, 10u);
    EXPECT_EQ(ReadFile(sb.siteDir() / "places" / "rome" / "video" / "ready.mp4"),
              ReadFile(rome / "ready.mp4"));
    EXPECT_EQ(Packets(sb.siteDir() / "places" / "rome" / "video" / "walk.mp4"),
              Packets(rome / "walk.mp4"));
    for (const fs::path& root : {sb.siteDir(), releases[0] / "archive"}) {
        for (const char* video : {"walk.mp4", "boat.mp4", "ready.mp4"}) {
            const fs::path file = root / "places" / "rome" / "video" / video;
            ASSERT_TRUE(fs::exists(file)) << file << r.out;
            EXPECT_TRUE(movieFirst(topBoxes(file)))
                << file << " " << ::testing::PrintToString(topBoxes(file));
        }
    }
}

TEST_F(ReleaseTest, ReleaseFolderLayoutAndLog) {
    MakeArchive("My  Trips", false);
    RunOutput r = sb.Run({}, "\nr\n\n");
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<fs::path> releases = Releases();
    ASSERT_EQ(releases.size(), 1u) << r.out;
    fs::path rel = releases[0];
    std::string name = rel.filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex(R"(My-Trips#\d{4}-\d\d-\d\d\.\d\d\.\d\d)")))
        << name;

    std::string tail = "\n" + kDoubleRule +
                       "\n The archive 'My  Trips' has been released in\n Releases/" + name + "\n" +
                       kDoubleRule + "\n                         Press Enter to exit\n";
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_NE(r.out.find(" Release 'My  Trips'\n" + kDoubleRule + "\n"), std::string::npos);
    EXPECT_EQ(ReadFile(sb.root() / "opened"), (sb.programDir() / "[View].html").string() + "\n" +
                                                  (rel / "index.html").string() + "\n");

    EXPECT_TRUE(fs::exists(rel / "index.html"));
    EXPECT_TRUE(fs::exists(rel / "archive" / "places" / "rome" / "document" / "guide.pdf"));
    EXPECT_TRUE(fs::exists(rel / "asset" / "theme" / "css" / "layout.css"));
    EXPECT_FALSE(fs::exists(rel / "asset" / "templates"));
    EXPECT_FALSE(fs::exists(rel / "asset" / "theme" / "css" / "layout"));
    EXPECT_FALSE(fs::exists(rel / "archive" / "build.json"));
    EXPECT_FALSE(fs::exists(rel / "archive" / "time.json"));
    EXPECT_EQ(ReadFile(rel / "asset/theme/css/layout.css"),
              ReadFile(sb.buildDir() / "asset-default/theme/css/layout/default.css"));

    // Release pages carry their text and no service block.
    std::string page = ReadFile(rel / "archive" / "places" / "rome" / "index.html");
    EXPECT_NE(page.find("<p>Rome page</p>"), std::string::npos);
    EXPECT_EQ(page.find("(@_"), std::string::npos);
    EXPECT_EQ(page.find("/status"), std::string::npos);
    // An empty page text is removed from the archive on the way; others stay.
    EXPECT_FALSE(fs::exists(sb.archivesDir() / "My  Trips" / "Places" / "[text].html"));
    EXPECT_TRUE(fs::exists(sb.archivesDir() / "My  Trips" / "Places" / "Rome" / "[text].html"));

    // The log lists every file and folder in walk order, with its MD5.
    std::vector<std::pair<std::string, bool>> entries;
    walk(rel, "", entries);
    std::string expected = "[";
    bool first = true;
    for (const auto& [path, dir] : entries) {
        if (path == "archive/logrelease.json") continue;
        expected += std::string(first ? "" : ",") + "\n\t{\n\t\t\"path\": \"" + path +
                    "\",\n\t\t\"md5f\": \"" + (dir ? "" : sys::MD5Hex(ReadFile(rel / path))) +
                    "\"\n\t}";
        first = false;
    }
    expected += "\n]";
    EXPECT_EQ(ReadFile(rel / "archive" / "logrelease.json"), expected);

    // The build folder shows the placeholder home page again.
    EXPECT_EQ(ReadFile(sb.buildDir() / "index.html"),
              ReadFile(sb.programDir() / "resources/service/noarchive.html"));

    // A second release in the same minute gets a folder of its own.
    r = sb.Run({}, "\nr\n\n");
    ASSERT_EQ(r.status, 0);
    releases = Releases();
    ASSERT_EQ(releases.size(), 2u);
    std::string second = releases[1].filename().string();
    EXPECT_TRUE(
        std::regex_match(second, std::regex(R"(My-Trips#\d{4}-\d\d-\d\d\.\d\d\.\d\d(-2)?)")))
        << second;
}

TEST_F(ReleaseTest, ReleaseCarriesNoServiceToken) {
    MakeArchive("Trips", false);
    LiveProcess p(sb, {});
    p.Send("\n");
    ASSERT_TRUE(p.WaitFor(kOptionsPrompt)) << p.Output();
    std::string live = ReadFile(sb.siteDir() / "places" / "rome" / "index.html");
    std::size_t at = live.find("data-token=\"");
    ASSERT_NE(at, std::string::npos) << live;
    std::string token = live.substr(at + 12, 32);
    p.Send("r\n\n");
    EXPECT_EQ(p.Finish(), 0) << p.Output();
    std::vector<fs::path> releases = Releases();
    ASSERT_EQ(releases.size(), 1u) << p.Output();
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(releases[0])) {
        if (!e.is_regular_file()) continue;
        ++files;
        std::string content = ReadFile(e.path());
        EXPECT_EQ(content.find(token), std::string::npos) << e.path();
        EXPECT_EQ(content.find("(@_SERVICE_TOKEN_@)"), std::string::npos) << e.path();
    }
    EXPECT_GT(files, 5);
}

TEST_F(ReleaseTest, PrivateItemsLeftOutOnRequest) {
    MakeArchive("Trips", true);
    RunOutput r = sb.Run({}, "\nr\nmaybe\nn\n\n");
    ASSERT_EQ(r.status, 0) << r.out;
    std::string question = "\n" + kDoubleRule +
                           "\n Archive 'Trips' contains private item/s\n"
                           " Do you want include them in release?\n" +
                           kDoubleRule + "\n y : yes\n n : no\n q : quit the program\n" +
                           kDoubleRule +
                           "\n               Type a letter and press Enter\n:"
                           "                     Wrong input, try again!\n:";
    EXPECT_NE(r.out.find(question), std::string::npos) << r.out;
    std::vector<fs::path> releases = Releases();
    ASSERT_EQ(releases.size(), 1u);
    fs::path rel = releases[0];
    EXPECT_EQ(rel.filename().string().rfind("Trips#public-", 0), 0u) << rel;
    std::vector<std::pair<std::string, bool>> entries;
    walk(rel, "", entries);
    for (const auto& [path, dir] : entries) {
        EXPECT_EQ(path.find("secret"), std::string::npos) << path;
        EXPECT_EQ(path.find("diary"), std::string::npos) << path;
        if (!dir) {
            std::string content = ReadFile(rel / path);
            EXPECT_EQ(content.find("Secret"), std::string::npos) << path;
            EXPECT_EQ(content.find("diary"), std::string::npos) << path;
        }
    }

    r = sb.Run({}, "\nr\ny\n\n");
    ASSERT_EQ(r.status, 0) << r.out;
    releases = Releases();
    ASSERT_EQ(releases.size(), 2u);
    fs::path priv = releases[0].filename().string().find("private-") != std::string::npos
                        ? releases[0]
                        : releases[1];
    EXPECT_EQ(priv.filename().string().rfind("Trips#private-", 0), 0u) << priv;
    EXPECT_TRUE(fs::exists(priv / "archive" / "places" / "secret" / "document" / "hidden.pdf"));
}

// A release that runs out of disk space part way: the releases folder is a
// small file system of its own, mounted in a private mount namespace around
// the program.
TEST_F(ReleaseTest, FailedReleaseIsRemoved) {
    fs::path releases = sb.worksDir() / "Releases";
    fs::create_directories(releases);
    std::string probe = "unshare -rm sh -c 'mount -t tmpfs -o size=64k tmpfs \"" +
                        releases.string() + "\"' >/dev/null 2>&1";
    if (!fs::exists("/usr/bin/unshare") || std::system(probe.c_str()) != 0) {
        GTEST_SKIP() << "no private mount namespace with a tmpfs here (unshare -rm)";
    }
    MakeArchive("Trips", false);
    std::string big(2 << 20, 'x');
    WriteFile(sb.archivesDir() / "Trips" / "Places" / "Rome" / "big.pdf", big);
    fs::path after = sb.root() / "after";
    fs::path wrapper = sb.root() / "small-releases";
    Sandbox::WriteScript(wrapper,
                         "rel=\"$1\"; shift\n"
                         "mount -t tmpfs -o size=1m tmpfs \"$rel\" || exit 97\n"
                         "\"$@\"; status=$?\n"
                         "ls -A \"$rel\" > '" +
                             after.string() +
                             ".list'\n"
                             "df -k \"$rel\" | tail -n 1 | awk '{print $3}' > '" +
                             after.string() + ".used'\nexit $status");
    sb.SetWrapper({"/usr/bin/unshare", "-rm", wrapper.string(), releases.string()});
    RunOutput r = sb.Run({}, "\nr\n\n");

    // The fatal end keeps its copy message and error, then says the unfinished
    // release is gone.
    std::regex fatal(" Error copy file \\(Copy src\\):\n \\* src: [^\n]+\n \\* dest: " +
                     literal(releases.string()) +
                     "/\\.Trips#[-0-9.]+\\.tmp-[0-9]+-[0-9a-f]+/[^\n]+\n\n"
                     " (write|close) [^\n]+: no space left on device\n\n"
                     " The unfinished release has been removed\\.\n" +
                     kDoubleRule + "\n                         Press Enter to exit\n$");
    EXPECT_TRUE(std::regex_search(r.out, fatal)) << r.out;
    EXPECT_EQ(r.status, 1) << r.out;
    // Nothing is left on the small file system, neither under a release name
    // nor under a temporary one, and its space is free again.
    EXPECT_EQ(ReadFile(after.string() + ".list"), "") << r.out;
    EXPECT_EQ(ReadFile(after.string() + ".used"), "0\n") << r.out;
}

// kill -9 while the release is being copied: stopped as soon as its folder
// shows up, then killed.
TEST_F(ReleaseTest, KilledReleaseLeavesNoReleaseAndNextOneCleansUp) {
    MakeArchive("Trips", false);
    // Large enough that the copy and its checksums take a moment.
    std::string big(64 << 20, 'v');
    WriteFile(sb.archivesDir() / "Trips" / "Places" / "Rome" / "big.pdf", big);
    {
        LiveProcess p(sb, {});
        p.Send("\n");
        ASSERT_TRUE(p.WaitFor(kOptionsPrompt, std::chrono::seconds(120))) << p.Output();
        p.Send("r\n");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (Releases().empty() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::kill(p.pid(), SIGSTOP);
        std::vector<fs::path> during = Releases();
        ASSERT_EQ(during.size(), 1u) << p.Output();
        // Only a whole release has its log; a stop after it proves nothing.
        if (during[0].filename().string()[0] != '.' &&
            fs::exists(during[0] / "archive" / "logrelease.json")) {
            ::kill(p.pid(), SIGKILL);
            GTEST_SKIP() << "the release finished before it could be stopped";
        }
        ::kill(p.pid(), SIGKILL);
        p.Finish();
    }
    // The half release is there only under its temporary, hidden name.
    std::vector<fs::path> left = Releases();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(NamedReleases().empty()) << left[0];
    EXPECT_TRUE(std::regex_match(left[0].filename().string(),
                                 std::regex(R"(\.Trips#[-0-9.]+\.tmp-[0-9]+-[0-9a-f]{16})")))
        << left[0];

    // A temporary folder whose process still runs (this test's) is a release
    // under way elsewhere and stays.
    fs::path running =
        sb.worksDir() / "Releases" /
        (".Trips#2020-01-01.00.00.tmp-" + std::to_string(::getpid()) + "-0000000000000001");
    fs::create_directories(running / "archive");

    RunOutput r = sb.Run({}, "\nr\n\n", std::chrono::seconds(180));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_FALSE(fs::exists(left[0]));
    EXPECT_TRUE(fs::exists(running));
    std::vector<fs::path> after = NamedReleases();
    ASSERT_EQ(after.size(), 1u) << r.out;
    EXPECT_EQ(Releases().size(), 2u);
    fs::path doc = after[0] / "archive" / "places" / "rome" / "document" / "big.pdf";
    EXPECT_EQ(fs::file_size(doc), big.size());
    EXPECT_NE(ReadFile(after[0] / "archive" / "logrelease.json")
                  .find("\"path\": \"archive/places/rome/document/big.pdf\",\n\t\t\"md5f\": \"" +
                        sys::MD5Hex(big) + "\""),
              std::string::npos);
}

// Temporary files that a crash left in the site or asset folder never reach a
// release nor its checksum list.
TEST_F(ReleaseTest, TemporaryFilesAreNotReleased) {
    MakeArchive("Trips", false);
    LiveProcess p(sb, {});
    p.Send("\n");
    ASSERT_TRUE(p.WaitFor(kOptionsPrompt)) << p.Output();
    const std::vector<fs::path> strays = {
        sb.siteDir() / ".index.tmp-4242-00000000000000ab.html",
        sb.siteDir() / "places" / "rome" / "document" / ".guide.tmp-4242-0000000000000001.pdf",
        sb.siteDir() / "places" / ".rome.tmp-4242-0000000000000002" / "index.html",
        sb.buildDir() / "asset-default" / "theme" / ".extra.tmp-4242-0000000000000003.css",
    };
    for (const fs::path& stray : strays) WriteFile(stray, "half written");
    p.Send("r\n\n");
    EXPECT_EQ(p.Finish(), 0) << p.Output();
    std::vector<fs::path> releases = Releases();
    ASSERT_EQ(releases.size(), 1u) << p.Output();
    std::vector<std::pair<std::string, bool>> entries;
    walk(releases[0], "", entries);
    for (const auto& [path, dir] : entries)
        EXPECT_EQ(path.find(".tmp-"), std::string::npos) << path;
    EXPECT_TRUE(fs::exists(releases[0] / "archive" / "places" / "rome" / "document" / "guide.pdf"));
    std::string log = ReadFile(releases[0] / "archive" / "logrelease.json");
    EXPECT_NE(log.find("archive/places/rome/document/guide.pdf"), std::string::npos) << log;
    EXPECT_EQ(log.find(".tmp-"), std::string::npos) << log;
}

}  // namespace
}  // namespace vantorel::e2e
