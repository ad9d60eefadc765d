// The console texts to the byte, the escaping of names, and the fatal end.
#include "msg/msg.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace msg = vantorel::msg;

namespace {

// The layout pieces as printed lines, built from their description (count of characters)
// rather than copied from the module, so a wrong literal there shows up here.
const std::string kRule = " " + std::string(43, '=') + "\n";
// The four-space indent and 40 signs come to 44 columns, the same right edge as kRule with its one
// space and 43 signs, so indented and plain blocks line up on the right.
const std::string kIRule = "    " + std::string(40, '=') + "\n";
const std::string kStars = " " + std::string(43, '*') + "\n";
// The title counts towards the width: " WARNING " takes 9 columns and the 35 stars bring the line
// to 44. In kInfo the title takes 6 columns, so 38 stars follow. A changed title needs its star
// count changed by the same amount.
const std::string kWarn = " WARNING " + std::string(35, '*') + "\n";
const std::string kInfo = " INFO " + std::string(38, '*') + "\n";
const std::string kDashes = " " + std::string(43, '-') + "\n";
// Seven spaces and 29 dashes end at column 36, not 44. 29 is also the length of both sentences
// framed by these lines in PrintArchiveChanged, such as "Press Enter to update changes".
const std::string kShortDashes = std::string(7, ' ') + std::string(29, '-') + "\n";

// A hint line: the words right-aligned so that they end in column 44.
std::string hint(const std::string& words) {
    // The words may have at most 44 characters: the subtraction is unsigned, so a longer text
    // would wrap to a huge count and the string constructor would throw. "Press Enter to exit" has
    // 19 characters and gets 25 spaces in front.
    return std::string(44 - words.size(), ' ') + words + "\n";
}
// Each hint carries its own line break, so a prompt colon added after it in the expected texts
// stands at the start of the next line, with or without an indent.
const std::string kLetter = hint("Type a letter and press Enter");
const std::string kNumber = hint("Type a number and press Enter");
const std::string kContinue = hint("Press Enter to continue");
const std::string kExit = hint("Press Enter to exit");
const std::string kWrong = hint("Wrong input, try again!");

// One row of a printer table. The printers take different arguments, so each call is wrapped in a
// closure without parameters. This also delays the call until check() has cleared the buffer,
// while the expected text is already built when the table is made.
struct PrintCase {
    // Shown only when an expectation fails, to tell which row of the table it was.
    const char* name;
    std::function<void()> print;
    std::string want;
};

// Collects what the printers write instead of sending it to standard output.
class MsgPrintTest : public ::testing::Test {
  protected:
    // Puts a sink in place that gathers text in this fixture. The sink belongs to the msg module
    // and not to the object, so it stays set until it is replaced, and the closure holds a pointer
    // to the fixture.
    void SetUp() override {
        msg::SetSink([this](std::string_view text) {
            // Appending copies the characters, so the collected text does not depend on the view
            // once the sink has returned. It also keeps the pieces in order if a printer writes
            // more than once.
            out_ += text;
            // Counts the calls, because the joined text alone could not tell a block sent whole
            // from the same block sent in pieces.
            ++writes_;
        });
    }
    // An empty function brings back standard output, as EmptySinkRestoresStandardOutput checks.
    // Without this the module would keep a closure pointing to a fixture that googletest destroys
    // after the test.
    void TearDown() override { msg::SetSink({}); }

    // Each printer must write exactly the expected block, in a single write.
    void check(const std::vector<PrintCase>& cases) {
        for (const PrintCase& c : cases) {
            // Both results start afresh for each row, since the sink only ever adds to them.
            // Otherwise the second row would be compared with the text of the first one as well.
            out_.clear();
            writes_ = 0;
            c.print();
            // EXPECT and not ASSERT, so a wrong row is reported and the rows after it still run.
            EXPECT_EQ(out_, c.want) << c.name;
            EXPECT_EQ(writes_, 1) << c.name;
        }
    }

    // Filled by the sink and emptied by check() before each row. A test that calls a printer
    // directly can read it too, starting from an empty string because every test gets a new
    // fixture.
    std::string out_;
    int writes_ = 0;
};

// Covers the blocks shown around a session. PrintStart joins its two arguments without a
// separator: the space in "vantorel v1.4" comes from the end of the first argument, so a caller
// that leaves it out gets the words run together.
TEST_F(MsgPrintTest, StartAndEndOfProgram) {
    // The part before the path line, the same for both values of the last argument. The path
    // itself is added in the rows, between this head and the options.
    const std::string ffmpegHead = "\n\n" + kInfo + "\n" +
                                   " This release of vantorel does not contain\n"
                                   " the FFmpeg static executable\n";
    // The menu when the last argument is true, with the extra "s" row. It ends in a bare colon
    // with no line break, so the answer is typed on that same line.
    const std::string ffmpegOptions = "\n Options\n" + kStars +
                                      " d : download the static ffmpeg file\n"
                                      " s : try to use the system ffmpeg (maybe it works)\n"
                                      " q : quit the program\n" +
                                      kStars + kLetter + ":";
    // With false only the "s" row disappears. Spelling out the whole menu again shows that the
    // other rows, the stars and the prompt stay as they were.
    const std::string ffmpegNoSys = "\n Options\n" + kStars +
                                    " d : download the static ffmpeg file\n"
                                    " q : quit the program\n" +
                                    kStars + kLetter + ":";
    check({
        {"ArchivesDirCreated", [] { msg::ArchivesDirCreated("/home/ann/Works/Archives"); },
         "\n" + kRule +
             " Working Archives folder has been created:\n /home/ann/Works/Archives\n\n"},
        {"FFmpegPrintOptions with system ffmpeg",
         [] { msg::FFmpegPrintOptions("vantorel", "resources/ffmpeg/ffmpeg", true); },
         ffmpegHead + " > resources/ffmpeg/ffmpeg\n" + ffmpegOptions},
        {"FFmpegPrintOptions without system ffmpeg",
         [] { msg::FFmpegPrintOptions("vantorel", "resources/ffmpeg/ffmpeg", false); },
         ffmpegHead + " > resources/ffmpeg/ffmpeg\n" + ffmpegNoSys},
        {"PrintStart", [] { msg::PrintStart("vantorel ", "v1.4"); }, kRule + " vantorel v1.4\n\n"},
        {"PrintWelcome", [] { msg::PrintWelcome("/home/ann/Works"); },
         "    WELCOME!\n" + kIRule +
             "    Your work directory has been created in\n"
             "    /home/ann/Works\n\n"},
        {"ResetCurrentArchive", [] { msg::ResetCurrentArchive("Tutorial"); },
         "\n" + kRule +
             " Working archive 'Tutorial' has been reset!\n"
             " You can restart the program...\n"},
        {"PrintGoodbye", [] { msg::PrintGoodbye(); }, "\n Bye!\n\n"},
        {"PrintEnter2Exit", [] { msg::PrintEnter2Exit(); }, kRule + kExit},
    });
}

// Covers the indented archive menu. PrintMainBuild picks its hint from two flags: a current
// archive gives "update/view" when changed and "view" when not, while an archive that is not
// current gives "build" even with the changed flag set.
TEST_F(MsgPrintTest, ArchiveMenu) {
    // The count given to PrintListArchivesHeader includes the working archive, so the flag takes
    // one off: 3 becomes "2 other archives" and 12 becomes 11, while 2 leaves a single one,
    // written as the word "One". Without the flag the count is printed as it is. Size texts bring
    // their own leading space and brackets, so an empty one leaves no gap behind the name.
    check({
        {"PrintInputArchiveName first", [] { msg::PrintInputArchiveName(true); },
         kIRule + "    Type the name of the first archive\n" + kIRule +
             "                             and press Enter\n    :"},
        {"PrintInputArchiveName new", [] { msg::PrintInputArchiveName(false); },
         kIRule + "    Type the name of the new archive\n" + kIRule +
             "                             and press Enter\n    :"},
        {"PrintArchiveNameInvalidChars", [] { msg::PrintArchiveNameInvalidChars(); },
         "\n" + kIRule + "\n    WARNING\n    The name contains invalid character/s\n\n"},
        {"PrintArchiveNameExists", [] { msg::PrintArchiveNameExists("Demo"); },
         "\n" + kIRule + "\n    WARNING\n    The archive 'Demo' already exits\n\n"},
        {"PrintMainBuild current and changed",
         [] { msg::PrintMainBuild("Tutorial", " (12.5 MB)", true, true); },
         "    Working archive: 'Tutorial' (12.5 MB)\n" + kIRule +
             hint("Press Enter to update/view") + "\n"},
        {"PrintMainBuild current only", [] { msg::PrintMainBuild("Tutorial", "", true, false); },
         "    Working archive: 'Tutorial'\n" + kIRule + hint("Press Enter to view") + "\n"},
        {"PrintMainBuild not current", [] { msg::PrintMainBuild("Demo", " (3 kB)", false, true); },
         "    Archive: 'Demo' (3 kB)\n" + kIRule + hint("Press Enter to build") + "\n"},
        {"PrintListArchivesHeader 3 without working",
         [] { msg::PrintListArchivesHeader(3, false); },
         "    Found 3 archives to build\n" + kIRule},
        {"PrintListArchivesHeader 2 without working",
         [] { msg::PrintListArchivesHeader(2, false); },
         "    Found 2 archives to build\n" + kIRule},
        {"PrintListArchivesHeader 2 with working", [] { msg::PrintListArchivesHeader(2, true); },
         "    One other archive to build\n" + kIRule},
        {"PrintListArchivesHeader 3 with working", [] { msg::PrintListArchivesHeader(3, true); },
         "    2 other archives to build\n" + kIRule},
        {"PrintListArchivesHeader 12 with working", [] { msg::PrintListArchivesHeader(12, true); },
         "    11 other archives to build\n" + kIRule},
        {"PrintListArchivesItem with size",
         [] { msg::PrintListArchivesItem("2", "Demo", " (3 kB)"); }, "    2 : Demo (3 kB)\n"},
        {"PrintListArchivesItem without size", [] { msg::PrintListArchivesItem("10", "A b", ""); },
         "    10 : A b\n"},
        {"PrintListArchivesFooter", [] { msg::PrintListArchivesFooter(); },
         kIRule + kNumber + "\n"},
        {"PrintMenuOptions with reset", [] { msg::PrintMenuOptions(true); },
         "    Options\n" + kIRule +
             "    n : create a new archive\n"
             "    q : quit the program\n"
             "    x : reset working archive (and restart)\n" +
             kIRule + kLetter + "    :"},
        {"PrintMenuOptions without reset", [] { msg::PrintMenuOptions(false); },
         "    Options\n" + kIRule +
             "    n : create a new archive\n"
             "    q : quit the program\n" +
             kIRule + kLetter + "    :"},
        {"PrintWrongInput indented", [] { msg::PrintWrongInput(true); }, kWrong + "    :"},
        {"PrintWrongInput plain", [] { msg::PrintWrongInput(false); }, kWrong + ":"},
    });
}

// PrintActionBuild chooses its line by the action word. "Build" with the flag set turns into
// "Update 'Demo' changes", "Release" reads the same with either flag value, and the unknown word
// "Clean" leaves just the rule.
TEST_F(MsgPrintTest, BuildRun) {
    // PrintBuilt puts the time straight after "done": 0 seconds adds nothing, 42 adds " in 42 sec"
    // and 125 adds " in 2:5 min", with the seconds not padded to two digits. The true flag of
    // PrintBuiltRelease adds the line asking the user to open the result by hand.
    check({
        {"PrintServicePortChanged", [] { msg::PrintServicePortChanged("8080", "9000"); },
         kWarn +
             " The program service port has been changed\n"
             " from '8080' to '9000'\n"
             " A full build is required\n" +
             kStars + kContinue},
        {"PrintActionBuild update", [] { msg::PrintActionBuild("Build", "Demo", true); },
         " Update 'Demo' changes\n" + kRule},
        {"PrintActionBuild build", [] { msg::PrintActionBuild("Build", "Demo", false); },
         " Build 'Demo'\n" + kRule},
        {"PrintActionBuild release", [] { msg::PrintActionBuild("Release", "Demo", false); },
         " Release 'Demo'\n" + kRule},
        {"PrintActionBuild release from service",
         [] { msg::PrintActionBuild("Release", "Demo", true); }, " Release 'Demo'\n" + kRule},
        {"PrintActionBuild other action", [] { msg::PrintActionBuild("Clean", "Demo", true); },
         kRule},
        {"PrintReleasePriv", [] { msg::PrintReleasePriv("Demo"); },
         "\n" + kRule +
             " Archive 'Demo' contains private item/s\n"
             " Do you want include them in release?\n" +
             kRule +
             " y : yes\n"
             " n : no\n"
             " q : quit the program\n" +
             kRule + kLetter + ":"},
        {"PrintBuilt build in no time", [] { msg::PrintBuilt(false, 0); },
         kRule + " Build done\n\n"},
        {"PrintBuilt build in seconds", [] { msg::PrintBuilt(false, 42); },
         kRule + " Build done in 42 sec\n\n"},
        {"PrintBuilt update in minutes", [] { msg::PrintBuilt(true, 125); },
         kRule + " Update done in 2:5 min\n\n"},
        {"PrintBuiltRelease opened",
         [] { msg::PrintBuiltRelease("Demo", "Releases/Demo_1", false); },
         "\n" + kRule +
             " The archive 'Demo' has been released in\n"
             " Releases/Demo_1\n" +
             kRule + kExit},
        {"PrintBuiltRelease not opened",
         [] { msg::PrintBuiltRelease("Demo", "Releases/Demo_1", true); },
         "\n" + kRule +
             " The archive 'Demo' has been released in\n"
             " Releases/Demo_1\n"
             " Open the result with your browser...\n" +
             kRule + kExit},
        {"PrintConfigChangedWarning", [] { msg::PrintConfigChangedWarning("Demo/archive.json"); },
         kInfo +
             " The configuration file\n"
             " 'Demo/archive.json' has been modified.\n\n"
             " A full build has been done!\n" +
             kStars + "\n"},
    });
}

TEST_F(MsgPrintTest, WarningLists) {
    // Shared by most rows below. They capture it by reference, which is fine because check() runs
    // the closures before this function returns.
    const std::vector<std::string> two = {"Photos/a.jpg", "Photos/b.png"};
    // The tail behind each heading: one starred row per item, the closing line of stars and a
    // blank line. listWarnings alone must give exactly this, and since check() allows a single
    // write, a heading and its list have to be sent together.
    const std::string twoItems = " * Photos/a.jpg\n * Photos/b.png\n" + kStars + "\n";
    // Common to the ffmpeg and image size warnings, which differ only in the line above it.
    const std::string checkSource = " Please check your source file and try again:\n";
    // Several headings depend on the number of items: one orphan gives "1 orphan file", two give
    // "2 orphan files". An empty list still prints the closing stars and the blank line. The size
    // limit is passed in bytes, so 1 << 20, or 1048576, has to come out as "1 MB".
    check({
        {"listWarnings", [&] { msg::listWarnings(two); }, twoItems},
        {"listWarnings empty", [] { msg::listWarnings({}); }, kStars + "\n"},
        {"PrintProjectGroupWarnings", [&] { msg::PrintProjectGroupWarnings(two); },
         "\n" + kWarn + " Project folder name with more '@'\n" + twoItems},
        {"PrintFFmpegWarning", [&] { msg::PrintFFmpegWarning(two); },
         "\n" + kWarn + " File processing problem\n" + checkSource + twoItems},
        {"PrintImageSizeWarning", [&] { msg::PrintImageSizeWarning(two); },
         "\n" + kWarn + " Unable to get image size\n" + checkSource + twoItems},
        {"PrintTemplateWarning", [&] { msg::PrintTemplateWarning(two); },
         "\n" + kInfo +
             " Template file/s not found!\n"
             " You should restore it/them from the original package.\n"
             " If your custom asset does not use it/them, just leave the file empty.\n" +
             twoItems},
        {"PrintOrphanFilesWarning 1", [] { msg::PrintOrphanFilesWarning({"x.txt"}); },
         kInfo + " The archive folder contains 1 orphan file\n * x.txt\n" + kStars + "\n"},
        {"PrintOrphanFilesWarning 2", [&] { msg::PrintOrphanFilesWarning(two); },
         kInfo + " The archive folder contains 2 orphan files\n" + twoItems},
        {"PrintHomefiguresWarning 2", [&] { msg::PrintHomefiguresWarning(two); },
         "\n" + kWarn +
             " There are 2 figure files in homepage, but\n"
             " only one is supported.\n"
             " You should delete unused one:\n" +
             twoItems},
        {"PrintHomefiguresWarning 3",
         [] {
             // One figure may stay, so the wording follows the count less one: three files leave
             // two to delete and give "unused ones", while the row above with two files gives
             // "unused one".
             msg::PrintHomefiguresWarning({"a.jpg", "b.jpg", "c.mp4"});
         },
         "\n" + kWarn +
             " There are 3 figure files in homepage, but\n"
             " only one is supported.\n"
             " You should delete unused ones:\n"
             " * a.jpg\n * b.jpg\n * c.mp4\n" +
             kStars + "\n"},
        {"PrintSkippedLinksWarning", [&] { msg::PrintSkippedLinksWarning(two); },
         "\n" + kWarn +
             " Link/s pointing outside the archive folder\n"
             " have been skipped (not published):\n" +
             twoItems},
        {"PrintTooLargeFilesWarning", [&] { msg::PrintTooLargeFilesWarning(two, 1 << 20); },
         "\n" + kWarn +
             " Text file/s larger than 1 MB\n"
             " have been left out of the site:\n" +
             twoItems},
        {"warning items escaped", [] { msg::PrintOrphanFilesWarning({"a\nb.txt"}); },
         kInfo + " The archive folder contains 1 orphan file\n * a\\nb.txt\n" + kStars + "\n"},
        {"PrintMissingHomefiguresWarning", [] { msg::PrintMissingHomefiguresWarning(); },
         "\n" + kInfo +
             " Archive is missing the homepage figure files\n"
             " a default placeholder image has been set.\n" +
             kStars + "\n"},
    });
}

// Covers what is shown while the service runs: fallback notices for a missing asset directory or
// layout file, the change notice, the live options and the menu for choosing an asset or layout.
TEST_F(MsgPrintTest, LiveService) {
    // Follows the optional rows of the live options in each case. The second hint line ends in the
    // same column as the letter hint above it, and the prompt colon stands at the left edge
    // without an indent.
    const std::string liveTail = " r : release the final archive\n q : quit the program\n" + kRule +
                                 kLetter + "               or just press Enter to update\n:";
    // In PrintLiveOptions the first flag picks "disable" over "enable" and the second picks
    // "template" over "empty". The two numbers add the "a" and "l" rows only from 2 upwards, as
    // there is nothing to change to with one or none: (2, 3) shows both rows, (2, 1) only "a", (1,
    // 2) only "l", and (0, 0) neither.
    check({
        {"PrintCurrentAssetNotFound",
         [] {
             // The arguments appear in the text in the order given: the configured value, the
             // configuration file, the place searched and the fallback. All four are strings, so
             // swapping two would still compile and only the expected text would catch it.
             msg::PrintCurrentAssetNotFound("mine", "archive.json", "resources/build", "default");
         },
         kWarn +
             " The \"AssetDirectory\": \"mine\",\n"
             " set in configuration file 'archive.json'\n"
             " does not exist in resources/build\n"
             "\n"
             " The 'default' directory will be set\n" +
             kStars + kContinue},
        {"PrintCurrentLayoutNotFound",
         [] {
             // Same argument order as the asset notice above, but the setting is named
             // "AssetLayoutFile" and the last line speaks of a layout file and not of a directory.
             msg::PrintCurrentLayoutNotFound("wide.css", "archive.json", "default/theme/css/layout",
                                             "default.css");
         },
         kWarn +
             " The \"AssetLayoutFile\": \"wide.css\",\n"
             " set in configuration file 'archive.json'\n"
             " does not exist in default/theme/css/layout\n"
             "\n"
             " The 'default.css' layout file will be set\n" +
             kStars + kContinue},
        {"PrintArchiveChanged", [] { msg::PrintArchiveChanged(); },
         "\n" + kShortDashes +
             "       The Archive has been modified\n"
             "       Press Enter to update changes\n" +
             kShortDashes + "\n:"},
        {"PrintServiceMessage browser opened", [] { msg::PrintServiceMessage("Demo", false); },
         kDashes + " Open 'Demo' folder to set content\n" + kDashes + "\n"},
        {"PrintServiceMessage browser failed", [] { msg::PrintServiceMessage("Demo", true); },
         kDashes +
             " Go to the program's directory and open\n"
             " [View].html file with your browser...\n"
             " Open 'Demo' folder to set content\n" +
             kDashes + "\n"},
        {"PrintLiveOptions one asset one layout", [] { msg::PrintLiveOptions(false, false, 1, 1); },
         " Live options\n" + kRule + " c : enable empty caption files\n" + liveTail},
        {"PrintLiveOptions no asset folder at all",
         [] { msg::PrintLiveOptions(true, false, 0, 0); },
         " Live options\n" + kRule + " c : disable empty caption files\n" + liveTail},
        {"PrintLiveOptions assets and layouts", [] { msg::PrintLiveOptions(true, true, 2, 3); },
         " Live options\n" + kRule +
             " c : disable template caption files\n"
             " a : change the asset directory\n"
             " l : change the layout file\n" +
             liveTail},
        {"PrintLiveOptions assets only", [] { msg::PrintLiveOptions(false, true, 2, 1); },
         " Live options\n" + kRule +
             " c : enable template caption files\n"
             " a : change the asset directory\n" +
             liveTail},
        {"PrintLiveOptions layouts only", [] { msg::PrintLiveOptions(false, false, 1, 2); },
         " Live options\n" + kRule +
             " c : enable empty caption files\n"
             " l : change the layout file\n" +
             liveTail},
        {"PrintChangeAssetLayoutHeader",
         [] { msg::PrintChangeAssetLayoutHeader("asset directory", "0", "default"); },
         "    Select asset directory\n" + kIRule + "    0 : Keep current: default\n"},
        {"PrintChangeAssetLayoutItems",
         [] {
             // The first string of each pair is the key to type, the second the label. Header,
             // items and footer are separate calls that make up one menu in that order: the header
             // already prints the row that keeps the current choice, and the footer closes the
             // list with the rule and prompt.
             msg::PrintChangeAssetLayoutItems({{"1", "dark"}, {"2", "light wide"}});
         },
         "    1 : dark\n    2 : light wide\n"},
        {"PrintChangeAssetLayoutFooter", [] { msg::PrintChangeAssetLayoutFooter(); },
         kIRule + kNumber + "    :"},
        {"PrintEmptyLine", [] { msg::PrintEmptyLine(); }, "\n"},
    });
}

// Names reach the console with their control characters escaped; anything
// else, ordinary names in any script included, is printed byte for byte.
TEST(MsgTextTest, ConsoleTextEscapesControls) {
    // Both fields are std::string so that a row can hold a zero byte: "nul\0end" is built with its
    // length of 7, where a C string would stop after "nul". Some literals below are split in two
    // because a hex escape takes in every hex digit after it; "\x07b" in one piece would be read
    // as a single escape.
    struct Case {
        std::string in;
        std::string shown;
    } cases[] = {
        {"", ""},
        {"Rome 2019 #priv @ (1).jpg", "Rome 2019 #priv @ (1).jpg"},
        {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb7.jpg",
         "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x93\xb7.jpg"},
        {"back\\slash \\x1b.jpg", "back\\slash \\x1b.jpg"},  // already looks escaped: kept
        {"caf\xe9.pdf", "caf\xe9.pdf"},                      // Latin-1 letter, not UTF-8: kept
        {"a\x1b]0;pwned\x07"
         "b.jpg",
         "a\\x1b]0;pwned\\x07b.jpg"},
        {"x\nBuild done.jpg", "x\\nBuild done.jpg"},
        {"cr\rtab\tnul", "cr\\rtab\\tnul"},
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
        {"csi\xc2\x9b"
         "2J \xc2\x80 \xc2\x9f \xc2\xa0",
         "csi\\u009b2J \\u0080 \\u009f \xc2\xa0"},
        {"raw\x9b"
         "2J \x80 \x9f \xa0 \xff",
         "raw\\x9b2J \\x80 \\x9f \xa0 \xff"},
        {"cut\xc2", "cut\xc2"},
        {"\xe2\x80\x8f rlm \xed\xa0\x80", "\xe2\x80\x8f rlm \xed\xa0\\x80"},
    };
    for (const Case& c : cases) {
        std::string shown = msg::ConsoleText(c.in);
        EXPECT_EQ(shown, c.shown) << c.in;
        // Escaping a second time must change nothing, so a text may pass through ConsoleText more
        // than once on its way to the console. This works because backslashes are left alone: if
        // they were doubled, "\x1b" would grow with each pass.
        EXPECT_EQ(msg::ConsoleText(shown), shown) << c.in;
    }
}

// The printers show the names they are given through ConsoleText; their own
// line breaks stay.
TEST_F(MsgPrintTest, NamesArePrintedEscaped) {
    // The fatal event row shows the division of work. ErrorMakingDir has already escaped the name
    // and added its own line break, so PrintFatalEvent must leave the breaks of its first argument
    // alone, while the second, a raw error text, still has its line break turned into \n.
    check({
        {"PrintMediaFile", [] { msg::PrintMediaFile("doc", "x\nBuild done.pdf"); },
         "        doc: x\\nBuild done.pdf"},
        {"PrintSection", [] { msg::PrintSection("\x1b[2J"); }, " [Section] \\x1b[2J\n"},
        {"PrintProject", [] { msg::PrintProject("a\rb"); }, "   [Project] a\\rb\n"},
        {"PrintHomeFigureFile", [] { msg::PrintHomeFigureFile("h\x07.jpg"); },
         " [Homepage]: h\\x07.jpg"},
        {"PrintMediaFailure", [] { msg::PrintMediaFailure("convert", "open /a\nb: no"); },
         "\n             > Unable to convert (open /a\\nb: no)\n"},
        {"PrintUpdateCaption", [] { msg::PrintUpdateCaption("c\n.txt"); },
         " * Update caption: c\\n.txt\n"},
        {"PrintActionBuild", [] { msg::PrintActionBuild("Build", "A\nB", false); },
         " Build 'A\\nB'\n" + kRule},
        {"PrintFatalEvent",
         [] { msg::PrintFatalEvent(msg::ErrorMakingDir("/a\n"), "mkdir /a\n: no"); },
         kRule + "\n Error making dir /a\\n\n\n mkdir /a\\n: no\n"},
    });
}

// PrintFatalEvent puts a space before the message and another before the error text. An empty
// error drops that second part altogether, so "Error tar" is followed by a single line break and
// no blank line.
TEST_F(MsgPrintTest, FatalEnd) {
    // The blank line in the first row comes from two breaks: the message ends with its own, and
    // the printer adds one before the error. A message without a final break would have the error
    // on the very next line.
    check({
        {"PrintFatalEvent with error",
         [] { msg::PrintFatalEvent("Error making dir /a\n", "mkdir /a: permission denied"); },
         kRule + "\n Error making dir /a\n\n mkdir /a: permission denied\n"},
        {"PrintFatalEvent without error", [] { msg::PrintFatalEvent("Error tar", ""); },
         kRule + "\n Error tar\n"},
    });
}

// Covers the download steps, the status report and the check of the download addresses.
// PrintDownloadContinue ends without a line break, so the cursor waits behind the text.
TEST_F(MsgPrintTest, FFmpegDownloadAndReport) {
    // The three flags of PrintFFmpegStatus stand for packaged, static works and system works, and
    // each one affects only its own line. The row that is packaged but broken keeps the first two
    // apart. PrintDownloadResponse takes the status before the system name, and both are strings,
    // so their order is easily mixed up.
    check({
        {"PrintDownloadInfo", [] { msg::PrintDownloadInfo("FFmpeg 7 for linux (80 MB)"); },
         " FFmpeg 7 for linux (80 MB)\n"},
        {"PrintDownloaded", [] { msg::PrintDownloaded(); }, "\t* successfully downloaded\n"},
        {"PrintExtracting", [] { msg::PrintExtracting(); }, "\t* extracting ffmpeg...\n"},
        {"PrintExtracted", [] { msg::PrintExtracted(); }, "\t* successfully extracted\n"},
        {"PrintDownloadContinue", [] { msg::PrintDownloadContinue(); },
         "\n\tPress Enter to continue"},
        {"PrintFFmpegStatus nothing works", [] { msg::PrintFFmpegStatus(false, false, false); },
         "\n" + kRule +
             " FFmpeg static is *not* packaged\n"
             " FFmpeg static does *not* work\n"
             " FFmpeg system does *not* work\n\n"},
        {"PrintFFmpegStatus static only", [] { msg::PrintFFmpegStatus(true, true, false); },
         "\n" + kRule +
             " FFmpeg static is packaged\n"
             " FFmpeg static does work\n"
             " FFmpeg system does *not* work\n\n"},
        {"PrintFFmpegStatus packaged but broken, system works",
         [] { msg::PrintFFmpegStatus(true, false, true); },
         "\n" + kRule +
             " FFmpeg static is packaged\n"
             " FFmpeg static does *not* work\n"
             " FFmpeg system does work\n\n"},
        {"PrintDownloadsCheck", [] { msg::PrintDownloadsCheck(); }, " Downloads check:\n"},
        {"PrintDownloadNoResponse", [] { msg::PrintDownloadNoResponse("darwin"); },
         " * darwin does not respond\n"},
        {"PrintDownloadResponse", [] { msg::PrintDownloadResponse("404 Not Found", "linux"); },
         " * 404 Not Found linux\n"},
        {"PrintDownloadsCheckEnd", [] { msg::PrintDownloadsCheckEnd(); }, kRule + "\n"},
    });
}

// The result is meant to follow "done" directly, so it brings its own leading space, and it is
// empty for zero or negative times so that nothing is added.
TEST(MsgTextTest, TimeSpent) {
    const struct {
        // 64 bits wide because the last row, 10000000000 seconds, does not fit in 32 bits. It
        // gives 166666666 whole minutes with 40 seconds left over.
        std::int64_t seconds;
        const char* want;
    } cases[] = {
        {-3, ""},
        {0, ""},
        {1, " in 1 sec"},
        {59, " in 59 sec"},
        {60, " in 60 sec"},
        {61, " in 1:1 min"},
        {125, " in 2:5 min"},
        {3600, " in 60:0 min"},
        {3661, " in 61:1 min"},
        {int64_t{10'000'000'000}, " in 166666666:40 min"},
    };
    // The rows mark the limits: 60 is still shown as seconds and 61 is the first in minutes, as
    // 1:1. Minutes are the largest unit, so 3661 gives 61:1 and not an hour, and the seconds are
    // not padded.
    for (const auto& c : cases) {
        EXPECT_EQ(msg::timeSpent(c.seconds), c.want) << c.seconds;
    }
}

// The first line has no leading space but the second does, because PrintFatalEvent supplies the
// space in front of the message only once, at its start.
TEST(MsgTextTest, ErrorExecFFmpeg) {
    EXPECT_EQ(msg::ErrorExecFFmpeg("resources/ffmpeg/ffmpeg"),
              "The program resources/ffmpeg/ffmpeg has failed to start.\n"
              " Check your system permissions.\n");
}

// These functions return their text and print nothing, so the test needs no sink and no fixture.
// Whether a text ends in a line break differs from one to the next and is part of what is checked,
// since it decides the spacing when the text is printed.
TEST(MsgTextTest, Builders) {
    const struct {
        const char* name;
        // Filled while the array is set up, so all the builders have run before the first
        // comparison. Being a std::string, it is compared with the C string by content and not by
        // address.
        std::string got;
        const char* want;
    } cases[] = {
        {"ErrorJsonFormat", msg::ErrorJsonFormat("vantorel.json"),
         "Error in 'vantorel.json' syntax\n Check for quotes, commas or backslashes\n"},
        {"ErrorConfigValue", msg::ErrorConfigValue("ServicePort"),
         "Error in archive configuration file:\n 'ServicePort' value is not a number\n"},
        {"ErrorWorksPathEmpty", msg::ErrorWorksPathEmpty("vantorel.json"),
         "Error: \"WorksPath\" is not set in\n"
         " 'vantorel.json' configuration file.\n"
         " Edit it or delete the file to reset default.\n"},
        {"ErrorWorksPathNotFound", msg::ErrorWorksPathNotFound("/w/Archives", "vantorel.json"),
         "Error: works directory not found:\n"
         " /w/Archives\n"
         "\n"
         " * Check the configuration file 'vantorel.json'.\n"
         " * Or delete the configuration file to reset default.\n"
         " * See the [Readme].html file for more details.\n"},
        {"ErrorHomePath", msg::ErrorHomePath("Archives", "vantorel.json"),
         "Error: the program is unable to set your home directory.\n"
         "\n"
         " * You have to manually create the 'Archives' folder\n"
         "   and the program configuration file vantorel.json.\n"
         "\n"
         " * See the [Readme].html file for details about environment.\n"},
        {"ErrorDefaultAssetNotFound", msg::ErrorDefaultAssetNotFound("default", "resources/build"),
         "Error: 'default' directory not found\n"
         " in resources/build. The program requires it.\n"
         " Please restore it from program package!\n"},
        {"ErrorDefaultLayoutNotFound", msg::ErrorDefaultLayoutNotFound("default.css", "default"),
         "Error: 'default.css' layout file not found\n"
         " in default. The program requires it.\n"
         " Please restore it from program package!\n"},
        {"ErrorMakingDir", msg::ErrorMakingDir("/tmp/a b"), "Error making dir /tmp/a b\n"},
        {"ErrorCopyDir", msg::ErrorCopyDir("/s", "/d"),
         "Error copy directory:\n * src: /s\n * dest: /d\n"},
        {"ErrorCopyFile", msg::ErrorCopyFile("Open src", "/s/f", "/d/f"),
         "Error copy file (Open src):\n * src: /s/f\n * dest: /d/f\n"},
        {"NoteReleaseRemoved", msg::NoteReleaseRemoved(),
         " The unfinished release has been removed."},
        {"NoteReleaseNotRemoved", msg::NoteReleaseNotRemoved("/r"),
         " Delete the unfinished release by hand:\n /r"},
        {"ErrorJsonSys", msg::ErrorJsonSys("Unmarshal(log)", "time.json"),
         "JSON Unmarshal(log) error: time.json\n"},
        {"ErrorFileNotFound", msg::ErrorFileNotFound("download.json"),
         "Error: 'download.json'\n File not found!\n"},
        {"ErrorService", msg::ErrorService("8080"),
         "Error: service port 8080 seems busy!\n"
         " Try to set 8000 or 9000 or 9090 etc.\n"
         " in 'vantorel.json' configuration file\n"},
        {"ErrorWriteSearchData", msg::ErrorWriteSearchData("a/searchdata.js"),
         "Error writing search file data: a/searchdata.js\n"},
        {"WarningConfigChanged", msg::WarningConfigChanged("Demo/archive.json"),
         "Warning: the configuration file\n"
         " 'Demo/archive.json' was maually modified.\n"
         "A new build is required!\n"
         "\n"
         " Please quit and restart the program.\n"},
        {"ErrorProgramPath", msg::ErrorProgramPath(),
         "Error: failed to get the program working path.\n"},
        {"ErrorServiceToken", msg::ErrorServiceToken(),
         "Error: no random numbers for the service token."},
        {"ErrorDownloadCreate", msg::ErrorDownloadCreate(), "Error download/Create"},
        {"ErrorDownloadCopy", msg::ErrorDownloadCopy(), "Error download/Copy"},
        {"ErrorInternet", msg::ErrorInternet("https://example.invalid/f.tar.xz"),
         "Internet error: unable to get\n https://example.invalid/f.tar.xz"},
        {"ErrorDownloadVerification", msg::ErrorDownloadVerification(),
         "Error: the downloaded file failed verification:\n"
         " its SHA-256 digest does not match \"download.json\".\n"
         " The file has been removed and nothing was extracted.\n"},
        {"ErrorTarExtract", msg::ErrorTarExtract(), "Error tar: unable to extract ffmpeg"},
        {"ErrorFFmpegNoResponse", msg::ErrorFFmpegNoResponse(),
         "Error: ffmpeg still does not respond!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.name;
    }
}

// Checks the file names that users are told to look for. The fixture is needed for
// PrintServiceMessage, which writes its text, while the error builders return theirs.
TEST_F(MsgPrintTest, TextsNameTheProgramsFiles) {
    EXPECT_EQ(msg::ErrorService("9"),
              "Error: service port 9 seems busy!\n"
              " Try to set 8000 or 9000 or 9090 etc.\n"
              " in 'vantorel.json' configuration file\n");
    // Only the fixed sentence matters here, so the arguments are mere fillers and a search
    // replaces the full comparison made in Builders.
    EXPECT_NE(msg::ErrorWorksPathNotFound("p", "j").find(" * See the [Readme].html file for more"),
              std::string::npos);
    EXPECT_NE(msg::ErrorHomePath("p", "j").find(" * See the [Readme].html file for details"),
              std::string::npos);
    // The flag must be true, since the [View].html line belongs only to the variant for a browser
    // that did not open.
    msg::PrintServiceMessage("Demo", true);
    // The line breaks at both ends of the searched text require it to be a whole line of its own.
    // The collected output is added to the message so that a failure shows what was printed.
    EXPECT_NE(out_.find("\n [View].html file with your browser...\n"), std::string::npos) << out_;
}

// Reads what reaches file descriptor 1 while `print` runs, without flushing stdout itself:
// output still sitting in stdio's buffer is not seen.
std::string stdoutOf(const std::function<void()>& print) {
    // Text already waiting in stdio's buffer must go out to the real standard output first. Left
    // there, it would be flushed into the pipe along with the output under test and spoil the
    // result.
    std::fflush(stdout);
    int fds[2];
    // ADD_FAILURE marks the test as failed but does not leave the function, so the return is
    // needed to keep the unset descriptors from being used. The ASSERT macros are no choice here
    // because they only work in functions returning void.
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return "";
    }
    // Keeps a second descriptor for the real standard output, because the dup2 that follows closes
    // descriptor 1 before it points it at the pipe.
    const int saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    // Nothing reads the pipe until this returns, so the output has to fit into the pipe's buffer;
    // a larger one would block here for good. The short texts used below stay far under that.
    print();
    // The write end is still open in this process, so a plain read on the emptied pipe would wait
    // forever and never see an end of file. Without blocking it returns -1 instead, which ends the
    // loop.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    std::string got;
    char buf[256];
    // Reads on until nothing is left, as a text can be longer than the 256 bytes of the buffer.
    // Only the n bytes just read are appended, since read() adds no terminating zero.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) {
        got.append(buf, static_cast<std::size_t>(n));
    }
    std::fflush(stdout);  // drop anything left behind before stdout is restored
    // Comes after the flush, so unflushed leftovers went into the pipe, where they are discarded
    // when its ends are closed. In the other order they would show up on the real standard output.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(fds[0]);
    close(fds[1]);
    return got;
}

TEST(MsgStdoutTest, DefaultSinkWritesAndFlushesStandardOutput) {
    // Sets the default explicitly, so the result does not depend on which tests ran earlier in the
    // same process.
    msg::SetSink({});
    // The text ends in a prompt without a line break on purpose. Even a line-buffered stdout would
    // hold back "prompt:", so the full text arrives only if the sink flushes after writing.
    EXPECT_EQ(stdoutOf([] { msg::Print("line\nprompt:"); }), "line\nprompt:");
    EXPECT_EQ(stdoutOf([] { msg::PrintWrongInput(true); }), kWrong + "    :");
}

// Checks both directions: with a sink set nothing reaches descriptor 1, and after an empty one is
// set the same printer writes there again and no longer to the sink.
TEST(MsgStdoutTest, EmptySinkRestoresStandardOutput) {
    std::string caught;
    // The closure refers to a local variable, so the sink has to be replaced before the function
    // ends. The checks in between are EXPECT and do not return early, so the reset below is
    // reached even when one of them fails.
    msg::SetSink([&](std::string_view text) { caught += text; });
    EXPECT_EQ(stdoutOf([] { msg::PrintGoodbye(); }), "");
    EXPECT_EQ(caught, "\n Bye!\n\n");
    msg::SetSink({});
    // Printing the same text as before shows that only the destination has changed.
    EXPECT_EQ(stdoutOf([] { msg::PrintGoodbye(); }), "\n Bye!\n\n");
}

}  // namespace
