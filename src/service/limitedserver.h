// An HTTP server that a few slow, idle or oversized clients cannot stall or
// bloat: every request must arrive whole within a time limit, request heads
// and bodies have a size limit however the body is sent, and connections are
// served by a shared set of worker threads up to a fixed number at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include <httplib.h>

namespace vantorel::service {

// What one connection may take from the server.
struct ConnectionLimits {
    std::size_t maxHead = 64 * 1024;               // request line and headers, in bytes
    std::size_t maxBody = 4 * 1024 * 1024;         // a body once decoded, in bytes
    std::chrono::milliseconds requestTime{10000};  // to receive a request's head and body
    std::chrono::milliseconds idleTime{5000};      // to wait for the next request
    std::chrono::milliseconds writeTime{10000};    // to send one response
    int maxConnections = 48;  // served at once by all servers sharing the workers
    int maxRequests = 100;    // on one connection
};

// Worker threads and the count of open connections, shared by the servers
// that are given the same object. There must be more threads than
// connections allowed at once, so that a connection beyond the limit is
// always refused at once. Must outlive the servers; on destruction it waits
// for the workers to end.
class Workers {
  public:
    explicit Workers(std::size_t threads) : pool_(threads) {}
    ~Workers() { pool_.shutdown(); }
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

  private:
    friend class LimitedServer;
    httplib::ThreadPool pool_;
    std::atomic<int> open_{0};  // connections being served
};

// An httplib server keeping its connections within `limits`:
// - a request whose head or body does not arrive before requestTime ends its
//   connection; so does a head longer than maxHead;
// - a body longer than maxBody is answered 413 once maxBody bytes have been
//   read, whether it is sent with a length, in chunks or until the end of the
//   connection; nothing beyond the limit is kept;
// - a connection that would exceed maxConnections is closed at once;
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

    LimitedServer(const ConnectionLimits& limits, Workers& workers);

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
    void serveConnection(socket_t sock);

    ConnectionLimits limits_;
    Workers& workers_;
    std::set<std::string> routes_;
    HandlerWithResponse check_;
};

}  // namespace vantorel::service
