// An httplib server held to limits: requests within size and time limits, connections served
// by shared workers up to a fixed number, the oldest idle or slow one closed to make room.
#include "service/limitedserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

namespace vantorel::service {

namespace {

using Clock = std::chrono::steady_clock;

// The time left until `deadline` as a poll timeout, 0 when it has passed.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// Waits until `fd` is ready for `events` or `deadline` passes.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        int left = msLeft(deadline);
        pollfd p{fd, events, 0};
        int r = ::poll(&p, 1, left);
        if (r > 0) return true;
        if (r == 0 || errno != EINTR) return false;
    }
}

void addressOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                 : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (r != 0) return;
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

// The hexadecimal form of an address and port in the system's TCP tables:
// each 32-bit word of the address as the machine stores it, then the port.
std::string tableAddress(const sockaddr_storage& addr) {
    char text[64] = "";
    if (addr.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
        std::uint32_t word = 0;
        std::memcpy(&word, &a.sin_addr, sizeof word);
        std::snprintf(text, sizeof text, "%08X:%04X", word, ntohs(a.sin_port));
    } else if (addr.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
        std::uint32_t words[4];
        std::memcpy(words, &a.sin6_addr, sizeof words);
        std::snprintf(text, sizeof text, "%08X%08X%08X%08X:%04X", words[0], words[1], words[2],
                      words[3], ntohs(a.sin6_port));
    }
    return text;
}

// The user owning the client's end of loopback connection `fd`, from the
// system's table of TCP sockets; nothing when it cannot be told.
std::optional<uid_t> clientUser(int fd) {
    sockaddr_storage peer{};
    sockaddr_storage local{};
    socklen_t peerLen = sizeof peer;
    socklen_t localLen = sizeof local;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) {
        return std::nullopt;
    }
    // The client's socket is the line whose own address is our peer's.
    const std::string client = tableAddress(peer);
    const std::string server = tableAddress(local);
    if (client.empty()) return std::nullopt;
    std::ifstream table(peer.ss_family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6");
    std::string line;
    std::getline(table, line);  // the column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, own, remote, state, queues, timer, retransmits;
        unsigned long uid = 0;
        if (fields >> slot >> own >> remote >> state >> queues >> timer >> retransmits >> uid &&
            own == client && remote == server) {
            return static_cast<uid_t>(uid);
        }
    }
    return std::nullopt;
}

// The socket of one connection as httplib reads and writes it, holding each
// request to the limits: the head may take maxHead bytes, the body the budget
// its headers allow, and both must arrive before the request's deadline.
// Reads beyond a limit or past the deadline fail, and the connection is then
// to be closed.
class ConnectionStream : public httplib::Stream {
  public:
    ConnectionStream(int fd, const ConnectionLimits& limits) : fd_(fd), limits_(limits) {}

    // Waits up to idleTime for the next request; true when bytes (or the
    // end of the connection) are there to read.
    bool WaitForRequest() {
        if (begin_ < end_) return true;
        return waitFor(fd_, POLLIN, Clock::now() + limits_.idleTime);
    }

    void BeginRequest() {
        deadline_ = Clock::now() + limits_.requestTime;
        left_ = limits_.maxHead;
        inBody_ = false;
        sizedBody_ = false;
        closeAfter_ = false;
        readSinceWrite_ = true;
    }

    // The head of `req` has been read: sets what its body may take.
    void BeginBody(httplib::Request& req) {
        inBody_ = true;
        left_ = 0;
        if (req.has_header("Transfer-Encoding")) {
            // Chunked: room for the decoded limit and generous framing; the
            // handler's count of decoded bytes answers 413.
            left_ = 2 * limits_.maxBody + limits_.maxHead;
            closeAfter_ = true;
        } else if (req.has_header("Content-Length")) {
            std::string text = req.get_header_value("Content-Length");
            std::uint64_t length = 0;
            bool number = !text.empty() && text.size() <= 19 &&
                          text.find_first_not_of("0123456789") == std::string::npos;
            if (number) length = std::stoull(text);
            if (number && length <= limits_.maxBody) {
                // httplib reads exactly this many bytes; reading fewer
                // (a GET, a refused request) leaves the connection unusable.
                left_ = static_cast<std::size_t>(length);
                sizedBody_ = true;
            } else {
                // Answered 413 (or 400) without reading the body.
                closeAfter_ = true;
            }
        } else if (req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
                   req.method == "DELETE" || req.method == "PRI") {
            // A body without a length runs to the end of the connection.
            left_ = limits_.maxBody + 1;
            closeAfter_ = true;
        }
        if (closeAfter_) {
            // Tell the client too: the response carries "Connection: close".
            req.headers.erase("Connection");
            req.headers.emplace("Connection", "close");
        }
    }

    // True when the connection cannot carry another request.
    bool MustClose() const { return closeAfter_ || cut_ || (sizedBody_ && left_ > 0); }

    // True when the client may still be sending what was not read.
    bool UnreadInput() const { return cut_ || (inBody_ && left_ > 0) || closeAfter_; }

    bool is_readable() const override { return begin_ < end_ || waitFor(fd_, POLLIN, deadline_); }

    bool is_writable() const override {
        return waitFor(fd_, POLLOUT, Clock::now() + limits_.writeTime);
    }

    ssize_t read(char* ptr, size_t size) override {
        readSinceWrite_ = true;
        if (left_ == 0) {
            cut_ = true;
            return -1;
        }
        if (begin_ == end_) {
            ssize_t n = fill();
            if (n <= 0) return n;
        }
        std::size_t n = std::min({size, end_ - begin_, left_});
        std::memcpy(ptr, buf_ + begin_, n);
        begin_ += n;
        left_ -= n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        // Each response gets writeTime from its first byte.
        if (readSinceWrite_) {
            writeDeadline_ = Clock::now() + limits_.writeTime;
            readSinceWrite_ = false;
        }
        std::size_t done = 0;
        while (done < size) {
            if (!waitFor(fd_, POLLOUT, writeDeadline_)) break;
            ssize_t n = ::send(fd_, ptr + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (done == 0 && size > 0) return -1;
        return static_cast<ssize_t>(done);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        addressOf(fd_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        addressOf(fd_, false, ip, port);
    }
    socket_t socket() const override { return fd_; }

  private:
    // Reads what the socket has into the empty buffer: the count, 0 at the
    // end of the connection, -1 on an error or when the deadline has passed.
    ssize_t fill() {
        begin_ = end_ = 0;
        for (;;) {
            if (!waitFor(fd_, POLLIN, deadline_)) {
                cut_ = true;
                return -1;
            }
            ssize_t n = ::recv(fd_, buf_, sizeof buf_, MSG_DONTWAIT);
            if (n > 0) {
                end_ = static_cast<std::size_t>(n);
                return n;
            }
            if (n == 0) return 0;
            if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        }
    }

    int fd_;
    const ConnectionLimits& limits_;
    char buf_[16384];
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    Clock::time_point deadline_{};
    Clock::time_point writeDeadline_{};
    std::size_t left_ = 0;  // bytes the head or the body may still deliver
    bool inBody_ = false;
    bool sizedBody_ = false;   // the body has a Content-Length within the limit
    bool closeAfter_ = false;  // decided from the head: no further request
    bool cut_ = false;         // a limit or the deadline stopped a read
    bool readSinceWrite_ = true;
};

// Hands a server's connections to the shared workers. Shutting it down waits
// for the connections it handed over, so that its server may go.
class SharedQueue : public httplib::TaskQueue {
  public:
    explicit SharedQueue(httplib::ThreadPool& pool) : pool_(pool) {}

    void enqueue(std::function<void()> fn) override {
        {
            std::lock_guard lock(mutex_);
            ++running_;
        }
        pool_.enqueue([this, fn = std::move(fn)] {
            fn();
            std::lock_guard lock(mutex_);
            --running_;
            done_.notify_all();
        });
    }

    void shutdown() override {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return running_ == 0; });
    }

  private:
    httplib::ThreadPool& pool_;
    std::mutex mutex_;
    std::condition_variable done_;
    int running_ = 0;
};

// The connection the calling worker thread serves, while it serves one.
thread_local ConnectionWorkers::Connection* currentConnection = nullptr;

// Ends a connection. When the client may still be sending, the server stops
// writing and reads (and drops) what comes for a moment first: closing a
// socket with unread data resets the connection, and the client might lose
// the answer it has not read yet.
void closeConnection(int fd, bool linger) {
    if (linger) {
        ::shutdown(fd, SHUT_WR);
        auto until = Clock::now() + std::chrono::seconds(1);
        char scratch[16384];
        while (waitFor(fd, POLLIN, until)) {
            ssize_t n = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace

LimitedServer::LimitedServer(const ConnectionLimits& limits, ConnectionWorkers& workers)
    : limits_(limits), workers_(workers) {
    new_task_queue = [this] { return new SharedQueue(workers_.pool_); };
    set_payload_max_length(limits_.maxBody);
    set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (check_ && check_(req, res) == HandlerResponse::Handled) {
            return HandlerResponse::Handled;
        }
        if (routes_.count(req.path) == 0) {
            res.status = 404;
            return HandlerResponse::Handled;
        }
        return HandlerResponse::Unhandled;
    });
}

bool LimitedServer::Bind(const std::string& host, int port) {
    if (!bind_to_port(host, port)) return false;
    ::listen(svr_sock_, SOMAXCONN);
    return true;
}

void LimitedServer::SetCheck(HandlerWithResponse check) {
    check_ = std::move(check);
}

void LimitedServer::Route(const std::string& path, const BodyHandler& handler) {
    routes_.insert(path);
    const std::size_t maxBody = limits_.maxBody;
    HandlerWithContentReader withBody = [this, handler, maxBody](
                                            const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader& read) {
        std::string body;
        std::size_t formBytes = 0;
        bool tooLarge = false;
        bool whole = false;
        if (req.is_multipart_form_data()) {
            // Not a body the handlers read: only counted.
            whole = read([](const httplib::MultipartFormData&) { return true; },
                         [&](const char*, std::size_t n) {
                             formBytes += n;
                             tooLarge = formBytes > maxBody;
                             return !tooLarge;
                         });
        } else {
            whole = read([&](const char* data, std::size_t n) {
                if (n > maxBody - body.size()) {
                    tooLarge = true;
                    return false;
                }
                body.append(data, n);
                return true;
            });
        }
        if (!whole) {
            res.status = tooLarge || res.status == 413 ? 413 : 400;
            return;
        }
        if (currentConnection) enter(*currentConnection, ConnectionWorkers::Phase::Handling);
        handler(req, body, res);
    };
    Handler withoutBody = [this, handler](const httplib::Request& req, httplib::Response& res) {
        if (currentConnection) enter(*currentConnection, ConnectionWorkers::Phase::Handling);
        handler(req, std::string(), res);
    };
    Get(path, withoutBody);
    Post(path, withBody);
    Put(path, withBody);
    Patch(path, withBody);
    Delete(path, withBody);
}

bool LimitedServer::process_and_close_socket(socket_t sock) {
    bool admitted = false;
    auto self = admit(sock, admitted);
    if (!admitted) {
        static constexpr char kBusy[] =
            "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
        [[maybe_unused]] ssize_t n =
            ::send(sock, kBusy, sizeof kBusy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        closeConnection(sock, false);
        return false;
    }
    bool linger = serveConnection(sock, *self);
    {
        std::lock_guard lock(workers_.mutex_);
        if (!self->ended) --workers_.counted_;
        workers_.open_.erase(self);
    }
    workers_.changed_.notify_all();
    closeConnection(sock, linger);
    return true;
}

std::list<ConnectionWorkers::Connection>::iterator LimitedServer::admit(socket_t sock,
                                                                        bool& admitted) {
    std::optional<uid_t> user = clientUser(sock);
    const bool otherUser = user && *user != ::geteuid();
    std::unique_lock lock(workers_.mutex_);
    if (otherUser) {
        int others = 0;
        for (const ConnectionWorkers::Connection& c : workers_.open_)
            others += c.otherUser && !c.ended;
        if (others >= limits_.maxOtherUserConnections) {
            admitted = false;
            return workers_.open_.end();
        }
    }
    const Clock::time_point deadline = Clock::now() + limits_.admitTime;
    for (;;) {
        Clock::time_point now = Clock::now();
        if (workers_.counted_ < limits_.maxConnections || makeRoom(now)) break;
        if (now >= deadline) {
            admitted = false;
            return workers_.open_.end();
        }
        // Wait for a connection to end or to wait for its next request, or
        // for a slow request to pass busyRequestTime.
        Clock::time_point wake = deadline;
        for (const ConnectionWorkers::Connection& c : workers_.open_) {
            if (!c.ended && c.phase == ConnectionWorkers::Phase::Reading) {
                wake = std::min(wake, c.since + limits_.busyRequestTime);
            }
        }
        workers_.changed_.wait_until(lock, wake);
    }
    ++workers_.counted_;
    admitted = true;
    // A new connection has busyRequestTime to send its first request before
    // it may give way, so that it is not taken for an idle one before it was
    // read at all.
    return workers_.open_.insert(
        workers_.open_.end(), ConnectionWorkers::Connection{sock, ConnectionWorkers::Phase::Reading,
                                                            Clock::now(), false, otherUser});
}

bool LimitedServer::makeRoom(Clock::time_point now) {
    auto pick = [&](ConnectionWorkers::Phase phase, std::chrono::milliseconds minAge) {
        ConnectionWorkers::Connection* oldest = nullptr;
        for (ConnectionWorkers::Connection& c : workers_.open_) {
            if (c.ended || c.phase != phase || now - c.since < minAge) continue;
            if (!oldest || c.since < oldest->since) oldest = &c;
        }
        return oldest;
    };
    ConnectionWorkers::Connection* victim =
        pick(ConnectionWorkers::Phase::Waiting, std::chrono::milliseconds(0));
    if (!victim) victim = pick(ConnectionWorkers::Phase::Reading, limits_.busyRequestTime);
    if (!victim) return false;
    // Its worker sees the end of the connection at once and closes it.
    victim->ended = true;
    --workers_.counted_;
    ::shutdown(victim->fd, SHUT_RDWR);
    return true;
}

void LimitedServer::enter(ConnectionWorkers::Connection& self, ConnectionWorkers::Phase phase) {
    {
        std::lock_guard lock(workers_.mutex_);
        self.phase = phase;
        self.since = Clock::now();
    }
    if (phase == ConnectionWorkers::Phase::Waiting) workers_.changed_.notify_all();
}

bool LimitedServer::serveConnection(socket_t sock, ConnectionWorkers::Connection& self) {
    currentConnection = &self;
    ConnectionStream stream(sock, limits_);
    bool linger = false;
    for (int served = 0; served < limits_.maxRequests; ++served) {
        if (!stream.WaitForRequest()) break;
        enter(self, ConnectionWorkers::Phase::Reading);
        stream.BeginRequest();
        bool last = served + 1 == limits_.maxRequests;
        bool clientClosed = false;
        bool answered =
            process_request(stream, last, clientClosed,
                            [&stream](httplib::Request& req) { stream.BeginBody(req); });
        if (!answered || clientClosed || stream.MustClose()) {
            linger = stream.UnreadInput();
            break;
        }
        enter(self, ConnectionWorkers::Phase::Waiting);
    }
    currentConnection = nullptr;
    return linger;
}

}  // namespace vantorel::service
