// A release as the web reads it: sharing cards, the site address, sitemap,
// feed, robots.txt and the page for a missing address, and a release without
// private items that converts nothing the build already converted.

#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "e2e/fixtures.h"
#include "e2e/harness.h"

namespace vantorel::e2e {
namespace {

// Reads a sitemap and an Atom feed with real parsers: Python's XML parser with
// the two namespaces, and the feed parser Debian ships. Prints one line per
// finding, so the test can compare them.
const char kParseScript[] = R"PY(
import sys, xml.etree.ElementTree as ET
import feedparser
SM = "{http://www.sitemaps.org/schemas/sitemap/0.9}"
ATOM = "{http://www.w3.org/2005/Atom}"
sitemap, feed = sys.argv[1], sys.argv[2]
root = ET.parse(sitemap).getroot()
assert root.tag == SM + "urlset", root.tag
for url in root.findall(SM + "url"):
    lastmod = url.find(SM + "lastmod")
    print("url", url.find(SM + "loc").text, "dated" if lastmod is not None else "undated")
atom = ET.parse(feed).getroot()
assert atom.tag == ATOM + "feed", atom.tag
parsed = feedparser.parse(feed)
assert not parsed.bozo, parsed.bozo_exception
print("feed", parsed.feed.title, parsed.feed.link)
for e in parsed.entries:
    pictures = [l.href for l in e.links if l.rel == "enclosure"]
    print("entry", e.title, e.link, e.get("summary", "-"), pictures[0] if pictures else "-")
)PY";

class PublishTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bin = sb.root() / "bin";
        PrepareWorks(sb, bin, sb.root() / "opened");
        // Every conversion goes through the program's ffmpeg: count them.
        Sandbox::WriteScript(sb.programDir() / "resources/ffmpeg/ffmpeg",
                             "case \" $* \" in *\" -i \"*) echo run >> '" +
                                 (sb.root() / "ffmpeg-runs").string() +
                                 "';; esac\nexec ffmpeg \"$@\"");
        trips = sb.archivesDir() / "Trips";
        const fs::path rome = trips / "Places" / "Rome";
        MakeImage(rome / "forum.jpg", 1600, 1200);
        MakeImage(rome / "night#priv.jpg", 320, 240, "blue");
        WriteFile(rome / "[text].html",
                  "<h2>Rome</h2><p>Stones &amp; <b>light</b>, in \"May\".</p><script>x()</script>");
        MakeVideo(trips / "Places" / "Oslo" / "fjord.avi", 1);
        MakeImage(trips / "Places" / "Hidden #priv" / "secret.jpg", 320, 240, "green");
        WriteFile(trips / "Places" / "Hidden #priv" / "[text].html", "<p>Secret plans</p>");
        // At the archive's root no name is private: the home figure is published.
        MakeImage(trips / "Home#priv.jpg", 1200, 800, "yellow");
        // The projects' newest sources give the feed its order: Oslo is newer.
        fs::last_write_time(rome / "forum.jpg",
                            fs::file_time_type::clock::now() - std::chrono::hours(48));
    }

    int ffmpegRuns() const {
        std::string log = ReadFile(sb.root() / "ffmpeg-runs");
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }

    RunOutput Run(const std::vector<std::string>& args) { return sb.Run(args, "q\nq\n"); }

    fs::path OnlyRelease() {
        std::vector<fs::path> releases = ReleaseFolders(sb, true);
        EXPECT_EQ(releases.size(), 1u);
        return releases.empty() ? fs::path() : releases.back();
    }

    Sandbox sb;
    fs::path bin;
    fs::path trips;
};

// Every HTML file of a release, by its path in the release.
std::map<std::string, std::string> pagesOf(const fs::path& release) {
    std::map<std::string, std::string> pages;
    for (const auto& e : fs::recursive_directory_iterator(release)) {
        if (e.path().extension() == ".html") {
            pages[fs::relative(e.path(), release).string()] = ReadFile(e.path());
        }
    }
    return pages;
}

TEST_F(PublishTest, ReleaseWithAnAddressIsReadyForTheWeb) {
    RunOutput build = Run({"build", "Trips"});
    ASSERT_EQ(build.status, 0) << build.out;
    const int buildRuns = ffmpegRuns();
    ASSERT_GT(buildRuns, 0);
    const std::string config = ReadFile(trips / "archive.json");

    RunOutput r = Run({"release", "Trips", "--site-address", "https://example.org/trips"});
    ASSERT_EQ(r.status, 0) << r.out;
    // Private items left out, and still nothing converted again.
    EXPECT_NE(r.out.find("left out of the release"), std::string::npos) << r.out;
    EXPECT_EQ(ffmpegRuns(), buildRuns) << r.out;
    // The address is for this release only.
    EXPECT_EQ(ReadFile(trips / "archive.json"), config);
    // One warning names the settings still at their placeholder, and the file.
    EXPECT_NE(r.out.find(" set them in '" + (trips / "archive.json").string() +
                         "':\n * ArchiveDescription\n * ArchiveKeywords\n * ArchiveAuthor\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("No sitemap.xml"), std::string::npos) << r.out;

    const fs::path rel = OnlyRelease();
    ASSERT_FALSE(rel.empty());
    EXPECT_EQ(rel.filename().string().rfind("Trips#public-", 0), 0u) << rel;
    const std::map<std::string, std::string> pages = pagesOf(rel);
    for (const auto& [path, page] : pages) {
        EXPECT_EQ(page.find("content=\"...\""), std::string::npos) << path;
        EXPECT_EQ(page.find("secret"), std::string::npos) << path;
        EXPECT_EQ(page.find("night"), std::string::npos) << path;
        EXPECT_EQ(page.find("(@_"), std::string::npos) << path;
    }
    for (const auto& e : fs::recursive_directory_iterator(rel)) {
        EXPECT_EQ(e.path().string().find("hidden"), std::string::npos) << e.path();
        EXPECT_EQ(e.path().string().find("night"), std::string::npos) << e.path();
    }

    // The project's card: its own text as plain text, its picture absolute.
    const std::string& rome = pages.at("archive/places/rome/index.html");
    for (const std::string& meta : {
             std::string("<meta name=\"description\" content=\"Rome Stones &amp; light, in "
                         "&quot;May&quot;.\">"),
             std::string("<meta property=\"og:title\" content=\"Rome\">"),
             std::string("<link rel=\"canonical\" href=\"https://example.org/trips/archive/places/"
                         "rome/\">"),
             std::string("<meta property=\"og:image\" content=\"https://example.org/trips/archive/"
                         "places/rome/image/gallery/forum.jpg\">"),
             std::string("<meta property=\"og:image:width\" content=\"1600\">"),
             std::string("<meta property=\"og:image:height\" content=\"1200\">"),
             std::string("<meta name=\"twitter:card\" content=\"summary_large_image\">"),
         }) {
        EXPECT_NE(rome.find(meta), std::string::npos) << meta << "\n" << rome;
    }
    // A project without pictures shows its video's poster; the home page
    // carries the archive's name.
    EXPECT_NE(pages.at("archive/places/oslo/index.html")
                  .find("content=\"https://example.org/trips/archive/places/oslo/video/fjord.jpg\""),
              std::string::npos);
    EXPECT_NE(pages.at("index.html").find("<meta property=\"og:title\" content=\"Trips\">"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(rel / "archive" / "homepage.jpg"));
    EXPECT_NE(pages.at("index.html").find("archive/homepage.jpg"), std::string::npos);

    // The files for search engines and feed readers, read by real parsers.
    EXPECT_EQ(ReadFile(rel / "robots.txt"),
              "User-agent: *\nAllow: /\n\nSitemap: https://example.org/trips/sitemap.xml\n");
    const fs::path script = sb.root() / "parse.py";
    WriteFile(script, kParseScript);
    std::string parsed;
    ASSERT_EQ(RunTool({"/usr/bin/python3", script.string(), (rel / "sitemap.xml").string(),
                       (rel / "feed.xml").string()},
                      &parsed),
              0)
        << parsed;
    EXPECT_EQ(parsed,
              "url https://example.org/trips/ dated\n"
              "url https://example.org/trips/archive/ dated\n"
              "url https://example.org/trips/archive/places/ dated\n"
              "url https://example.org/trips/archive/places/oslo/ dated\n"
              "url https://example.org/trips/archive/places/rome/ dated\n"
              "feed Trips https://example.org/trips/\n"
              "entry Oslo https://example.org/trips/archive/places/oslo/ - "
              "https://example.org/trips/archive/places/oslo/video/fjord.jpg\n"
              "entry Rome https://example.org/trips/archive/places/rome/ "
              "Rome Stones & light, in \"May\". "
              "https://example.org/trips/archive/places/rome/image/gallery/forum.jpg\n");

    // The page for a missing address is drawn by the theme, its links absolute.
    const std::string& notFound = pages.at("404.html");
    EXPECT_NE(notFound.find("<title>Page not found · Trips</title>"), std::string::npos);
    EXPECT_NE(notFound.find("href=\"https://example.org/trips/asset/theme/css/base.css\""),
              std::string::npos);
    EXPECT_NE(notFound.find("<meta name=\"robots\" content=\"noindex\">"), std::string::npos);
    EXPECT_FALSE(fs::exists(sb.buildDir() / "404.html"));

    // The build folder still shows the whole site, private items included.
    EXPECT_NE(ReadFile(sb.buildDir() / "index.html"),
              ReadFile(sb.programDir() / "resources/service/noarchive.html"));
    EXPECT_TRUE(fs::exists(sb.siteDir() / "places" / "hidden" / "index.html"));
    EXPECT_NE(ReadFile(sb.siteDir() / "places" / "rome" / "index.html").find("night"),
              std::string::npos);
    EXPECT_NE(ReadFile(sb.siteDir() / "searchdata.json").find("Secret plans"), std::string::npos);
    EXPECT_EQ(ReadFile(rel / "archive" / "searchdata.json").find("Secret plans"),
              std::string::npos);

    // The next build has nothing to convert either.
    RunOutput next = Run({"build", "Trips"});
    ASSERT_EQ(next.status, 0) << next.out;
    EXPECT_EQ(ffmpegRuns(), buildRuns) << next.out;
}

TEST_F(PublishTest, WithoutAnAddressNoAbsoluteLinks) {
    RunOutput r = Run({"release", "Trips", "--with-private"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\n No sitemap.xml or feed.xml: set \"SiteAddress\" in '" +
                         (trips / "archive.json").string() +
                         "' (or release with --site-address URL) to have them.\n"),
              std::string::npos)
        << r.out;
    const fs::path rel = OnlyRelease();
    ASSERT_FALSE(rel.empty());
    EXPECT_FALSE(fs::exists(rel / "sitemap.xml"));
    EXPECT_FALSE(fs::exists(rel / "feed.xml"));
    EXPECT_EQ(ReadFile(rel / "robots.txt"), "User-agent: *\nAllow: /\n");
    const std::string rome = ReadFile(rel / "archive/places/rome/index.html");
    EXPECT_EQ(rome.find("og:url"), std::string::npos);
    EXPECT_EQ(rome.find("canonical"), std::string::npos);
    EXPECT_EQ(rome.find("og:image"), std::string::npos);
    EXPECT_NE(rome.find("<meta name=\"twitter:card\" content=\"summary\">"), std::string::npos);
    EXPECT_NE(ReadFile(rel / "404.html").find("href=\"/asset/theme/css/base.css\""),
              std::string::npos);
}

// The address in archive.json: used when set, refused when it is no web
// address; a file without it keeps its bytes.
TEST_F(PublishTest, SiteAddressSetting) {
    RunOutput r = Run({"build", "Trips"});
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string written = ReadFile(trips / "archive.json");
    EXPECT_EQ(written.find("SiteAddress"), std::string::npos) << written;
    r = Run({"build", "Trips"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(ReadFile(trips / "archive.json"), written);

    std::string config = written;
    config.insert(config.rfind('}'), ",\n\t\"SiteAddress\": \"javascript:alert(1)\"\n");
    WriteFile(trips / "archive.json", config);
    r = Run({"release", "Trips"});
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("'SiteAddress' value is not an absolute http:// or https:// address"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(ReleaseFolders(sb, true).empty());

    config = written;
    config.insert(config.rfind('}'), ",\n\t\"SiteAddress\": \"https://example.net/\"\n");
    WriteFile(trips / "archive.json", config);
    r = Run({"release", "Trips"});
    ASSERT_EQ(r.status, 0) << r.out;
    const fs::path rel = OnlyRelease();
    EXPECT_NE(ReadFile(rel / "index.html")
                  .find("<link rel=\"canonical\" href=\"https://example.net/\">"),
              std::string::npos);
    EXPECT_TRUE(fs::exists(rel / "feed.xml"));
    // Bad command lines end with status 2 before anything is built.
    r = Run({"release", "Trips", "--site-address", "example.net"});
    EXPECT_EQ(r.status, 2) << r.out;
}

}  // namespace
}  // namespace vantorel::e2e
