// Pictures offered at several sizes: WebP copies made only for a theme whose
// templates ask for them, the srcset texts the pages get, and copies that
// follow their source, a change of theme and a release.

#include <gtest/gtest.h>

#include <re2/re2.h>

#include <set>

#include "e2e/fixtures.h"

namespace vantorel::e2e {
namespace {

// Picture templates written for the old placeholders only.
const std::map<std::string, std::string> kOldTemplates = {
    {"project_gallery_item.tpl", "<img src=\"(@_FILE_THUMBNAIL_REF_@)\">\n"},
    {"project_gallery_wrapper.tpl", "{@_TPL_GALLERY_ITEMS_@}"},
    {"project_gallery_oneimage.tpl", "<img src=\"(@_FILE_GALLERY_REF_@)\">\n"},
    {"home_file_image.tpl", "<img src=\"(@_FILE_REF_@)\">\n"},
    {"section_item.tpl", "<img src=\"(@_PROJECT_IMAGE_REF_@)\">\n"},
};

// The same, showing every srcset value in attributes easy to read back.
const std::map<std::string, std::string> kSizedTemplates = {
    {"project_gallery_item.tpl",
     "<img src=\"(@_FILE_THUMBNAIL_REF_@)\" data-srcset=\"(@_FILE_SRCSET_@)\" "
     "data-type=\"(@_FILE_SRCSET_TYPE_@)\" data-fallback=\"(@_FILE_FALLBACK_SRCSET_@)\">\n"},
    {"project_gallery_wrapper.tpl", "{@_TPL_GALLERY_ITEMS_@}"},
    {"project_gallery_oneimage.tpl",
     "<img src=\"(@_FILE_GALLERY_REF_@)\" data-srcset=\"(@_FILE_SRCSET_@)\" "
     "data-type=\"(@_FILE_SRCSET_TYPE_@)\" data-fallback=\"(@_FILE_FALLBACK_SRCSET_@)\">\n"},
    {"home_file_image.tpl",
     "<img src=\"(@_FILE_REF_@)\" data-srcset=\"(@_FILE_SRCSET_@)\" "
     "data-type=\"(@_FILE_SRCSET_TYPE_@)\" data-fallback=\"(@_FILE_FALLBACK_SRCSET_@)\" "
     "width=\"(@_FILE_WIDTH_@)\" height=\"(@_FILE_HEIGHT_@)\">\n"},
    {"section_item.tpl",
     "<img src=\"(@_PROJECT_IMAGE_REF_@)\" data-srcset=\"(@_PROJECT_IMAGE_SRCSET_@)\" "
     "data-type=\"(@_PROJECT_IMAGE_SRCSET_TYPE_@)\" "
     "data-fallback=\"(@_PROJECT_IMAGE_FALLBACK_SRCSET_@)\">\n"},
};

// The (srcset, type, fallback) of every picture of a page, in page order.
std::vector<std::array<std::string, 3>> Srcsets(const fs::path& page) {
    std::vector<std::array<std::string, 3>> found;
    std::string text = ReadFile(page);
    re2::StringPiece in(text);
    std::string srcset, type, fallback;
    while (re2::RE2::FindAndConsume(
        &in, R"re(data-srcset="([^"]*)" data-type="([^"]*)" data-fallback="([^"]*)")re", &srcset,
        &type, &fallback)) {
        found.push_back({srcset, type, fallback});
    }
    return found;
}

// Every file below `root`, relative to it.
std::set<std::string> FilesBelow(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        files.insert(fs::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
    }
    return files;
}

std::string PixelFormat(const fs::path& file) {
    std::string out;
    RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=pix_fmt", "-of", "csv=p=0",
             file.string()},
            &out);
    return out.substr(0, out.find('\n'));
}

class PictureSizesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(a.archive / "archive.json",
                  R"({"EnableEmptyCaptions": false, "ConvertPNG": false})");
        MakeImage(a.project / "1 wide.jpg", 1600, 1000, "red");
        ASSERT_EQ(RunTool({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                           "color=c=blue@0.5:s=300x900,format=rgba", "-frames:v", "1",
                           (a.project / "2 tall.png").string()}),
                  0);
        MakeImage(a.project / "3 small.jpg", 150, 100, "green");
        WriteFile(a.project / "4 logo.svg",
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\"/>");
        MakeImage(a.archive / "home.jpg", 800, 600, "yellow");
    }

    fs::path Templates() { return a.sb.buildDir() / "asset-default" / "templates"; }

    void UseTemplates(const std::map<std::string, std::string>& templates) {
        for (const auto& [name, text] : templates) WriteFile(Templates() / name, text);
    }

    fs::path Sizes(const std::string& name) { return a.siteProject / "image" / "sizes" / name; }

    std::vector<fs::path> WebpFiles() {
        std::vector<fs::path> files;
        for (const auto& e : fs::recursive_directory_iterator(a.sb.buildDir())) {
            if (e.path().extension() == ".webp") files.push_back(e.path());
        }
        return files;
    }

    ArchiveSandbox a;
};

TEST_F(PictureSizesTest, CopiesAreMadeOnlyWhenTheTemplatesAskForThem) {
    // A theme written without the new placeholders gets no copies at all.
    UseTemplates(kOldTemplates);
    RunOutput old = a.Start();
    ASSERT_EQ(old.status, 0) << old.out;
    EXPECT_TRUE(WebpFiles().empty());
    const std::set<std::string> oldSite = FilesBelow(a.sb.siteDir());
    const std::string oldEntry = a.Entry("1 wide.jpg").dump();

    UseTemplates(kSizedTemplates);
    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    // The pictures made before are made again, with their copies.
    EXPECT_NE(r.out.find("image: 1 wide.jpg *set\n"), std::string::npos) << r.out;

    const std::vector<std::array<std::string, 3>> gallery = Srcsets(a.siteProject / "index.html");
    ASSERT_EQ(gallery.size(), 4u);
    const std::string w = "image/sizes/1_wide.jpg.";
    EXPECT_EQ(gallery[0][0], w + "240.webp 384w, " + w + "400.webp 640w, " + w +
                                 "800.webp 1280w, " + w + "1000.webp 1600w");
    EXPECT_EQ(gallery[0][1], "image/webp");
    EXPECT_EQ(gallery[0][2], "image/thumbnail/1_wide.jpg 640w, image/gallery/1_wide.jpg 1600w");
    const std::string t = "image/sizes/2_tall.png.";
    EXPECT_EQ(gallery[1][0], t + "240.webp 80w, " + t + "400.webp 133w, " + t + "800.webp 267w, " +
                                 t + "900.webp 300w");
    EXPECT_EQ(gallery[1][2], "image/thumbnail/2_tall.png 133w, image/gallery/2_tall.png 300w");
    // Lower than every rung: one copy at its own size, and no smaller thumbnail.
    EXPECT_EQ(gallery[2][0], "image/sizes/3_small.jpg.100.webp 150w");
    EXPECT_EQ(gallery[2][2], "image/gallery/3_small.jpg 150w");
    // SVG has no copies: the fallback stands for them, with its own type.
    EXPECT_EQ(gallery[3][0], gallery[3][2]);
    EXPECT_EQ(gallery[3][1], "image/svg+xml");
    EXPECT_EQ(gallery[3][0].rfind("image/gallery/4_logo.svg ", 0), 0u) << gallery[3][0];

    // Every copy is a WebP of the size its descriptor says; transparency stays.
    for (const auto& [srcset, type, fallback] : {gallery[0], gallery[1], gallery[2]}) {
        re2::StringPiece in(srcset);
        std::string ref;
        int width = 0;
        while (re2::RE2::FindAndConsume(&in, R"(([^ ,]+) (\d+)w)", &ref, &width)) {
            MediaInfo info = Probe(a.siteProject / ref);
            EXPECT_EQ(info.codec, "webp") << ref;
            EXPECT_NEAR(info.width, width, 1) << ref;
        }
    }
    EXPECT_EQ(Probe(Sizes("1_wide.jpg.400.webp")).height, 400);
    EXPECT_EQ(PixelFormat(Sizes("2_tall.png.400.webp")), "yuva420p");
    EXPECT_EQ(PixelFormat(Sizes("1_wide.jpg.400.webp")), "yuv420p");

    // The home figure and the section tile get theirs, relative to their pages.
    const auto home = Srcsets(a.sb.buildDir() / "index.html");
    ASSERT_EQ(home.size(), 1u);
    EXPECT_EQ(home[0][0],
              "archive/homepage.240.webp 320w, archive/homepage.400.webp 533w, "
              "archive/homepage.600.webp 800w");
    EXPECT_EQ(home[0][2], "archive/homepage.jpg 800w");
    EXPECT_NE(ReadFile(a.sb.buildDir() / "index.html").find("width=\"800\" height=\"600\""),
              std::string::npos);
    const auto tiles = Srcsets(a.sb.siteDir() / "01_trips" / "index.html");
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0][0].rfind("rome/image/sizes/1_wide.jpg.240.webp 384w, rome/", 0), 0u)
        << tiles[0][0];
    EXPECT_EQ(tiles[0][2],
              "rome/image/thumbnail/1_wide.jpg 640w, rome/image/gallery/1_wide.jpg 1600w");

    // The log holds the copies; an unchanged archive makes nothing again.
    nlohmann::json entry = a.Entry("1 wide.jpg");
    EXPECT_EQ(entry["BuildWebpPath"], (a.siteProject / "image/sizes/1_wide.jpg").string());
    EXPECT_EQ(entry["Template"]["FileSrcset"], gallery[0][0]);
    RunOutput again = a.Start();
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(again.out.find("image:"), std::string::npos) << again.out;

    // Back to the old templates: the copies go, and the site is what it was.
    UseTemplates(kOldTemplates);
    RunOutput back = a.Start();
    ASSERT_EQ(back.status, 0) << back.out;
    EXPECT_EQ(back.out.find("image:"), std::string::npos) << back.out;
    EXPECT_TRUE(WebpFiles().empty());
    EXPECT_EQ(FilesBelow(a.sb.siteDir()), oldSite);
    EXPECT_EQ(a.Entry("1 wide.jpg").dump(), oldEntry);
}

TEST_F(PictureSizesTest, CopiesFollowTheirSourceAndGoIntoARelease) {
    UseTemplates(kSizedTemplates);
    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_TRUE(fs::exists(Sizes("1_wide.jpg.1000.webp")));
    ASSERT_TRUE(fs::exists(Sizes("3_small.jpg.100.webp")));

    // A lower picture under the same name has fewer rungs: none of the old ones stays.
    MakeImage(a.project / "1 wide.jpg", 1600, 600, "red");
    fs::last_write_time(a.project / "1 wide.jpg",
                        fs::last_write_time(a.project / "1 wide.jpg") + std::chrono::seconds(5));
    fs::remove(a.project / "3 small.jpg");
    MakeImage(a.archive / "home.jpg", 400, 300, "yellow");
    fs::last_write_time(a.archive / "home.jpg",
                        fs::last_write_time(a.archive / "home.jpg") + std::chrono::seconds(5));
    RunOutput changed = a.Start();
    ASSERT_EQ(changed.status, 0) << changed.out;
    EXPECT_TRUE(fs::exists(Sizes("1_wide.jpg.400.webp")));
    EXPECT_TRUE(fs::exists(Sizes("1_wide.jpg.600.webp")));
    EXPECT_FALSE(fs::exists(Sizes("1_wide.jpg.800.webp")));
    EXPECT_FALSE(fs::exists(Sizes("1_wide.jpg.1000.webp")));
    EXPECT_FALSE(fs::exists(Sizes("3_small.jpg.100.webp")));
    EXPECT_FALSE(fs::exists(a.sb.siteDir() / "homepage.600.webp"));
    EXPECT_TRUE(fs::exists(a.sb.siteDir() / "homepage.300.webp"));

    // A release carries the copies and lists them with their digests.
    RunOutput released = a.sb.Run({"release", "Solo"}, "", std::chrono::seconds(180));
    ASSERT_EQ(released.status, 0) << released.out;
    std::vector<fs::path> releases = ReleaseFolders(a.sb, true);
    ASSERT_EQ(releases.size(), 1u) << released.out;
    const fs::path copy = releases[0] / "archive/01_trips/rome/image/sizes/1_wide.jpg.600.webp";
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(ReadFile(copy), ReadFile(Sizes("1_wide.jpg.600.webp")));
    EXPECT_TRUE(fs::exists(releases[0] / "archive/homepage.300.webp"));
    std::string list = ReadFile(releases[0] / "archive" / "logrelease.json");
    EXPECT_NE(list.find("archive/01_trips/rome/image/sizes/1_wide.jpg.600.webp"),
              std::string::npos);
    EXPECT_NE(ReadFile(releases[0] / "archive/01_trips/rome/index.html")
                  .find("image/sizes/1_wide.jpg.600.webp 1600w"),
              std::string::npos);
}

TEST_F(PictureSizesTest, AnFFmpegWithoutWebpGivesTheJpegAndPngFiles) {
    // The system's ffmpeg, but built without the WebP encoder as far as it says.
    Sandbox::WriteScript(a.sb.programDir() / "resources/ffmpeg/ffmpeg",
                         "if [ \"$1\" = \"-version\" ]; then ffmpeg -version | "
                         "sed 's/--enable-libwebp//g'; exit 0; fi\nexec ffmpeg \"$@\"");
    UseTemplates(kSizedTemplates);
    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(WebpFiles().empty());
    EXPECT_EQ(Warnings(r.out), "") << r.out;
    const auto gallery = Srcsets(a.siteProject / "index.html");
    ASSERT_EQ(gallery.size(), 4u);
    EXPECT_EQ(gallery[0][0], "image/thumbnail/1_wide.jpg 640w, image/gallery/1_wide.jpg 1600w");
    EXPECT_EQ(gallery[0][1], "image/jpeg");
    EXPECT_EQ(gallery[1][1], "image/png");
    EXPECT_EQ(Srcsets(a.sb.buildDir() / "index.html")[0][0], "archive/homepage.jpg 800w");
}

}  // namespace
}  // namespace vantorel::e2e
