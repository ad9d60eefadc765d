// RFC 3339 times: local times of clocks and files, text with up to nine fraction digits and
// the zone offset, and parsing with its error texts.
#include "json/time.h"

#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace vantorel::json {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kZeroUnixSeconds = -62135596800;  // 0001-01-01T00:00:00Z
constexpr std::int32_t kNanosPerSecond = 1000000000;
// Serves only as wording in error messages; the parser's steps are written out in Run and do not
// read it.
constexpr std::string_view kLayout = "2006-01-02T15:04:05Z07:00";

struct CivilDate {
    std::int64_t year;
    int month;  // 1 to 12
    int day;    // 1 to 31
};

// Division rounding down, where C++ rounds toward zero: -1 / 86400 is 0, but this gives -1.
// Instants before 1970 need it to land on the day before.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil), valid for every year including 1 and 0.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end of a year.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = FloorDiv(y, 400);
    const std::int64_t yoe = y - era * 400;                                    // [0, 399]
    // (153 * month + 2) / 5 gives the days before a month counted from March as 0: April is 155 /
    // 5 = 31, May 308 / 5 = 61.
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;  // [0, 365]
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;            // [0, 146096]
    // An era of 400 years always has 146097 days, and 719468 days lie between 0000-03-01 and
    // 1970-01-01. For 1970-01-01 itself era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil.
CivilDate CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t doe = z - era * 146097;                                       // [0, 146096]
    // Takes out the leap days passed so far, so that dividing by 365 gives the year. The last term
    // matters only on the era's final day: 146096 - 100 + 4 - 1 = 145999 gives year 399, where
    // 146000 would give 400.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);                // [0, 365]
    const std::int64_t mp = (5 * doy + 2) / 153;                                     // [0, 11]
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // Turns months counted from March back into calendar months: 0 is March, 9 December, 10
    // January and 11 February. The last two belong to the next calendar year, hence the 1 added
    // below.
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return {y, m, d};
}

bool IsLeapYear(std::int64_t y) {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// `m` must already be within 1 to 12, as it indexes the table; Run checks the month before it
// calls this.
int DaysInMonth(std::int64_t y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Brings nanos into 0..999999999, carrying whole seconds into `seconds`.
void Normalise(std::int64_t& seconds, std::int32_t& nanos) {
    if (nanos >= 0 && nanos < kNanosPerSecond) return;
    // Rounding down keeps the remainder from being negative: -1 nanoseconds becomes a carry of -1
    // second and 999999999 nanoseconds.
    std::int64_t carry = FloorDiv(nanos, kNanosPerSecond);
    seconds += carry;
    nanos = static_cast<std::int32_t>(nanos - carry * kNanosPerSecond);
}

// The width is a minimum, so a longer number is written whole. A minus sign would use up one place
// of it, which is why FormatRFC3339 writes the sign of a year itself.
void AppendPadded(std::string& out, std::int64_t value, int width) {
    char buf[32];
    int n = std::snprintf(buf, sizeof buf, "%0*lld", width, static_cast<long long>(value));
    out.append(buf, static_cast<std::size_t>(n));
}

// A text in double quotes with quotes, backslashes and control characters
// escaped, as time parse errors show the input.
std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; as unsigned they are copied unchanged.
        auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

// Reads the run of exactly `n` ASCII digits at `pos`.
bool Digits(std::string_view s, std::size_t pos, std::size_t n, int& value) {
    if (pos + n > s.size()) return false;
    value = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// Reads the text once from left to right, with pos_ at the next unread byte. The first failure
// writes error_ and ends the run. Range errors go through Fail; text of the wrong shape goes
// through CannotParse, which also quotes what is left from pos_.
class TimeParser {
  public:
    TimeParser(std::string_view text, std::string& error) : text_(text), error_(error) {}

    std::optional<Time> Run() {
        int year, month, day, hour, minute, second;
        // The chain stops at the first helper that fails, which has set error_ already, so an
        // empty result is all that remains to return.
        if (!Number(4, "2006", year) || !Literal('-', "-") || !Number(2, "01", month)) return {};
        if (month < 1 || month > 12) return Fail("month out of range");
        if (!Literal('-', "-") || !Number(2, "02", day)) return {};
        // The limit depends on the year and month read before: 2024-02-29 passes, 2023-02-29 does
        // not.
        if (day < 1 || day > DaysInMonth(year, month)) return Fail("day out of range");
        if (!OneOf("Tt", "T") || !Number(2, "15", hour)) return {};
        if (hour > 23) return Fail("hour out of range");
        if (!Literal(':', ":") || !Number(2, "04", minute)) return {};
        if (minute > 59) return Fail("minute out of range");
        if (!Literal(':', ":") || !Number(2, "05", second)) return {};
        // A leap second written as 60 is refused too.
        if (second > 59) return Fail("second out of range");

        std::int32_t nanos = 0;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            std::size_t start = ++pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            std::size_t n = pos_ - start;
            if (n == 0) return Fail("fractional second must have at least one digit");
            if (n > 9) return Fail("fractional second has more than nine digits");
            // Missing digits count as zeros on the right, so ".5" becomes 500000000. With at most
            // nine digits the value stays below one second.
            for (std::size_t i = 0; i < 9; ++i) {
                nanos = nanos * 10 + (i < n ? text_[start + i] - '0' : 0);
            }
        }

        std::int32_t offset = 0;
        if (pos_ < text_.size() && (text_[pos_] == 'Z' || text_[pos_] == 'z')) {
            ++pos_;
        } else if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
            int sign = text_[pos_] == '-' ? -1 : 1;
            int oh, om;
            // pos_ stays on the sign until the whole zone has been read, so the error quotes the
            // zone from its sign on.
            if (!Digits(text_, pos_ + 1, 2, oh) || pos_ + 3 >= text_.size() ||
                text_[pos_ + 3] != ':' || !Digits(text_, pos_ + 4, 2, om)) {
                return CannotParse("Z07:00");
            }
            if (oh > 23) return Fail("timezone hour out of range");
            if (om > 59) return Fail("timezone minute out of range");
            pos_ += 6;
            // The sign covers hours and minutes together: "-05:30" is -(18000 + 1800) = -19800.
            offset = sign * (oh * 3600 + om * 60);
        } else {
            return CannotParse("Z07:00");
        }
        if (pos_ != text_.size()) return Fail("extra text: " + Quote(text_.substr(pos_)));

        Time t;
        const std::int64_t secondOfDay =
            std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
        // The clock fields are local, so the offset is subtracted to reach UTC:
        // 1970-01-01T01:00:00+01:00 gives 3600 - 3600 = 0.
        t.unixSeconds = DaysFromCivil(year, month, day) * kSecondsPerDay + secondOfDay - offset;
        t.nanos = nanos;
        t.offsetSeconds = offset;
        return t;
    }

  private:
    // pos_ moves only on success, so the error text starts at the element that could not be read.
    bool Number(std::size_t n, std::string_view element, int& value) {
        if (!Digits(text_, pos_, n, value)) {
            CannotParse(element);
            return false;
        }
        pos_ += n;
        return true;
    }

    bool Literal(char c, std::string_view element) {
        if (pos_ >= text_.size() || text_[pos_] != c) {
            CannotParse(element);
            return false;
        }
        ++pos_;
        return true;
    }

    bool OneOf(std::string_view chars, std::string_view element) {
        if (pos_ >= text_.size() || chars.find(text_[pos_]) == std::string_view::npos) {
            CannotParse(element);
            return false;
        }
        ++pos_;
        return true;
    }

    // Returning nullopt lets Run report and leave in one statement; the bool helpers ignore the
    // result.
    std::nullopt_t CannotParse(std::string_view element) {
        error_ = "parsing time " + Quote(text_) + " as " + Quote(kLayout) + ": cannot parse " +
                 Quote(text_.substr(pos_)) + " as " + Quote(element);
        return std::nullopt;
    }

    std::nullopt_t Fail(const std::string& message) {
        error_ = "parsing time " + Quote(text_) + ": " + message;
        return std::nullopt;
    }

    std::string_view text_;
    std::string& error_;
    std::size_t pos_ = 0;
};

}  // namespace

// The offset is left out, so the zero instant counts as zero in whichever zone it is shown.
bool Time::IsZero() const {
    return unixSeconds == kZeroUnixSeconds && nanos == 0;
}

Time LocalTime(std::int64_t unixSeconds, std::int32_t nanos) {
    Normalise(unixSeconds, nanos);
    Time t;
    t.unixSeconds = unixSeconds;
    t.nanos = nanos;
    t.offsetSeconds = 0;
    std::time_t tt = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    // The offset is the one in force at that instant, so summer and winter times can differ. If
    // the conversion fails, the offset stays 0 and the time is shown in UTC.
    if (localtime_r(&tt, &tm) != nullptr) t.offsetSeconds = static_cast<std::int32_t>(tm.tm_gmtoff);
    return t;
}

Time Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return LocalTime(ts.tv_sec, static_cast<std::int32_t>(ts.tv_nsec));
}

std::optional<Time> ModTime(const std::string& path) {
    struct stat st {};
    // Every failure of stat gives the same empty result; the caller is not told a missing file
    // from an unreadable one.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return LocalTime(st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec));
}

std::string FormatRFC3339(const Time& time) {
    std::int64_t seconds = time.unixSeconds;
    std::int32_t nanos = time.nanos;
    // The fields of a Time are public, so nanos may be out of range here; the fraction below needs
    // it within nine digits.
    Normalise(seconds, nanos);
    // The text names the offset in whole minutes only; the clock is shown in
    // that same offset so that the text still denotes the exact instant.
    const std::int32_t offset = time.offsetSeconds / 60 * 60;
    const std::int64_t local = seconds + offset;
    // Rounding down keeps secondOfDay within 0 to 86399: second -1 in UTC is day -1 and second
    // 86399, shown as 1969-12-31T23:59:59Z.
    const std::int64_t days = FloorDiv(local, kSecondsPerDay);
    const std::int64_t secondOfDay = local - days * kSecondsPerDay;
    const CivilDate date = CivilFromDays(days);

    std::string out;
    // The longest form with a four-digit year: 10 for the date, 1 for the T, 8 for the clock, 10
    // for the fraction and 6 for the zone.
    out.reserve(35);
    if (date.year < 0) {
        out += '-';
        AppendPadded(out, -date.year, 4);
    } else {
        AppendPadded(out, date.year, 4);
    }
    out += '-';
    AppendPadded(out, date.month, 2);
    out += '-';
    AppendPadded(out, date.day, 2);
    out += 'T';
    AppendPadded(out, secondOfDay / 3600, 2);
    out += ':';
    AppendPadded(out, secondOfDay / 60 % 60, 2);
    out += ':';
    AppendPadded(out, secondOfDay % 60, 2);
    if (nanos != 0) {
        char frac[16];
        std::snprintf(frac, sizeof frac, ".%09d", nanos);
        std::string_view f(frac);
        // Drops trailing zeros: ".500000000" becomes ".5". As nanos is not zero, a digit always
        // remains after the dot.
        out += f.substr(0, f.find_last_not_of('0') + 1);
    }
    // Tests the offset cut to whole minutes, so one of 30 seconds is also written as "Z".
    if (offset == 0) {
        out += 'Z';
    } else {
        // Split without the sign, so that the minutes do not come out negative: -5400 gives 90
        // minutes and is written "-01:30".
        const std::int32_t minutes = (offset < 0 ? -offset : offset) / 60;
        out += offset < 0 ? '-' : '+';
        AppendPadded(out, minutes / 60, 2);
        out += ':';
        AppendPadded(out, minutes % 60, 2);
    }
    return out;
}

// `error` is written only on failure; after a success it still holds whatever it held before.
std::optional<Time> ParseRFC3339(std::string_view text, std::string& error) {
    return TimeParser(text, error).Run();
}

}  // namespace vantorel::json
