// The search data: text pieces, tags, paths, and the files written for an archive.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fixtures/tempdir.h"
#include "msg/msg.h"
#include "naming/captions.h"
#include "searchdata/searchdata.h"

namespace vantorel::searchdata {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Checks how an archive's texts, tags and captions become search data. The plain tests feed tables
// to the helpers that cut text, split tags and turn folder paths into labels and addresses. The
// SearchData tests put files into a temporary archive, have the search files written to a site
// folder, and read them back byte for byte or parsed. Join puts each piece in brackets so that a
// comparison sees where pieces begin and end: {"a b"} and {"a", "b"} differ, and so do an empty
// list and a list holding one empty string.
std::string Join(const Strings& parts) {
    std::string out;
    for (const std::string& p : parts) out += "[" + p + "]";
    return out;
}

// ---- sliceText ----

TEST(SearchDataSliceText, CutsAtTheFirstSpaceAfterThe65thByte) {
    // Offsets count from 0: the space after 65 letters stands at byte 65 and cuts, while the one
    // after 64 letters stands at byte 64 and is too early.
    const std::string a65(65, 'a');
    const std::string a64(64, 'a');
    const std::string b70(70, 'b');
    // The spaces stand at bytes 4, 9 and so on. The one at 64 is too early, the next at 69 cuts,
    // and since nothing follows it there is no empty second piece.
    std::string words;  // "abcd " 14 times: 70 bytes ending in a space
    for (int i = 0; i < 14; ++i) words += "abcd ";
    // Bytes are counted, not characters: after 33 of these letters the space is at byte 66 and
    // cuts, after 32 it is at byte 64 and does not.
    std::string e33, e32;  // two-byte characters: 66 and 64 bytes
    for (int i = 0; i < 33; ++i) e33 += "é";
    for (int i = 0; i < 32; ++i) e32 += "é";
    // A cut drops exactly one space, so a second one opens the next piece (" two"). A text without
    // a space from byte 65 on stays whole, however long it is.
    const struct {
        std::string input;
        Strings want;
    } cases[] = {
        {"", {}},
        {"short text", {"short text"}},
        {a65 + " more", {a65, "more"}},
        {a64 + " more", {a64 + " more"}},
        {a65 + "  two", {a65, " two"}},
        {a65 + " ", {a65}},
        {std::string(200, 'x'), {std::string(200, 'x')}},
        {a65 + " " + b70 + " c", {a65, b70, "c"}},
        {words, {words.substr(0, 69)}},
        {e33 + " z", {e33, "z"}},
        {e32 + " z", {e32 + " z"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Join(sliceText(c.input)), Join(c.want)) << c.input;
    }
}

TEST(SearchDataSliceText, PiecesRebuildTheTextOfSingleSpacedWords) {
    // Words of varying length, separated by single spaces.
    std::string text;
    // The word lengths go through 1 to 13 in a mixed order, so the cuts fall at varying distances
    // past byte 65.
    for (int i = 0; i < 300; ++i) {
        if (i > 0) text += ' ';
        text += std::string(1 + (i * 7) % 13, static_cast<char>('a' + i % 26));
    }
    Strings pieces = sliceText(text);
    // An uncut text would pass all the checks below as a single last piece, so several pieces are
    // required first.
    ASSERT_GT(pieces.size(), 10u);
    std::string rebuilt;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) rebuilt += ' ';
        rebuilt += pieces[i];
        // The last piece is whatever remains and may be shorter. In the others a space at byte 65
        // or later would mean that the cut came too late.
        if (i + 1 < pieces.size()) {
            EXPECT_GE(pieces[i].size(), 65u) << i;
            EXPECT_EQ(pieces[i].find(' ', 65), std::string::npos) << pieces[i];
        }
    }
    EXPECT_EQ(rebuilt, text);
}

// ---- tagSet ----

TEST(SearchDataTagSet, TrimsTheEndsAndSplitsAtHashes) {
    // A "#" at the very start is dropped, but one behind leading white space stays and splits off
    // an empty first tag, as in " #a #b". At the end the closing "#" goes together with the white
    // space on both sides of it. Inside, a tag keeps its outer space ("a ", " b"), while runs of
    // ASCII white space shrink to one space. Empty input gives one empty tag, not an empty list.
    const struct {
        std::string input;
        Strings want;
    } cases[] = {
        {"#travel #summer holidays #", {"travel ", "summer holidays"}},
        {"", {""}},
        {"#", {""}},
        {"##", {""}},
        {" #a #b", {"", "a ", "b"}},
        {"#one#two", {"one", "two"}},
        {"plain words", {"plain words"}},
        {"#a\t\t b #\t ", {"a b"}},
        {"#a # b#", {"a ", " b"}},
        {"#x\u00a0", {"x"}},  // Unicode white space is trimmed, not collapsed
        {"#a\u00a0\u00a0b", {"a\u00a0\u00a0b"}},
        {"#first\nsecond#", {"first second"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Join(tagSet(c.input)), Join(c.want)) << c.input;
    }
}

// ---- getContext, convertPath ----

TEST(SearchDataPaths, ContextLabel) {
    // Only one or two folder levels get a label; the root and anything deeper give an empty one.
    // The number before "#" and a "#priv" mark in either case are dropped. An "@" becomes " @ " in
    // a section standing alone but " - " in the project name below a section.
    const struct {
        std::string input, want;
    } cases[] = {
        {"/", ""},
        {"", ""},
        {"/01 # Section One/", "Section One"},
        {"/02#Travel@Italy #priv/", "Travel @ Italy"},
        {"/01 # Section One/Berlin@Day one/", "Section One / Berlin - Day one"},
        {"/Sec/A@B@C #PRIV/", "Sec / A - B - C"},
        {"\\Section\\Project\\", "Section / Project"},
        {"/a/b/c/", ""},
        {"/a/b/c/d/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(getContext(c.input), c.want) << c.input;
}

TEST(SearchDataPaths, WebPath) {
    // Unlike the label, the address is made at any depth. Characters outside ASCII vanish while
    // the slashes stay, so a folder named only with them leaves an empty step: "//x/".
    const struct {
        std::string input, want;
    } cases[] = {
        {"/", "/"},
        {"/01 # Section One/Project A/", "/section_one/project_a/"},
        {"\\A B\\C\\", "/a_b/c/"},
        {"/02#Travel@Italy #priv/", "/travel_italy/"},
        {"/日本/x/", "//x/"},
        {"/a/b/c/", "/a/b/c/"},
    };
    for (const auto& c : cases) EXPECT_EQ(convertPath(c.input), c.want) << c.input;
}

// ---- WriteDataFiles ----

// Leading groups of four spaces become tabs, so expected files can be written readably.
std::string Tabs(const std::string& text) {
    std::string out;
    std::istringstream in(text);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // The line break goes in front of every line but the first, so the result ends without
        // one, as the written files do.
        if (!first) out += '\n';
        first = false;
        // Counting stops at the first group that is not four spaces. Each counted group lies
        // inside the line, so n * 4 never passes its end, where compare would throw.
        std::size_t n = 0;
        while (line.compare(n * 4, 4, "    ") == 0) ++n;
        out += std::string(n, '\t') + line.substr(n * 4);
    }
    return out;
}

// Gives each test a fresh temporary folder with an archive to fill through Put and a site folder
// to read from. The usual order is Put, then WriteDataFiles, then one of the readers; the readers
// look at the disk each time, so they show the latest writing.
class SearchData : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = tmp_.path();
        fs::create_directories(Archive());
        fs::create_directories(Site());
    }

    // Writes the search data of `archive` into the test's site folder.
    void WriteDataFiles(const std::string& archive, const std::string& name, bool skipPrivate) {
        // The namespace is needed because this method hides the free function of the same name. A
        // result that tests true means failure. ASSERT_FALSE leaves only this helper, so after a
        // failure the test itself goes on.
        ASSERT_FALSE(
            searchdata::WriteDataFiles({archive, Site(), name, captionsTemplate_, skipPrivate}));
    }

    std::string Archive() const { return root_ + "/Archives/My Archive"; }
    std::string Site() const { return root_ + "/build/archive"; }

    // Writes `content` to `relative` in the archive, creating its folders.
    void Put(const std::string& relative, const std::string& content) {
        fs::path path = fs::path(Archive()) / relative;
        fs::create_directories(path.parent_path());
        // Binary mode keeps "\r\n" and invalid bytes exactly as the test spells them; an existing
        // file is replaced.
        std::ofstream(path, std::ios::binary) << content;
    }

    // A missing file reads as an empty string, just like an empty one.
    std::string Read(const std::string& name) {
        std::ifstream in(Site() + "/" + name, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    // The list of "searchdata.js", parsed strictly (invalid UTF-8 would throw).
    // The value a script of the site folder assigns: "var <name> = <JSON>;".
    nlohmann::ordered_json ScriptValue(const std::string& file, const std::string& name) {
        // The value lies between the prefix and the closing semicolon. For "var searchdata = [];"
        // that is 20 - 17 - 1 = 2 characters, "[]". The ordered type keeps the fields in file
        // order, so comparing whole entries checks their order as well.
        const std::string prefix = "var " + name + " = ";
        std::string script = Read(file);
        EXPECT_EQ(script.rfind(prefix, 0), 0u) << script;
        EXPECT_EQ(script.back(), ';') << script;
        return nlohmann::ordered_json::parse(
            script.substr(prefix.size(), script.size() - prefix.size() - 1));
    }

    nlohmann::ordered_json ScriptList() { return ScriptValue("searchdata.js", "searchdata"); }

    // The file names of "searchfiles.js", by entry address.
    nlohmann::ordered_json FileNames() { return ScriptValue("searchfiles.js", "searchfiles"); }

    nlohmann::ordered_json JoinData() {
        return nlohmann::ordered_json::parse(Read("searchdata.json"));
    }

    // The hrefs of the entries of "searchdata.js" with their texts, tags and captions.
    std::string Summary() {
        // The context is left out, so tests that depend on it have to look at ScriptList instead.
        std::string out;
        for (const auto& e : ScriptList()) {
            out += e["href"].get<std::string>() + " " + e["text"].dump() + e["tags"].dump() +
                   e["captions"].dump() + "\n";
        }
        return out;
    }

    fixtures::TempDir tmp_{"searchdata"};
    std::string root_;
    // The placeholder text passed along with each writing: a caption file holding just this text
    // is not collected. A test sets it before it writes.
    std::string captionsTemplate_;
};

// The only test that fixes the layout of both files, tabs and missing final line break included;
// the others parse them. The picture itself adds nothing, only the caption beside it does.
TEST_F(SearchData, SmallArchiveExactBytes) {
    Put("[text].html", "<p>Welcome</p>");
    Put("01 # Section One/[text].html", "Section & <b>intro</b>");
    Put("01 # Section One/Project A/[tags].txt", "#alpha #beta gamma\r\n");
    Put("01 # Section One/Project A/photo.jpg.txt", "Title\r\nLine <i>two</i>");
    Put("01 # Section One/Project A/photo.jpg", "not really a picture");

    WriteDataFiles(Archive(), "My Archive", false);

    EXPECT_EQ(Read("searchdata.js"), "var searchdata = " + Tabs(R"([
    {
        "context": "",
        "href": "../index.html",
        "text": [
            "Welcome"
        ],
        "tags": [],
        "captions": []
    },
    {
        "context": "Section One",
        "href": "section_one/index.html",
        "text": [
            "Section \u0026 intro"
        ],
        "tags": [],
        "captions": []
    },
    {
        "context": "Section One / Project A",
        "href": "section_one/project_a/index.html",
        "text": [],
        "tags": [
            "alpha ",
            "beta gamma"
        ],
        "captions": [
            "Title Line two"
        ]
    }
])") + ";");

    // The same entries seen from the folder above: the top page is under the archive's own folder,
    // everything else under its "archive" folder. "ArchiveDir" is the archive name in web form,
    // "My Archive" becoming "my_archive".
    EXPECT_EQ(Read("searchdata.json"), Tabs(R"({
    "ArchiveName": "My Archive",
    "ArchiveDir": "my_archive",
    "SearchData": [
        {
            "name": "My Archive",
            "context": "",
            "href": "my_archive/index.html",
            "text": [
                "Welcome"
            ],
            "tags": [],
            "captions": []
        },
        {
            "name": "My Archive",
            "context": "Section One",
            "href": "my_archive/archive/section_one/index.html",
            "text": [
                "Section \u0026 intro"
            ],
            "tags": [],
            "captions": []
        },
        {
            "name": "My Archive",
            "context": "Section One / Project A",
            "href": "my_archive/archive/section_one/project_a/index.html",
            "text": [],
            "tags": [
                "alpha ",
                "beta gamma"
            ],
            "captions": [
                "Title Line two"
            ]
        }
    ]
})"));
}

// Puts files that count next to files that look similar and don't, then compares the whole list,
// so an extra entry fails as much as a missing one.
TEST_F(SearchData, CollectsAndGroupsEveryKindOfText) {
    const std::string tmpl = "Title\nDescription";
    captionsTemplate_ = tmpl;
    Put("[captions-template].txt", tmpl);
    Put("cover.jpg.txt", tmpl);     // untouched placeholder caption
    Put("untouched.TXT", "other");  // capitals: not a caption file
    Put("a.jpg.Txt", "other");      // neither
    Put(".notes.txt", "hidden");    // hidden file
    Put("empty.jpg.txt", "");       // zero bytes
    // Each break, "\r\n" and "\v\f" included, has to come out as a single space.
    Put("[text].html",              // every kind of line break, and bad bytes
        "Top line1\rline2\r\nline3\v\fend\u2028x\u0085y bad\xff\xfe bytes");
    // This text joins the entry of the "[text].html" in the same folder and comes after it, as a
    // piece of its own.
    Put("01 # Section One/[content].html", "extra words");
    // Without the markup the space stands at byte 65, so the text is cut right there into the
    // letters and "tail".
    Put("01 # Section One/[text].html", "<p>" + std::string(65, 'm') + " tail</p>");
    // The leading spaces keep the first "#" from being dropped, and "##" encloses nothing, so two
    // of the four tags are empty.
    Put("01 # Section One/Berlin@Day one/[tags].txt", "  #one##two  #\r\n");
    Put("01 # Section One/Berlin@Day one/b.jpg.txt", "B caption");
    Put("01 # Section One/Berlin@Day one/a.jpg.txt", "A caption");
    Put("01 # Section One/Berlin@Day one/[text].html", "");  // zero bytes
    Put("01 # Section One/Berlin@Day one/Deep/y.png.txt", "three levels");
    Put("01 # Section One/Berlin@Day one/Deep/More/x.jpg.txt", "four levels");
    Put("02 # Only Captions/P/photo.jpg.txt", "<b>Bold</b>\ncaption");
    // Markup without words still makes an entry, with an empty text list; only a file of zero
    // bytes counts as absent.
    Put("03 # Markup/P/[text].html", "<p><br></p>");
    // A leading dot hides a file but not a folder, so this text is collected.
    Put(".hidden dir/[text].html", "in a hidden folder");

    WriteDataFiles(Archive(), "Everything", false);

    // Entries stand in byte order of their whole address, not in folder order:
    // "section_one/berlin_day_one/..." comes before "section_one/index.html" because "b" sorts
    // before "i". Folders three or more levels deep keep their address but have an empty context.
    nlohmann::ordered_json want = nlohmann::ordered_json::parse(R"([
        {"context": "", "href": "../index.html",
         "text": ["Top line1 line2 line3 end x y bad\ufffd\ufffd bytes"],
         "tags": [], "captions": []},
        {"context": ".hidden dir", "href": ".hidden_dir/index.html",
         "text": ["in a hidden folder"], "tags": [], "captions": []},
        {"context": "Markup / P", "href": "markup/p/index.html",
         "text": [], "tags": [], "captions": []},
        {"context": "Only Captions / P", "href": "only_captions/p/index.html",
         "text": [], "tags": [], "captions": ["Bold caption"]},
        {"context": "", "href": "section_one/berlin_day_one/deep/index.html",
         "text": [], "tags": [], "captions": ["three levels"]},
        {"context": "", "href": "section_one/berlin_day_one/deep/more/index.html",
         "text": [], "tags": [], "captions": ["four levels"]},
        {"context": "Section One / Berlin - Day one",
         "href": "section_one/berlin_day_one/index.html",
         "text": [], "tags": ["", "one", "", "two"], "captions": ["A caption", "B caption"]},
        {"context": "Section One", "href": "section_one/index.html",
         "text": [")" + std::string(65, 'm') + R"(", "tail", "extra words"],
         "tags": [], "captions": []}
    ])");
    nlohmann::ordered_json list = ScriptList();
    EXPECT_EQ(list, want) << list.dump(1);
    // Each invalid byte is written as one replacement character.
    EXPECT_NE(Read("searchdata.js").find(R"(bad\ufffd\ufffd bytes)"), std::string::npos);

    // "searchdata.json" holds the same entries, named and addressed from one level above.
    nlohmann::ordered_json join = JoinData();
    EXPECT_EQ(join["ArchiveName"], "Everything");
    EXPECT_EQ(join["ArchiveDir"], "everything");
    // A fatal check, since the loop indexes both lists by the same position.
    ASSERT_EQ(join["SearchData"].size(), want.size());
    // Builds the expected entry from the script's one. The name goes in first because field order
    // counts, and giving "href" a new value afterwards leaves it in its place.
    // "section_one/index.html" becomes "everything/archive/section_one/index.html".
    for (std::size_t i = 0; i < want.size(); ++i) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["name"] = "Everything";
        for (const auto& [key, value] : want[i].items()) entry[key] = value;
        std::string href = want[i]["href"];
        entry["href"] =
            href == "../index.html" ? "everything/index.html" : "everything/archive/" + href;
        EXPECT_EQ(join["SearchData"][i], entry) << i;
    }
}

// Both folder names turn into "a_b", so they share one entry. "A b" comes first in byte order, so
// context and text are those of "a_b", while captions and their file names are gathered from both.
TEST_F(SearchData, SameHrefFromTwoFoldersKeepsTheLastTextAndAllCaptions) {
    Put("A b/[text].html", "first");
    Put("A b/one.jpg.txt", "one");
    Put("a_b/[text].html", "second");
    Put("a_b/two.jpg.txt", "two");
    WriteDataFiles(Archive(), "X", false);
    nlohmann::ordered_json list = ScriptList();
    ASSERT_EQ(list.size(), 1u) << list.dump(1);
    EXPECT_EQ(list[0]["href"], "a_b/index.html");
    EXPECT_EQ(list[0]["context"], "a_b");
    EXPECT_EQ(list[0]["text"], nlohmann::ordered_json({"second"}));
    EXPECT_EQ(list[0]["captions"], nlohmann::ordered_json({"one", "two"}));
    EXPECT_EQ(FileNames(), nlohmann::ordered_json::parse(
                               R"({"a_b/index.html": ["one.jpg", "two.jpg"]})"));
}

// The mark counts in any case and on a folder as well as on a caption file. The top page
// disappears altogether because its private caption was all it had, while "s/q" keeps its public
// text.
TEST_F(SearchData, PrivateItemsAreLeftOutOfAPublicBuildOnly) {
    Put("cover#priv.jpg.txt", "top private");
    Put("S/P #PRIV/[text].html", "private project");
    Put("S/Q/photo#Priv.jpg.txt", "private caption");
    Put("S/Q/[text].html", "public text");

    WriteDataFiles(Archive(), "X", true);
    EXPECT_EQ(Summary(), "s/q/index.html [\"public text\"][][]\n");

    // The same archive written again with private items shows that the first result came from the
    // switch and not from unreadable files.
    WriteDataFiles(Archive(), "X", false);
    EXPECT_EQ(Summary(),
              "../index.html [][][\"top private\"]\n"
              "s/p/index.html [\"private project\"][][]\n"
              "s/q/index.html [\"public text\"][][\"private caption\"]\n");
}

// Every file here is of a kind that gives no entry: empty, hidden, ending in capitals, the
// template itself, or a picture without a caption.
TEST_F(SearchData, NothingToCollectGivesEmptyLists) {
    const std::string wantJoin = Tabs(R"({
    "ArchiveName": "Empty One",
    "ArchiveDir": "empty_one",
    "SearchData": []
})");
    Put("[text].html", "");
    Put(".hidden.txt", "hidden");
    Put("NOTES.TXT", "capitals");
    Put("[captions-template].txt", "template");
    Put("S/P/photo.jpg", "picture");
    // Earlier files are replaced.
    std::ofstream(Site() + "/searchdata.js") << "old content, longer than the new one";
    // If the file were not cut to its new length, the end of the longer old text would still be
    // there.
    std::ofstream(Site() + "/searchdata.json") << "old content, longer than the new one";

    WriteDataFiles(Archive(), "Empty One", false);
    EXPECT_EQ(Read("searchdata.js"), "var searchdata = [];");
    EXPECT_EQ(Read("searchdata.json"), wantJoin);

    // A missing archive folder is read as an empty one.
    fs::remove(Site() + "/searchdata.js");
    // With the old script removed, the check below can only pass if this call writes it again.
    WriteDataFiles(root_ + "/no such archive", "Empty One", true);
    EXPECT_EQ(Read("searchdata.js"), "var searchdata = [];");
    EXPECT_EQ(Read("searchdata.json"), wantJoin);
}

// Between writings a text file is read again only when its size or time
// changed (or a new captions template makes every text count anew); a file
// whose time is about now is read every time.
TEST_F(SearchData, KeptTextsAreReadAgainOnlyWhenTheFileChanged) {
    Put("S/P/a.jpg.txt", "first");
    Put("S/P/b.jpg.txt", "Placeholder");
    Put("S/P/[text].html", "<p>page</p>");
    const fs::path caption = fs::path(Archive()) / "S/P/a.jpg.txt";
    // Five minutes back is far enough from now for the kept texts to be used at all.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    for (const char* name : {"S/P/a.jpg.txt", "S/P/b.jpg.txt", "S/P/[text].html"}) {
        fs::last_write_time(fs::path(Archive()) / name, old);
    }
    captionsTemplate_ = "Placeholder";
    // Lives across all the writings below; it is what carries a text from one call to the next.
    TextCache texts;
    // The template is looked up at each call, so a later change to captionsTemplate_ takes effect.
    auto write = [&] {
        EXPECT_FALSE(searchdata::WriteDataFiles(
            {Archive(), Site(), "X", captionsTemplate_, false, nullptr, &texts}));
        return Summary();
    };
    EXPECT_EQ(write(), "s/p/index.html [\"page\"][][\"first\"]\n");

    // Same size, same time: the kept text stands.
    std::ofstream(caption, std::ios::binary) << "fresh";
    // Writing moved the time forward, so it is set back. "fresh" is as long as "first", which
    // leaves neither size nor time to tell them apart.
    fs::last_write_time(caption, old);
    EXPECT_EQ(write(), "s/p/index.html [\"page\"][][\"first\"]\n");

    // One second is enough of a change, although the size is still the same.
    fs::last_write_time(caption, old + std::chrono::seconds(1));
    EXPECT_EQ(write(), "s/p/index.html [\"page\"][][\"fresh\"]\n");

    // The two captions change places: "fresh" now equals the template and drops out, while
    // "Placeholder" no longer does and appears.
    captionsTemplate_ = "fresh";
    EXPECT_EQ(write(), "s/p/index.html [\"page\"][][\"Placeholder\"]\n");

    // A file written just now may change again within its clock tick.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(caption, now);
    // This writing sees the file with its new time, so the next one finds the same size and time
    // as here.
    EXPECT_EQ(write(), "s/p/index.html [\"page\"][][\"Placeholder\"]\n");
    // Again five bytes, and the time is set back to the same value. The new text can only show up
    // if a file this recent is read regardless of what was kept.
    std::ofstream(caption, std::ios::binary) << "again";
    fs::last_write_time(caption, now);
    EXPECT_EQ(write(), "s/p/index.html [\"page\"][][\"again\",\"Placeholder\"]\n");
}

// The "name" field is missing rather than empty, and since the folder part is empty too, the
// address begins with a slash.
TEST_F(SearchData, EmptyArchiveNameLeavesTheNameOut) {
    Put("S/[text].html", "text");
    WriteDataFiles(Archive(), "", false);
    nlohmann::ordered_json join = JoinData();
    EXPECT_EQ(join["ArchiveDir"], "");
    ASSERT_EQ(join["SearchData"].size(), 1u);
    EXPECT_FALSE(join["SearchData"][0].contains("name"));
    EXPECT_EQ(join["SearchData"][0]["href"], "/archive/s/index.html");
}

TEST(SearchDataDeathTest, UnwritableSiteFolderEndsTheProgram) {
    // Starts the child by running the test program anew instead of going on from a fork, so
    // threads of earlier tests can't disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the child's error stream is matched, so messages are sent there, and the empty input
    // gives end of file to anything that waits for a key. If ExitOnFailure returned, the abort
    // would end the child by a signal and not with code 1. The pattern stops before the system's
    // own error text.
    EXPECT_EXIT(
        {
            std::istringstream none;
            std::cin.rdbuf(none.rdbuf());
            msg::SetSink([](std::string_view text) { std::cerr << text; });
            msg::ExitOnFailure(WriteDataFiles({"/nonexistent-searchdata-archive",
                                               "/nonexistent-searchdata-site", "X", "", false}));
            std::abort();  // not reached
        },
        ::testing::ExitedWithCode(1),
        "\n Error writing search file data: searchdata\\.js\n\n open "
        "/nonexistent-searchdata-site/searchdata\\.js: ");
}

// Each caption is listed in "searchfiles.js" with the web name of the file it belongs to, the
// name the file is published under before its extension is changed; the search data itself
// keeps its fields.
TEST_F(SearchData, EachCaptionNamesItsFileByWebName) {
    struct Case {
        const char* captionFile;
        const char* file;
    };
    // File names keep a leading number, unlike the folder "01 # Trips". Letters outside ASCII and
    // the apostrophe vanish while spaces become "_", which makes "caf_d_t". Only the final ".txt"
    // is taken off, so "notes.txt" belongs to "notes".
    const Case cases[] = {
        {"01 # Trips/Rome/forum.jpg.txt", "forum.jpg"},
        {"01 # Trips/Rome/03 Sea Horse.JPG.txt", "03_sea_horse.jpg"},
        {"01 # Trips/Rome/Fractal zoom.webm.txt", "fractal_zoom.webm"},
        {"01 # Trips/Rome/Caf\xC3\xA9 d'\xC3\x89t\xC3\xA9.mp3.txt", "caf_d_t.mp3"},
        {"01 # Trips/Rome/notes.txt", "notes"},
    };
    for (const Case& c : cases) {
        // Clears the previous case's caption, which would otherwise be listed under the same
        // address; Put creates the folders again.
        fs::remove_all(Archive());
        Put(c.captionFile, "caption of " + std::string(c.captionFile));
        WriteDataFiles(Archive(), "X", false);
        nlohmann::ordered_json list = ScriptList();
        ASSERT_EQ(list.size(), 1u) << c.captionFile;
        EXPECT_FALSE(list[0].contains("files")) << c.captionFile;
        // The inner pair starts with a string, so the braces make an object, whose value is a list
        // with one file name.
        EXPECT_EQ(FileNames(), nlohmann::ordered_json({{"trips/rome/index.html", {c.file}}}))
            << c.captionFile;
    }
}

}  // namespace
}  // namespace vantorel::searchdata
