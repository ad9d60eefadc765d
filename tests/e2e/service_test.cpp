// The live preview service: /status and /editor over real HTTP on loopback,
// the watcher and the live options console, against the running program.

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <latch>
#include <map>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "e2e/harness.h"

namespace vantorel::e2e {
namespace {

std::string statusBody(const std::string& path, bool update) {
    return "{\"status\":\"" + path + "\",\"update\":" + (update ? "true" : "false") + "}";
}

std::string editorBody(const std::string& file, const std::string& text, const std::string& token) {
    return "{\"file\":\"" + file + "\",\"text\":\"" + text + "\",\"token\":\"" + token + "\"}";
}

using Clock = std::chrono::steady_clock;

// The largest request body the service takes.
constexpr std::size_t kMaxBody = 4 * 1024 * 1024;

// A TCP connection to the service on 127.0.0.1, non-blocking; -1 when it
// cannot be made.
int Connect(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// How a raw request sends its body.
enum class Framing { Length, Chunked, UntilClose };

struct RawReply {
    int status = 0;        // 0: no answer
    std::string text;      // the answer as received
    std::size_t sent = 0;  // bytes of the request sent
    bool closedByServer = false;
};

// Sends a POST of `body` to `path` with `framing` (chunks of 64 KiB), reading
// the answer meanwhile the way a careful client does: it stops sending as
// soon as an answer has come or the server has stopped reading. Gives up at
// `limit`.
RawReply RawPost(int port, const std::string& path, const std::string& body, Framing framing,
                 std::chrono::seconds limit = std::chrono::seconds(30)) {
    RawReply reply;
    int fd = Connect(port);
    if (fd < 0) return reply;
    std::string head = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                       "\r\nContent-Type: application/json\r\n";
    if (framing == Framing::Length)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    if (framing == Framing::Chunked) head += "Transfer-Encoding: chunked\r\n";
    head += "\r\n";
    constexpr std::size_t kChunk = 64 * 1024;
    std::size_t bodyAt = 0;
    std::string pending = head;  // wire bytes not yet sent
    bool ended = false;          // the last piece of the request is in `pending`
    auto refill = [&] {
        if (!pending.empty() || ended) return;
        std::size_t n = std::min(kChunk, body.size() - bodyAt);
        if (framing != Framing::Chunked) {
            pending = body.substr(bodyAt, n);
            ended = bodyAt + n == body.size();
        } else if (n == 0) {
            pending = "0\r\n\r\n";
            ended = true;
        } else {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            pending = size + body.substr(bodyAt, n) + "\r\n";
        }
        bodyAt += n;
    };
    auto answerComplete = [&] {
        std::size_t end = reply.text.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        std::size_t at = reply.text.find("Content-Length: ");
        if (at == std::string::npos || at > end) return false;
        return reply.text.size() - end - 4 >= std::stoul(reply.text.substr(at + 16));
    };
    bool sending = true;
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline && !answerComplete()) {
        if (sending) refill();
        if (sending && pending.empty() && ended) {
            if (framing == Framing::UntilClose) ::shutdown(fd, SHUT_WR);
            sending = false;
        }
        pollfd p{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[65536];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n > 0) {
                reply.text.append(buf, static_cast<std::size_t>(n));
                sending = false;  // an answer has begun: the rest is not wanted
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                reply.closedByServer = true;
                break;
            }
        }
        if (sending && (p.revents & POLLOUT)) {
            ssize_t n = ::send(fd, pending.data(), pending.size(), MSG_NOSIGNAL);
            if (n > 0) {
                pending.erase(0, static_cast<std::size_t>(n));
                reply.sent += static_cast<std::size_t>(n);
            } else if (errno != EAGAIN && errno != EINTR) {
                sending = false;
            }
        }
    }
    ::close(fd);
    if (reply.text.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::stoi(reply.text.substr(9, 3));
    return reply;
}

// `text` itself when short, else its start and its size: failures stay readable.
std::string Summary(const std::string& text) {
    if (text.size() <= 80) return text;
    return text.substr(0, 40) + "... (" + std::to_string(text.size()) + " bytes)";
}

// The id of the process running `exe`, 0 when none does.
pid_t PidOf(const fs::path& exe) {
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code ec;
        if (fs::read_symlink(e.path() / "exe", ec) == exe) return std::stoi(name);
    }
    return 0;
}

// The resident memory of process `pid` in KiB, 0 when unknown.
long ResidentKiB(pid_t pid) {
    std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
    std::size_t at = status.find("VmRSS:");
    if (at == std::string::npos) return 0;
    return std::stol(status.substr(at + 6));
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

    // One request answered before a test's concurrent ones. It also has the
    // HTTP library (ours and the service's) set up its shared parsers in one
    // thread, which ThreadSanitizer cannot see being done safely.
    void ExpectServiceAnswers() {
        auto r = Post("/status", "");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, "{\"status\":\"default\",\"update\":false}");
    }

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
         {std::string("{\"file\":\"" + text + "\",\"text\":\"x\"}"), editorBody(text, "x", wrong),
          editorBody(text, "x", token.substr(0, 31)), editorBody(text, "", ""),
          editorBody(text, "[LoadFile]", "")}) {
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
            << c.value << "\n"
            << r.out;
        EXPECT_NE(
            ReadFile(archive / "archive.json").find("\"" + c.key + "\": \"" + c.fallback + "\""),
            std::string::npos)
            << c.value;
    }
}

// Pages open in several tabs may save the same text at once: the file always
// ends as exactly one of the texts sent, every answer carries a whole text,
// and no temporary file stays in the folder.
TEST_F(ServiceTest, ConcurrentSavesOfOnePageLeaveOneWholeText) {
    auto p = Start();
    ExpectServiceAnswers();
    const std::string token = PageToken();
    ASSERT_EQ(token.size(), 32u);
    const std::string file = (project / "[text].html").string();
    constexpr int kClients = 8;
    constexpr int kRounds = 6;
    std::vector<std::string> texts;
    std::vector<std::string> answers;
    for (int t = 0; t < kClients; ++t) {
        std::string letters(120000 + t * 3001, static_cast<char>('a' + t));
        texts.push_back("<p>" + letters + "</p>");
        answers.push_back("{\"file\":\"\",\"text\":\"\\u003cp\\u003e" + letters +
                          "\\u003c/p\\u003e\"}");
    }
    auto isOneOf = [](const std::vector<std::string>& all, const std::string& s) {
        return std::find(all.begin(), all.end(), s) != all.end();
    };
    for (int round = 0; round < kRounds; ++round) {
        std::latch ready(kClients);
        std::vector<std::future<httplib::Result>> saves;
        for (int t = 0; t < kClients; ++t) {
            saves.push_back(std::async(std::launch::async, [&, t] {
                ready.arrive_and_wait();
                return Post("/editor", editorBody(file, texts[t], token));
            }));
        }
        for (auto& save : saves) {
            auto r = save.get();
            ASSERT_TRUE(r) << "round " << round;
            EXPECT_EQ(r->status, 200) << "round " << round;
            EXPECT_TRUE(isOneOf(answers, r->body))
                << "round " << round << ": an answer of " << r->body.size() << " bytes";
        }
        std::string saved = ReadFile(project / "[text].html");
        ASSERT_TRUE(isOneOf(texts, saved)) << "round " << round << ": " << Summary(saved);
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(project)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"[text].html", "notes.pdf", "notes.pdf.txt"}));
    EXPECT_EQ(p->Finish(), 0);
}

// The 4 MiB limit holds for a body sent with a length, in chunks, or until
// the client closes its side: a body of the limit is saved, one byte more is
// answered 413 and changes nothing.
TEST_F(ServiceTest, BodyLimitHoldsHoweverTheBodyIsSent) {
    auto p = Start();
    ExpectServiceAnswers();
    const std::string token = PageToken();
    ASSERT_EQ(token.size(), 32u);
    const std::string file = (project / "[text].html").string();
    const std::string head = "{\"file\":\"" + file + "\",\"token\":\"" + token + "\",\"text\":\"";
    const std::string tail = "\"}";
    struct Case {
        Framing framing;
        const char* name;
    } framings[] = {{Framing::Length, "length"},
                    {Framing::Chunked, "chunked"},
                    {Framing::UntilClose, "until close"}};
    for (const Case& c : framings) {
        for (std::size_t size : {kMaxBody, kMaxBody + 1}) {
            WriteFile(project / "[text].html", "<p>Rome</p>");
            char letter = c.framing == Framing::Chunked ? 'c' : 'x';
            std::string text(size - head.size() - tail.size(), letter);
            std::string body = head + text + tail;
            ASSERT_EQ(body.size(), size);
            RawReply r = RawPost(port, "/editor", body, c.framing);
            if (size == kMaxBody) {
                EXPECT_EQ(r.status, 200) << c.name << "\n" << r.text.substr(0, 300);
                std::string saved = ReadFile(project / "[text].html");
                EXPECT_TRUE(saved == text) << c.name << ": " << Summary(saved);
            } else {
                EXPECT_EQ(r.status, 413) << c.name << "\n" << r.text.substr(0, 300);
                EXPECT_EQ(Summary(ReadFile(project / "[text].html")), "<p>Rome</p>") << c.name;
            }
        }
    }
    EXPECT_EQ(Post("/status", "")->body, "{\"status\":\"default\",\"update\":false}");
    EXPECT_EQ(p->Finish(), 0);
}

// A chunked body far beyond the limit is refused once the limit is read: the
// client learns it quickly, the service's memory does not grow with the body,
// and the page text is untouched.
TEST_F(ServiceTest, HugeChunkedBodyIsRefusedWithoutBeingKept) {
    auto p = Start();
    ExpectServiceAnswers();
    const std::string token = PageToken();
    ASSERT_EQ(token.size(), 32u);
    pid_t pid = PidOf(sb.programDir() / "vantorel");
    ASSERT_GT(pid, 0);
    const long before = ResidentKiB(pid);
    ASSERT_GT(before, 0);
    const std::size_t kHuge = 64 * 1024 * 1024;
    std::string body = "{\"file\":\"" + (project / "[text].html").string() + "\",\"token\":\"" +
                       token + "\",\"text\":\"";
    body += std::string(kHuge, 'h') + "\"}";

    std::atomic<bool> uploading{true};
    std::atomic<long> peak{before};
    std::thread sampler([&] {
        while (uploading) {
            peak = std::max(peak.load(), ResidentKiB(pid));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    auto start = Clock::now();
    RawReply r = RawPost(port, "/editor", body, Framing::Chunked);
    auto took = Clock::now() - start;
    uploading = false;
    sampler.join();

    EXPECT_EQ(r.status, 413) << r.text.substr(0, 300);
    EXPECT_LT(took, std::chrono::seconds(10));
    // Sent: the limit plus what the sockets' buffers took before the answer came.
    EXPECT_LT(r.sent, kHuge / 2) << "the service kept reading";
    EXPECT_LT(peak - before, static_cast<long>(kHuge / 2 / 1024))
        << "KiB more resident memory, from " << before;
    EXPECT_EQ(Summary(ReadFile(project / "[text].html")), "<p>Rome</p>");
    EXPECT_EQ(Post("/status", "")->body, "{\"status\":\"default\",\"update\":false}");
    EXPECT_EQ(p->Finish(), 0);
}

// The raw-text elements of `page` as the browser splits them: each <script>
// start tag with the text up to the first "</script" after it.
std::vector<std::pair<std::string, std::string>> ScriptElements(const std::string& page) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t at = page.find("<script"); at != std::string::npos;
         at = page.find("<script", at + 1)) {
        std::size_t tagEnd = page.find('>', at);
        std::size_t end = page.find("</script", tagEnd);
        if (tagEnd == std::string::npos || end == std::string::npos) break;
        out.emplace_back(page.substr(at, tagEnd + 1 - at),
                         page.substr(tagEnd + 1, end - tagEnd - 1));
    }
    return out;
}

// `text` as the page's script reads it back from a raw-text element.
std::string FromRawText(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 4, "&lt;") == 0) {
            out += '<';
            i += 3;
        } else if (text.compare(i, 5, "&amp;") == 0) {
            out += '&';
            i += 4;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Folder names that hold "<" and "&" cannot close the raw-text elements of
// the service block: the joined path of a section "Notes <" and a project
// "script><img ...>" would otherwise end the element and add an image whose
// handler runs. The elements hold the paths escaped; read back they are the
// real paths, and ordinary paths are written unchanged.
TEST_F(ServiceTest, RawTextValuesCannotEndTheirElement) {
    const fs::path notes = archive / "02 # Notes <";
    const fs::path evil = notes / "script><img src=x onerror=alert(1)>";
    WriteFile(evil / "[text].html", "<p>Evil</p>");
    WriteFile(notes / "R&amp;D" / "[text].html", "<p>RD</p>");
    auto p = Start();
    std::map<std::string, std::string> textFiles;  // page -> its text file, read back
    for (const auto& e : fs::recursive_directory_iterator(sb.buildDir())) {
        if (e.path().filename() != "index.html") continue;
        std::string page = ReadFile(e.path());
        EXPECT_EQ(page.find("<img src=x"), std::string::npos) << e.path();
        for (const auto& [tag, text] : ScriptElements(page)) {
            EXPECT_EQ(text.find('<'), std::string::npos) << e.path() << ": " << tag << text;
            if (tag.find("data-service=\"text-file\"") != std::string::npos) {
                textFiles[e.path().string()] = FromRawText(text);
            }
        }
    }
    std::set<std::string> expected = {
        (archive / "[text].html").string(), (project.parent_path() / "[text].html").string(),
        (project / "[text].html").string(), (notes / "[text].html").string(),
        (evil / "[text].html").string(),    (notes / "R&amp;D" / "[text].html").string()};
    std::set<std::string> found;
    for (const auto& [page, file] : textFiles) found.insert(file);
    EXPECT_EQ(found, expected);
    // An ordinary path stands as it is.
    std::string home = ReadFile(sb.buildDir() / "index.html");
    EXPECT_NE(
        home.find("data-service=\"text-file\">" + (archive / "[text].html").string() + "</script>"),
        std::string::npos);
    // The path read back is the one the editor takes.
    const std::string token = PageToken();
    auto r = Post("/editor", editorBody((evil / "[text].html").string(), "[LoadFile]", token));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "{\"file\":\"\",\"text\":\"\\u003cp\\u003eEvil\\u003c/p\\u003e\"}");
    EXPECT_EQ(p->Finish(), 0);
}

// Sets the immutable attribute of a file or folder while alive, so that not
// even root may change it; Set() fails where the system does not allow it.
class Immutable {
  public:
    ~Immutable() {
        for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) flag(*it, false);
    }
    bool Set(const fs::path& path) {
        if (!flag(path, true)) return false;
        paths_.push_back(path);
        return true;
    }

  private:
    static bool flag(const fs::path& path, bool on) {
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return ok;
    }
    std::vector<fs::path> paths_;
};

// A page text that cannot be saved (the archive cannot be written) is
// answered with an error status and the reason; the file keeps its text.
TEST_F(ServiceTest, EditorReportsATextItCannotSave) {
    auto p = Start();
    const std::string token = PageToken();
    const std::string text = (project / "[text].html").string();
    Immutable readOnly;
    if (!readOnly.Set(project / "[text].html") || !readOnly.Set(project)) {
        GTEST_SKIP() << "the system does not let this test make a folder unchangeable";
    }
    for (const std::string& saved : {std::string("<p>New</p>"), std::string()}) {
        auto r = Post("/editor", editorBody(text, saved, token));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 500) << saved;
        EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*");
        std::string reason =
            (saved.empty() ? "remove " : "open ") + text + ": operation not permitted";
        EXPECT_EQ(r->body,
                  "{\"file\":\"\",\"text\":\"\\u003cp\\u003eRome\\u003c/p\\u003e\",\"error\":\"" +
                      reason + "\"}")
            << saved;
        EXPECT_EQ(ReadFile(project / "[text].html"), "<p>Rome</p>");
    }
    EXPECT_EQ(Post("/status", "")->body, "{\"status\":\"default\",\"update\":false}");
    EXPECT_EQ(p->Finish(), 0);
}

// The pages that carry the service token can be read by their owner only;
// the search page, and every page of a release, have the usual mode.
TEST_F(ServiceTest, TokenPagesAreOwnerOnly) {
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const mode_t usual = 0666 & ~mask;
    // Pages of an earlier run, readable by all: a new build narrows them.
    WriteFile(sb.siteDir() / "places" / "rome" / "index.html", "old");
    fs::permissions(sb.siteDir() / "places" / "rome" / "index.html", fs::perms(0644));
    auto p = Start();
    auto mode = [](const fs::path& file) {
        struct stat st {};
        return ::stat(file.c_str(), &st) == 0 ? st.st_mode & 07777 : 01;
    };
    std::vector<fs::path> tokenPages = {sb.buildDir() / "index.html"};
    for (const auto& e : fs::recursive_directory_iterator(sb.siteDir())) {
        if (e.path().filename() == "index.html" && e.path() != sb.siteDir() / "index.html") {
            tokenPages.push_back(e.path());
        }
    }
    ASSERT_GE(tokenPages.size(), 3u);
    for (const fs::path& page : tokenPages) {
        EXPECT_NE(ReadFile(page).find("data-token=\"" + PageToken() + "\""), std::string::npos)
            << page;
        EXPECT_EQ(mode(page), 0600u) << page;
    }
    EXPECT_EQ(ReadFile(sb.siteDir() / "index.html").find("data-token"), std::string::npos);
    EXPECT_EQ(mode(sb.siteDir() / "index.html"), usual);

    std::size_t mark = p->Output().size();
    p->Send("r\n");
    ASSERT_TRUE(p->WaitFor("Press Enter to exit", std::chrono::seconds(60), mark)) << p->Output();
    p->Send("\n");
    EXPECT_EQ(p->Finish(), 0);
    std::vector<fs::path> releasePages;
    for (const auto& e : fs::recursive_directory_iterator(sb.worksDir() / "Releases")) {
        if (e.path().extension() == ".html") releasePages.push_back(e.path());
    }
    ASSERT_GE(releasePages.size(), 3u);
    for (const fs::path& page : releasePages) EXPECT_EQ(mode(page), usual) << page;
    // The release build rewrote the site's pages without a token.
    for (const fs::path& page : tokenPages) {
        if (!fs::exists(page)) continue;
        EXPECT_EQ(ReadFile(page).find("data-token"), std::string::npos) << page;
        EXPECT_EQ(mode(page), usual) << page;
    }
}

// Clients that hold connections without finishing a request.
enum class Stall { Idle, HalfLine, SlowHead, SlowBody };

// Opens `count` connections that stall in the way `stall` says; every
// Feed() sends each of them one more byte or header line.
class StalledClients {
  public:
    StalledClients(int port, int count, Stall stall) : port_(port), stall_(stall) {
        for (int i = 0; i < count; ++i) {
            int fd = Connect(port);
            if (fd < 0) continue;
            fds_.push_back(fd);
            std::string start =
                "POST /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
            if (stall == Stall::SlowBody) start += "Content-Length: 1000\r\n\r\n{";
            if (stall == Stall::HalfLine) start = "POST /sta";
            if (stall != Stall::Idle) send(fd, start);
        }
    }
    ~StalledClients() {
        for (int fd : fds_) ::close(fd);
    }
    std::size_t Count() const { return fds_.size(); }
    void Feed() {
        for (int fd : fds_) {
            if (stall_ == Stall::SlowHead) send(fd, "X-Slow: 1\r\n");
            if (stall_ == Stall::SlowBody) send(fd, " ");
        }
    }
    // True when the service has ended connection `i`.
    bool Ended(std::size_t i) const {
        char buf[4096];
        for (;;) {
            ssize_t n = ::recv(fds_[i], buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) continue;  // an answer before the end
            return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        }
    }

  private:
    static void send(int fd, const std::string& text) {
        [[maybe_unused]] ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    }
    int port_;
    Stall stall_;
    std::vector<int> fds_;
};

// 32 connections that are idle, or send a header line or a body byte every
// 3 s, do not keep the pages from polling: /status answers within a second
// all along.
TEST_F(ServiceTest, StalledConnectionsDoNotStallThePages) {
    auto p = Start();
    ExpectServiceAnswers();
    struct Case {
        Stall stall;
        const char* name;
    } cases[] = {
        {Stall::Idle, "idle"}, {Stall::SlowHead, "slow head"}, {Stall::SlowBody, "slow body"}};
    for (const Case& c : cases) {
        auto opening = Clock::now();
        StalledClients stalled(port, 32, c.stall);
        auto opened = Clock::now();
        ASSERT_EQ(stalled.Count(), 32u) << c.name;
        // Connections are taken at once, however many come together: a page's
        // own connection never waits for the system to retry it.
        EXPECT_LT(opened - opening, std::chrono::seconds(1)) << c.name;
        for (int probe = 0; probe < 3; ++probe) {
            // Probes at 0.5 s, 3.5 s and 6.5 s, a feed just before each of the later ones.
            std::this_thread::sleep_until(opened + std::chrono::milliseconds(500 + 3000 * probe));
            if (probe > 0) stalled.Feed();
            httplib::Client cli("127.0.0.1", port);
            cli.set_connection_timeout(2, 0);
            cli.set_read_timeout(2, 0);
            auto start = Clock::now();
            auto r = cli.Post("/status", "", "application/json");
            auto took = Clock::now() - start;
            ASSERT_TRUE(r) << c.name << ", probe " << probe;
            EXPECT_EQ(r->body, "{\"status\":\"default\",\"update\":false}");
            EXPECT_LT(took, std::chrono::seconds(1)) << c.name << ", probe " << probe;
        }
    }
    EXPECT_EQ(p->Finish(), 0);
}

// Keep-alive connections that each had one request answered and then stay
// open and silent.
class IdleKeepAliveClients {
  public:
    IdleKeepAliveClients(int port, int count) {
        const std::string request =
            "GET /status HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
        for (int i = 0; i < count; ++i) {
            int fd = Connect(port);
            if (fd < 0) continue;
            fds_.push_back(fd);
            [[maybe_unused]] ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        }
    }
    ~IdleKeepAliveClients() {
        for (int fd : fds_) ::close(fd);
    }
    std::size_t Count() const { return fds_.size(); }

  private:
    std::vector<int> fds_;
};

// 60 clients that send half a request line and then nothing, and 50
// keep-alive clients that stay open, do not keep a page's request from
// being answered: idle connections make room first, then requests that take
// too long, and the page gets its answer within a few seconds.
TEST_F(ServiceTest, NewRequestsAreAnsweredUnderConnectionPressure) {
    auto p = Start();
    ExpectServiceAnswers();
    StalledClients slow(port, 60, Stall::HalfLine);
    IdleKeepAliveClients idle(port, 50);
    ASSERT_EQ(slow.Count(), 60u);
    ASSERT_EQ(idle.Count(), 50u);
    for (int probe = 0; probe < 2; ++probe) {
        httplib::Client cli("127.0.0.1", port);
        cli.set_connection_timeout(6, 0);
        cli.set_read_timeout(6, 0);
        auto start = Clock::now();
        auto r = cli.Post("/status", "", "application/json");
        auto took = Clock::now() - start;
        ASSERT_TRUE(r) << "probe " << probe;
        EXPECT_EQ(r->status, 200) << "probe " << probe;
        EXPECT_EQ(r->body, "{\"status\":\"default\",\"update\":false}");
        EXPECT_LT(took, std::chrono::seconds(5)) << "probe " << probe;
    }
    // The connections that gave way were ended, not left hanging.
    std::size_t ended = 0;
    for (std::size_t i = 0; i < slow.Count(); ++i) ended += slow.Ended(i) ? 1 : 0;
    EXPECT_GT(ended, 0u);
    EXPECT_EQ(p->Finish(), 0);
}

// A request must arrive whole within its time: a client that keeps sending
// a little at a time is cut off, head or body.
TEST_F(ServiceTest, RequestsThatTakeTooLongAreCutOff) {
    auto p = Start();
    ExpectServiceAnswers();
    StalledClients head(port, 1, Stall::SlowHead);
    StalledClients body(port, 1, Stall::SlowBody);
    auto opened = Clock::now();
    bool headEnded = false;
    bool bodyEnded = false;
    while (Clock::now() < opened + std::chrono::seconds(16) && !(headEnded && bodyEnded)) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        head.Feed();
        body.Feed();
        headEnded = headEnded || head.Ended(0);
        bodyEnded = bodyEnded || body.Ended(0);
    }
    auto took = Clock::now() - opened;
    EXPECT_TRUE(headEnded);
    EXPECT_TRUE(bodyEnded);
    EXPECT_LT(took, std::chrono::seconds(15));
    EXPECT_GE(took, std::chrono::seconds(8)) << "ended before its time";
    EXPECT_EQ(p->Finish(), 0);
}

// A port of 0 (or beyond 65535, or signed) is not a port: the start of the
// service ends with that alone, not with a busy port's message.
TEST_F(ServiceTest, PortZeroIsAnInvalidPort) {
    for (const std::string configured : {"0", "00000", "65536", "-1", "+8080"}) {
        sb.WriteProgramConfig("{\"WorksPath\": \"" + sb.worksDir().string() +
                              "\", \"ServicePort\": \"" + configured + "\"}");
        RunOutput r = sb.Run({}, "\n\n");
        std::string end = kDoubleRule + "\n\n Error: service port " + configured +
                          " is not a valid port!\n Try to set 8000 or 9000 or 9090 etc.\n in "
                          "'vantorel.json' configuration file\n\n" +
                          kDoubleRule + "\n                         Press Enter to exit\n";
        ASSERT_GE(r.out.size(), end.size()) << r.out;
        EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end) << configured;
        EXPECT_EQ(r.out.find("seems busy"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 1) << configured;
    }
}

}  // namespace
}  // namespace vantorel::e2e
