// Caption files through the real program: what reaches the build log and the
// pages, how edits are picked up without converting media again, and which
// caption files the program creates and removes on its own.

#include <gtest/gtest.h>

#include "e2e/fixtures.h"

namespace vantorel::e2e {
namespace {

// Drives the program against a one-project archive and compares its console text, build log
// entries and pages with exact expectations. The first test starts the program anew after a group
// of file changes; the second keeps one process alive and triggers updates through its options.
// Both let the archive, site and log carry over from step to step, so a step relies on the state
// the one before it left and the steps cannot be reordered. The constant below is the whole build
// output of an update that converts no media, so an exact match with it also proves that nothing
// else was printed.
const std::string kSectionLines = " [Section] 01 Trips\n   [Project] Rome\n";

// Builds the complete report, including the singular or plural form: one item gives "1 orphan
// file", two give "2 orphan files". It ends with a blank line, so the next expected message can be
// appended directly.
std::string orphanInfo(const std::vector<std::string>& items) {
    std::string s = kInfoHeader + "\n The archive folder contains " + std::to_string(items.size()) +
                    " orphan file" + (items.size() > 1 ? "s" : "") + "\n";
    for (const auto& item : items) s += " * " + item + "\n";
    return s + kStarRule + "\n\n";
}

// A missing log entry yields "<no entry>" instead of an empty string. Otherwise a file that was
// never logged would pass a check for an empty title. A missing key inside the template does yield
// an empty string.
std::string value(const nlohmann::json& entry, const std::string& key) {
    if (!entry.is_object() || !entry.contains("Template")) return "<no entry>";
    return entry["Template"].value(key, "");
}

class CaptionTest : public ::testing::Test {
  protected:
    // Replaces the whole configuration. The tests call it before their first start, because a
    // later write counts as a hand edit and leads to a full build.
    void Config(const std::string& json) { WriteFile(a.archive / "archive.json", json); }
    ArchiveSandbox a;
};

TEST_F(CaptionTest, CaptionsReachTheLogAndThePageAndEditsAreReadAgain) {
    // With placeholders off, nocap.pdf really stays without a caption file until the test writes
    // one.
    Config(R"({"EnableEmptyCaptions": false})");
    MakeImage(a.project / "sunset.jpg", 60, 80);
    // Mixes CRLF ends, runs of spaces and trailing blank lines. The first line becomes the title,
    // inner spaces shrink to one, the blank line between paragraphs becomes "<br><br>", and the
    // blank lines at the end vanish.
    WriteFile(a.project / "sunset.jpg.txt",
              "Sunset over \"the\" bay\r\nTaken in   May\r\n\r\nSecond   paragraph\r\n\r\n\r\n");
    // The first line of a caption is the title and the rest, joined with "<br>", the description.
    // A lone CR counts as a space, not as a line end, so "Title\rwith CR" stays one title. In
    // spaces.pdf the two blank lines after the title survive as "<br><br>last". Double quotes turn
    // into &quot; even inside a tag, while angle brackets and ampersands pass unchanged.
    struct Case {
        std::string file;
        std::optional<std::string> caption;  // none: no caption file
        std::string title, description;
        // Cannot be derived from the texts: blank.pdf has a caption file with only white space and
        // is logged, yet its title and description are as empty as those of empty.pdf, which is
        // not.
        bool logged;  // CaptionPath and CaptionTime in the log
    } cases[] = {
        {"crlf.pdf", "Title A\r\nLine one\r\nLine two\r\n", "Title A", "Line one<br>Line two",
         true},
        {"lonecr.pdf", "Title\rwith CR\nDesc\rpart\n", "Title with CR", "Desc part", true},
        {"quotes.pdf", "Say \"hi\"\n\"Quoted\" text", "Say &quot;hi&quot;",
         "&quot;Quoted&quot; text", true},
        {"markup.pdf", "<b>Bold</b> & co\n<a href=\"x\">link</a>", "<b>Bold</b> & co",
         "<a href=&quot;x&quot;>link</a>", true},
        {"spaces.pdf", "  Tabbed\t\ttitle  \n\n\nlast", "Tabbed title", "<br><br>last", true},
        {"blank.pdf", "   \r\n  \n\n", "", "", true},
        {"empty.pdf", "", "", "", false},
        {"nocap.pdf", std::nullopt, "", "", false},
    };
    for (const Case& c : cases) {
        WriteFile(a.project / c.file, "%PDF-1.4 " + c.file);
        // An empty string still creates a file, which keeps empty.pdf distinct from nocap.pdf.
        if (c.caption) WriteFile(a.project / (c.file + ".txt"), *c.caption);
    }
    WriteFile(a.project / "latin1.pdf", "%PDF-1.4");
    // Holds bytes that are invalid UTF-8: lone Latin-1 letters, 0xFF 0xFE, and a lead byte cut off
    // at the end of the file. They must not make the JSON files invalid.
    WriteFile(a.project / "latin1.pdf.txt", "Caf\xe9 cr\xe8me \"x\"\n\xff\xfe bytes\r\nend\xc3");
    WriteFile(a.project / "kept.pdf", "%PDF-1.4");
    WriteFile(a.project / "kept.pdf.txt", "Kept words");
    WriteFile(a.project / "gone.pdf", "%PDF-1.4");

    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    // Proves that the image was converted once, which gives its absence from the next start's
    // output a meaning.
    ASSERT_NE(BuildLines(r.out).find("      image: sunset.jpg *set\n"), std::string::npos) << r.out;

    nlohmann::json sunset = a.Entry("sunset.jpg");
    EXPECT_EQ(value(sunset, "FileTitle"), "Sunset over &quot;the&quot; bay");
    EXPECT_EQ(value(sunset, "FileDescription"), "Taken in May<br><br>Second paragraph");
    EXPECT_EQ(value(sunset, "FileCaption"),
              "Sunset over &quot;the&quot; bay<br>Taken in May<br><br>Second paragraph");
    EXPECT_EQ(sunset["CaptionPath"], (a.project / "sunset.jpg.txt").string());
    EXPECT_TRUE(sunset.contains("CaptionTime"));
    for (const Case& c : cases) {
        nlohmann::json e = a.Entry(c.file);
        // The full caption has no dangling "<br>" when there is no description.
        std::string caption = c.description.empty() ? c.title : c.title + "<br>" + c.description;
        EXPECT_EQ(value(e, "FileTitle"), c.title) << c.file;
        EXPECT_EQ(value(e, "FileDescription"), c.description) << c.file;
        EXPECT_EQ(value(e, "FileCaption"), caption) << c.file;
        EXPECT_EQ(e.contains("CaptionPath"), c.logged) << c.file;
        EXPECT_EQ(e.contains("CaptionTime"), c.logged) << c.file;
    }
    // Only the part before the invalid byte is compared, which leaves open how that byte is
    // replaced.
    EXPECT_EQ(value(a.Entry("latin1.pdf"), "FileTitle").substr(0, 3), "Caf");

    // The page shows the caption; every JSON file stays valid UTF-8.
    std::string page = ReadFile(a.siteProject / "index.html");
    EXPECT_NE(page.find("Sunset over &quot;the&quot; bay"), std::string::npos);
    EXPECT_NE(page.find("Taken in May<br><br>Second paragraph"), std::string::npos);
    EXPECT_NE(page.find("<b>Bold</b> & co"), std::string::npos);
    for (const char* name : {"build.json", "searchdata.json", "time.json", "searchdata.js"}) {
        std::string text = ReadFile(a.sb.siteDir() / name);
        EXPECT_TRUE(ValidUtf8(text)) << name;
        // searchdata.js is a script and not a JSON document, so only its encoding is checked.
        if (fs::path(name).extension() == ".json") {
            EXPECT_TRUE(nlohmann::json::accept(text)) << name;
        }
    }

    // Only caption files edited: no media line, the page follows. A caption
    // written where there was none is taken silently; a removed one is dropped.
    long long galleryTime = ModTimeNs(a.siteProject / "image" / "gallery" / "sunset.jpg");
    WriteFile(a.project / "sunset.jpg.txt", "Evening glow\nNew words");
    WriteFile(a.project / "nocap.pdf.txt", "Now written");
    fs::remove(a.project / "crlf.pdf.txt");
    r = a.Start();
    // The exact match shows that the added caption of nocap.pdf and the removed one of crlf.pdf
    // print nothing.
    EXPECT_EQ(BuildLines(r.out), " * Update caption: sunset.jpg.txt\n" + kSectionLines) << r.out;
    EXPECT_EQ(ModTimeNs(a.siteProject / "image" / "gallery" / "sunset.jpg"), galleryTime);
    // The earlier value is a copy from the first log and has to be fetched again.
    sunset = a.Entry("sunset.jpg");
    EXPECT_EQ(value(sunset, "FileCaption"), "Evening glow<br>New words");
    page = ReadFile(a.siteProject / "index.html");
    EXPECT_NE(page.find("Evening glow"), std::string::npos);
    EXPECT_EQ(page.find("Sunset over"), std::string::npos);
    EXPECT_EQ(value(a.Entry("nocap.pdf"), "FileTitle"), "Now written");
    EXPECT_EQ(a.Entry("nocap.pdf")["CaptionPath"], (a.project / "nocap.pdf.txt").string());
    nlohmann::json crlf = a.Entry("crlf.pdf");
    // An empty string, and not "<no entry>", shows that the document itself stays in the log
    // without its caption.
    EXPECT_EQ(value(crlf, "FileTitle"), "");
    EXPECT_FALSE(crlf.contains("CaptionPath"));
    EXPECT_FALSE(crlf.contains("CaptionTime"));

    // Sources deleted: an empty caption beside one goes, a written one stays
    // and is reported.
    WriteFile(a.project / "gone.pdf.txt", "");
    // No start happens between writing the empty caption and deleting its source, so the program
    // first meets that caption when its file is already gone.
    fs::remove(a.project / "gone.pdf");
    fs::remove(a.project / "kept.pdf");
    r = a.Start();
    EXPECT_EQ(BuildLines(r.out), kSectionLines) << r.out;
    // Orphans are named by a path that begins with the archive's name. The removed empty caption
    // must not be listed.
    EXPECT_EQ(Warnings(r.out),
              orphanInfo({"/Solo/01 Trips/Rome/kept.pdf.txt"}) + kMissingHomeFigure)
        << r.out;
    EXPECT_FALSE(fs::exists(a.project / "gone.pdf.txt"));
    EXPECT_EQ(ReadFile(a.project / "kept.pdf.txt"), "Kept words");
    EXPECT_FALSE(a.Entry("kept.pdf").is_object());
    EXPECT_FALSE(fs::exists(a.siteProject / "document" / "kept.pdf"));
}

TEST_F(CaptionTest, PlaceholdersFollowTheSettingAndUserCaptionsSurvive) {
    Config(R"({"EnableEmptyCaptions": true})");
    const std::string firstTemplate = "Write a caption\n";
    WriteFile(a.archive / "[captions-template].txt", firstTemplate);
    // Of the files set up here, only those directly in the project or the archive folder can get a
    // placeholder. Names in square brackets, hidden files, files loose in a section and files in a
    // project's subfolder get none.
    WriteFile(a.archive / "[text].html", "<p>Home</p>");
    WriteFile(a.archive / "readme.pdf", "%PDF-1.4");
    WriteFile(a.archive / "01 Trips" / "loose.pdf", "%PDF-1.4");
    WriteFile(a.project / "a.pdf", "%PDF-1.4 a");
    WriteFile(a.project / "b.pdf", "%PDF-1.4 b");
    const std::string userCaption = "My own words\nabout b";
    WriteFile(a.project / "b.pdf.txt", userCaption);
    WriteFile(a.project / "[menu].html", "<nav>menu</nav>");
    WriteFile(a.project / "[tags].txt", "");
    WriteFile(a.project / ".hidden.pdf", "%PDF-1.4");
    WriteFile(a.project / "extra" / "deep.pdf", "%PDF-1.4");

    LiveProcess p(a.sb, {});
    p.Send("\n");
    ASSERT_TRUE(p.WaitFor(kOptionsPrompt)) << p.Output();
    // The option names what it will do next, so it reads "disable" while placeholders are on.
    EXPECT_NE(p.Output().find(" c : disable template caption files\n"), std::string::npos);

    // Runs one live option and returns what it printed once the options show again.
    auto option = [&](const std::string& input) {
        // The output keeps growing and repeats the same texts, so the search starts at what was
        // printed after this input. Waiting for the update heading first, and then for the prompt
        // behind it, keeps a prompt shown before the update from ending the wait too early.
        std::size_t mark = p.Output().size();
        p.Send(input);
        // EXPECT is used because the fatal ASSERT macros of GoogleTest cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(p.WaitFor(" Update 'Solo' changes\n", std::chrono::seconds(60), mark));
        std::size_t head = p.Output().find(" Update 'Solo' changes\n", mark);
        EXPECT_TRUE(p.WaitFor(kOptionsPrompt, std::chrono::seconds(60), head));
        return p.Output().substr(mark);
    };
    auto placeholders = [&](const std::string& text) {
        for (const fs::path& file : {a.project / "a.pdf.txt", a.archive / "readme.pdf.txt"}) {
            EXPECT_EQ(ReadFile(file), text) << file;
            EXPECT_TRUE(fs::exists(file)) << file;
        }
        for (const fs::path& file :
             {a.project / "[menu].html.txt", a.project / ".hidden.pdf.txt",
              a.project / "[tags].txt.txt", a.project / "extra" / "deep.pdf.txt",
              a.archive / "01 Trips" / "loose.pdf.txt", a.archive / "[text].html.txt",
              a.archive / "archive.json.txt", a.archive / "[captions-template].txt.txt"}) {
            EXPECT_FALSE(fs::exists(file)) << file;
        }
    };
    // By content both files look like untouched placeholders: one equals the template because it
    // is the template, the other is empty. A cleanup that compared content alone would delete
    // them.
    auto specialsKept = [&] {
        EXPECT_TRUE(fs::exists(a.project / "[tags].txt"));
        EXPECT_TRUE(fs::exists(a.archive / "[captions-template].txt"));
    };
    placeholders(firstTemplate);
    EXPECT_EQ(ReadFile(a.project / "b.pdf.txt"), userCaption);

    // Off: the placeholders go, the template file and the tags stay even
    // though they count as untouched.
    std::string out = option("c\n");
    EXPECT_NE(out.find(" c : enable template caption files\n"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(a.project / "a.pdf.txt"));
    EXPECT_FALSE(fs::exists(a.archive / "readme.pdf.txt"));
    EXPECT_EQ(ReadFile(a.project / "b.pdf.txt"), userCaption);
    specialsKept();
    // The configuration began with true, so this shows that the option was saved to disk.
    EXPECT_NE(ReadFile(a.archive / "archive.json").find("\"EnableEmptyCaptions\": false"),
              std::string::npos);

    // A new file while off gets no placeholder.
    WriteFile(a.project / "new.pdf", "%PDF-1.4 new");
    out = option("\n");
    // Only new.pdf is converted, so the program's own write to the configuration does not cause a
    // full build as a hand edit would.
    EXPECT_EQ(BuildLines(out), kSectionLines + "        doc: new.pdf *set\n") << out;
    EXPECT_FALSE(fs::exists(a.project / "new.pdf.txt"));

    // On again: placeholders for every file without a caption; a placeholder
    // equal to the template is no caption.
    out = option("c\n");
    EXPECT_NE(out.find(" c : disable template caption files\n"), std::string::npos) << out;
    placeholders(firstTemplate);
    EXPECT_EQ(ReadFile(a.project / "new.pdf.txt"), firstTemplate);
    EXPECT_EQ(ReadFile(a.project / "b.pdf.txt"), userCaption);
    nlohmann::json aEntry = a.Entry("a.pdf");
    EXPECT_FALSE(aEntry.contains("CaptionPath"));
    EXPECT_EQ(value(aEntry, "FileTitle"), "");
    EXPECT_EQ(value(a.Entry("b.pdf"), "FileTitle"), "My own words");

    // A new template replaces the placeholders, not the user's caption.
    const std::string secondTemplate = "Describe it\n";
    // The existing placeholders still hold the first template's text. They have to be recognised
    // by it after the template has changed, or "Write a caption" would turn into the title of
    // a.pdf.
    WriteFile(a.archive / "[captions-template].txt", secondTemplate);
    out = option("\n");
    EXPECT_EQ(BuildLines(out), kSectionLines) << out;
    placeholders(secondTemplate);
    EXPECT_EQ(ReadFile(a.project / "new.pdf.txt"), secondTemplate);
    EXPECT_EQ(ReadFile(a.project / "b.pdf.txt"), userCaption);
    EXPECT_EQ(ReadFile(a.archive / "[captions-template].txt"), secondTemplate);
    specialsKept();

    // An edited caption is refreshed in an update.
    const std::string edited = "Fresh words\nabout b";
    WriteFile(a.project / "b.pdf.txt", edited);
    out = option("\n");
    // Unlike a replaced placeholder, an edited caption is announced, and its document is not
    // converted again.
    EXPECT_EQ(BuildLines(out), " * Update caption: b.pdf.txt\n" + kSectionLines) << out;
    EXPECT_EQ(value(a.Entry("b.pdf"), "FileCaption"), "Fresh words<br>about b");

    // Files deleted: the placeholder goes, the user's caption stays as an orphan.
    fs::remove(a.project / "a.pdf");
    fs::remove(a.project / "b.pdf");
    out = option("\n");
    EXPECT_EQ(Warnings(out), orphanInfo({"/Solo/01 Trips/Rome/b.pdf.txt"}) + kMissingHomeFigure)
        << out;
    EXPECT_FALSE(fs::exists(a.project / "a.pdf.txt"));
    EXPECT_EQ(ReadFile(a.project / "b.pdf.txt"), edited);
    specialsKept();

    // The file restored: its caption is back on the page.
    WriteFile(a.project / "b.pdf", "%PDF-1.4 b");
    out = option("\n");
    // The restored file is converted like a new one, and its waiting caption is read without an
    // update message.
    EXPECT_EQ(BuildLines(out), kSectionLines + "        doc: b.pdf *set\n") << out;
    EXPECT_EQ(Warnings(out), kMissingHomeFigure) << out;
    EXPECT_EQ(value(a.Entry("b.pdf"), "FileTitle"), "Fresh words");
    EXPECT_NE(ReadFile(a.siteProject / "index.html").find("Fresh words"), std::string::npos);
    EXPECT_EQ(ReadFile(a.project / "b.pdf.txt"), edited);

    // The captions are checked once more after the exit, since shutting down must not touch them
    // either.
    EXPECT_EQ(p.Finish(), 0);
    EXPECT_EQ(ReadFile(a.project / "b.pdf.txt"), edited);
    specialsKept();
}

}  // namespace
}  // namespace vantorel::e2e
