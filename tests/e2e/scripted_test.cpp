// Runs without a console: "build" and "release" of a named archive, the help
// and version texts, the exit statuses, and two runs on one build folder.

#include <regex>

#include <gtest/gtest.h>

#include "e2e/fixtures.h"
#include "e2e/harness.h"

namespace vantorel::e2e {
namespace {

// Runs the program with command-line arguments in a sandbox and judges it by exit status, printed
// text and the files it leaves. GoogleTest builds a new fixture for each test, so SetUp lays out a
// fresh archive "Site" with a public project "Rome" and a private folder beside it. Tests call
// Run, then compare its output with a console run, a run on a terminal or fixed texts. Several
// tests run the program twice on the same folders, and where the second run has to build from
// nothing they delete the site in between.
class ScriptedTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bin = sb.root() / "bin";
        PrepareWorks(sb, bin, sb.root() / "opened");
        site = sb.archivesDir() / "Site";
        WriteFile(site / "Places" / "Rome" / "guide.pdf", "%PDF rome");
        WriteFile(site / "Places" / "Rome" / "[text].html", "<p>Rome page</p>");
        // The release test depends on this folder: it must be missing from a plain release and
        // present with --with-private.
        WriteFile(site / "Places" / "Secret #priv" / "hidden.pdf", "%PDF secret");
        MakeImage(site / "Places" / "Rome" / "forum.jpg", 64, 48);
    }

    // Standard input holds answers that a run without a console must never read.
    RunOutput Run(const std::vector<std::string>& args) { return sb.Run(args, "q\nq\n"); }

    std::vector<fs::path> NamedReleases() { return ReleaseFolders(sb, true); }

    Sandbox sb;
    // Kept after SetUp so that a test can put a script of its own here, as the ffmpeg test does.
    fs::path bin;
    fs::path site;
};

// Drops the trailing newlines first, so "a\nb\n\n" gives "b" and not an empty string.
std::string lastLine(const std::string& out) {
    std::string text = out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // Without a newline rfind gives npos, and npos + 1 wraps to 0, so a single line comes back
    // whole and an empty text stays empty.
    return text.substr(text.rfind('\n') + 1);
}

TEST_F(ScriptedTest, BuildPrintsTheConsolesLinesAndExits) {
    // The reference run: Enter starts the build and "q" quits the live options.
    RunOutput console = sb.Run({}, "\nq\n");
    ASSERT_EQ(console.status, 0) << console.out;
    // Leftovers of the console run would satisfy the existence checks below, and its "opened" file
    // would fail the check that nothing was opened.
    fs::remove_all(sb.siteDir());
    fs::remove(sb.buildDir() / "index.html");
    fs::remove(sb.root() / "opened");

    RunOutput r = Run({"build", "Site"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(BuildLines(r.out), BuildLines(console.out));
    EXPECT_NE(r.out.find("vantorel"), std::string::npos) << r.out;
    // No question, no preview, no goodbye: the "q" on its input was never read.
    EXPECT_EQ(r.out.find("Bye!"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Press Enter"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("or just press Enter to update"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(sb.root() / "opened"));
    // The last line is the page to open.
    EXPECT_EQ(lastLine(r.out), (sb.buildDir() / "index.html").string()) << r.out;
    for (const char* page : {"index.html", "places/rome/index.html", "build.json", "time.json"}) {
        EXPECT_TRUE(fs::exists(sb.siteDir() / page)) << page;
    }

    // A second run is an update of the site the first one left.
    RunOutput again = Run({"build", site.string() + "/"});
    // This run names the archive by its full path with a trailing slash, the first by its bare
    // name; both must be accepted.
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out.find("*set"), std::string::npos) << again.out;
}

// On a terminal a progress line stays below the build's lines and is taken
// away before the next one; the lines themselves are those of a pipe.
TEST_F(ScriptedTest, ATerminalGetsAProgressLine) {
    MakeVideo(site / "Places" / "Rome" / "walk.avi", 1);
    // Python's pty.spawn runs the wrapped command on a pseudo-terminal and returns a wait status,
    // which holds the exit code in its high byte: 256 >> 8 gives 1.
    sb.SetWrapper({"/usr/bin/python3", "-c",
                   "import pty, sys; sys.exit(pty.spawn(sys.argv[1:]) >> 8)"});
    RunOutput tty = Run({"build", "Site"});
    ASSERT_EQ(tty.status, 0) << tty.out;
    sb.SetWrapper({});
    // The piped run must convert everything again, or its lines would be those of an update and
    // differ from the terminal's.
    fs::remove_all(sb.siteDir());
    RunOutput piped = Run({"build", "Site"});
    ASSERT_EQ(piped.status, 0) << piped.out;
    EXPECT_EQ(piped.out.find("\x1b[K"), std::string::npos);

    // Matches, for example, " [1/2] converting walk.avi" followed by a carriage return and the
    // erase-line sequence. Excluding \r from the middle part keeps one match from swallowing the
    // lines up to a later progress line.
    const std::regex progress(R"( \[\d+/\d+\] converting [^\r]*\r\x1b\[K)");
    EXPECT_TRUE(std::regex_search(tty.out, progress)) << tty.out;
    std::string lines = std::regex_replace(tty.out, progress, "");
    // A terminal turns each newline into \r\n, which has to be undone before comparing with a
    // pipe.
    lines = std::regex_replace(lines, std::regex("\r\n"), "\n");
    EXPECT_EQ(BuildLines(lines), BuildLines(piped.out));
}

TEST_F(ScriptedTest, ReleaseEndsWithTheReleaseFolderAndLeavesPrivateItemsOut) {
    RunOutput r = Run({"release", "Site"});
    ASSERT_EQ(r.status, 0) << r.out;
    std::vector<fs::path> releases = NamedReleases();
    // Must stop the test on failure, since releases[0] is read next.
    ASSERT_EQ(releases.size(), 1u) << r.out;
    EXPECT_EQ(lastLine(r.out), releases[0].string());
    EXPECT_TRUE(fs::exists(releases[0] / "index.html"));
    EXPECT_TRUE(fs::exists(releases[0] / "archive" / "places" / "rome" / "index.html"));
    // The folder on disk is "Secret #priv"; its published name is lower case and lacks the marker,
    // as the --with-private run below confirms.
    EXPECT_FALSE(fs::exists(releases[0] / "archive" / "places" / "secret"));
    EXPECT_NE(r.out.find("contains private item/s: left out of the release"), std::string::npos);
    EXPECT_FALSE(fs::exists(sb.root() / "opened"));

    RunOutput kept = Run({"release", "--with-private", "Site"});
    ASSERT_EQ(kept.status, 0) << kept.out;
    fs::path second = lastLine(kept.out);
    // A second release gets a folder of its own and does not replace the first.
    EXPECT_NE(second, releases[0]);
    EXPECT_TRUE(fs::exists(second / "archive" / "places" / "secret"));
}

TEST_F(ScriptedTest, CommandLinesAndTheirExitStatuses) {
    struct Case {
        std::vector<std::string> args;
        int status;
        // May stand anywhere in the output, so a case gives only the telling part of a message.
        std::string shown;
    };
    // Status 2 stands for a malformed command line, 1 for a well-formed one whose archive is not
    // found, 0 for the information texts. The last case names a folder that exists but is not an
    // archive.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "usage: vantorel [ffmpeg | build ARCHIVE"},
        {{"--version"}, 0, "vantorel 1.4\n"},
        {{"build"}, 2, "build needs the archive to build\nusage: vantorel"},
        {{"build", "Site", "Other"}, 2, "build takes one archive"},
        {{"build", "--fast", "Site"}, 2, "unknown option '--fast' for build"},
        {{"build", "--with-private", "Site"}, 2, "unknown option '--with-private' for build"},
        {{"--bogus"}, 2, "unknown option '--bogus'"},
        {{"build", "Missing"},
         1,
         "The archive 'Missing' is not a folder in the archives folder\n " +
             sb.archivesDir().string() + "\n Its archives:\n   Site\n"},
        {{"release", sb.root().string()}, 1, "is not a folder in the archives folder"},
    };
    for (const Case& c : cases) {
        RunOutput r = Run(c.args);
        // Reading args[0] requires that no case has an empty argument list.
        EXPECT_EQ(r.status, c.status) << c.args[0] << "\n" << r.out;
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.args[0] << "\n" << r.out;
        EXPECT_EQ(r.out.find("Press Enter"), std::string::npos) << r.out;
    }
    // Nothing was built by a refused command line.
    EXPECT_FALSE(fs::exists(sb.siteDir() / "index.html"));
}

TEST_F(ScriptedTest, StrictTurnsAFailedConversionIntoAFailure) {
    // The name promises a picture but the content is plain text, so exactly this one conversion
    // fails, which is the count the strict run reports.
    WriteFile(site / "Places" / "Rome" / "broken.jpg", "no picture at all");
    RunOutput lenient = Run({"build", "Site"});
    EXPECT_EQ(lenient.status, 0) << lenient.out;
    EXPECT_NE(lenient.out.find("\n * broken.jpg ("), std::string::npos) << lenient.out;

    // Makes the strict run meet the failed conversion in a full build, not in an update.
    fs::remove_all(sb.siteDir());
    RunOutput strict = Run({"build", "--strict", "Site"});
    EXPECT_EQ(strict.status, 1) << strict.out;
    EXPECT_NE(strict.out.find("--strict: 1 media file failed to convert"), std::string::npos)
        << strict.out;
}

TEST_F(ScriptedTest, WithoutAnyFFmpegTheRunEndsSayingHowToGetOne) {
    // An ffmpeg on the PATH that does not run; none in the resources.
    fs::remove(sb.programDir() / "resources/ffmpeg/ffmpeg");
    Sandbox::WriteScript(bin / "ffmpeg", "exit 1");
    RunOutput r = Run({"build", "Site"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("Install your distribution's ffmpeg package, or start 'vantorel'"),
              std::string::npos)
        << r.out;
    // Option lines of the live console have this shape, so finding one would mean the run had gone
    // on to the menu.
    EXPECT_EQ(r.out.find(" d : "), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(sb.siteDir() / "index.html"));
}

TEST_F(ScriptedTest, ASecondRunOnTheSameBuildFolderIsRefusedUntilTheFirstEnds) {
    LiveProcess console(sb, {});
    console.Send("\n");
    // Waiting for the prompt ensures the console already holds the build folder; otherwise the two
    // runs would race for it.
    ASSERT_TRUE(console.WaitFor(kOptionsPrompt)) << console.Output();

    RunOutput refused = Run({"build", "Site"});
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.out.find("Another vantorel is using the build folder"), std::string::npos)
        << refused.out;

    // The lock goes with the process, however it ends.
    console.KillNow();
    // The killed console had no chance to clean up, so success here shows that nothing it left
    // behind blocks a later run.
    RunOutput after = Run({"build", "Site"});
    EXPECT_EQ(after.status, 0) << after.out;
}

}  // namespace
}  // namespace vantorel::e2e
