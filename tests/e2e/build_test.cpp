// Site builds through the real binary: first build, unchanged updates,
// removed sources, hand-edited configuration, switching archives, and output
// names that stay unique across updates.

#include <gtest/gtest.h>

#include <regex>

#include "e2e/harness.h"

namespace vantorel::e2e {
namespace {

class BuildTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Sandbox::WriteScript(sb.programDir() / "resources/ffmpeg/ffmpeg", "exec ffmpeg \"$@\"");
        fs::path bin = sb.root() / "bin";
        Sandbox::WriteScript(bin / "xdg-open", "exit 0");
        sb.PrependPath(bin);
        fs::create_directories(sb.archivesDir());
        sb.WriteProgramConfig("{\"WorksPath\": \"" + sb.worksDir().string() +
                              "\", \"ServicePort\": \"" + std::to_string(FreePort()) + "\"}");
        site = sb.archivesDir() / "Site";
        rome = site / "01 # Trips" / "Rome";
        WriteFile(rome / "Report.PDF", "%PDF-1.4 report");
        WriteFile(rome / "data.csv", "a,b\n1,2\n");
        WriteFile(rome / "[text].html", "<p>Rome text</p>");
        WriteFile(site / "01 # Trips" / "[text].html", "<p>Trips text</p>");
        WriteFile(site / "[text].html", "<p>Home text</p>");
        WriteFile(site / "[content].html", "<aside>extra</aside>");
        WriteFile(site / "02 # Notes #priv" / "Ideas" / "list.txt.md", "idea");
    }

    // Starts the program, picks the archive listed first (or the working one)
    // with Enter, and quits at the live options.
    RunOutput Build(const std::string& menuAnswer = "") { return sb.Run({}, menuAnswer + "\nq\n"); }

    fs::path Out(const std::string& rel) { return sb.siteDir() / rel; }

    Sandbox sb;
    fs::path site;
    fs::path rome;
};

TEST_F(BuildTest, FirstBuildThenOnlyChangesAreRedone) {
    RunOutput r = Build();
    ASSERT_EQ(r.status, 0) << r.out;
    std::string expected = " Build 'Site'\n" + kDoubleRule +
                           "\n [Section] Trips\n   [Project] Rome\n" +
                           "        doc: Report.PDF *set\n        doc: data.csv *set\n" +
                           " [Section] Notes\n   [Project] Ideas\n        doc: list.txt.md *set\n" +
                           kDoubleRule + "\n Build done";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" Archive is missing the homepage figure files"), std::string::npos);
    for (const char* page :
         {"index.html", "trips/index.html", "trips/rome/index.html", "notes/ideas/index.html",
          "searchdata.js", "searchdata.json", "build.json", "time.json", "homepage.jpg",
          "trips/rome/document/report.pdf", "trips/rome/document/data.csv"}) {
        EXPECT_TRUE(fs::exists(Out(page))) << page;
    }
    EXPECT_TRUE(fs::exists(sb.buildDir() / "index.html"));
    EXPECT_EQ(ReadFile(Out("trips/rome/document/report.pdf")), "%PDF-1.4 report");
    std::string log = ReadFile(Out("build.json"));
    EXPECT_EQ(log.rfind("{\"Archive\":\"Site\",\"ConfigTime\":\"", 0), 0u) << log;
    EXPECT_NE(log.find("\"FileDocumentName\":\"Report.PDF\""), std::string::npos);
    EXPECT_EQ(log.find('\n'), std::string::npos);
    // Placeholder captions were made for the documents.
    EXPECT_TRUE(fs::exists(rome / "data.csv.txt"));

    // Nothing changed: no file is processed again.
    r = Build();
    EXPECT_NE(r.out.find(" Build 'Site'\n" + kDoubleRule +
                         "\n [Section] Trips\n   [Project] Rome\n [Section]"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("doc:"), std::string::npos) << r.out;

    // A removed source takes its outputs and its empty caption with it.
    fs::remove(rome / "data.csv");
    r = Build();
    EXPECT_FALSE(fs::exists(Out("trips/rome/document/data.csv")));
    EXPECT_FALSE(fs::exists(rome / "data.csv.txt"));
    EXPECT_TRUE(fs::exists(Out("trips/rome/document/report.pdf")));
    EXPECT_EQ(ReadFile(Out("build.json")).find("data.csv"), std::string::npos);

    // A removed project folder takes its site folder with it.
    fs::remove_all(site / "02 # Notes #priv");
    r = Build();
    EXPECT_FALSE(fs::exists(Out("notes/ideas")));
}

// A source is known by its size and its modification time to the
// nanosecond: a file put in its place with the old time (touch -r, cp -p, a
// camera or sync tool that keeps times) is converted again; chmod and touch -a
// convert nothing; a log written before sizes were kept converts nothing and
// learns them.
TEST_F(BuildTest, ReplacedSourceWithItsOldTimeIsConvertedAgain) {
    RunOutput r = Build();
    ASSERT_EQ(r.status, 0) << r.out;
    const fs::path report = rome / "Report.PDF";
    WriteFile(sb.root() / "new.pdf", "%PDF-1.4 the second report, longer");
    const std::string replace = "touch -r '" + report.string() + "' '" +
                                (sb.root() / "new.pdf").string() + "' && mv '" +
                                (sb.root() / "new.pdf").string() + "' '" + report.string() + "'";
    ASSERT_EQ(std::system(replace.c_str()), 0);
    r = Build();
    EXPECT_NE(r.out.find("        doc: Report.PDF *set\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("doc: data.csv"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(Out("trips/rome/document/report.pdf")),
              "%PDF-1.4 the second report, longer");

    fs::permissions(rome / "data.csv", fs::perms::owner_exec, fs::perm_options::add);
    ASSERT_EQ(std::system(("touch -a '" + report.string() + "'").c_str()), 0);
    r = Build();
    EXPECT_EQ(r.out.find("doc:"), std::string::npos) << r.out;

    // A log without sizes, as earlier versions wrote it.
    std::string log = ReadFile(Out("build.json"));
    ASSERT_NE(log.find("\"SourceSize\":\"34\""), std::string::npos) << log;
    WriteFile(Out("build.json"),
              std::regex_replace(log, std::regex(",\"SourceSize\":\"[0-9]+\""), ""));
    r = Build();
    EXPECT_EQ(r.out.find("doc:"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(Out("build.json")), log);
}

// A name that is not UTF-8 (a Latin-1 "café") is converted once, then found
// unchanged like any other.
TEST_F(BuildTest, NamesThatAreNotUtf8AreNotConvertedAgain) {
    WriteFile(rome / "caf\xe9.pdf", "%PDF latin");
    RunOutput r = Build();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("        doc: caf\xe9.pdf *set\n"), std::string::npos) << r.out;
    r = Build();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("doc:"), std::string::npos) << r.out;
    // Its path is not written with U+FFFD, which would never match the file.
    std::string log = ReadFile(Out("build.json"));
    EXPECT_EQ(log.find("caf\xef\xbf\xbd.pdf\",\"BuildPath"), std::string::npos) << log;
    // Removing it still removes its output.
    fs::remove(rome / "caf\xe9.pdf");
    r = Build();
    ASSERT_EQ(r.status, 0) << r.out;
    for (const auto& e : fs::directory_iterator(Out("trips/rome/document"))) {
        EXPECT_EQ(e.path().filename().string().find("caf"), std::string::npos) << e.path();
    }
}

TEST_F(BuildTest, HandEditedConfigurationForcesAFullBuild) {
    ASSERT_EQ(Build().status, 0);
    std::string config = ReadFile(site / "archive.json");
    WriteFile(site / "archive.json", config);  // a new modification time, same content
    RunOutput r = Build();
    EXPECT_NE(r.out.find("        doc: Report.PDF *set\n"), std::string::npos) << r.out;
    EXPECT_NE(
        r.out.find(" INFO **************************************\n The configuration file\n"
                   " 'Site/archive.json' has been modified.\n\n A full build has been done!\n"),
        std::string::npos)
        << r.out;
    // The next start sees no change any more.
    r = Build();
    EXPECT_EQ(r.out.find("has been modified"), std::string::npos) << r.out;
}

TEST_F(BuildTest, AnotherArchiveStartsFromACleanSite) {
    ASSERT_EQ(Build().status, 0);
    fs::create_directories(sb.archivesDir() / "Zoo" / "Animals" / "Cats");
    WriteFile(sb.archivesDir() / "Zoo" / "Animals" / "Cats" / "cat.pdf", "%PDF cat");
    // Menu: Site is the working archive; Zoo is number 1.
    RunOutput r = Build("1");
    EXPECT_NE(r.out.find(" Build 'Zoo'\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(Out("trips")));
    EXPECT_TRUE(fs::exists(Out("animals/cats/document/cat.pdf")));
    EXPECT_NE(ReadFile(Out("build.json")).find("{\"Archive\":\"Zoo\""), std::string::npos);
}

TEST_F(BuildTest, ServicePortChangeRebuildsEverything) {
    ASSERT_EQ(Build().status, 0);
    sb.WriteProgramConfig("{\"WorksPath\": \"" + sb.worksDir().string() +
                          "\", \"ServicePort\": \"" + std::to_string(FreePort()) + "\"}");
    RunOutput r = sb.Run({}, "\n\nq\n");
    EXPECT_NE(r.out.find(" The program service port has been changed\n from '"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" A full build is required\n"), std::string::npos);
    EXPECT_NE(r.out.find("        doc: Report.PDF *set\n"), std::string::npos) << r.out;
}

// Folders nested in a project down to a path of about 4,000 bytes are listed
// like any other: their text reaches the search data, and the next start
// finds the archive unchanged.
TEST_F(BuildTest, PathsOfFourThousandBytesWork) {
    fs::path deep = rome;
    for (int level = 0; deep.string().size() < 3800; ++level) {
        deep /= std::string(240, static_cast<char>('a' + level % 26));
    }
    ASSERT_GE(deep.string().size(), 3800u);
    fs::create_directories(deep);
    WriteFile(deep / "deep notes.txt", "zebrafinch");
    ASSERT_GE((deep / "deep notes.txt").string().size(), 3810u);
    RunOutput r = Build();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" Build done"), std::string::npos) << r.out;
    EXPECT_NE(ReadFile(Out("searchdata.json")).find("zebrafinch"), std::string::npos);
    EXPECT_NE(ReadFile(Out("time.json")).find("deep notes.txt"), std::string::npos);
    r = Build();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("doc:"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Press Enter to view\n"), std::string::npos) << r.out;
}

// A log that parses but does not decode is as lost as one that does not parse.
TEST_F(BuildTest, WronglyTypedBuildLogIsRebuilt) {
    ASSERT_EQ(Build().status, 0);
    WriteFile(Out("build.json"), "{\"Archive\":\"Site\",\"Data\":[{\"SourcePath\":5}]}");
    RunOutput r = Build();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("' cannot be read:\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("        doc: Report.PDF *set\n"), std::string::npos) << r.out;
    EXPECT_NE(ReadFile(Out("build.json")).find("Report.PDF"), std::string::npos);
}

TEST_F(BuildTest, LogEntriesPointingOutsideTheBuildFolderDeleteNothing) {
    ASSERT_EQ(Build().status, 0);
    fs::path victim = sb.root() / "victim.txt";
    WriteFile(victim, "keep me");
    fs::create_directories(sb.root() / "victim-dir");
    std::string log = ReadFile(Out("build.json"));
    std::string forged =
        "{\"DataType\":\"document\",\"Context\":\"projectfile\",\"SourceTime\":\"2020-01-01T00:00:"
        "00Z\","
        "\"SourcePath\":\"/nonexistent/source.pdf\",\"BuildPath\":\"" +
        victim.string() +
        "\",\"Template\":{\"ProjectID\":\"x\"}},"
        "{\"DataType\":\"directory\",\"SourceTime\":\"2020-01-01T00:00:00Z\","
        "\"SourcePath\":\"/nonexistent/dir\",\"BuildPath\":\"" +
        (sb.root() / "victim-dir").string() + "\"},";
    log.insert(log.find("\"Data\":[") + 8, forged);
    WriteFile(Out("build.json"), log);
    RunOutput r = Build();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_TRUE(fs::exists(sb.root() / "victim-dir"));
}

// A forged log can name files of the build folder outside the site folder
// (the theme), and sources whose leftover caption lies outside the archive:
// neither is deleted.
TEST_F(BuildTest, LogEntriesReachNothingOutsideTheSiteAndTheArchive) {
    ASSERT_EQ(Build().status, 0);
    fs::path theme = sb.buildDir() / "asset-default" / "theme";
    fs::path themeImages = theme / "img";
    ASSERT_TRUE(fs::exists(themeImages));
    fs::path layout = theme / "css" / "layout" / "default.css";
    fs::path outsideSource = sb.root() / "gone.pdf";
    WriteFile(sb.root() / "gone.pdf.txt", "");  // an empty "caption" outside the archive
    std::string log = ReadFile(Out("build.json"));
    std::string forged =
        "{\"DataType\":\"document\",\"Context\":\"projectfile\",\"SourceTime\":\"2020-01-01T00:00:"
        "00Z\",\"SourcePath\":\"" +
        outsideSource.string() + "\",\"BuildPath\":\"" + layout.string() +
        "\",\"Template\":{\"ProjectID\":\"x\"}},"
        "{\"DataType\":\"directory\",\"SourceTime\":\"2020-01-01T00:00:00Z\","
        "\"SourcePath\":\"/nonexistent/dir\",\"BuildPath\":\"" +
        themeImages.string() + "\"},";
    log.insert(log.find("\"Data\":[") + 8, forged);
    WriteFile(Out("build.json"), log);
    RunOutput r = Build();
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::exists(themeImages));
    EXPECT_TRUE(fs::exists(layout));
    EXPECT_TRUE(fs::exists(sb.root() / "gone.pdf.txt"));
}

TEST_F(BuildTest, OutputNamesStayUniqueAcrossUpdates) {
    ASSERT_EQ(Build().status, 0);
    // A second document with the same web name, added in a later update.
    WriteFile(rome / "report.pdf", "%PDF-1.4 other");
    RunOutput r = Build();
    EXPECT_NE(r.out.find("        doc: report.pdf *set\n"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(Out("trips/rome/document/report.pdf")), "%PDF-1.4 report");
    EXPECT_EQ(ReadFile(Out("trips/rome/document/report_01.pdf")), "%PDF-1.4 other");
    std::string log = ReadFile(Out("build.json"));
    EXPECT_NE(log.find("document/report_01.pdf"), std::string::npos);

    // A changed source keeps its own name.
    WriteFile(rome / "Report.PDF", "%PDF-1.4 report v2");
    r = Build();
    EXPECT_EQ(ReadFile(Out("trips/rome/document/report.pdf")), "%PDF-1.4 report v2");
    EXPECT_EQ(ReadFile(Out("trips/rome/document/report_01.pdf")), "%PDF-1.4 other");

    // Deleting either source leaves the other's output alone.
    fs::remove(rome / "Report.PDF");
    r = Build();
    EXPECT_FALSE(fs::exists(Out("trips/rome/document/report.pdf")));
    EXPECT_EQ(ReadFile(Out("trips/rome/document/report_01.pdf")), "%PDF-1.4 other");
    std::string page = ReadFile(Out("trips/rome/index.html"));
    EXPECT_NE(page.find("document/report_01.pdf"), std::string::npos);
}

}  // namespace
}  // namespace vantorel::e2e
