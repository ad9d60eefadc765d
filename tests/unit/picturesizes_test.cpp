// The heights, names and srcset texts of a picture's copies.

#include "archive/picturesizes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace vantorel::archive {
namespace {

namespace fs = std::filesystem;

// Pins down the WebP heights offered for a picture, the names and srcset texts built from file
// names and sizes, and which files count as copies when copies are removed. The first two tests
// compare return values with fixed tables and share no state. The last one works on real files in
// a folder of its own, because a removal can only be seen on disk.
TEST(PictureSizesTest, HeightsNeverEnlargeAndEndAtTheGalleryHeight) {
    struct Case {
        int gallery;
        int thumb;
        std::vector<int> heights;
    };
    // The rungs are 0.6, 1, 1.5 and 1.8 times the thumbnail height, so 300 gives 180, 300, 450 and
    // 540. Rungs below the gallery height stay, and the gallery height closes the list once; 100
    // lies under every rung and stands alone, and 0 gives no heights.
    const std::vector<Case> cases = {
        {1200, 400, {240, 400, 600, 720, 1200}},
        {1000, 400, {240, 400, 600, 720, 1000}},
        {720, 400, {240, 400, 600, 720}},  // the 720 rung is the picture itself
        {600, 400, {240, 400, 600}},
        {400, 400, {240, 400}},
        {100, 400, {100}},
        {1200, 300, {180, 300, 450, 540, 1200}},
        {0, 400, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WebpHeights(c.gallery, c.thumb), c.heights) << c.gallery << " " << c.thumb;
    }
}

TEST(PictureSizesTest, SrcsetTexts) {
    EXPECT_EQ(WebpCopyName("photo.jpg", 400), "photo.jpg.400.webp");
    EXPECT_EQ(Srcset({{"a.webp", 360}, {"b.webp", 600}}), "a.webp 360w, b.webp 600w");
    // The thumbnail's width follows the gallery picture's ratio, rounded.
    EXPECT_EQ(FallbackSrcset("t/a.jpg", "g/a.jpg", 1600, 1000, 400), "t/a.jpg 640w, g/a.jpg 1600w");
    // A height of 900 brought down to 400 makes the width 300 * 400 / 900 = 133.3, written as 133.
    EXPECT_EQ(FallbackSrcset("t/a.png", "g/a.png", 300, 900, 400), "t/a.png 133w, g/a.png 300w");
    // No thumbnail smaller than the picture, and SVG and GIF are their own.
    EXPECT_EQ(FallbackSrcset("t/a.jpg", "g/a.jpg", 150, 100, 400), "g/a.jpg 150w");
    // Both references name the same file, so it is listed once, with its full width.
    EXPECT_EQ(FallbackSrcset("g/a.svg", "g/a.svg", 2400, 1200, 400), "g/a.svg 2400w");
    EXPECT_EQ(PrefixSrcset("rome/", "a.webp 360w, b.webp 600w"),
              "rome/a.webp 360w, rome/b.webp 600w");
    EXPECT_EQ(PrefixSrcset("rome/", "theme/x.svg"), "rome/theme/x.svg");
    EXPECT_EQ(SrcsetRefs("a.webp 360w, b.webp 600w"),
              (std::vector<std::string>{"a.webp", "b.webp"}));
    EXPECT_EQ(SrcsetRefs("x.svg"), std::vector<std::string>{"x.svg"});
    for (const auto& [ref, type] :
         std::vector<std::pair<std::string, std::string>>{{"a.JPG", "image/jpeg"},
                                                          {"a.png", "image/png"},
                                                          {"a.svg", "image/svg+xml"},
                                                          {"a.gif", "image/gif"},
                                                          {"a.jpg.400.webp", "image/webp"},
                                                          {"a.tif", ""}}) {
        EXPECT_EQ(PictureType(ref), type) << ref;
    }
}

TEST(PictureSizesTest, RemovingCopiesLeavesOtherFilesAlone) {
    const fs::path dir =
        fs::temp_directory_path() / ("vantorel-sizes-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::vector<std::string> copies = {"a.jpg.240.webp", "a.jpg.1200.webp"};
    // Only the picture's whole name, a number and ".webp" make a copy. The last name here is a
    // copy of another picture, "a.jpg.240.jpg", and has to stay although it starts like a copy of
    // "a.jpg".
    const std::vector<std::string> others = {
        "a.jpg",         "a.jpg.webp",      "a.jpg.x40.webp",        "b.jpg.240.webp",
        "a.jpg.240.png", "aa.jpg.240.webp", "a.jpg.240.jpg.400.webp"};
    for (const auto& names : {copies, others}) {
        for (const std::string& name : names) std::ofstream(dir / name) << "x";
    }
    RemoveWebpCopies((dir / "a.jpg").string());
    for (const std::string& name : copies) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(dir / name)) << name;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace vantorel::archive
