// The checks that decide which requests the preview service answers.

#include "service/service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "service/limitedserver.h"

namespace vantorel::service {
namespace {

TEST(ServiceChecks, Host) {
    struct {
        std::string host, port;
        bool want;
    } cases[] = {
        {"localhost:8080", "8080", true},
        {"127.0.0.1:8080", "8080", true},
        {"[::1]:8080", "8080", true},
        {"localhost", "80", true},
        {"[::1]", "80", true},
        {"localhost", "8080", false},
        {"LOCALHOST:8080", "8080", false},
        {"localhost:8081", "8080", false},
        {"localhost:8080x", "8080", false},
        {"localhost:80800", "8080", false},
        {"::1:8080", "8080", false},
        {"[::1]8080", "8080", false},
        {"evil.example:8080", "8080", false},
        {"127.0.0.2:8080", "8080", false},
        {"", "8080", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AllowedHost(c.host, c.port), c.want) << c.host;
}

TEST(ServiceChecks, Origin) {
    struct {
        std::string origin;
        bool want;
    } cases[] = {
        {"null", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost:8080", true},
        {"http://[::1]:8080", true},
        {"http://localhost:8081", false},  // another local server's pages
        {"http://127.0.0.1", false},
        {"https://localhost:8080", false},
        {"http://LOCALHOST:8080", false},
        {"http://localhost:8080/", false},
        {"http://localhost:8080x", false},
        {"http://localhost.evil:8080", false},
        {"NULL", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(AllowedOrigin(c.origin, "8080"), c.want) << c.origin;
    EXPECT_TRUE(AllowedOrigin("http://localhost", "80"));
}

TEST(ServiceChecks, PortNumber) {
    struct {
        std::string port;
        int want;  // 0: not a port
    } cases[] = {
        {"8080", 8080}, {"1", 1},  {"65535", 65535},    {"08080", 8080}, {"0", 0},
        {"65536", 0},   {"-1", 0}, {"+80", 0},          {" 80", 0},      {"80 ", 0},
        {"8o80", 0},    {"", 0},   {"999999999999", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PortNumber(c.port).value_or(0), c.want) << c.port;
}

TEST(ServiceChecks, Token) {
    std::string error;
    std::string token = NewToken(error).value();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    std::set<std::string> seen{token};
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(seen.insert(NewToken(error).value()).second);

    EXPECT_TRUE(SameToken(token, token));
    EXPECT_FALSE(SameToken("", token));
    EXPECT_FALSE(SameToken(token.substr(1), token));
    EXPECT_FALSE(SameToken(token + "0", token));
    std::string other = token;
    other.back() = other.back() == '0' ? '1' : '0';
    EXPECT_FALSE(SameToken(other, token));
    EXPECT_FALSE(SameToken("", ""));  // no token: nothing is accepted
}

// A LimitedServer with small limits on a free loopback port, answering
// /echo with the size and text of the body it got.
class LimitedServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server.Route("/echo",
                     [](const httplib::Request&, const std::string& body, httplib::Response& res) {
                         res.set_content(std::to_string(body.size()) + ":" + body, "text/plain");
                     });
        server.Route("/hold",
                     [this](const httplib::Request&, const std::string&, httplib::Response& res) {
                         for (int i = 0; i < 500 && !released; ++i) {
                             std::this_thread::sleep_for(std::chrono::milliseconds(10));
                         }
                         res.set_content("held", "text/plain");
                     });
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        listener = std::thread([this] { server.listen_after_bind(); });
    }
    void TearDown() override {
        server.stop();
        listener.join();
    }

    // A blocking connection whose reads give up after 5 s.
    int Connect() {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    }
    static void Send(int fd, const std::string& text) {
        EXPECT_EQ(::send(fd, text.data(), text.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(text.size()));
    }
    // Everything the server sends until it ends the connection (or 5 s pass).
    static std::string ReadToEnd(int fd) {
        std::string all;
        char buf[4096];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) all.append(buf, static_cast<size_t>(n));
        ::close(fd);
        return all;
    }
    // Sends `request` on a new connection and reads everything to the end.
    std::string Exchange(const std::string& request) {
        int fd = Connect();
        Send(fd, request);
        ::shutdown(fd, SHUT_WR);
        return ReadToEnd(fd);
    }
    // The status codes and bodies of the responses in `wire`, in order, as
    // "200 3:abc|404 |...".
    static std::string Responses(const std::string& wire) {
        std::string out;
        std::size_t at = 0;
        while ((at = wire.find("HTTP/1.1 ", at)) != std::string::npos) {
            std::string status = wire.substr(at + 9, 3);
            std::size_t end = wire.find("\r\n\r\n", at);
            std::size_t length = wire.find("Content-Length: ", at);
            std::size_t size = length < end ? std::stoul(wire.substr(length + 16)) : 0;
            out += status + " " + wire.substr(end + 4, size) + "|";
            at = end + 4 + size;
        }
        return out;
    }

    ConnectionLimits limits{.maxHead = 1024,
                            .maxBody = 1000,
                            .requestTime = std::chrono::milliseconds(3000),
                            .idleTime = std::chrono::milliseconds(1000),
                            .writeTime = std::chrono::milliseconds(3000),
                            .maxConnections = 3,
                            .maxRequests = 100,
                            .busyRequestTime = std::chrono::milliseconds(500),
                            .admitTime = std::chrono::milliseconds(1000),
                            .maxOtherUserConnections = 1};
    std::atomic<bool> released{false};  // lets the /hold requests be answered
    ConnectionWorkers workers{6};
    LimitedServer server{limits, workers};
    std::thread listener;
    int port = 0;
};

std::string post(const std::string& path, const std::string& body, const std::string& extra = "") {
    return "POST " + path + " HTTP/1.1\r\nHost: h\r\n" + extra +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST_F(LimitedServerTest, KeepsConnectionsInStepWithTheirRequests) {
    const std::string chunked =
        "POST /echo HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"
        "2\r\nfg\r\n1\r\nh\r\n0\r\n\r\n";
    struct Case {
        std::string requests;  // sent in one go
        std::string answers;
    } cases[] = {
        // Pipelined requests with lengths share a connection.
        {post("/echo", "abc") + post("/echo", "de") + "GET /echo HTTP/1.1\r\nHost: h\r\n\r\n",
         "200 3:abc|200 2:de|200 0:|"},
        // A chunked body ends its connection: what follows is not taken.
        {chunked + post("/echo", "x"), "200 3:fgh|"},
        // So does a body that was not read: a path without a route, a
        // length beyond the limit, a GET with a body.
        {post("/other", "abc") + post("/echo", "x"), "404 |"},
        {post("/echo", std::string(1001, 'b')) + post("/echo", "x"), "413 |"},
        {"GET /echo HTTP/1.1\r\nHost: h\r\nContent-Length: 3\r\n\r\nabc" + post("/echo", "x"),
         "200 0:|"},
        // A head beyond its limit, in many lines or in one.
        {"GET /echo HTTP/1.1\r\n" + std::string(40, 'X') + ": " + std::string(1000, 'y') +
             "\r\n\r\n",
         "400 |"},
        {"GET /echo?" + std::string(5000, 'q') + " HTTP/1.1\r\nHost: h\r\n\r\n", ""},
        // A multipart form is no body for the handlers, but counts.
        {post("/echo",
              "--b\r\nContent-Disposition: form-data; name=\"f\"\r\n\r\nvalue\r\n--b--\r\n",
              "Content-Type: multipart/form-data; boundary=b\r\n"),
         "200 0:|"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Responses(Exchange(c.requests)), c.answers) << c.requests.substr(0, 120);
    }
    std::string closing = Exchange(chunked);
    EXPECT_NE(closing.find("\r\nConnection: close\r\n"), std::string::npos) << closing;
}

// With every place taken, a new connection takes the place of the one that
// has waited longest for its next request; failing that, of a request (or a
// new connection's first one) that takes longer than busyRequestTime, the
// oldest first.
TEST_F(LimitedServerTest, NewConnectionsTakeThePlaceOfIdleThenSlowOnes) {
    using Clock = std::chrono::steady_clock;
    int idle[3];
    for (int& fd : idle) {
        fd = Connect();
        Send(fd, post("/echo", "k"));
        std::string answer;  // read whole; the connection is kept open
        char buf[512];
        ssize_t n;
        while (answer.find("1:k") == std::string::npos &&
               (n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
            answer.append(buf, static_cast<std::size_t>(n));
        }
        EXPECT_EQ(Responses(answer), "200 1:k|");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    auto start = Clock::now();
    EXPECT_EQ(Responses(Exchange(post("/echo", "abc"))), "200 3:abc|");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(300));
    // The first idle one gave way at once; the others end after idleTime.
    start = Clock::now();
    EXPECT_EQ(ReadToEnd(idle[0]), "");
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(300));
    for (int fd : {idle[1], idle[2]}) EXPECT_EQ(ReadToEnd(fd), "");

    // Connections that have sent nothing yet, or half a request.
    int fresh = Connect();
    int slow[2];
    for (int& fd : slow) {
        fd = Connect();
        Send(fd, "POST /echo HTTP/1.1\r\nHost: h\r\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all three taken in
    start = Clock::now();
    EXPECT_EQ(Responses(Exchange(post("/echo", "abc"))), "200 3:abc|");
    auto took = Clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(300)) << "a young request gave way";
    EXPECT_LT(took, std::chrono::milliseconds(1500)) << "waited for a request's full time";
    for (int fd : slow) ::close(fd);
    ::close(fresh);
}

// Requests being answered never give way: a connection beyond the limit then
// waits admitTime for a place, and is refused.
TEST_F(LimitedServerTest, ConnectionsBeyondTheLimitAreRefusedWhenNoneGivesWay) {
    using Clock = std::chrono::steady_clock;
    int held[3];
    for (int& fd : held) {
        fd = Connect();
        Send(fd, "GET /hold HTTP/1.1\r\nHost: h\r\n\r\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto start = Clock::now();
    std::string refused = Exchange(post("/echo", "abc"));
    auto took = Clock::now() - start;
    EXPECT_EQ(Responses(refused), "503 |") << refused;
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::milliseconds(2000));
    released = true;
    for (int fd : held) {
        ::shutdown(fd, SHUT_WR);
        EXPECT_EQ(Responses(ReadToEnd(fd)), "200 held|");
    }
    EXPECT_EQ(Responses(Exchange(post("/echo", "abc"))), "200 3:abc|");
}

// On loopback every client has the same address; the user owning a client's
// socket tells them apart. Another user of the system gets few places, the
// server's own user is not held back by them.
TEST_F(LimitedServerTest, OtherUsersGetFewPlaces) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can open connections as another user";
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        // As "nobody": three keep-alive requests on three connections, kept open.
        std::string statuses;
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        int fds[3];
        for (int& fd : fds) {
            fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(static_cast<uint16_t>(port));
            timeval tv{5, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
            const std::string request = "GET /echo HTTP/1.1\r\nHost: h\r\n\r\n";
            [[maybe_unused]] ssize_t sent =
                ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            char buf[512];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            statuses += n > 12 ? std::string(buf + 9, 3) + " " : std::string("none ");
        }
        [[maybe_unused]] ssize_t n = ::write(report[1], statuses.data(), statuses.size());
        ::close(report[1]);
        ::pause();  // keeps the connections open until the test ends it
        ::_exit(0);
    }
    ::close(report[1]);
    std::string statuses;
    char buf[256];
    ssize_t n;
    while (statuses.size() < 12 && (n = ::read(report[0], buf, sizeof buf)) > 0) {
        statuses.append(buf, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    EXPECT_EQ(statuses, "200 503 503 ");
    // The server's own user still finds room.
    EXPECT_EQ(Responses(Exchange(post("/echo", "abc"))), "200 3:abc|");
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace
}  // namespace vantorel::service
