// The live preview service: /status and /editor over real HTTP on loopback,
// the watcher and the live options console, against the running program.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>

#include <gtest/gtest.h>
#include <httplib.h>

#include "e2e/harness.h"

namespace vantorel::e2e {
namespace {


std::string statusBody(const std::string& path, bool update) {
    return "{\"status\":\"" + path + "\",\"update\":" + (update ? "true" : "false") + "}";
}

std::string editorBody(const std::string& file, const std::string& text,
                       const std::string& token) {
    return "{\"file\":\"" + file + "\",\"text\":\"" + text + "\",\"token\":\"" + token +
           "\"}";
}

class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        port = FreePort();
        Sandbox::WriteScript(sb.programDir() / "resources/ffmpeg/ffmpeg", "exec ffmpeg \"$@\"");
        fs::path bin = sb.root() / "bin";
        Sandbox::WriteScript(bin / "xdg-open", "exit 0");
        sb.PrependPath(bin);
        fs::create_directories(sb.archivesDir());
        sb.WriteProgramConfig("{\"WorksPath\": \"" + sb.worksDir().string() +
                              "\", \"ServicePort\": \"" + std::to_string(port) + "\"}");
        archive = sb.archivesDir() / "Site";
        project = archive / "01 # Places" / "Rome";
        WriteFile(project / "notes.pdf", "%PDF-1.4 tiny");
        WriteFile(project / "[text].html", "<p>Rome</p>");
        WriteFile(archive / "[text].html", "<p>Home</p>");
    }

    // Starts the program on archive "Site" and waits for the live options.
    std::unique_ptr<LiveProcess> Start() {
        auto p = std::make_unique<LiveProcess>(sb, std::vector<std::string>{});
        p->Send("\n");
        EXPECT_TRUE(p->WaitFor(kOptionsPrompt)) << p->Output();
        return p;
    }

    httplib::Result Post(const std::string& path, const std::string& body,
                         const httplib::Headers& headers = {}) {
        httplib::Client cli("127.0.0.1", port);
        cli.set_read_timeout(120, 0);
        return cli.Post(path.c_str(), headers, body, "application/json");
    }

    std::string HomeIndex() { return (sb.buildDir() / "index.html").string(); }

    // The service token the build wrote into the pages of this start.
    std::string PageToken() {
        std::string page = ReadFile(sb.buildDir() / "index.html");
        std::size_t at = page.find("data-token=\"");
        if (at == std::string::npos) return "";
        at += 12;
        return page.substr(at, page.find('"', at) - at);
    }

    Sandbox sb;
    int port = 0;
    fs::path archive;
    fs::path project;
};

TEST_F(ServiceTest, StatusAnswersAndReloadAfterAnUpdate) {
    auto p = Start();
    auto r = Post("/status", "");
    ASSERT_TRUE(r) << p->Output();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->body, "{\"status\":\"default\",\"update\":false}");
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Methods"), "POST");

    std::size_t mark = p->Output().size();
    p->Send("\n");
    ASSERT_TRUE(p->WaitFor(" Update 'Site' changes\n", std::chrono::seconds(60), mark));
    ASSERT_TRUE(p->WaitFor(kOptionsPrompt, std::chrono::seconds(60), mark + 1));
    EXPECT_EQ(Post("/status", statusBody(HomeIndex(), false))->body,
              "{\"status\":\"reload\",\"update\":false}");
    EXPECT_EQ(Post("/status", statusBody(HomeIndex(), false))->body,
              "{\"status\":\"default\",\"update\":false}");

    // A page that no longer exists, or lies outside the build folder, goes home.
    for (const std::string& page : {(sb.siteDir() / "gone" / "index.html").string(),
                                    (sb.root() / "program" / "vantorel.json").string(),
                                    (sb.buildDir() / ".." / ".." / "vantorel.json").string()}) {
        mark = p->Output().size();
        p->Send("\n");
        ASSERT_TRUE(p->WaitFor(kOptionsPrompt, std::chrono::seconds(60), mark + 1));
        EXPECT_EQ(Post("/status", statusBody(page, false))->body,
                  "{\"status\":\"home\",\"update\":false}")
            << page;
    }
    // An update request while nothing changed only answers the page's state.
    EXPECT_EQ(Post("/status", statusBody(HomeIndex(), true))->body,
              "{\"status\":\"reload\",\"update\":false}");
    EXPECT_EQ(p->Finish(), 0);
}

TEST_F(ServiceTest, EditorLoadsSavesAndRemovesOnlyThePageTexts) {
    auto p = Start();
    const std::string token = PageToken();
    ASSERT_EQ(token.size(), 32u);
    auto editorBody = [&](const std::string& file, const std::string& text) {
        return e2e::editorBody(file, text, token);
    };
    std::string text = (project / "[text].html").string();
    EXPECT_EQ(Post("/editor", editorBody(text, "[LoadFile]"))->body,
              "{\"file\":\"\",\"text\":\"\\u003cp\\u003eRome\\u003c/p\\u003e\"}");

    auto r = Post("/editor", editorBody(text, "<h2>New</h2>"));
    EXPECT_EQ(r->body, "{\"file\":\"\",\"text\":\"\\u003ch2\\u003eNew\\u003c/h2\\u003e\"}");
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(ReadFile(project / "[text].html"), "<h2>New</h2>");

    EXPECT_EQ(Post("/editor", editorBody(text, ""))->body, "{\"file\":\"\",\"text\":\"\"}");
    EXPECT_FALSE(fs::exists(project / "[text].html"));
    // The program's own saves are not taken for a change of the archive.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_EQ(p->Output().find("The Archive has been modified"), std::string::npos);

    // Paths that must not be touched.
    fs::path sibling = sb.archivesDir() / "Site2";
    WriteFile(sibling / "[text].html", "sibling");
    WriteFile(sb.root() / "outside" / "[text].html", "outside");
    fs::create_symlink(sb.root() / "outside" / "[text].html",
                       archive / "01 # Places" / "[text].html");
    const std::string refused[] = {
        (sibling / "[text].html").string(),
        (archive / ".." / "Site2" / "[text].html").string(),
        (archive / "archive.json").string(),
        "Site/[text].html",
        "",
        (archive / "01 # Places" / "[text].html").string(),
    };
    for (const std::string& file : refused) {
        for (const std::string& body :
             {editorBody(file, "[LoadFile]"), editorBody(file, "x"), editorBody(file, "")}) {
            EXPECT_EQ(Post("/editor", body)->body, "{\"file\":\"\",\"text\":\"\"}") << body;
        }
    }
    EXPECT_EQ(ReadFile(sibling / "[text].html"), "sibling");
    EXPECT_EQ(ReadFile(sb.root() / "outside" / "[text].html"), "outside");
    EXPECT_TRUE(fs::exists(archive / "archive.json"));

    // Bodies that are not the record carry no token: refused.
    for (const std::string& body :
         {std::string("not json"), std::string("[1,2]"), std::string("{\"file\": 5}"),
          std::string(3 * 1024 * 1024, '{')}) {
        auto bad = Post("/editor", body);
        ASSERT_TRUE(bad);
        EXPECT_EQ(bad->status, 403);
        EXPECT_EQ(bad->body, "");
    }
    auto huge = Post("/editor", std::string(6 * 1024 * 1024, ' '));
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->status, 413);
    EXPECT_EQ(Post("/status", "")->body, "{\"status\":\"default\",\"update\":false}");
    EXPECT_EQ(p->Finish(), 0);
}

TEST_F(ServiceTest, EditorRequiresThePagesToken) {
    auto p = Start();
    const std::string token = PageToken();
    ASSERT_EQ(token.size(), 32u);
    std::string text = (project / "[text].html").string();
    std::string wrong = token;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    // Missing, wrong, shortened and empty tokens: nothing read, written or removed.
    for (const std::string& body :
         {std::string("{\"file\":\"" + text + "\",\"text\":\"x\"}"),
          editorBody(text, "x", wrong), editorBody(text, "x", token.substr(0, 31)),
          editorBody(text, "", ""), editorBody(text, "[LoadFile]", "")}) {
        auto r = Post("/editor", body, {{"Origin", "null"}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 403) << body;
        EXPECT_EQ(r->body, "") << body;
        // The page learns it was refused, not that the service is away.
        EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
    }
    EXPECT_EQ(ReadFile(project / "[text].html"), "<p>Rome</p>");
    EXPECT_EQ(Post("/editor", editorBody(text, "ok", token), {{"Origin", "null"}})->status, 200);
    EXPECT_EQ(ReadFile(project / "[text].html"), "ok");
    // Every page of the start carries the same token.
    EXPECT_NE(ReadFile(sb.siteDir() / "places" / "rome" / "index.html").find(token),
              std::string::npos);
    EXPECT_EQ(p->Finish(), 0);

    // A new start draws a new token; the old one is refused.
    auto q = Start();
    EXPECT_NE(PageToken(), token);
    EXPECT_EQ(Post("/editor", editorBody(text, "stale", token))->status, 403);
    EXPECT_EQ(ReadFile(project / "[text].html"), "ok");
    EXPECT_EQ(q->Finish(), 0);
}

TEST_F(ServiceTest, RequestsFromOtherSitesAndOtherPathsAreRefused) {
    auto p = Start();
    EXPECT_EQ(Post("/status", "", {{"Host", "evil.example:" + std::to_string(port)}})->status, 403);
    EXPECT_EQ(Post("/status", "", {{"Origin", "http://evil.example"}})->status, 403);
    EXPECT_EQ(Post("/status", "", {{"Origin", "http://localhost.evil.example"}})->status, 403);
    EXPECT_EQ(Post("/status", "", {{"Origin", "null"}})->status, 200);
    EXPECT_EQ(Post("/status", "", {{"Origin", "http://localhost:3000"}})->status, 403);
    for (const char* host : {"127.0.0.1", "localhost", "[::1]"}) {
        std::string own = std::string("http://") + host + ":" + std::to_string(port);
        EXPECT_EQ(Post("/status", "", {{"Origin", own}})->status, 200) << own;
    }
    EXPECT_EQ(Post("/status/", "")->status, 404);
    EXPECT_EQ(Post("/other", "")->status, 404);

    httplib::Client cli("127.0.0.1", port);
    auto pre =
        cli.Options("/status", {{"Origin", "null"}, {"Access-Control-Request-Method", "POST"}});
    ASSERT_TRUE(pre);
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Origin"), "*");
    EXPECT_EQ(pre->get_header_value("Access-Control-Allow-Headers"), "Content-Type");
    auto get = cli.Get("/status");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->body, "{\"status\":\"default\",\"update\":false}");
    EXPECT_EQ(p->Finish(), 0);
}

TEST_F(ServiceTest, WatcherReportsChangesAndOneBrowserUpdateRebuildsOnce) {
    auto p = Start();
    std::size_t mark = p->Output().size();
    WriteFile(project / "more.csv", "a,b");
    ASSERT_TRUE(
        p->WaitFor("       The Archive has been modified\n", std::chrono::seconds(12), mark))
        << p->Output();
    EXPECT_EQ(Post("/status", "")->body, "{\"status\":\"changed\",\"update\":false}");
    // Placeholder captions are made for the new file while captions are on.
    EXPECT_TRUE(fs::exists(project / "more.csv.txt"));

    auto a = std::async(std::launch::async,
                        [&] { return Post("/status", statusBody(HomeIndex(), true)); });
    auto b = std::async(std::launch::async,
                        [&] { return Post("/status", statusBody(HomeIndex(), true)); });
    auto ra = a.get();
    auto rb = b.get();
    ASSERT_TRUE(ra && rb);
    EXPECT_TRUE(ra->body == "{\"status\":\"changed\",\"update\":false}" ||
                rb->body == "{\"status\":\"changed\",\"update\":false}");
    std::string out = p->Output();
    std::size_t builds = 0;
    for (std::size_t pos = mark;
         (pos = out.find(" Update 'Site' changes\n", pos)) != std::string::npos; ++pos) {
        ++builds;
    }
    EXPECT_EQ(builds, 1u) << out;
    EXPECT_TRUE(fs::exists(sb.siteDir() / "places" / "rome" / "document" / "more.csv"));
    EXPECT_EQ(Post("/status", "")->body, "{\"status\":\"default\",\"update\":false}");
    EXPECT_EQ(p->Finish(), 0);
}

TEST_F(ServiceTest, BusyPortEndsTheProgram) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::listen(fd, 1);
    RunOutput r = sb.Run({}, "\n\n");
    ::close(fd);
    std::string message = "\n Error: service port " + std::to_string(port) +
                          " seems busy!\n Try to set 8000 or 9000 or 9090 etc.\n in "
                          "'vantorel.json' configuration file\n\n";
    EXPECT_NE(r.out.find(message), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST_F(ServiceTest, HandEditedConfigurationEndsTheNextUpdate) {
    auto p = Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string config = ReadFile(archive / "archive.json");
    WriteFile(archive / "archive.json", config);
    p->Send("\n");
    ASSERT_TRUE(
        p->WaitFor("was maually modified.\nA new build is required!\n\n Please quit and restart "
                   "the program.\n"))
        << p->Output();
    EXPECT_EQ(p->Finish(), 1);
    EXPECT_TRUE(fs::is_empty(sb.siteDir()));
}

TEST_F(ServiceTest, LiveOptionsChangeAssetLayoutAndCaptions) {
    // A second asset folder with two layouts.
    fs::copy(sb.buildDir() / "asset-default", sb.buildDir() / "asset-other",
             fs::copy_options::recursive);
    auto p = Start();
    std::string out = p->Output();
    EXPECT_NE(out.find(" a : change the asset directory\n"), std::string::npos);

    std::size_t mark = out.size();
    p->Send("a\n");
    ASSERT_TRUE(p->WaitFor("    :", std::chrono::seconds(10), mark));
    std::string list = p->Output().substr(mark);
    EXPECT_NE(list.find("    Select asset directory\n    ========================================\n"
                        "    0 : Keep current: asset-default\n    1 : asset-other\n"),
              std::string::npos)
        << list;
    p->Send("0\n");
    ASSERT_TRUE(p->WaitFor(kOptionsPrompt, std::chrono::seconds(10), mark));
    EXPECT_EQ(p->Output().find("Update 'Site'", mark), std::string::npos);

    mark = p->Output().size();
    p->Send("a\n1\n");
    ASSERT_TRUE(p->WaitFor(" Update 'Site' changes\n", std::chrono::seconds(60), mark));
    ASSERT_TRUE(p->WaitFor(kOptionsPrompt, std::chrono::seconds(60), mark));
    std::string config = ReadFile(archive / "archive.json");
    EXPECT_NE(config.find("\"AssetDirectory\": \"asset-other\""), std::string::npos);
    EXPECT_NE(config.find("\"AssetLayoutFile\": \"default.css\""), std::string::npos);
    std::string buildLog = ReadFile(sb.siteDir() / "build.json");
    auto mtime = fs::last_write_time(archive / "archive.json");
    (void)mtime;
    EXPECT_NE(ReadFile(sb.buildDir() / "index.html").find("asset-other"), std::string::npos);
    // The browser is told to reload after an asset change.
    EXPECT_EQ(Post("/status", statusBody(HomeIndex(), false))->body,
              "{\"status\":\"reload\",\"update\":false}");

    // Captions off: the placeholder captions go, the browser is not told.
    ASSERT_TRUE(fs::exists(project / "notes.pdf.txt"));
    mark = p->Output().size();
    p->Send("c\n");
    ASSERT_TRUE(p->WaitFor(" Update 'Site' changes\n", std::chrono::seconds(60), mark));
    ASSERT_TRUE(p->WaitFor(" c : enable empty caption files\n", std::chrono::seconds(60), mark));
    EXPECT_FALSE(fs::exists(project / "notes.pdf.txt"));
    EXPECT_NE(ReadFile(archive / "archive.json").find("\"EnableEmptyCaptions\": false"),
              std::string::npos);
    EXPECT_EQ(Post("/status", statusBody(HomeIndex(), false))->body,
              "{\"status\":\"default\",\"update\":false}");
    (void)buildLog;
    EXPECT_EQ(p->Finish(), 0);
}

TEST_F(ServiceTest, MissingAssetFolderOrLayoutIsRepairedAtStart) {
    WriteFile(archive / "archive.json", "{\"AssetDirectory\": \"asset-gone\"}");
    RunOutput r = sb.Run({}, "\n\nq\n");
    std::string warning =
        " WARNING ***********************************\n"
        " The \"AssetDirectory\": \"asset-gone\",\n set in configuration file 'Site/archive.json'\n"
        " does not exist in resources/build\n\n The 'asset-default' directory will be set\n"
        " *******************************************\n"
        "                     Press Enter to continue\n Build 'Site'\n";
    EXPECT_NE(r.out.find(warning), std::string::npos) << r.out;
    EXPECT_NE(ReadFile(archive / "archive.json").find("\"AssetDirectory\": \"asset-default\""),
              std::string::npos);

    std::string config = ReadFile(archive / "archive.json");
    std::string from = "\"AssetLayoutFile\": \"default.css\"";
    config.replace(config.find(from), from.size(), "\"AssetLayoutFile\": \"gone.css\"");
    WriteFile(archive / "archive.json", config);
    r = sb.Run({}, "\n\nq\n");
    warning =
        " WARNING ***********************************\n"
        " The \"AssetLayoutFile\": \"gone.css\",\n set in configuration file 'Site/archive.json'\n"
        " does not exist in asset-default/theme/css/layout\n\n The 'default.css' layout file will "
        "be set\n";
    EXPECT_NE(r.out.find(warning), std::string::npos) << r.out;
    EXPECT_NE(ReadFile(archive / "archive.json").find(from), std::string::npos);
    // The repair rewrites the file and records its time, as every own write does.
    EXPECT_EQ(r.out.find("has been modified"), std::string::npos) << r.out;
}

// Names that would reach outside the build folder or the layout folder are
// repaired like missing ones, so a release never copies outside files.
TEST_F(ServiceTest, AssetAndLayoutNamesArePlainNames) {
    WriteFile(sb.root() / "outside" / "secret.css", "secret");
    struct {
        std::string key, value, fallback;
    } cases[] = {
        {"AssetDirectory", "../../../outside", "asset-default"},
        {"AssetDirectory", "..", "asset-default"},
        {"AssetDirectory", ".", "asset-default"},
        {"AssetDirectory", "archive", "asset-default"},
        {"AssetDirectory", "asset-default/theme", "asset-default"},
        {"AssetLayoutFile", "../../../../../../outside/secret.css", "default.css"},
        {"AssetLayoutFile", "..", "default.css"},
    };
    for (const auto& c : cases) {
        WriteFile(archive / "archive.json", "{\"" + c.key + "\": \"" + c.value + "\"}");
        RunOutput r = sb.Run({}, "\n\nq\n");
        EXPECT_NE(r.out.find(" The \"" + c.key + "\": \"" + c.value + "\",\n"), std::string::npos)
            << c.value << "\n" << r.out;
        EXPECT_NE(ReadFile(archive / "archive.json")
                      .find("\"" + c.key + "\": \"" + c.fallback + "\""),
                  std::string::npos)
            << c.value;
    }
}

}  // namespace
}  // namespace vantorel::e2e
