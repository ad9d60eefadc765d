// Points in time as the program's JSON files store them: RFC 3339 text with
// up to nine fraction digits and the zone offset, compared as instants.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::json {

// An instant with the zone offset it is shown in. The default value is the
// zero time (0001-01-01T00:00:00Z), which means "no time set".
struct Time {
    std::int64_t unixSeconds = -62135596800;  // seconds since 1970-01-01T00:00:00Z
    std::int32_t nanos = 0;                   // 0 to 999999999
    std::int32_t offsetSeconds = 0;           // east of UTC; only affects the text form

    bool IsZero() const;

    // Compares instants: the offset does not take part.
    friend bool operator==(const Time& a, const Time& b) {
        return a.unixSeconds == b.unixSeconds && a.nanos == b.nanos;
    }
    friend std::strong_ordering operator<=>(const Time& a, const Time& b) {
        if (auto c = a.unixSeconds <=> b.unixSeconds; std::is_neq(c)) return c;
        return a.nanos <=> b.nanos;
    }
};

// The instant given in the local zone of that instant (its offset, "Z" when
// the offset is zero).
Time LocalTime(std::int64_t unixSeconds, std::int32_t nanos);

// The current instant in the local zone.
Time Now();

// The modification time (nanoseconds) of `path` in the local zone, following
// a final symbolic link; nothing when the status cannot be read.
std::optional<Time> ModTime(const std::string& path);

// RFC 3339 text: "2006-01-02T15:04:05.999999999-07:00" with trailing zeros
// of the fraction dropped (no dot when it is zero) and "Z" for offset zero.
std::string FormatRFC3339(const Time& time);

// Parses RFC 3339 text (fraction optional, "Z" or "+hh:mm"/"-hh:mm").
// Returns nothing and sets `error` when the text does not read as such.
[[nodiscard]] std::optional<Time> ParseRFC3339(std::string_view text, std::string& error);

}  // namespace vantorel::json
