// The site's public address: the form it must have, and the absolute
// addresses of the site's pages and files made from it.
#pragma once

#include <string>
#include <string_view>

namespace vantorel::naming {

// Whether `address` is an absolute http:// or https:// address: a scheme, a
// host name (or an IPv4 or bracketed IPv6 address) with an optional port,
// and an optional path; no query, no fragment, no user, no white space.
bool IsSiteAddress(std::string_view address);

// The absolute address of `path`, a path relative to the site's root
// ("archive/01_trips/rome/"), under the site address `address`. Bytes that
// may not stand in a URL path are percent-encoded.
std::string AbsoluteAddress(std::string_view address, std::string_view path);

}  // namespace vantorel::naming
