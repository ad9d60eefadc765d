// An archive received from someone else: links that lead out of it, text
// files far too large for a page, and names that carry terminal controls.

#include <algorithm>

#include <gtest/gtest.h>

#include "e2e/fixtures.h"

namespace vantorel::e2e {
namespace {

// Every regular file below `root`, links not followed.
std::vector<fs::path> filesBelow(const fs::path& root) {
    std::vector<fs::path> files;
    if (!fs::exists(root)) return files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.is_regular_file() && !e.is_symlink()) files.push_back(e.path());
    }
    return files;
}

// The files below the program's build folder and the releases folder.
std::vector<fs::path> publishedFiles(const ArchiveSandbox& a) {
    std::vector<fs::path> files = filesBelow(a.sb.buildDir());
    for (const fs::path& f : filesBelow(a.sb.worksDir() / "Releases")) files.push_back(f);
    return files;
}

std::string warning(const std::vector<std::string>& head, const std::vector<std::string>& items) {
    std::string s = "\n" + kWarningHeader + "\n";
    for (const std::string& line : head) s += line + "\n";
    for (const std::string& item : items) s += " * " + item + "\n";
    return s + kStarRule + "\n\n";
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class ForeignArchiveTest : public ::testing::Test {
  protected:
    ArchiveSandbox a;
};

// Links to files outside the archive reach neither the site, its search data
// nor the release, and are named in a warning after each run; a link inside
// the archive is published as its target, a dangling link is no file.
TEST_F(ForeignArchiveTest, LinksOutOfTheArchiveAreSkippedAndNamed) {
    fs::path outside = a.sb.home() / "private";
    WriteFile(outside / "id_rsa", "SECRET-KEY-0001");
    WriteFile(outside / "notes.txt", "SECRET-CAPTION-0002");
    WriteFile(outside / "text.html", "<p>SECRET-TEXT-0003</p>");
    WriteFile(outside / "content.html", "<p>SECRET-CONTENT-0004</p>");
    WriteFile(outside / "tags.txt", "#SECRET-TAG-0005");
    WriteFile(outside / "folder" / "inner.pdf", "SECRET-FOLDER-0006");
    MakeImage(outside / "figure.jpg", 40, 30, "green");
    MakeImage(outside / "poster.jpg", 64, 48, "blue");
    // Beside the archive, its name beginning with the archive's name.
    WriteFile(a.sb.archivesDir() / "Solo.pdf", "SECRET-SIBLING-0007");

    const fs::path section = a.archive / "01 Trips";
    MakeImage(a.project / "photo.jpg", 40, 30);
    MakeVideo(a.project / "clip.mp4", 0.5);
    WriteFile(a.project / "guide.pdf", "%PDF guide");
    fs::create_symlink(outside / "id_rsa", a.project / "notes.pdf");
    fs::create_symlink(outside / "notes.txt", a.project / "photo.jpg.txt");
    fs::create_symlink(outside / "poster.jpg", a.project / "clip.mp4-videoposter.jpg");
    fs::create_symlink(outside / "content.html", a.project / "[content].html");
    fs::create_symlink(outside / "tags.txt", a.project / "[tags].txt");
    fs::create_symlink(outside / "text.html", section / "[text].html");
    fs::create_symlink(outside / "folder", a.archive / "02 Away");
    fs::create_symlink(outside / "figure.jpg", a.archive / "home.jpg");
    fs::create_symlink(a.sb.archivesDir() / "Solo.pdf", a.project / "near.pdf");
    fs::create_symlink("guide.pdf", a.project / "alias.pdf");
    fs::create_symlink(outside / "nowhere.pdf", a.project / "ghost.pdf");

    // A build, then a release from the live options.
    RunOutput r = a.Start("\nr\n\n");
    ASSERT_EQ(r.status, 0) << r.out;

    const std::string links = warning(
        {" Link/s pointing outside the archive folder", " have been skipped (not published):"},
        {
            "/Solo/01 Trips/Rome/[content].html",
            "/Solo/01 Trips/Rome/[tags].txt",
            "/Solo/01 Trips/Rome/clip.mp4-videoposter.jpg",
            "/Solo/01 Trips/Rome/near.pdf",
            "/Solo/01 Trips/Rome/notes.pdf",
            "/Solo/01 Trips/Rome/photo.jpg.txt",
            "/Solo/01 Trips/[text].html",
            "/Solo/02 Away",
            "/Solo/home.jpg",
        });
    EXPECT_EQ(count(r.out, links), 2u) << r.out;  // after the build and after the release
    EXPECT_EQ(r.out.find("ghost.pdf"), std::string::npos) << r.out;
    const std::string lines = BuildLines(r.out);
    EXPECT_NE(lines.find("        doc: alias.pdf *set\n"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("notes.pdf"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("near.pdf"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("[Homepage]"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("Away"), std::string::npos) << lines;

    // Nothing from outside in any file written, the release included.
    std::vector<fs::path> files = publishedFiles(a);
    ASSERT_FALSE(filesBelow(a.sb.worksDir() / "Releases").empty()) << r.out;
    for (const fs::path& f : files) {
        EXPECT_EQ(ReadFile(f).find("SECRET-"), std::string::npos) << f;
        EXPECT_NE(f.filename().string(), "notes.pdf") << f;
        EXPECT_NE(f.filename().string(), "near.pdf") << f;
    }
    EXPECT_EQ(ReadFile(a.siteProject / "document" / "alias.pdf"), "%PDF guide");
    // The poster was made from the video, not taken from the blue picture.
    EXPECT_NE(lines.find("      video: clip.mp4 *set (create poster)\n"), std::string::npos)
        << lines;
    fs::path poster = a.siteProject / "video" / "clip.jpg";
    ASSERT_TRUE(fs::exists(poster)) << r.out;
    EXPECT_FALSE(HasPixel(poster, 0, 0, 255));
    // No placeholder caption was made for the foreign home figure.
    EXPECT_FALSE(fs::exists(a.archive / "home.jpg.txt"));
    EXPECT_TRUE(fs::is_symlink(a.project / "photo.jpg.txt"));
}

// A link in a project to a folder, inside the archive or not, and a cycle of
// links are no files: they are skipped with the warning of the links out of
// the archive, and the build goes on. A real folder there goes unsaid.
TEST_F(ForeignArchiveTest, LinksToFoldersAndCyclesInAProjectAreSkipped) {
    MakeImage(a.project / "photo.jpg", 40, 30);
    WriteFile(a.archive / "03 Chain" / "Links" / "chain.pdf", "%PDF chain");
    WriteFile(a.project / "inner" / "deep.pdf", "%PDF deep");
    fs::create_symlink("../../03 Chain", a.project / "More pictures");
    fs::create_symlink(".", a.project / "self");
    fs::create_symlink(a.sb.home(), a.project / "home");
    fs::create_symlink("loop-b", a.project / "loop-a.pdf");
    fs::create_symlink("loop-a.pdf", a.project / "loop-b");

    for (int run = 0; run < 2; ++run) {
        RunOutput r = a.Start();
        ASSERT_EQ(r.status, 0) << r.out;
        const std::string links = warning(
            {" Link/s pointing outside the archive folder", " have been skipped (not published):"},
            {"/Solo/01 Trips/Rome/More pictures", "/Solo/01 Trips/Rome/home",
             "/Solo/01 Trips/Rome/loop-a.pdf", "/Solo/01 Trips/Rome/loop-b",
             "/Solo/01 Trips/Rome/self"});  // in the order of the archive's walk
        EXPECT_NE(r.out.find(links), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("deep.pdf"), std::string::npos) << r.out;
        if (run == 0) {
            const std::string lines = BuildLines(r.out);
            EXPECT_NE(lines.find("      image: photo.jpg"), std::string::npos) << lines;
            EXPECT_NE(lines.find("        doc: chain.pdf *set\n"), std::string::npos) << lines;
        }
    }
    EXPECT_TRUE(fs::exists(a.siteProject / "image" / "gallery" / "photo.jpg"));
}

// Caption, page text, additional content and tag list files over 1 MiB are
// left out, named in a warning; pages, logs and search data stay small.
TEST_F(ForeignArchiveTest, TextFilesOverTheLimitAreLeftOut) {
    const std::size_t over = (std::size_t{1} << 20) + 1;
    auto big = [over](const std::string& head) {
        std::string text = head + "\n";
        text.resize(over, 'x');
        return text;
    };
    MakeImage(a.project / "photo.jpg", 40, 30);
    WriteFile(a.project / "photo.jpg.txt", big("BIG-CAPTION"));
    WriteFile(a.project / "guide.pdf", "%PDF guide");
    WriteFile(a.project / "guide.pdf.txt", "Small caption");
    WriteFile(a.project / "[text].html", big("<p>BIG-TEXT</p>"));
    WriteFile(a.project / "[content].html", big("<p>BIG-CONTENT</p>"));
    WriteFile(a.project / "[tags].txt", big("#BIG-TAG"));
    WriteFile(a.archive / "01 Trips" / "[content].html", "<p>Small content</p>");

    RunOutput r = a.Start("\nr\n\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string large =
        warning({" Text file/s larger than 1 MB", " have been left out of the site:"},
                {
                    "/Solo/01 Trips/Rome/[content].html",
                    "/Solo/01 Trips/Rome/[tags].txt",
                    "/Solo/01 Trips/Rome/[text].html",
                    "/Solo/01 Trips/Rome/photo.jpg.txt",
                });
    EXPECT_EQ(count(r.out, large), 2u) << r.out.substr(0, 20000);

    std::vector<fs::path> files = publishedFiles(a);
    ASSERT_FALSE(filesBelow(a.sb.worksDir() / "Releases").empty()) << r.out.substr(0, 20000);
    for (const fs::path& f : files) {
        EXPECT_LT(fs::file_size(f), 256u * 1024) << f;
        EXPECT_EQ(ReadFile(f).find("BIG-"), std::string::npos) << f;
    }
    // Small texts beside them are still used.
    EXPECT_NE(ReadFile(a.siteProject / "index.html").find("Small caption"), std::string::npos);
    EXPECT_NE(ReadFile(a.sb.siteDir() / "01_trips" / "index.html").find("Small content"),
              std::string::npos);
    EXPECT_NE(ReadFile(a.sb.siteDir() / "searchdata.js").find("Small caption"), std::string::npos);
}

// Names with terminal controls are shown escaped on the console, while the
// site keeps the real names.
TEST_F(ForeignArchiveTest, ControlCharactersInNamesAreShownEscaped) {
    const std::string title =
        "a\x1b]0;pwned\x07"
        "b.jpg";
    const std::string fake = "x\nBuild done.pdf";
    const std::string clear =
        "c\x1b[2J\x9b"
        "1m\xc2\x9d.pdf";
    MakeImage(a.project / title, 40, 30);
    WriteFile(a.project / fake, "%PDF fake");
    WriteFile(a.project / clear, "%PDF clear");
    WriteFile(a.project / "caf\xc3\xa9 \\ plain.pdf", "%PDF plain");

    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string lines = BuildLines(r.out);
    EXPECT_NE(lines.find("      image: a\\x1b]0;pwned\\x07b.jpg *"), std::string::npos) << lines;
    EXPECT_NE(lines.find("        doc: x\\nBuild done.pdf *set\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("        doc: c\\x1b[2J\\x9b1m\\u009d.pdf *set\n"), std::string::npos)
        << lines;
    // An ordinary name, backslash and accent included, is printed as it is.
    EXPECT_NE(lines.find("        doc: caf\xc3\xa9 \\ plain.pdf *set\n"), std::string::npos)
        << lines;
    auto control = std::find_if(r.out.begin(), r.out.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte != '\n' && (byte < 0x20 || byte == 0x7f || byte == 0x9b);
    });
    EXPECT_EQ(control, r.out.end()) << "at " << (control - r.out.begin()) << ": " << r.out;
    EXPECT_EQ(r.out.find("\nBuild done"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("\xc2\x9d"), std::string::npos) << r.out;

    // The page and the log keep the real names.
    std::string page = ReadFile(a.siteProject / "index.html");
    EXPECT_NE(page.find(fake), std::string::npos);
    EXPECT_EQ(a.Entry(title)["SourcePath"], (a.project / title).string());
}

}  // namespace
}  // namespace vantorel::e2e
