// GIF pictures published without their text metadata, frames and loop count kept.
#include "mediafile/gifmetadata.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "unit/picture_tools.h"

namespace vantorel::mediafile {
namespace {

using fixtures::ReadBytes;

// The start of a 1x1 GIF89a: logical screen descriptor with a global colour table of two
// entries (black, white).
const std::string kHead = std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13) +
                          std::string("\x00\x00\x00\xFF\xFF\xFF", 6);

// A 1x1 image: descriptor, LZW minimum code size, one data sub-block, terminator. With a local
// colour table when `localTable` is not empty (two entries, six bytes).
std::string image(const std::string& localTable = "") {
    const char packed = localTable.empty() ? '\x00' : '\x80';
    return std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00", 9) + packed + localTable +
           std::string("\x02\x02\x44\x01\x00", 5);
}

// An extension labelled `label` holding `subBlocks`, each given without its length byte.
std::string extension(char label, const std::vector<std::string>& subBlocks) {
    std::string out = std::string("\x21") + label;
    for (const std::string& block : subBlocks) {
        out += static_cast<char>(block.size());
        out += block;
    }
    return out + std::string(1, '\0');
}

std::string application(const std::string& identifier, const std::vector<std::string>& data) {
    std::vector<std::string> blocks = {identifier};
    blocks.insert(blocks.end(), data.begin(), data.end());
    return extension('\xFF', blocks);
}

// The XMP application extension as XMP writers make it: the packet as it is, not cut into
// sub-blocks, then the 258-byte trailer that leads any sub-block walk to the terminator.
std::string xmpExtension(const std::string& packet) {
    std::string out = std::string("\x21\xFF\x0B") + "XMP DataXMP" + packet;
    out += '\x01';
    for (int b = 0xFF; b >= 0; --b) out += static_cast<char>(b);
    return out + std::string(1, '\0');
}

const std::string kLoop = application("NETSCAPE2.0", {std::string("\x01\x00\x00", 3)});
const std::string kOldLoop = application("ANIMEXTS1.0", {std::string("\x01\x03\x00", 3)});
const std::string kIccProfile = application("ICCRGBG1012", {std::string(200, '\x21'), "desc"});
const std::string kGraphicControl = extension('\xF9', {std::string("\x04\x0A\x00\x00", 4)});
const std::string kPlainText = extension(
    '\x01', {std::string("\x00\x00\x00\x00\x01\x00\x01\x00\x01\x01\x00\x01", 12), "Hello"});
const std::string kComment = extension('\xFE', {"taken at 48.8577 N, 2.2950 E"});
const std::string kXmp = xmpExtension(
    "<x:xmpmeta xmlns:x='adobe:ns:meta/'><exif:GPSLatitude>48,51.462N</exif:GPSLatitude>"
    "</x:xmpmeta>");
const std::string kImageMagickIptc = application("MGK8BIM0000", {"8BIM\x04\x04 Paris"});

TEST(GifMetadataTest, KeepsThePictureAndDropsTheText) {
    struct {
        std::string name;
        std::string blocks;  // between the head and the trailer
        std::string kept;
    } cases[] = {
        {"picture blocks only",
         kLoop + kOldLoop + kIccProfile + kGraphicControl + image() + kPlainText + kGraphicControl +
             image(std::string("\x21\xFE\x3B\x2C\x00\x00", 6)),
         kLoop + kOldLoop + kIccProfile + kGraphicControl + image() + kPlainText + kGraphicControl +
             image(std::string("\x21\xFE\x3B\x2C\x00\x00", 6))},
        {"comment", kComment + image(), image()},
        {"XMP packet", kLoop + kXmp + kGraphicControl + image(), kLoop + kGraphicControl + image()},
        {"XMP packet after the image", image() + kXmp, image()},
        {"ImageMagick's IPTC", kImageMagickIptc + image(), image()},
        {"unknown extension", extension('\x2A', {"Paris"}) + image(), image()},
        {"application named in fewer than 11 bytes",
         extension('\xFF', {"NETSCAPE", "Paris"}) + image(), image()},
        {"application named in more than 11 bytes",
         extension('\xFF', {"NETSCAPE2.0x", "Paris"}) + image(), image()},
        {"application without sub-blocks", extension('\xFF', {}) + image(), image()},
        {"every kind at once",
         kComment + kLoop + kXmp + kImageMagickIptc + kGraphicControl + image() + kComment +
             kGraphicControl + image(),
         kLoop + kGraphicControl + image() + kGraphicControl + image()},
        {"no image at all", kComment, ""},
    };
    for (const auto& c : cases) {
        std::string cleaned = "stale";
        ASSERT_EQ(GifWithoutMetadata(kHead + c.blocks + "\x3B", cleaned), "") << c.name;
        EXPECT_EQ(cleaned, kHead + c.kept + "\x3B") << c.name;
    }

    // Bytes after the trailer are read by no decoder, and could hold anything.
    std::string cleaned;
    ASSERT_EQ(GifWithoutMetadata(kHead + image() + "\x3B" + "GPS 48.8577 N", cleaned), "");
    EXPECT_EQ(cleaned, kHead + image() + "\x3B");

    // A GIF87a without a global colour table: the blocks start right after the descriptor.
    const std::string head87 = std::string("GIF87a\x01\x00\x01\x00\x00\x00\x00", 13);
    ASSERT_EQ(GifWithoutMetadata(head87 + kComment + image() + "\x3B", cleaned), "");
    EXPECT_EQ(cleaned, head87 + image() + "\x3B");
}

TEST(GifMetadataTest, RefusesWhatCannotBeWalked) {
    std::string cleaned = "stale";
    const std::string noTrailer = kHead + image();
    const std::string bigGlobalTable =
        std::string("GIF89a\x01\x00\x01\x00\x87\x00\x00", 13) + image() + "\x3B";
    const std::string bigLocalTable =
        kHead + std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x87", 10) + "\x3B";
    struct {
        std::string name;
        std::string gif;
        std::string error;
    } cases[] = {
        {"no signature", "GIF88a" + kHead.substr(6) + image() + "\x3B",
         "not a GIF: no GIF87a or GIF89a signature"},
        {"empty", "", "not a GIF: no GIF87a or GIF89a signature"},
        {"unknown block", kHead + image() + std::string(1, '\0') + image() + "\x3B",
         "unknown GIF block 0x00 at byte " + std::to_string(kHead.size() + image().size())},
        {"text where a block starts", kHead + "Paris" + "\x3B",
         "unknown GIF block 0x50 at byte 19"},
        {"no trailer", noTrailer,
         "GIF cut short after " + std::to_string(noTrailer.size()) + " bytes"},
        {"global colour table larger than the file", bigGlobalTable,
         "GIF cut short after " + std::to_string(bigGlobalTable.size()) + " bytes"},
        {"local colour table larger than the file", bigLocalTable,
         "GIF cut short after " + std::to_string(bigLocalTable.size()) + " bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GifWithoutMetadata(c.gif, cleaned), c.error) << c.name;
        EXPECT_EQ(cleaned, "") << c.name;
    }

    // A GIF cut anywhere before its trailer, even at a block boundary.
    const std::string whole = kHead + kComment + kLoop + kXmp + kGraphicControl + image() +
                              kPlainText + image(std::string(6, '\x3B')) + "\x3B";
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::string error = GifWithoutMetadata(whole.substr(0, size), cleaned);
        EXPECT_EQ(error, size < 6 ? "not a GIF: no GIF87a or GIF89a signature"
                                  : "GIF cut short after " + std::to_string(size) + " bytes")
            << size;
    }
    EXPECT_EQ(GifWithoutMetadata(whole, cleaned), "");
}

TEST(GifMetadataTest, IsGif) {
    for (const char* gif : {"GIF87a", "GIF89a\x01"}) EXPECT_TRUE(IsGif(gif)) << gif;
    for (const char* other : {"", "GIF89", "GIF90a", "gif89a", "\x89PNG\r\n"}) {
        EXPECT_FALSE(IsGif(other)) << other;
    }
}

class GifMetadataFileTest : public ::testing::Test {
  protected:
    // Every frame's timing and decoded pixels as ffmpeg sees them.
    static std::string frames(const std::string& path) {
        return fixtures::Tool({"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-i",
                               path, "-f", "framemd5", "-"});
    }

    // Writes the copy of `source` without metadata to `published`; fails the test on an error.
    static void publish(const std::string& source, const std::string& published) {
        std::string cleaned;
        ASSERT_EQ(GifWithoutMetadata(ReadBytes(source), cleaned), "") << source;
        fixtures::WriteBytes(published, cleaned);
    }

    fixtures::TempDir dir_;
};

TEST_F(GifMetadataFileTest, TaggedAnimationLosesItsPlaceAndPlaysTheSame) {
    // Three different frames, played twice: ffmpeg writes the loop count in NETSCAPE2.0.
    const std::string plain = dir_ / "plain.gif";
    fixtures::Tool({"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                    "-i", "testsrc2=s=32x24:r=2", "-frames:v", "3", "-loop", "2", plain});
    const std::string tagged = dir_ / "tagged.gif";
    std::filesystem::copy_file(plain, tagged);
    fixtures::Exiftool({{"-XMP-exif:GPSLatitude=48.85 N", "-XMP-exif:GPSLongitude=2.35 E",
                         "-XMP-photoshop:City=Paris", "-Comment=at home", tagged}},
                       dir_.path());
    const std::string taggedMetadata = fixtures::MetadataOf(tagged);
    ASSERT_NE(taggedMetadata.find("-XMP-exif:GPSLatitude=48.85\n"), std::string::npos)
        << taggedMetadata;
    ASSERT_NE(taggedMetadata.find("-File:Comment=at home\n"), std::string::npos) << taggedMetadata;

    const std::string published = dir_ / "published.gif";
    publish(tagged, published);

    const std::string metadata = fixtures::MetadataOf(published);
    for (const char* gone : {"GPS", "XMP", "Paris", "Comment", "at home"}) {
        EXPECT_EQ(metadata.find(gone), std::string::npos) << gone << "\n" << metadata;
    }
    EXPECT_NE(metadata.find("-GIF:AnimationIterations=2\n"), std::string::npos) << metadata;
    const std::string playing = frames(published);
    EXPECT_EQ(playing, frames(tagged));
    EXPECT_EQ(playing, frames(plain));
    // exiftool added blocks and changed none: taking them out again gives ffmpeg's file back.
    EXPECT_EQ(ReadBytes(published), ReadBytes(plain));
}

TEST_F(GifMetadataFileTest, UntaggedPicturesComeOutAsTheyWent) {
    const std::string still = fixtures::FfmpegPicture(dir_ / "still.gif", "testsrc2=s=32x24");
    const std::string animated = dir_ / "animated.gif";
    fixtures::Tool({"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                    "-i", "testsrc2=s=32x24:r=2", "-frames:v", "3", "-loop", "0", animated});
    for (const std::string& source : {still, animated}) {
        std::string cleaned;
        ASSERT_EQ(GifWithoutMetadata(ReadBytes(source), cleaned), "") << source;
        EXPECT_EQ(cleaned, ReadBytes(source)) << source;
    }
}

}  // namespace
}  // namespace vantorel::mediafile
