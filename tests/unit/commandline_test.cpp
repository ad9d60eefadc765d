// The command line: which words start which run, and which are refused.

#include "console/commandline.h"

#include <gtest/gtest.h>

namespace vantorel::console {
namespace {

// Feeds lists of words to ParseCommandLine and compares the CommandLine it returns with tables of
// expected results. Accepted lines are checked by command, archive and flags, refused ones by
// Command::Wrong and the exact text in `problem`, and the site address of a release has a table to
// itself. The parser gets the words without the program's name, so an empty list stands for a
// start without arguments. The tests share no state, and a new rule usually means one more row.
TEST(CommandLineTest, WordsAndOptions) {
    struct Case {
        std::vector<std::string> args;
        Command command;
        std::string archive;
        bool strict;
        bool withPrivate;
    };
    const std::vector<Case> cases = {
        {{}, Command::Interactive, "", false, false},
        {{"ffmpeg"}, Command::FFmpegReport, "", false, false},
        // Other words keep starting the console program, as they always did.
        {{"FFMPEG"}, Command::Interactive, "", false, false},
        {{"ffmpeg", "now"}, Command::Interactive, "", false, false},
        {{"photos"}, Command::Interactive, "", false, false},
        {{"--help"}, Command::Help, "", false, false},
        {{"-h"}, Command::Help, "", false, false},
        {{"--version"}, Command::Version, "", false, false},
        {{"help"}, Command::Help, "", false, false},
        {{"version"}, Command::Version, "", false, false},
        {{"help", "me"}, Command::Interactive, "", false, false},
        {{"build", "Trips"}, Command::Build, "Trips", false, false},
        {{"build", "--strict", "My Trips"}, Command::Build, "My Trips", true, false},
        {{"release", "Trips", "--strict"}, Command::Release, "Trips", true, false},
        {{"release", "--with-private", "/a/b/"}, Command::Release, "/a/b/", false, true},
        // After "--" a name may start with a dash.
        {{"build", "--", "-odd"}, Command::Build, "-odd", false, false},
    };
    for (const Case& c : cases) {
        CommandLine line = ParseCommandLine(c.args);
        // The first row has no words, so args[0] would read past the end of an empty vector there.
        std::string shown = c.args.empty() ? "(none)" : c.args[0];
        // A line refused by mistake gives its reason in `problem`, so the failure output shows why
        // the command differs.
        EXPECT_EQ(line.command, c.command) << shown << " " << line.problem;
        EXPECT_EQ(line.archive, c.archive) << shown;
        EXPECT_EQ(line.strict, c.strict) << shown;
        EXPECT_EQ(line.withPrivate, c.withPrivate) << shown;
    }
}

// Options belong to a command: "--with-private" is refused for build although release takes it. A
// lone word with a dash is refused as an option, while unknown plain words start the console
// program. A missing value and an unusable one give the same message, with '' for the missing one.
TEST(CommandLineTest, WrongCommandLinesSayWhy) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"build"}, "build needs the archive to build"},
        {{"release", "--strict"}, "release needs the archive to build"},
        {{"build", "a", "b"}, "build takes one archive"},
        {{"build", ""}, "the archive's name is empty"},
        {{"build", "--with-private", "a"}, "unknown option '--with-private' for build"},
        {{"release", "-x", "a"}, "unknown option '-x' for release"},
        {{"--verbose"}, "unknown option '--verbose'"},
        {{"--help", "more"}, "unknown option '--help'"},
        {{"build", "a", "--site-address", "https://a.org/"},
         "unknown option '--site-address' for build"},
        {{"release", "a", "--site-address"},
         "'--site-address' needs an absolute http:// or https:// address for SiteAddress, "
         "not ''"},
        {{"release", "a", "--site-address=example.org"},
         "'--site-address' needs an absolute http:// or https:// address for SiteAddress, "
         "not 'example.org'"},
    };
    for (const auto& [args, problem] : cases) {
        CommandLine line = ParseCommandLine(args);
        // The label reads args[0] without a check, so each row here needs at least one word.
        EXPECT_EQ(line.command, Command::Wrong) << args[0];
        EXPECT_EQ(line.problem, problem) << args[0];
    }
}

// The address may follow as its own word or after "=", before or after the archive, and comes back
// unchanged, with its trailing slash or port. Without the option it is empty.
TEST(CommandLineTest, SiteAddressOfARelease) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"release", "a", "--site-address", "https://example.org/photos/"},
         "https://example.org/photos/"},
        {{"release", "--site-address=http://[::1]:8080", "a"}, "http://[::1]:8080"},
        {{"release", "a"}, ""},
    };
    for (const auto& [args, address] : cases) {
        CommandLine line = ParseCommandLine(args);
        EXPECT_EQ(line.command, Command::Release) << line.problem;
        // Shows that the address was not taken for the archive, whichever of the two comes first.
        EXPECT_EQ(line.archive, "a");
        EXPECT_EQ(line.siteAddress, address);
    }
}

}  // namespace
}  // namespace vantorel::console
