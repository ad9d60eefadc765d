// Pictures and videos as cameras and phones make them: the place where they
// were taken never reaches the site, portrait photos keep their shape, and
// HEIC, HEIF and AVIF are pictures.

#include <gtest/gtest.h>

#include "e2e/fixtures.h"

namespace vantorel::e2e {
namespace {

// The tags exiftool reads from `file`, one "Group:Tag: value" a line.
std::string Tags(const fs::path& file) {
    std::string out;
    // Flags shape the text HasGps searches: -s prints tag names such as GPSLatitude instead of
    // spaced descriptions, -a keeps duplicates, -G1 adds the group and -n leaves values
    // unformatted. The exit status is dropped, so a file that can't be read simply yields no tags.
    RunTool({"exiftool", "-a", "-G1", "-s", "-n", file.string()}, &out);
    return out;
}

bool HasGps(const fs::path& file) {
    // A plain substring search over all groups, so GPSLatitudeRef counts as well. Several names
    // are needed because the container decides the tag: a location ffmpeg writes into an MP4 or
    // MOV is read back as GPSCoordinates.
    std::string tags = Tags(file);
    return tags.find("GPSLatitude") != std::string::npos ||
           tags.find("GPSCoordinates") != std::string::npos ||
           tags.find("GPSPosition") != std::string::npos;
}

void Geotag(const fs::path& file) {
    // -overwrite_original keeps exiftool from leaving a backup copy beside the picture, inside the
    // folder about to be built. Make is a second, harmless field: it shows later whether only the
    // place was removed or all metadata.
    ASSERT_EQ(RunTool({"exiftool", "-q", "-overwrite_original", "-GPSLatitude=48.8577",
                       "-GPSLatitudeRef=N", "-GPSLongitude=2.2950", "-GPSLongitudeRef=E",
                       "-Make=PhoneMaker", file.string()}),
              0);
    // Without this check a tag that was never written would let the later "no GPS" expectations
    // pass for nothing. A fatal assertion in a helper ends only the helper, not the calling test.
    ASSERT_TRUE(HasGps(file));
}

class PhotosTest : public ::testing::Test {
  protected:
    // Takes the published name, whose extension can differ from the source's: phone.HEIC is looked
    // up as phone.jpg. It only builds the path and doesn't check that the file is there.
    fs::path Gallery(const std::string& name) { return a.siteProject / "image" / "gallery" / name; }
    ArchiveSandbox a;
};

TEST_F(PhotosTest, PlacesNeverReachTheSite) {
    WriteFile(a.archive / "archive.json", R"({"EnableEmptyCaptions": false})");
    MakeImage(a.project / "copied.jpg", 64, 48, "red");
    Geotag(a.project / "copied.jpg");
    MakeImage(a.project / "resized.jpg", 40, 1600, "green");
    Geotag(a.project / "resized.jpg");
    // Gets no Geotag call, so it serves as the control for the byte-for-byte comparison below.
    MakeImage(a.project / "plain.jpg", 64, 48, "blue");
    MakeImage(a.archive / "home.jpg", 64, 48, "red");
    Geotag(a.archive / "home.jpg");
    // Bytes and time are read after Geotag, which rewrites the file, and before the build, so any
    // difference found later comes from the build.
    std::string sourceBytes = ReadFile(a.project / "copied.jpg");
    long long sourceTime = ModTimeNs(a.project / "copied.jpg");

    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    for (const char* name : {"copied.jpg", "resized.jpg", "plain.jpg"}) {
        // Existence comes first because HasGps is also false for a missing file.
        ASSERT_TRUE(fs::exists(Gallery(name))) << name << r.out;
        EXPECT_FALSE(HasGps(Gallery(name))) << name;
        EXPECT_FALSE(HasGps(a.siteProject / "image" / "thumbnail" / name)) << name;
    }
    EXPECT_FALSE(HasGps(a.sb.siteDir() / "homepage.jpg"));
    // The copy stays a copy: the camera's other fields are kept, nothing re-encoded.
    EXPECT_NE(Tags(Gallery("copied.jpg")).find("PhoneMaker"), std::string::npos);
    EXPECT_NE(r.out.find("copied.jpg *set"), std::string::npos) << r.out;
    // A picture without a place is copied byte for byte; the sources are untouched.
    EXPECT_EQ(ReadFile(Gallery("plain.jpg")), ReadFile(a.project / "plain.jpg"));
    EXPECT_EQ(ReadFile(a.project / "copied.jpg"), sourceBytes);
    // Catches a source rewritten with identical bytes, which the comparison of contents would
    // miss.
    EXPECT_EQ(ModTimeNs(a.project / "copied.jpg"), sourceTime);
    EXPECT_TRUE(HasGps(a.project / "copied.jpg"));
}

// The frames of a picture as ffmpeg decodes them, one checksum a frame.
std::string Frames(const fs::path& file) {
    std::string out;
    // framemd5 hashes decoded pixels and lists frame timing, so two files that differ only in
    // metadata give the same text, while a changed pixel or delay doesn't.
    RunTool({"ffmpeg", "-loglevel", "error", "-i", file.string(), "-f", "framemd5", "-"}, &out);
    return out;
}

// GIF and SVG pictures are published as they are, but without the place in
// their metadata: in the gallery, as the home figure and in a release.
TEST_F(PhotosTest, GifAndSvgLoseTheirPlaceAndLookTheSame) {
    WriteFile(a.archive / "archive.json", R"({"EnableEmptyCaptions": false})");
    MakeImage(a.project / "map.gif", 64, 48, "red");
    Geotag(a.project / "map.gif");
    MakeImage(a.archive / "home.gif", 64, 48, "blue");
    Geotag(a.archive / "home.gif");
    const std::string rect = "<rect width=\"64\" height=\"48\" fill=\"red\"/>";
    // Hand-written XMP in degrees and decimal minutes, the same place Geotag uses: 51.46 / 60 =
    // 0.8577 gives 48.8577 north, and 17.7 / 60 = 0.295 gives 2.295 east.
    WriteFile(a.project / "plan.svg",
              "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">"
              "<metadata><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
              "<rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\">"
              "<exif:GPSLatitude>48,51.46N</exif:GPSLatitude>"
              "<exif:GPSLongitude>2,17.7E</exif:GPSLongitude>"
              "</rdf:Description></rdf:RDF></metadata>" +
                  rect + "</svg>");
    ASSERT_TRUE(HasGps(a.project / "plan.svg"));

    RunOutput r = a.Start("\nr\n\n");  // a build, then a release
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<fs::path> releases = ReleaseFolders(a.sb, true);
    ASSERT_EQ(releases.size(), 1u) << r.out;
    // A release repeats the build's folder layout, so one relative path finds the project under
    // both roots in the loop.
    const fs::path rel = fs::relative(a.siteProject, a.sb.buildDir());
    for (const fs::path& root : {a.sb.buildDir(), releases[0]}) {
        SCOPED_TRACE(root);
        const fs::path gallery = root / rel / "image" / "gallery";
        for (const fs::path& published :
             {gallery / "map.gif", gallery / "plan.svg", root / "archive" / "homepage.gif"}) {
            ASSERT_TRUE(fs::exists(published)) << published << r.out;
            EXPECT_FALSE(HasGps(published)) << published << "\n" << Tags(published);
        }
        // Removing metadata changes the bytes of a GIF, so its decoded frames are compared. The
        // SVG is compared as text: the whole metadata element must be gone and the rest unchanged.
        EXPECT_EQ(Frames(gallery / "map.gif"), Frames(a.project / "map.gif"));
        EXPECT_EQ(Frames(root / "archive" / "homepage.gif"), Frames(a.archive / "home.gif"));
        EXPECT_EQ(ReadFile(gallery / "plan.svg"),
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"48\">" + rect +
                      "</svg>");
    }
    EXPECT_TRUE(HasGps(a.project / "map.gif"));
}

TEST_F(PhotosTest, VideosLoseTheirPlaceCopiedOrConverted) {
    WriteFile(a.archive / "archive.json", R"({"EnableEmptyCaptions": false})");
    fs::path mp4 = a.project / "walk.mp4";
    fs::path mov = a.project / "walk2.mov";
    // Both files get the same H.264 stream and location, so only the container differs: the MP4 is
    // logged as set, the MOV as converting, and walk2.mov comes out as walk2.mp4.
    for (const fs::path& file : {mp4, mov}) {
        ASSERT_EQ(RunTool({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                           "testsrc2=size=64x48:rate=10:duration=1", "-c:v", "libx264", "-pix_fmt",
                           "yuv420p", "-metadata", "location=+48.8577+002.2950/", "-metadata",
                           "title=Walk", file.string()}),
                  0);
        ASSERT_TRUE(HasGps(file)) << Tags(file);
    }
    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("video: walk.mp4 *set"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("video: walk2.mov *converting..."), std::string::npos) << r.out;
    for (const char* name : {"walk.mp4", "walk2.mp4"}) {
        fs::path out = a.siteProject / "video" / name;
        ASSERT_TRUE(fs::exists(out)) << name;
        EXPECT_FALSE(HasGps(out)) << name << "\n" << Tags(out);
        EXPECT_EQ(Probe(out).codec, "h264") << name;
    }
}

TEST_F(PhotosTest, PortraitPhotosKeepTheirShape) {
    WriteFile(a.archive / "archive.json", R"({"EnableEmptyCaptions": false})");
    // Stored landscape, shown portrait: orientation 6 turns the 64x48 pixels.
    MakeImage(a.project / "portrait.jpg", 64, 48, "red");
    // The # makes exiftool take 6 as the raw number rather than as a printed description.
    ASSERT_EQ(RunTool({"exiftool", "-q", "-overwrite_original", "-Orientation#=6",
                       (a.project / "portrait.jpg").string()}),
              0);
    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    nlohmann::json entry = a.Entry("portrait.jpg");
    // The log holds the size as shown, as strings: stored 64x48 with a quarter turn becomes 48
    // wide and 64 high.
    EXPECT_EQ(entry["Template"]["FileGalleryWidth"], "48") << entry;
    EXPECT_EQ(entry["Template"]["FileGalleryHeight"], "64") << entry;
    // Still a lossless copy: browsers turn it by its tag.
    EXPECT_EQ(ReadFile(Gallery("portrait.jpg")), ReadFile(a.project / "portrait.jpg"));
}

TEST_F(PhotosTest, HeicAndAvifArePictures) {
    WriteFile(a.archive / "archive.json", R"({"EnableEmptyCaptions": false})");
    // Kept outside the project folder, so the PNG is only input for heif-enc and not one more
    // picture of the gallery.
    MakeImage(a.sb.root() / "src.png", 64, 48, "blue");
    std::string png = (a.sb.root() / "src.png").string();
    // The upper-case extension checks that the type is recognised whatever its case.
    ASSERT_EQ(RunTool({"heif-enc", "-q", "60", png, "-o", (a.project / "phone.HEIC").string()}), 0);
    ASSERT_EQ(RunTool({"heif-enc", "-A", "-q", "60", png, "-o", (a.project / "web.avif").string()}),
              0);
    ASSERT_EQ(RunTool({"heif-enc", "-q", "60", png, "-o", (a.archive / "home.heic").string()}), 0);
    std::string whole = ReadFile(a.project / "phone.HEIC");
    // The first half still begins like a HEIC file but lacks the rest of its data, so decoding has
    // to fail.
    WriteFile(a.project / "broken.heic", whole.substr(0, whole.size() / 2));

    RunOutput r = a.Start();
    // The status stays 0 although broken.heic fails: one damaged picture doesn't fail the run.
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("image: phone.HEIC *converting..."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("image: web.avif *converting..."), std::string::npos) << r.out;
    for (const char* name : {"phone.jpg", "web.jpg"}) {
        ASSERT_TRUE(fs::exists(Gallery(name))) << name << r.out;
        EXPECT_EQ(Probe(Gallery(name)).width, 64) << name;
        EXPECT_TRUE(fs::exists(a.siteProject / "image" / "thumbnail" / name)) << name;
    }
    EXPECT_TRUE(fs::exists(a.sb.siteDir() / "homepage.jpg"));
    // FileRef is relative to the build folder, hence the archive/ prefix for a file that lies
    // directly in the site folder.
    EXPECT_EQ(a.Entry("home.heic")["Template"]["FileRef"], "archive/homepage.jpg");
    // A damaged one takes the failure path and leaves nothing behind.
    EXPECT_NE(r.out.find("image: broken.heic *converting...\n             > Unable to "
                         "resize/convert ("),
              std::string::npos)
        << r.out;
    // The failure is expected twice: under the picture's own progress line, and again as a
    // separate line naming the file.
    EXPECT_NE(r.out.find(" * unable to resize/convert broken.heic ("), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(Gallery("broken.jpg")));
    for (const auto& e : fs::directory_iterator(a.siteProject / "image" / "gallery")) {
        // Searches the whole path, so a leftover intermediate is found even when .pam isn't the
        // last extension.
        EXPECT_EQ(e.path().string().find(".pam"), std::string::npos) << e.path();
    }
    // Unchanged on the next start.
    r = a.Start();
    EXPECT_EQ(r.out.find("phone.HEIC"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace vantorel::e2e
