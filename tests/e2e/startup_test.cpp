// Program start as a user meets it: configuration, the ffmpeg check, the
// archive menu and the archive configuration, driven through the real binary.

#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace vantorel::e2e {
namespace {

const std::string kBanner = kDoubleRule + "\n vantorel                          v1.4\n\n";
const std::string kBye = "\n Bye!\n\n";
const std::string kLetterHint = "               Type a letter and press Enter\n";
const std::string kNumberHint = "               Type a number and press Enter\n";
// Each wrong-input text ends with the prompt printed again, so a test appends it once per refused
// answer. This one carries the indented prompt of the archive menu, kWrongPlain the bare colon of
// the ffmpeg menu.
const std::string kWrongIndented = "                     Wrong input, try again!\n    :";
const std::string kWrongPlain = "                     Wrong input, try again!\n:";

// The x line is wanted both with a working archive and with a single archive that is not built
// yet. Pass false where several archives exist and none is the working one.
std::string menuOptions(bool reset) {
    // The text ends at the colon without a newline. Typed input is not part of the captured
    // output, so whatever the program prints next follows that colon directly.
    std::string s = "    Options\n" + kIndentedDoubleRule + "\n    n : create a new archive\n" +
                    "    q : quit the program\n";
    if (reset) s += "    x : reset working archive (and restart)\n";
    return s + kIndentedDoubleRule + "\n" + kLetterHint + "    :";
}

// Builds the whole screen of a fatal stop. The messages passed in end with their own newline, so
// with the one added here a blank line stands before the closing rule.
std::string fatal(const std::string& message, const std::string& error) {
    std::string s = kDoubleRule + "\n\n " + message + "\n";
    if (!error.empty()) s += " " + error + "\n";
    return s + kDoubleRule + "\n                         Press Enter to exit\n";
}

// A program folder with a working static ffmpeg, so that no ffmpeg menu shows.
class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The script hands over to the ffmpeg found on the PATH, so these tests need one
        // installed. With exec the script's exit status is that of ffmpeg itself.
        Sandbox::WriteScript(sb.programDir() / "resources/ffmpeg/ffmpeg", "exec ffmpeg \"$@\"");
    }
    void Configure(const std::string& port = "8080") {
        // The archives folder is made up front. Otherwise the output would open with the notice
        // that the folder has been created, and the tests that compare the output from its first
        // byte would fail.
        fs::create_directories(sb.archivesDir());
        // The path goes into the JSON text as it is, without escaping, so the sandbox path must
        // hold no quotes or backslashes.
        sb.WriteProgramConfig("{\"WorksPath\": \"" + sb.worksDir().string() +
                              "\", \"ServicePort\": \"" + port + "\"}");
    }
    void MakeArchives(const std::vector<std::string>& names) {
        // The nested S and P folders give each archive a section and a project, so it does not
        // count as empty and get the default ones.
        for (const auto& n : names) fs::create_directories(sb.archivesDir() / n / "S" / "P");
    }
    // GoogleTest builds a new fixture object for each test, so no folder or configuration carries
    // over from one test to the next. Runs within one test do share the sandbox.
    Sandbox sb;
};

TEST_F(StartupTest, FirstRunCreatesConfigurationAndFirstArchiveFromTutorial) {
    // The only input line is the archive name. No menu choice is needed, because a first run goes
    // from the name straight to the build.
    RunOutput r = sb.Run({}, "My Tour\n");
    std::string archives = sb.archivesDir().string();
    std::string expected = kBanner + "    WELCOME!\n" + kIndentedDoubleRule +
                           "\n    Your work directory has been created in\n    " + archives +
                           "\n\n" + kIndentedDoubleRule +
                           "\n    Type the name of the first archive\n" + kIndentedDoubleRule +
                           "\n                             and press Enter\n    :\n";
    // Only the start of the output is compared, since the build report follows it. A failure stops
    // the test here, as the later checks have no sense without a first run.
    ASSERT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
    EXPECT_NE(r.out.find(" Build 'My Tour'\n" + kDoubleRule + "\n"), std::string::npos) << r.out;
    // The written file is compared byte for byte: tabs for indentation, 8080 as the default port
    // and no newline at the end.
    EXPECT_EQ(
        ReadFile(sb.programDir() / "vantorel.json"),
        "{\n\t\"WorksPath\": \"" + sb.worksDir().string() + "\",\n\t\"ServicePort\": \"8080\"\n}");
    // The tutorial was copied and its folder paths filled in.
    fs::path archive = sb.archivesDir() / "My Tour";
    // This has to stop the test on failure, because the directory iterator below throws when the
    // archive folder does not exist.
    ASSERT_TRUE(fs::exists(archive / "archive.json"));
    int pages = 0;
    for (const auto& e : fs::recursive_directory_iterator(archive)) {
        if (e.path().filename() == "[text].html") {
            ++pages;
            EXPECT_EQ(ReadFile(e.path()).find("(@_FOLDER_PATH_@)"), std::string::npos) << e.path();
        }
    }
    // Without this count the loop would pass just as well if no page had been copied at all.
    EXPECT_GT(pages, 0);
    EXPECT_NE(ReadFile(archive / "archive.json").find("\"ArchiveName\": \"My Tour\""),
              std::string::npos);
}

TEST_F(StartupTest, MissingConfigurationWithExistingWorksFolderIsNotAFirstRun) {
    // Configure is left out on purpose: the folders exist, but no configuration file has been
    // written. The run must then create the file without asking for a first archive.
    MakeArchives({"Alpha"});
    RunOutput r = sb.Run({}, "q\n");
    EXPECT_EQ(r.out.find("WELCOME"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(sb.programDir() / "vantorel.json"));
    EXPECT_EQ(r.status, 0);
}

TEST_F(StartupTest, ServicePortIsCompletedOrKept) {
    fs::create_directories(sb.archivesDir() / "Alpha");
    // An empty port counts as not set: the program fills in 8080 and writes the file again in its
    // own tabbed layout.
    sb.WriteProgramConfig("{\"WorksPath\": \"" + sb.worksDir().string() +
                          "\", \"ServicePort\": \"\"}");
    sb.Run({}, "q\n");
    EXPECT_EQ(
        ReadFile(sb.programDir() / "vantorel.json"),
        "{\n\t\"WorksPath\": \"" + sb.worksDir().string() + "\",\n\t\"ServicePort\": \"8080\"\n}");

    // A value such as -9090 still parses as an integer, so it is accepted. The comparison with the
    // one-line text also shows that a complete file is not rewritten or reformatted.
    std::string custom =
        "{\"WorksPath\": \"" + sb.worksDir().string() + "\", \"ServicePort\": \"-9090\"}";
    sb.WriteProgramConfig(custom);
    RunOutput r = sb.Run({}, "q\n");
    EXPECT_EQ(ReadFile(sb.programDir() / "vantorel.json"), custom);
    EXPECT_EQ(r.status, 0);
}

TEST_F(StartupTest, ConfiguredWorksFolderWithoutArchivesGetsOne) {
    fs::create_directories(sb.worksDir());
    // The key is in lower case to show that key names match regardless of case. If it were not
    // recognised, the run would end with the error that WorksPath is not set.
    sb.WriteProgramConfig("{\"workspath\": \"" + sb.worksDir().string() + "\"}");
    RunOutput r = sb.Run({}, "q\n");
    std::string expected = "\n" + kDoubleRule + "\n Working Archives folder has been created:\n " +
                           sb.archivesDir().string() + "\n\n" + kBanner;
    EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
    EXPECT_TRUE(fs::is_directory(sb.archivesDir()));
}

TEST_F(StartupTest, MenuWithWorkingArchiveAmongThree) {
    Configure();
    MakeArchives({"Alpha", "Beta", "Gamma"});
    // These two files in the site folder make Beta the working archive: build.json carries its
    // name, and time.json has no recorded times.
    WriteFile(sb.siteDir() / "time.json", "{\"ModTimes\":null}");
    WriteFile(sb.siteDir() / "build.json", "{\"Archive\":\"Beta\"}");
    // Beta is left with one empty folder and no files. In that state the menu offers a plain view,
    // and the note added further down is what turns the offer into an update.
    fs::remove_all(sb.archivesDir() / "Beta" / "S");
    fs::create_directories(sb.archivesDir() / "Beta" / "Section");

    // Numbers count only the other archives, so with Alpha as 1 and Gamma as 2 the answer 3 is
    // refused although three archives exist. The spaces around q are trimmed.
    RunOutput r = sb.Run({}, "3\n q \n");
    std::string expected = kBanner + "    Working archive: 'Beta'\n" + kIndentedDoubleRule +
                           "\n                         Press Enter to view\n\n" +
                           "    2 other archives to build\n" + kIndentedDoubleRule +
                           "\n    1 : Alpha\n    2 : Gamma\n" + kIndentedDoubleRule + "\n" +
                           kNumberHint + "\n" + menuOptions(true) + kWrongIndented + kBye;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);

    // A changed working archive asks to update.
    WriteFile(sb.archivesDir() / "Beta" / "Section" / "note.md", "x");
    // This is a new process on the same sandbox, so Beta is still the working archive through the
    // files written above.
    r = sb.Run({}, "q\n");
    EXPECT_NE(r.out.find("                  Press Enter to update/view\n"), std::string::npos)
        << r.out;
}

TEST_F(StartupTest, SingleArchiveWithoutWorkingArchive) {
    Configure();
    MakeArchives({"Solo"});
    RunOutput r = sb.Run({}, "q\n");
    // A single archive is offered on Enter instead of in a numbered list, so the number hint is
    // missing. Reset is offered even though nothing has been built.
    std::string expected = kBanner + "    Archive: 'Solo'\n" + kIndentedDoubleRule +
                           "\n                        Press Enter to build\n\n" +
                           menuOptions(true) + kBye;
    EXPECT_EQ(r.out, expected);
}

TEST_F(StartupTest, TwoArchivesWithoutWorkingArchiveRefuseEnterAndReset) {
    Configure();
    MakeArchives({"One", "Two"});
    // Three answers are refused before q: Enter, because there is no single archive to build; x,
    // because it is not offered; and 02, because a number must be typed as listed, without a
    // leading zero.
    RunOutput r = sb.Run({}, "\nx\n02\nq\n");
    std::string expected = kBanner + "    Found 2 archives to build\n" + kIndentedDoubleRule +
                           "\n    1 : One\n    2 : Two\n" + kIndentedDoubleRule + "\n" +
                           kNumberHint + "\n" + menuOptions(false) + kWrongIndented +
                           kWrongIndented + kWrongIndented + kBye;
    EXPECT_EQ(r.out, expected);
}

TEST_F(StartupTest, ArchiveSizeIsShownFromOneMebibyte) {
    Configure();
    MakeArchives({"Big", "Small"});
    // The size is the sum of the files below the archive, cut to whole mebibytes: 3145733 bytes
    // show as 3 MB. Small holds 1048575 bytes, one short of a mebibyte, and gets no size.
    WriteFile(sb.archivesDir() / "Big" / "S" / "P" / "blob.bin", std::string(3 * 1048576 + 5, 'x'));
    WriteFile(sb.archivesDir() / "Small" / "S" / "P" / "blob.bin", std::string(1048575, 'x'));
    RunOutput r = sb.Run({}, "q\n");
    // The newline right after Small is part of the check, as it proves that no size follows the
    // name.
    EXPECT_NE(r.out.find("    1 : Big (3 MB)\n    2 : Small\n"), std::string::npos) << r.out;
}

TEST_F(StartupTest, NewArchiveNamesAreChecked) {
    Configure();
    MakeArchives({"Alpha"});
    // After n come five names. The empty line asks again without a warning, the colon is an
    // invalid character, and ALPHA clashes with Alpha because case is ignored. The last is trimmed
    // and its inner run of spaces and tab becomes one space, giving New Place.
    RunOutput r = sb.Run({}, "n\n\nbad:name\nALPHA\n  New \t  Place  \n");
    std::string prompt = kIndentedDoubleRule + "\n    Type the name of the new archive\n" +
                         kIndentedDoubleRule +
                         "\n                             and press Enter\n    :";
    std::string invalid = "\n" + kIndentedDoubleRule +
                          "\n\n    WARNING\n    The name contains invalid character/s\n\n";
    std::string exists =
        "\n" + kIndentedDoubleRule + "\n\n    WARNING\n    The archive 'ALPHA' already exits\n\n";
    // The first prompt answers n and the second the empty name. Each warning is followed by a new
    // prompt, and the last newline comes after the accepted name.
    std::string expected = prompt + prompt + invalid + prompt + exists + prompt + "\n";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    EXPECT_TRUE(fs::is_directory(sb.archivesDir() / "New Place" / "Section One" / "Project One"));
}

TEST_F(StartupTest, EndOfInputAtANamePromptQuits) {
    Configure();
    MakeArchives({"Alpha"});
    // The input ends right after n. Unlike an empty line, which asks again, the end of input must
    // leave the program, and timedOut would reveal a prompt that repeats for ever.
    RunOutput r = sb.Run({}, "n\n");
    EXPECT_EQ(r.out.substr(r.out.size() - kBye.size()), kBye);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.timedOut);
}

TEST_F(StartupTest, ResetOfTheWorkingArchive) {
    Configure();
    MakeArchives({"Beta"});
    WriteFile(sb.siteDir() / "time.json", "{\"ModTimes\":null}");
    WriteFile(sb.siteDir() / "build.json", "{\"Archive\":\"Beta\"}");
    // This page and the old home page stand for the results of an earlier build, which the reset
    // has to clear away or replace.
    WriteFile(sb.siteDir() / "sec" / "index.html", "old");
    WriteFile(sb.buildDir() / "index.html", "old home");

    // The x does the reset, and the empty line after it answers the final pause before exit.
    RunOutput r = sb.Run({}, "x\n\n");
    std::string tail = "    :\n" + kDoubleRule + "\n Working archive 'Beta' has been reset!\n" +
                       " You can restart the program...\n" + kDoubleRule +
                       "\n                         Press Enter to exit\n";
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    EXPECT_EQ(r.status, 0);
    // The site folder itself must survive and only its content go. The build folder is not
    // emptied: its home page is replaced by the no-archive page and asset-default stays.
    EXPECT_TRUE(fs::is_directory(sb.siteDir()));
    EXPECT_TRUE(fs::is_empty(sb.siteDir()));
    EXPECT_EQ(ReadFile(sb.buildDir() / "index.html"),
              ReadFile(sb.programDir() / "resources/service/noarchive.html"));
    EXPECT_TRUE(fs::is_directory(sb.buildDir() / "asset-default"));
}

TEST_F(StartupTest, EmptyArchiveGetsTheDefaultSectionAndProject) {
    Configure();
    fs::create_directories(sb.archivesDir() / "Empty");
    // Enter selects the only archive for building, and the missing section and project are created
    // on the way.
    sb.Run({}, "\n");
    EXPECT_TRUE(fs::is_directory(sb.archivesDir() / "Empty" / "Section One" / "Project One"));
}

// Bad configuration ends the program with its message after Enter, status 1.
TEST_F(StartupTest, BadProgramConfigurationIsFatal) {
    // With the archives folder in place, the port case prints nothing before its error, so its
    // whole output can be compared like the others.
    fs::create_directories(sb.archivesDir());
    std::string works = sb.worksDir().string();
    // A file that does not read is named with its path, and a syntax error
    // with its place; a line under the error says how to mend it.
    const std::string damaged = "Error in '" + (sb.programDir() / "vantorel.json").string() +
                                "' syntax\n Check for quotes, commas or backslashes";
    const std::string mend =
        "\n Edit the file to mend it, or delete it to answer the first-start questions again.\n";
    // Columns count characters from 1. In the second case the tab is column 1 and the letter a
    // column 19. In the third each accented letter counts once, so the text has 24 characters and
    // its end is reported at column 25. A value of the wrong type gets no place.
    struct Case {
        std::string config;
        std::string message;
        std::string error;  // the error's line, with the lines under it
    } cases[] = {
        {"{not json", damaged + " at line 1, column 2\n",
         " invalid character 'n' looking for beginning of object key string\n" + mend},
        {"{\n\t\"WorksPath\": \"" + works + "\",\n\t\"ServicePort\": 80a\n}",
         damaged + " at line 3, column 19\n",
         " invalid character 'a' after object key:value pair\n" + mend},
        {"{\"WorksPath\": \"/tmp/\u00e9t\u00e9\"", damaged + " at line 1, column 25\n",
         " unexpected end of JSON input\n" + mend},
        {"{\"WorksPath\": 5}", damaged + "\n",
         " json: cannot unmarshal number into field ProgramConfigData.WorksPath of type "
         "string\n" +
             mend},
        {"{\"ServicePort\": \"8080\"}",
         "Error: \"WorksPath\" is not set in\n 'vantorel.json' configuration file.\n Edit it or "
         "delete the file to reset default.\n",
         ""},
        {"{\"WorksPath\": \"/nonexistent/works\"}",
         "Error: works directory not found:\n /nonexistent/works\n\n * Check the configuration "
         "file 'vantorel.json'.\n * Or delete the configuration file to reset default.\n * See the "
         "[Readme].html file for more details.\n",
         ""},
        {"{\"WorksPath\": \"" + works + "\", \"ServicePort\": \"80a0\"}",
         "Error in archive configuration file:\n 'ServicePort' value is not a number\n",
         " strconv.ParseInt: parsing \"80a0\": invalid syntax\n"},
    };
    for (const Case& c : cases) {
        sb.WriteProgramConfig(c.config);
        RunOutput r = sb.Run({}, "\n");
        EXPECT_EQ(r.status, 1) << c.config;
        // The text is put together here and not by fatal(), because the error part already has its
        // own leading space and newline and may run over several lines.
        std::string whole = kDoubleRule + "\n\n " + c.message + "\n" + c.error + kDoubleRule +
                            "\n                         Press Enter to exit\n";
        EXPECT_EQ(r.out, whole) << c.config;
        // A rejected file must not be completed or reformatted, so that the user can still mend
        // what was typed.
        EXPECT_EQ(ReadFile(sb.programDir() / "vantorel.json"), c.config)
            << "config must stay as it was";
    }

    // The port is checked after a missing archives folder has been made.
    fs::remove_all(sb.archivesDir());
    RunOutput r = sb.Run({}, "\n");
    std::string created = "\n" + kDoubleRule + "\n Working Archives folder has been created:\n " +
                          sb.archivesDir().string() + "\n\n" + kDoubleRule +
                          "\n\n Error in archive";
    EXPECT_EQ(r.out.substr(0, created.size()), created) << r.out;
    EXPECT_TRUE(fs::is_directory(sb.archivesDir()));
}

TEST_F(StartupTest, MissingDefaultAssetOrLayoutIsFatal) {
    Configure();
    // The layout file goes first and the whole folder afterwards, because each loss has its own
    // message and a missing folder would hide the missing file.
    fs::remove(sb.buildDir() / "asset-default/theme/css/layout/default.css");
    RunOutput r = sb.Run({}, "\n");
    // Comparing the whole output also shows that the check comes before the banner and the menu.
    EXPECT_EQ(r.out, fatal("Error: 'default.css' layout file not found\n in asset-default. The "
                           "program requires it.\n Please restore it from program package!\n",
                           ""));
    EXPECT_EQ(r.status, 1);
    fs::remove_all(sb.buildDir() / "asset-default");
    r = sb.Run({}, "\n");
    EXPECT_EQ(r.out, fatal("Error: 'asset-default' directory not found\n in resources/build. The "
                           "program requires it.\n Please restore it from program package!\n",
                           ""));
}

TEST_F(StartupTest, BadArchiveConfigurationIsFatal) {
    Configure();
    MakeArchives({"Solo"});
    fs::path config = sb.archivesDir() / "Solo" / "archive.json";
    // The value holds two capital letters O in place of zeros, so it looks like 400 but is not a
    // number.
    WriteFile(config, "{\"ThumbnailHeight\": \"4OO\"}");
    // The first Enter builds Solo, which is when the error in its configuration appears, and the
    // second answers the exit pause. The menu is printed before the error, so the text is searched
    // for and not compared whole.
    RunOutput r = sb.Run({}, "\n\n");
    EXPECT_NE(r.out.find("\n Error in archive configuration file:\n 'ThumbnailHeight' value is not "
                         "a number\n\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(config), "{\"ThumbnailHeight\": \"4OO\"}");

    // This is valid JSON, but the number is not in quotes. Sizes are stored as strings, so the
    // wrong type is reported with the syntax message.
    WriteFile(config, "{\"ImageResizeHeight\": 1200}");
    r = sb.Run({}, "\n\n");
    EXPECT_NE(
        r.out.find(
            "\n Error in 'archive.json' syntax\n Check for quotes, commas or backslashes\n\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST_F(StartupTest, ArchiveConfigurationIsCompletedAndWrittenBack) {
    Configure();
    MakeArchives({"Solo"});
    fs::path config = sb.archivesDir() / "Solo" / "archive.json";
    // One file covers several rules: a key in another case is recognised, an empty name stays
    // empty, an empty height becomes 1200, -5 is kept as an integer, an unknown key is dropped and
    // null counts as not set.
    WriteFile(config,
              "{\"archivename\": \"\", \"ImageResizeHeight\": \"\", \"MP4Quality\": \"-5\", "
              "\"Unknown\": 1, \"AssetDirectory\": null}");
    sb.Run({}, "\n");
    // Keys come out in a fixed order with the absent ones added. The switches are bare booleans
    // while the numbers stay quoted strings.
    EXPECT_EQ(ReadFile(config),
              "{\n\t\"ArchiveName\": \"\",\n\t\"ArchiveDescription\": "
              "\"\",\n\t\"ArchiveKeywords\": \"\",\n"
              "\t\"ArchiveAuthor\": \"\",\n\t\"ImageResizeHeight\": "
              "\"1200\",\n\t\"ThumbnailHeight\": \"400\",\n"
              "\t\"JPGQuality\": \"2\",\n\t\"ConvertPNG\": false,\n\t\"MP4Quality\": \"-5\",\n"
              "\t\"MP4Bitrate\": \"192\",\n\t\"MP3Bitrate\": \"192\",\n\t\"AudioWaveFormColor\": "
              "\"#333333\",\n"
              "\t\"AssetDirectory\": \"asset-default\",\n\t\"AssetLayoutFile\": \"default.css\",\n"
              "\t\"EnableEmptyCaptions\": false,\n\t\"EnableEmbedSourcePath\": false\n}");
}

// The ffmpeg check: no static ffmpeg, with a working or failing system one.
class FFmpegMenuTest : public ::testing::Test {
  protected:
    // No static ffmpeg is placed here, which is what brings up the ffmpeg menu. The one archive
    // and the configuration keep a first run or a created folder from adding output.
    void SetUp() override {
        fs::create_directories(sb.archivesDir() / "Alpha" / "S" / "P");
        sb.WriteProgramConfig("{\"WorksPath\": \"" + sb.worksDir().string() + "\"}");
    }
    // The flag tells whether the s option is expected, which depends on the ffmpeg found on the
    // PATH being able to run.
    std::string menu(bool system) {
        std::string s =
            "\n\n INFO **************************************\n\n"
            " This release of vantorel does not contain\n"
            " the FFmpeg static executable\n > vantorel/resources/ffmpeg/ffmpeg\n\n"
            " Options\n *******************************************\n"
            " d : download the static ffmpeg file\n";
        if (system) s += " s : try to use the system ffmpeg (maybe it works)\n";
        return s + " q : quit the program\n *******************************************\n" +
               kLetterHint + ":";
    }
    Sandbox sb;
};

TEST_F(FFmpegMenuTest, WorkingSystemFFmpegCanBeChosen) {
    // The x is refused, the capital S is taken as s, and q then answers the archive menu that
    // follows. This needs a working ffmpeg on the PATH.
    RunOutput r = sb.Run({}, "x\nS\nq\n");
    std::string expected = menu(true) + kWrongPlain + kBanner;
    EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
}

TEST_F(FFmpegMenuTest, FailingSystemFFmpegIsNotOffered) {
    fs::path bin = sb.root() / "bin";
    Sandbox::WriteScript(bin / "ffmpeg", "exit 1");
    // The failing script comes first on the PATH and so hides an installed ffmpeg. Without this
    // the s option would appear wherever one works.
    sb.PrependPath(bin);
    // The s is refused because it is not offered, and Q is accepted in spite of its case and the
    // spaces around it.
    RunOutput r = sb.Run({}, "s\n Q \n");
    EXPECT_EQ(r.out, menu(false) + kWrongPlain + kBye);
    EXPECT_EQ(r.status, 0);
}

TEST_F(FFmpegMenuTest, StaticFFmpegThatDoesNotRunIsFatal) {
    // A static file that exists but fails ends the program at once. There is no menu and no
    // fallback to the system ffmpeg.
    Sandbox::WriteScript(sb.programDir() / "resources/ffmpeg/ffmpeg", "exit 3");
    RunOutput r = sb.Run({}, "\n");
    EXPECT_EQ(r.out, fatal("The program resources/ffmpeg/ffmpeg has failed to start.\n Check your "
                           "system permissions.\n",
                           ""));
    EXPECT_EQ(r.status, 1);
}

TEST_F(FFmpegMenuTest, CommandLineWordMustBeExactlyFFmpeg) {
    // A different case, an extra argument and another word must each lead to the same menu as no
    // argument. The first list names its type because the loop cannot deduce one from bare nested
    // braces.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"FFMPEG"}, {"ffmpeg", "extra"}, {"other"}}) {
        RunOutput r = sb.Run(args, "q\n");
        EXPECT_EQ(r.out, menu(true) + kBye) << args[0];
    }
}

}  // namespace
}  // namespace vantorel::e2e
