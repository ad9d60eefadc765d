// RFC 3339 times: formatting, parsing, comparison, the local zone and file times.
#include "json/time.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/tempdir.h"

namespace vantorel::json {
namespace {

// Fills the fields directly, so expected values do not depend on the parser under test. Nanos
// count forward from unixSeconds even before 1970: At(-1, 999999999, 0) is one nanosecond before
// the epoch. The offset is in seconds east of UTC and changes only the printed clock, not the
// instant.
Time At(std::int64_t unixSeconds, std::int32_t nanos, std::int32_t offsetSeconds) {
    Time t;
    t.unixSeconds = unixSeconds;
    t.nanos = nanos;
    t.offsetSeconds = offsetSeconds;
    return t;
}

struct FormatCase {
    Time time;
    std::string text;
};

// Each text is canonical, so it also has to read back to the same instant
// and offset and format to the same bytes.
const std::vector<FormatCase>& CanonicalCases() {
    // Built on the first call and then shared by the formatting and parsing tests. Trailing zeros
    // of the fraction are dropped: 120000000 nanos print as .12 and 100 nanos as .0000001. For an
    // offset of -(5 * 3600 + 30 * 60) = -19800, 08:00 UTC prints as 02:30-05:30. The 59 days added
    // to the start of year 0 are January's 31 and 28 of February, which lands on the 29th because
    // year 0 counts as a leap year.
    static const std::vector<FormatCase> cases = {
        {Time{}, "0001-01-01T00:00:00Z"},
        {At(0, 0, 0), "1970-01-01T00:00:00Z"},
        {At(1767254400, 0, 0), "2026-01-01T08:00:00Z"},
        {At(1767254400, 500000000, 7200), "2026-01-01T10:00:00.5+02:00"},
        {At(1767254400, 1, 0), "2026-01-01T08:00:00.000000001Z"},
        {At(1767254400, 123456789, 0), "2026-01-01T08:00:00.123456789Z"},
        {At(1767254400, 120000000, 0), "2026-01-01T08:00:00.12Z"},
        {At(1767254400, 100, 0), "2026-01-01T08:00:00.0000001Z"},
        {At(1767254400, 0, -(5 * 3600 + 30 * 60)), "2026-01-01T02:30:00-05:30"},
        {At(1767223800, 0, 3600), "2026-01-01T00:30:00+01:00"},       // a day later than UTC
        {At(1767254400, 0, -9 * 3600), "2025-12-31T23:00:00-09:00"},  // a day earlier
        {At(1709251199, 0, 0), "2024-02-29T23:59:59Z"},
        {At(946684799, 0, 0), "1999-12-31T23:59:59Z"},
        {At(-1, 999999999, 0), "1969-12-31T23:59:59.999999999Z"},
        {At(-11670912000, 0, 0), "1600-03-01T00:00:00Z"},
        {At(-62135596800, 0, 23 * 3600 + 59 * 60), "0001-01-01T23:59:00+23:59"},
        {At(-62167219200 + 59LL * 86400, 0, 0), "0000-02-29T00:00:00Z"},
        {At(253402300799, 0, 0), "9999-12-31T23:59:59Z"},
    };
    return cases;
}

TEST(TimeFormat, CanonicalTexts) {
    for (const auto& c : CanonicalCases()) {
        EXPECT_EQ(FormatRFC3339(c.time), c.text) << c.text;
    }
}

TEST(TimeParse, CanonicalTextsRoundTrip) {
    for (const auto& c : CanonicalCases()) {
        std::string error;
        std::optional<Time> t = ParseRFC3339(c.text, error);
        // The value is dereferenced below, so a failed parse has to end the test here. That also
        // skips the remaining cases.
        ASSERT_TRUE(t.has_value()) << c.text << ": " << error;
        EXPECT_EQ(t->unixSeconds, c.time.unixSeconds) << c.text;
        EXPECT_EQ(t->nanos, c.time.nanos) << c.text;
        // Compared by itself because equality of two times ignores the offset; comparing the whole
        // values would let a lost offset through.
        EXPECT_EQ(t->offsetSeconds, c.time.offsetSeconds) << c.text;
        EXPECT_EQ(FormatRFC3339(*t), c.text);
    }
}

TEST(TimeParse, AcceptsNonCanonicalForms) {
    // Lower-case separators, a zero offset of either sign and trailing zeros in the fraction are
    // all read, but they format to one canonical text. The last input is already canonical and
    // checks an offset of a single minute.
    const struct {
        std::string input;
        std::string formatted;
    } cases[] = {
        {"2026-01-01t08:00:00z", "2026-01-01T08:00:00Z"},
        {"2026-01-01T08:00:00+00:00", "2026-01-01T08:00:00Z"},
        {"2026-01-01T08:00:00-00:00", "2026-01-01T08:00:00Z"},
        {"2026-01-01T08:00:00.500Z", "2026-01-01T08:00:00.5Z"},
        {"2026-01-01T08:00:00.000000000Z", "2026-01-01T08:00:00Z"},
        {"2026-01-01T08:00:00.1+00:01", "2026-01-01T08:00:00.1+00:01"},
    };
    for (const auto& c : cases) {
        std::string error;
        std::optional<Time> t = ParseRFC3339(c.input, error);
        ASSERT_TRUE(t.has_value()) << c.input << ": " << error;
        // The text shows instant, fraction and offset together, so one comparison covers all three
        // fields.
        EXPECT_EQ(FormatRFC3339(*t), c.formatted) << c.input;
    }
}

TEST(TimeParse, RejectsMalformedTexts) {
    // The middle of a syntax error, with its outer spaces, between the quoted input and the part
    // that did not fit. For "2026-1-01T08:00:00Z" the year and the dash are consumed, so the
    // message ends with the rest, "1-01T08:00:00Z", and the layout element expected there, "01".
    // Range errors and trailing text use shorter messages without the layout.
    const std::string layout = R"( as "2006-01-02T15:04:05Z07:00": cannot parse )";
    // Days are checked against the length of the month in that year: April 31 fails, and so does
    // February 29 in 1900, which is divisible by 100 but not by 400. Second 60 is refused, so leap
    // seconds cannot be read. A quote inside the input appears in the message with a backslash
    // before it.
    const struct {
        std::string input;
        std::string error;
    } cases[] = {
        {"", R"(parsing time "")" + layout + R"("" as "2006")"},
        {"yesterday", R"(parsing time "yesterday")" + layout + R"("yesterday" as "2006")"},
        {"2026-1-01T08:00:00Z",
         R"(parsing time "2026-1-01T08:00:00Z")" + layout + R"("1-01T08:00:00Z" as "01")"},
        {"2026/01/01T08:00:00Z",
         R"(parsing time "2026/01/01T08:00:00Z")" + layout + R"("/01/01T08:00:00Z" as "-")"},
        {"2026-01-01 08:00:00Z",
         R"(parsing time "2026-01-01 08:00:00Z")" + layout + R"(" 08:00:00Z" as "T")"},
        {"2026-01-01T08:00Z", R"(parsing time "2026-01-01T08:00Z")" + layout + R"("Z" as ":")"},
        {"2026-01-01T08:00:00",
         R"(parsing time "2026-01-01T08:00:00")" + layout + R"("" as "Z07:00")"},
        {"2026-01-01T08:00:00+0200",
         R"(parsing time "2026-01-01T08:00:00+0200")" + layout + R"("+0200" as "Z07:00")"},
        {"2026-01-01T08:00:00+02",
         R"(parsing time "2026-01-01T08:00:00+02")" + layout + R"("+02" as "Z07:00")"},
        {"2026-13-01T08:00:00Z", R"(parsing time "2026-13-01T08:00:00Z": month out of range)"},
        {"2026-00-01T08:00:00Z", R"(parsing time "2026-00-01T08:00:00Z": month out of range)"},
        {"2026-01-00T08:00:00Z", R"(parsing time "2026-01-00T08:00:00Z": day out of range)"},
        {"2026-04-31T08:00:00Z", R"(parsing time "2026-04-31T08:00:00Z": day out of range)"},
        {"2026-02-29T08:00:00Z", R"(parsing time "2026-02-29T08:00:00Z": day out of range)"},
        {"1900-02-29T08:00:00Z", R"(parsing time "1900-02-29T08:00:00Z": day out of range)"},
        {"2026-01-01T24:00:00Z", R"(parsing time "2026-01-01T24:00:00Z": hour out of range)"},
        {"2026-01-01T08:60:00Z", R"(parsing time "2026-01-01T08:60:00Z": minute out of range)"},
        {"2026-01-01T08:00:60Z", R"(parsing time "2026-01-01T08:00:60Z": second out of range)"},
        {"2026-01-01T08:00:00+24:00",
         R"(parsing time "2026-01-01T08:00:00+24:00": timezone hour out of range)"},
        {"2026-01-01T08:00:00-02:60",
         R"(parsing time "2026-01-01T08:00:00-02:60": timezone minute out of range)"},
        {"2026-01-01T08:00:00.Z", R"(parsing time "2026-01-01T08:00:00.Z": fractional second )"
                                  R"(must have at least one digit)"},
        {"2026-01-01T08:00:00.1234567890Z", R"(parsing time "2026-01-01T08:00:00.1234567890Z": )"
                                            R"(fractional second has more than nine digits)"},
        {"2026-01-01T08:00:00Z ", R"(parsing time "2026-01-01T08:00:00Z ": extra text: " ")"},
        {"2026-01-01T08:00:00+02:00x",
         R"(parsing time "2026-01-01T08:00:00+02:00x": extra text: "x")"},
        {"\"2026\"", R"(parsing time "\"2026\"")" + layout + R"("\"2026\"" as "2006")"},
    };
    for (const auto& c : cases) {
        // A new string for each case, so a message left by the case before cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(ParseRFC3339(c.input, error).has_value()) << c.input;
        EXPECT_EQ(error, c.error) << c.input;
    }
}

TEST(TimeParse, LeapDays) {
    // Counterpart to the rejected 1900 date: 2024 is divisible by 4 and not by 100, while 2000 and
    // 400 are divisible by 400. The year 0400 also needs its leading zero.
    for (std::string ok :
         {"2024-02-29T00:00:00Z", "2000-02-29T00:00:00Z", "0400-02-29T00:00:00Z"}) {
        std::string error;
        EXPECT_TRUE(ParseRFC3339(ok, error).has_value()) << ok << ": " << error;
    }
}

TEST(TimeCompare, InstantsIgnoreTheOffset) {
    // With the offsets removed, a and b are both 08:00:00 UTC, and c is 03:00 plus five hours and
    // one nanosecond, just after them.
    std::string error;
    auto a = ParseRFC3339("2026-01-01T10:00:00+02:00", error);
    auto b = ParseRFC3339("2026-01-01T08:00:00Z", error);
    auto c = ParseRFC3339("2026-01-01T03:00:00.000000001-05:00", error);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, *b);
    // Equal instants still print differently, which shows that each value keeps its own offset.
    EXPECT_NE(FormatRFC3339(*a), FormatRFC3339(*b));
    EXPECT_NE(*a, *c);
    EXPECT_LT(*a, *c);
    EXPECT_GT(*c, *b);
    // Seconds must decide before nanos do; comparing nanos first would order these two the wrong
    // way round.
    EXPECT_LT(At(5, 999999999, 0), At(6, 0, 0));
}

TEST(TimeCompare, ZeroTimeIsAnInstant) {
    std::string error;
    EXPECT_TRUE(Time{}.IsZero());
    // 01:00 at +01:00 is midnight UTC on the first day of year 1, the same instant as a default
    // Time, so a nonzero offset must not matter to IsZero.
    auto shifted = ParseRFC3339("0001-01-01T01:00:00+01:00", error);
    ASSERT_TRUE(shifted);
    EXPECT_TRUE(shifted->IsZero());
    // The seconds are those of the zero time, but one nanosecond later is already another instant.
    // The Unix epoch below is an ordinary time too, although its three fields are all 0.
    EXPECT_FALSE(At(-62135596800, 1, 0).IsZero());
    EXPECT_FALSE(At(0, 0, 0).IsZero());
}

// Runs each test under a chosen TZ and restores the previous one afterwards.
class LocalZone : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        hadTz_ = tz != nullptr;
        // Copied into a string because the pointer from getenv may stop being valid once setenv
        // changes the variable. hadTz_ keeps an unset TZ apart from one set to an empty text, so
        // TearDown can restore either.
        if (hadTz_) savedTz_ = tz;
    }
    void TearDown() override {
        if (hadTz_) {
            setenv("TZ", savedTz_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library keeps the zone it last read, so the restored variable takes effect for
        // later tests only after this call.
        tzset();
    }
    // Changes the zone of the whole process, so tests using it must not run beside other threads
    // that read local time. The final 1 lets setenv replace a value already present.
    static void UseZone(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

  private:
    bool hadTz_ = false;
    std::string savedTz_;
};

TEST_F(LocalZone, OffsetIsThatOfTheInstant) {
    // POSIX zone rules count hours west of UTC, so CET-1 is one hour east. Summer time runs from
    // the last Sunday in March to the last Sunday in October. The rule is spelled out in full, so
    // no zone database is needed.
    UseZone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(FormatRFC3339(LocalTime(1767254400, 250000000)), "2026-01-01T09:00:00.25+01:00");
    // 2026-07-01T08:00:00Z falls in summer time.
    EXPECT_EQ(FormatRFC3339(LocalTime(1782892800, 0)), "2026-07-01T10:00:00+02:00");

    // The part in angle brackets is just the zone's name; the 3:30 after it means west, so 08:00
    // UTC becomes 04:30.
    UseZone("<-0330>3:30");
    EXPECT_EQ(FormatRFC3339(LocalTime(1767254400, 0)), "2026-01-01T04:30:00-03:30");

    UseZone("UTC0");
    EXPECT_EQ(FormatRFC3339(LocalTime(1767254400, 0)), "2026-01-01T08:00:00Z");
}

TEST_F(LocalZone, NowIsCurrentAndLocal) {
    // A zone with a 45-minute part, so an offset rounded to hours or half hours would show.
    UseZone("<+0545>-5:45");
    // The same clock as Now: time() may read a coarser one that lags behind
    // by a tick, so a second that just began would look like the future.
    auto seconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    // The two readings bracket the call to Now, so its seconds must lie between them, both ends
    // included. A clock set back in between would break this.
    const std::time_t before = seconds();
    const Time now = Now();
    const std::time_t after = seconds();
    EXPECT_GE(now.unixSeconds, before);
    EXPECT_LE(now.unixSeconds, after);
    EXPECT_EQ(now.offsetSeconds, 5 * 3600 + 45 * 60);
    EXPECT_GE(now.nanos, 0);
    EXPECT_LT(now.nanos, 1000000000);
}

// Builds on LocalZone because a file time is returned with the local offset, so these tests have
// to choose the zone as well.
class ModTimeTest : public LocalZone {
  protected:
    std::string Touch(const std::string& name, std::int64_t seconds, long nanos) {
        std::string path = dir_ + "/" + name;
        // The unnamed stream is closed at the end of this statement. Were it still open, its
        // buffered write could come after utimensat and set the modification time to now.
        std::ofstream(path) << "x";
        // The first entry is the access time and the second the modification time; both get the
        // same value.
        timespec times[2] = {{static_cast<time_t>(seconds), nanos},
                             {static_cast<time_t>(seconds), nanos}};
        EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
        return path;
    }
    // Must stay declared before dir_, whose initializer reads its path: members are initialized in
    // order of declaration.
    fixtures::TempDir tmp_{"time"};
    const std::string dir_ = tmp_.path();
};

TEST_F(ModTimeTest, ReadsNanosecondsExactly) {
    UseZone("<-0330>3:30");
    // 123456780 is not a multiple of 100, so a time cut to microseconds or to 100-nanosecond steps
    // would differ. The file system under the temporary folder must store single nanoseconds.
    const std::string path = Touch("a.txt", 1767254400, 123456780);
    std::optional<Time> t = ModTime(path);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->unixSeconds, 1767254400);
    EXPECT_EQ(t->nanos, 123456780);
    EXPECT_EQ(FormatRFC3339(*t), "2026-01-01T04:30:00.12345678-03:30");

    std::string error;
    std::optional<Time> back = ParseRFC3339(FormatRFC3339(*t), error);
    ASSERT_TRUE(back.has_value()) << error;
    // The printed fraction has eight digits, .12345678; reading it back must restore the ninth as
    // zero.
    EXPECT_EQ(*back, *t);
}

TEST_F(ModTimeTest, FollowsSymbolicLinksAndReportsMissingFiles) {
    UseZone("UTC0");
    const std::string target = Touch("target", 1000000000, 1);
    const std::string link = dir_ + "/link";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // The link was created just now while its target is dated 2001, so the text below can match
    // only if the link is followed.
    std::optional<Time> t = ModTime(link);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(FormatRFC3339(*t), "2001-09-09T01:46:40.000000001Z");

    EXPECT_FALSE(ModTime(dir_ + "/missing").has_value());
    // The link itself exists but its target does not. Reading the link's own time would give a
    // value here, so an empty result again shows that links are followed.
    ASSERT_EQ(symlink((dir_ + "/missing").c_str(), (dir_ + "/dangling").c_str()), 0);
    EXPECT_FALSE(ModTime(dir_ + "/dangling").has_value());
}

}  // namespace
}  // namespace vantorel::json
