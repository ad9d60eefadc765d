// Checks the site's public address and joins it with the site's paths.
#include "naming/siteaddress.h"

#include <cctype>

namespace vantorel::naming {

namespace {

// Only `text` is lowered, so `prefix` must be given in lower case. The cast keeps bytes above 0x7F
// from reaching tolower as negative values, which is undefined.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

bool isHostChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
}

// A host name of letters, digits, "-" and "." that neither starts nor ends
// with a dot, or a bracketed IPv6 address.
bool isHost(std::string_view host) {
    if (host.empty()) return false;
    if (host.front() == '[') {
        // Needs at least one character between the brackets, so "[]" is refused.
        if (host.size() < 3 || host.back() != ']') return false;
        for (char c : host.substr(1, host.size() - 2)) {
            if (std::isxdigit(static_cast<unsigned char>(c)) == 0 && c != ':' && c != '.')
                return false;
        }
        return true;
    }
    if (host.front() == '.' || host.back() == '.' || host.find("..") != std::string_view::npos)
        return false;
    for (char c : host) {
        if (!isHostChar(c)) return false;
    }
    return true;
}

bool isPort(std::string_view port) {
    // Five digits at most keep `value` within 99999, so the sum below cannot overflow an int.
    if (port.empty() || port.size() > 5) return false;
    int value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value > 0 && value <= 65535;
}

// The characters a path may hold as they are: unreserved ones, sub-delims,
// ":", "@", "/" and "%" of an encoding already made.
bool isPathChar(char c) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) return true;
    switch (c) {
        case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'':
        case '(': case ')': case '*': case '+': case ',': case ';': case '=': case ':':
        case '@': case '/': case '%':
            return true;
        default:
            return false;
    }
}

bool isHexPair(std::string_view pair) {
    return pair.size() == 2 && std::isxdigit(static_cast<unsigned char>(pair[0])) != 0 &&
           std::isxdigit(static_cast<unsigned char>(pair[1])) != 0;
}

}  // namespace

// Cuts the address into scheme, authority and path and checks each with its own helper. A query,
// fragment or user part needs no test of its own: "?", "#" and "@" are refused by the host or port
// check, and "?" and "#" by isPathChar after the first slash.
bool IsSiteAddress(std::string_view address) {
    std::string_view rest;
    if (startsWithNoCase(address, "https://")) {
        rest = address.substr(8);
    } else if (startsWithNoCase(address, "http://")) {
        rest = address.substr(7);
    } else {
        return false;
    }
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
    std::string_view host = authority;
    std::size_t colon = authority.rfind(':');
    // A colon with "]" after it belongs to an IPv6 address: "[::1]" is all host, while
    // "[::1]:8080" splits at its last colon into host "[::1]" and port "8080".
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        if (!isPort(authority.substr(colon + 1))) return false;
        host = authority.substr(0, colon);
    }
    if (!isHost(host)) return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (!isPathChar(path[i])) return false;
        // A "%" at the very end leaves substr a short or empty pair, which isHexPair refuses by
        // its size.
        if (path[i] == '%' && (!isHexPair(path.substr(i + 1, 2))))
            return false;
    }
    return true;
}

std::string AbsoluteAddress(std::string_view address, std::string_view path) {
    std::string out(address);
    if (out.empty() || out.back() != '/') out += '/';
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (char c : path) {
        // "%" is encoded too, because `path` holds plain names: "100%.jpg" becomes "100%25.jpg". A
        // path that is already encoded must not be passed, or its "%20" would turn into "%2520".
        if (isPathChar(c) && c != '%') {
            out += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            // High half first, then low: byte 0xC3 gives "%C3".
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace vantorel::naming
