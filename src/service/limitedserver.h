// An HTTP server that a few slow, idle or oversized clients cannot stall or
// bloat: every request must arrive whole within a time limit, request heads
// and bodies have a size limit however the body is sent, and connections are
// served by a shared set of worker threads up to a fixed number at once.
// When that number is reached, idle and then slow connections make room for
// new ones.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <set>
#include <string>

#include <httplib.h>

namespace vantorel::service {

// What one connection may take from the server.
struct ConnectionLimits {
    std::size_t maxHead = std::size_t{64} * 1024;        // request line and headers, in bytes
    std::size_t maxBody = std::size_t{4} * 1024 * 1024;  // a body once decoded, in bytes
    std::chrono::milliseconds requestTime{10000};        // to receive a request's head and body
    std::chrono::milliseconds idleTime{5000};            // to wait for the next request
    std::chrono::milliseconds writeTime{10000};          // to send one response
    int maxConnections = 48;  // served at once by all servers sharing the workers
    int maxRequests = 100;    // on one connection
    // When maxConnections are open, a new connection takes the place of one
    // that waits for its next request (the longest waiting first), or else
    // of one whose request (or first request, for a new connection) has taken
    // longer than busyRequestTime (the oldest first). It waits up to
    // admitTime for such a place; then it is refused.
    std::chrono::milliseconds busyRequestTime{2000};
    std::chrono::milliseconds admitTime{4000};
    // Connections open at once from sockets of other users of the system.
    // The server listens on loopback only, where every client has the same
    // address: the user a socket belongs to is what tells clients apart. The
    // user's own connections (the browser's among them) have no such cap.
    int maxOtherUserConnections = 8;
};

// Worker threads and the open connections, shared by the servers that are
// given the same object. There must be more threads than connections allowed
// at once, so that a connection beyond the limit is always seen at once. Must
// outlive the servers; on destruction it waits for the workers to end.
class ConnectionWorkers {
  public:
    explicit ConnectionWorkers(std::size_t threads) : pool_(threads) {}
    ~ConnectionWorkers() { pool_.shutdown(); }
    ConnectionWorkers(const ConnectionWorkers&) = delete;
    ConnectionWorkers& operator=(const ConnectionWorkers&) = delete;

    // What an open connection is doing, for choosing one to end.
    enum class Phase {
        Waiting,   // for its next request, after one was answered
        Reading,   // for a request's head or body; a new connection, for its first
        Handling,  // a request being answered: never ended for another
    };
    struct Connection {
        int fd;
        Phase phase = Phase::Waiting;
        std::chrono::steady_clock::time_point since;  // when the phase began
        bool ended = false;                           // its socket was shut down to make room
        bool otherUser = false;                       // the client's socket belongs to another user
    };

  private:
    friend class LimitedServer;
    httplib::ThreadPool pool_;
    // Invariant: a connection is listed from its admission until just before
    // its socket is closed, so a listed fd is always the connection's own.
    std::mutex mutex_;
    std::condition_variable changed_;  // a connection ended or began to wait
    std::list<Connection> open_;
    int counted_ = 0;  // listed connections not ended to make room
};

// An httplib server keeping its connections within `limits`:
// - a request whose head or body does not arrive before requestTime ends its
//   connection; so does a head longer than maxHead;
// - a body longer than maxBody is answered 413 once maxBody bytes have been
//   read, whether it is sent with a length, in chunks or until the end of the
//   connection; nothing beyond the limit is kept;
// - a connection that would exceed maxConnections takes the place of an
//   idle or slow one (see ConnectionLimits), or is answered 503 and closed
//   when none gives way within admitTime; one that would exceed
//   maxOtherUserConnections is answered 503 and closed at once;
// - a request for a path without a route is answered 404 before its body is
//   read.
// A connection ends after a request whose body was not read to its end or was
// sent without a length, so that nothing left of it is taken for the next
// request.
class LimitedServer : public httplib::Server {
  public:
    // Gets the request, its body (empty for GET, and for a multipart form) and
    // the response to fill.
    using BodyHandler =
        std::function<void(const httplib::Request&, const std::string& body, httplib::Response&)>;

    LimitedServer(const ConnectionLimits& limits, ConnectionWorkers& workers);

    // Binds to `host` and `port` as bind_to_port does, with room for many
    // connections waiting to be accepted, so that a burst of connections does
    // not make the system drop (and the client retry) the next ones. False
    // when the address cannot be bound.
    bool Bind(const std::string& host, int port);

    // Answers GET, POST, PUT, PATCH and DELETE requests for exactly `path`.
    // Call before listening.
    void Route(const std::string& path, const BodyHandler& handler);

    // `check` sees every request after its head and before its body is read;
    // a request it reports as handled gets the response it made. Call before
    // listening.
    void SetCheck(HandlerWithResponse check);

  private:
    bool process_and_close_socket(socket_t sock) override;
    // Lists `sock` among the open connections, making room when the limit
    // is reached; nothing when no room was made in time.
    std::list<ConnectionWorkers::Connection>::iterator admit(socket_t sock, bool& admitted);
    // Ends one connection that may give way to a new one; false when none may.
    // The caller holds workers_.mutex_.
    bool makeRoom(std::chrono::steady_clock::time_point now);
    // Serves the requests of one connection; true when the client may still
    // be sending what was not read.
    bool serveConnection(socket_t sock, ConnectionWorkers::Connection& self);
    void enter(ConnectionWorkers::Connection& self, ConnectionWorkers::Phase phase);

    ConnectionLimits limits_;
    ConnectionWorkers& workers_;
    std::set<std::string> routes_;
    HandlerWithResponse check_;
};

}  // namespace vantorel::service
