// Releases through the live option "r": the dated folder, its layout, the
// release log, private items, and the placeholder home page afterwards.

#include <regex>

#include <gtest/gtest.h>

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

class ReleaseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Sandbox::WriteScript(sb.programDir() / "resources/ffmpeg/ffmpeg", "exec ffmpeg \"$@\"");
        fs::path bin = sb.root() / "bin";
        Sandbox::WriteScript(bin / "xdg-open",
                             "echo \"$1\" >> '" + (sb.root() / "opened").string() + "'");
        sb.PrependPath(bin);
        fs::create_directories(sb.archivesDir());
        sb.WriteProgramConfig("{\"WorksPath\": \"" + sb.worksDir().string() +
                              "\", \"ServicePort\": \"" + std::to_string(FreePort()) + "\"}");
    }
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
    std::vector<fs::path> Releases() {
        std::vector<fs::path> out;
        if (!fs::exists(sb.worksDir() / "Releases")) return out;
        for (const auto& e : fs::directory_iterator(sb.worksDir() / "Releases"))
            out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    Sandbox sb;
};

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

}  // namespace
}  // namespace vantorel::e2e
