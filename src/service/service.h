// The live preview: a small HTTP service for the pages shown in the browser,
// a watcher of the archive, and the live options console.
#pragma once

#include <optional>
#include <string>

#include "archive/settings.h"
#include "msg/fatal.h"

namespace vantorel::service {

// The status words.
enum class Status { Default, Building, Changed, Skip };
std::string StatusWord(Status status);

// Runs the live preview for the site's archive on the site's port until it
// ends. Nothing when it ended as planned (after a release); the failure when
// the service cannot run (a port that is no port number:
// ErrorServicePortInvalid; one that cannot be bound or a server that stops
// listening: ErrorService) or when a live change or a log write failed while
// it ran. The live options' "q" ends the program from the console.
[[nodiscard]] std::optional<msg::Failure> Start(archive::Site& site);

// The port number of `port`: decimal digits only, 1 to 65535; nothing otherwise.
std::optional<int> PortNumber(const std::string& port);

// Decides whether a request comes from a page this program may serve: the
// Host must be a loopback name with our port, and an Origin, when present,
// must be "null" (a page opened from disk) or one of the service's own
// origins on `port`.
bool AllowedHost(const std::string& host, const std::string& port);
bool AllowedOrigin(const std::string& origin, const std::string& port);

// A new random service token: 128 bits from the system's secure source as 32
// hexadecimal digits; nothing, with the system's error text in `error`, when
// the system gives none.
[[nodiscard]] std::optional<std::string> NewToken(std::string& error);

// True when `given` is the service token `token` (compared in constant time).
// An empty token never matches.
bool SameToken(const std::string& given, const std::string& token);

}  // namespace vantorel::service
