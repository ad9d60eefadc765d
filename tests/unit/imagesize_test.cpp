// Picture sizes read from SVG, GIF, PNG and JPEG headers, with EXIF orientation.
#include "mediafile/imagesize.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/tempdir.h"
#include "sys/process.h"
#include "unit/picture_tools.h"

namespace vantorel::mediafile {
namespace {

using Bytes = std::string;

// High byte first, as PNG and JPEG store numbers. Only the low 16 bits of `v` survive the casts:
// 600 is 0x0258 and gives the bytes 02 58.
Bytes be16(unsigned v) {
    return {char(v >> 8), char(v & 0xFF)};
}
// Low byte first, as GIF and "II" EXIF data store numbers: 400 is 0x0190 and gives the bytes 90
// 01.
Bytes le16(unsigned v) {
    return {char(v & 0xFF), char(v >> 8)};
}
// Built from two halves, high half first, so 400 becomes 00 00 01 90.
Bytes be32(std::uint32_t v) {
    return be16(v >> 16) + be16(v & 0xFFFF);
}

// Bitwise CRC-32 (the PNG chunk checksum), kept independent of the table-driven one under test.
std::uint32_t crc(const Bytes& data) {
    // The register starts with all bits set and is inverted at the end, as the PNG checksum
    // requires.
    std::uint32_t c = 0xFFFFFFFFu;
    // The loop variable must be unsigned: a negative `char` would be sign-extended and disturb the
    // upper 24 bits in the XOR.
    for (unsigned char b : data) {
        c ^= b;
        // `0u - (c & 1)` is all ones when the low bit is set and zero otherwise, so the polynomial
        // is mixed in only when a one bit is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Eight bytes with no zero among them, so the plain literal keeps its full length here.
const Bytes kPngSignature = "\x89PNG\r\n\x1a\n";

// The length counts only `data`, while the checksum covers type and data. Thirteen data bytes, as
// in IHDR, therefore make a chunk of 4 + 4 + 13 + 4 = 25 bytes.
Bytes pngChunk(const Bytes& type, const Bytes& data) {
    return be32(std::uint32_t(data.size())) + type + data + be32(crc(type + data));
}

// PNG signature and IHDR chunk (8-bit RGBA), followed by an IEND chunk.
Bytes png(std::uint32_t w, std::uint32_t h) {
    // The explicit length keeps the three zero bytes, at which a plain literal would end. With the
    // signature the header takes 8 + 25 = 33 bytes, which is why other tests cut at offset 33.
    const Bytes ihdr = be32(w) + be32(h) + Bytes("\x08\x06\x00\x00\x00", 5);
    return kPngSignature + pngChunk("IHDR", ihdr) + pngChunk("IEND", "");
}

// Version, size and three more bytes make a 13-byte header. The 768 zero bytes are a colour table
// of 256 entries with three bytes each, and ";" closes the file.
Bytes gif(const char* version, unsigned w, unsigned h) {
    return Bytes(version) + le16(w) + le16(h) + Bytes("\xF7\x00\x00", 3) + Bytes(768, '\0') + ";";
}

// A JPEG segment length counts its own two bytes but not the marker, hence the `+ 2`: a payload of
// 3 bytes is stored with length 5. A payload may hold at most 65533 bytes, or the length no longer
// fits its field.
Bytes segment(unsigned char marker, const Bytes& payload) {
    return Bytes{'\xFF', char(marker)} + be16(unsigned(payload.size() + 2)) + payload;
}

// A frame header of type `sof` (0xC0 baseline, 0xC1 extended, 0xC2 progressive ...) for one
// grey component.
Bytes sof(unsigned char marker, unsigned w, unsigned h) {
    // The frame header stores height before width, the reverse of the parameter order. The payload
    // has 1 + 2 + 2 + 4 = 9 bytes, so the whole segment is 13 bytes long.
    return segment(marker, Bytes("\x08", 1) + be16(h) + be16(w) + Bytes("\x01\x01\x11\x00", 4));
}

// Low half first, each half again low byte first, for the "II" byte order.
Bytes le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// One IFD entry: tag, type (3 SHORT, 4 LONG, 2 ASCII), count, and the four value bytes holding
// a single value.
struct IfdEntry {
    // `value` is a plain number here. `tiff` decides how it is laid out in the four value bytes,
    // depending on `type` and byte order.
    unsigned tag, type;
    std::uint32_t count, value;
};

// A TIFF structure as EXIF stores it, byte order "II" or "MM": header, IFD0 with `ifd0`, and
// when given an IFD1 with `ifd1`. `entryCount` overrides the count IFD0 declares.
Bytes tiff(const Bytes& order, const std::vector<IfdEntry>& ifd0,
           const std::vector<IfdEntry>& ifd1 = {}, int entryCount = -1) {
    // Anything other than "II" is written high byte first. The lambdas below pick the byte order
    // once, so the layout code is the same for both.
    const bool little = order == "II";
    auto u16 = [&](unsigned v) { return little ? le16(v) : be16(v); };
    auto u32 = [&](std::uint32_t v) { return little ? le32(v) : be32(v); };
    auto ifd = [&](const std::vector<IfdEntry>& entries, int count, std::uint32_t next) {
        // A negative `count` means the true number of entries. Any other value is written as
        // given, so a test can declare five entries and supply only one.
        Bytes out = u16(count < 0 ? unsigned(entries.size()) : unsigned(count));
        for (const IfdEntry& e : entries) {
            out += u16(e.tag) + u16(e.type) + u32(e.count);
            // A SHORT fills the first two value bytes and the rest are padding. With "MM" the
            // value 6 must be 00 06 00 00; written as a 32-bit number it would be 00 00 00 06 and
            // read back as 0.
            out += e.type == 3 ? u16(e.value) + u16(0) : u32(e.value);
        }
        // Each directory ends with the offset of the next one, and zero marks the last.
        return out + u32(next);
    };
    // Offsets count from the start of the TIFF data: 8 header bytes, 2 for the entry count, 12 per
    // entry and 4 for the next offset. With one entry, IFD1 starts at 26. The real number of
    // entries is used, not `entryCount`.
    const std::uint32_t ifd1At = std::uint32_t(8 + 2 + 12 * ifd0.size() + 4);
    // The 8 is the offset of IFD0, which follows the header directly.
    Bytes out = order + u16(42) + u32(8) + ifd(ifd0, entryCount, ifd1.empty() ? 0 : ifd1At);
    if (!ifd1.empty()) out += ifd(ifd1, -1, 0);
    return out;
}

// The well-formed entry: tag 0x0112 as one SHORT. Tests that need another type or count write the
// entry out by hand.
IfdEntry orientation(std::uint32_t value) {
    return {0x0112, 3, 1, value};
}

// JPEG puts "Exif" and two zero bytes before the TIFF data. The length 6 keeps those zeros, which
// a plain literal would lose.
Bytes exifSegment(const Bytes& tiffData) {
    return segment(0xE1, Bytes("Exif\0\0", 6) + tiffData);
}

// These constants are initialised from top to bottom, and those below call `segment`, which needs
// no other global.
const Bytes kSOI = "\xFF\xD8";
const Bytes kJFIF = segment(0xE0, Bytes("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
const Bytes kDQT = segment(0xDB, Bytes(1, '\0') + Bytes(64, '\x10'));
// The scan header is followed by two bytes of picture data and the end-of-image marker. These lie
// outside the segment, so its length does not count them.
const Bytes kSOS = segment(0xDA, Bytes("\x01\x01\x00\x00\x3F\x00", 6)) + "\x12\x34\xFF\xD9";

// gtest builds a new fixture object for each test, so no test sees another's `tmp_`.
class ImageSizeTest : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const Bytes& content) {
        const std::string path = dir_ + "/" + name;
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a reader opens it. Opening also truncates, so the cases of a table can
        // reuse one name.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    Bytes Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }
    // Makes a picture with ffmpeg's test source; fails the test when ffmpeg fails.
    std::string Picture(const std::string& name, const std::string& size) {
        const std::string path = dir_ + "/" + name;
        sys::RunResult r = sys::Run({"ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-f",
                                     "lavfi", "-i", "testsrc2=s=" + size, "-frames:v", "1", path},
                                    sys::Capture::Output);
        // ASSERT_TRUE cannot be used in a function that returns a value. This check therefore
        // records the failure and lets the test go on with the path.
        EXPECT_TRUE(r.Ok()) << r.error << "\n" << r.output;
        return path;
    }

    // `dir_` is initialised from `tmp_`, and members are initialised in declaration order, so
    // `tmp_` must stay first.
    fixtures::TempDir tmp_{"imagesize"};
    const std::string dir_ = tmp_.path();
};

TEST(ImageSizeRatio, RoundsHalvesAwayFromZero) {
    // The expected value is w / h * dest, rounded. 3 / 2 * 3 = 4.5 gives 5 and -4.5 gives -5,
    // while 101 / 3 * 2 = 67.33 gives 67. A zero height gives 0 instead of a division, and a
    // result too large for an int stops at INT32_MAX.
    struct {
        int w, h, dest, want;
    } cases[] = {
        {3, 2, 3, 5},
        {1, 2, 1, 1},
        {-3, 2, 3, -5},
        {300, 150, 1200, 2400},
        {2400, 3000, 1200, 960},
        {101, 3, 2, 67},
        {100, 3, 1, 33},
        {200, 3, 1, 67},
        {5, 0, 10, 0},
        {INT32_MAX, 1, 2, INT32_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mediafile::ratioWidth(c.w, c.h, c.dest), c.want)
            << c.w << "/" << c.h << "*" << c.dest;
    }
}

TEST_F(ImageSizeTest, SvgRootAttributes) {
    // The height always becomes `limit`, even when that enlarges the picture: 300x150 at limit
    // 1200 gives 2400x1200. Numbers end at the dot, so "100.6" counts as 100 and gives 100 / 50 *
    // 400 = 800. Other characters are dropped: "1e3" counts as 13, and 13 / 10 * 100 = 130.
    struct {
        std::string svg;
        int limit;
        // A failed case must report zero for both sides as well as an error text.
        int wantW, wantH;  // 0, 0: an error is expected
        // Part of the expected message; empty means that no error may be reported.
        std::string errorPart;
    } cases[] = {
        {R"(<svg width="300" height="150"/>)", 1200, 2400, 1200, ""},
        {R"(<svg width="300" height="150"/>)", 50, 100, 50, ""},
        {R"(<svg width="100.6" height="50"></svg>)", 400, 800, 400, ""},
        {R"(<svg width="100px" height="50%"/>)", 100, 200, 100, ""},
        {R"(<svg width="12.5cm" height="10em"/>)", 10, 12, 10, ""},
        {R"(<svg width="1e3" height="10"/>)", 100, 130, 100, ""},
        {R"(<svg width='&#49;20' height=' 6 0 '/>)", 30, 60, 30, ""},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n"
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">",
         10, 20, 10, ""},
        // Broken after the root start tag: the root's attributes still count.
        {R"(<svg width="40" height="20"><g><rect width="1" height="1"</svg>)", 10, 20, 10, ""},
        {R"(<svg width="40" height="20"><a></b></svg><trailing>)", 20, 40, 20, ""},
        // Only the root's attributes are looked at.
        {R"(<svg viewBox="0 0 40 20"><rect width="40" height="20"/></svg>)", 10, 0, 0,
         "width is missing"},
        {R"(<svg height="20"/>)", 10, 0, 0, "width is missing"},
        {R"(<svg width="auto" height="20"/>)", 10, 0, 0, "width \"auto\""},
        {R"(<svg width="20" height="auto"/>)", 10, 0, 0, "height \"auto\""},
        {R"(<svg width=".5" height="20"/>)", 10, 0, 0, "width \".5\""},
        {R"(<svg width="20" height="0"/>)", 10, 0, 0, "height \"0\" is zero"},
        {R"(<svg width="20" height="0.9px"/>)", 10, 0, 0, "height \"0.9px\" is zero"},
        {R"(<svg width="99999999999" height="20"/>)", 10, 0, 0, "out of range"},
        {R"(<svg width="2000000000" height="1"/>)", 1200, 0, 0, "out of range"},
        // Broken before the root start tag.
        {R"(<!-- never closed <svg width="40" height="20"/>)", 10, 0, 0, "width is missing"},
        {R"(<?xml version="1.0" encoding="x-unknown"?><svg width="40" height="20"/>)", 10, 0, 0,
         "width is missing"},
        {"plain text, not XML", 10, 0, 0, "width is missing"},
        {"", 10, 0, 0, "width is missing"},
    };
    // Each round overwrites the same file. The SVG text is added to the messages because it is the
    // only thing that tells the cases apart.
    for (const auto& c : cases) {
        const ImageSize got = GetSvgSize(Write("pic.svg", c.svg), c.limit);
        EXPECT_EQ(got.width, c.wantW) << c.svg;
        EXPECT_EQ(got.height, c.wantH) << c.svg;
        if (c.errorPart.empty()) {
            EXPECT_EQ(got.error, "") << c.svg;
        } else {
            EXPECT_NE(got.error.find(c.errorPart), std::string::npos) << c.svg << "\n" << got.error;
        }
    }
}

// Unlike the GIF, JPEG and PNG readers, which name the file they could not open, the SVG reader
// reports an absent file exactly as it does an empty one.
TEST_F(ImageSizeTest, SvgMissingFileReadsAsEmpty) {
    const ImageSize got = GetSvgSize(dir_ + "/absent.svg", 100);
    EXPECT_EQ(got.width, 0);
    EXPECT_EQ(got.height, 0);
    EXPECT_EQ(got.error, "SVG width is missing");
}

TEST_F(ImageSizeTest, SvgBodyAfterRootIsNotParsed) {
    // A large broken body must not matter, whichever chunk it falls in.
    const Bytes body = Bytes(3 << 20, 'x') + "<<<&&&";
    // The root element is never closed and about 3 MiB of text follow it. The size must still come
    // out as 9 / 3 * 6 = 18 by 6.
    const ImageSize got = GetSvgSize(Write("big.svg", "<svg width=\"9\" height=\"3\">" + body), 6);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.width, 18);
    EXPECT_EQ(got.height, 6);
}

TEST_F(ImageSizeTest, GifLogicalScreen) {
    // Unlike SVG, a GIF is only ever made smaller here: 400x500 stays as it is under a limit of
    // 1200, and a height equal to the limit stays too. 2400x3000 becomes 2400 / 3000 * 1200 = 960
    // by 1200. The cut at 12 bytes is one short of the 13-byte header, so it fails although both
    // sizes are present.
    struct {
        Bytes content;
        int limit;
        int wantW, wantH;
        std::string errorPart;
    } cases[] = {
        {gif("GIF89a", 400, 500), 1200, 400, 500, ""},
        {gif("GIF87a", 400, 500), 1200, 400, 500, ""},
        {gif("GIF89a", 400, 1200), 1200, 400, 1200, ""},
        {gif("GIF89a", 2400, 3000), 1200, 960, 1200, ""},
        {gif("GIF89a", 65535, 65535), 1200, 1200, 1200, ""},
        {gif("GIF89a", 3, 2), 1, 2, 1, ""},  // 1.5 rounds up
        {gif("GIF88a", 400, 500), 1200, 0, 0, "not a GIF"},
        {png(400, 500), 1200, 0, 0, "not a GIF"},
        {gif("GIF89a", 400, 500).substr(0, 12), 1200, 0, 0, "end of file"},
        {"GIF8", 1200, 0, 0, "end of file"},
        {"", 1200, 0, 0, "end of file"},
    };
    for (const auto& c : cases) {
        const ImageSize got = GetGifSize(Write("pic.gif", c.content), c.limit);
        // The content is binary, so PrintToString escapes it, and 13 bytes are enough to show the
        // whole header.
        EXPECT_EQ(got.width, c.wantW) << ::testing::PrintToString(c.content.substr(0, 13));
        EXPECT_EQ(got.height, c.wantH) << ::testing::PrintToString(c.content.substr(0, 13));
        if (c.errorPart.empty()) {
            EXPECT_EQ(got.error, "");
        } else {
            EXPECT_NE(got.error.find(c.errorPart), std::string::npos) << got.error;
        }
    }
    // The whole message is compared, including the path, so a change of wording in the reader
    // shows up here.
    const ImageSize missing = GetGifSize(dir_ + "/absent.gif", 100);
    EXPECT_EQ(missing.width, 0);
    EXPECT_EQ(missing.error, "open " + dir_ + "/absent.gif: no such file or directory");
}

TEST_F(ImageSizeTest, PngHeader) {
    Bytes badCrc = png(400, 300);
    // The width fills offsets 16 to 19, after the signature, chunk length and type. Changing its
    // low byte from 0x90 to 0x2D turns 0x0190 into 0x012D.
    badCrc[19] = '\x2D';  // width 301, checksum of 400
    // A valid chunk stands where IHDR must come first. `substr(8)` drops the second signature, so
    // the rest is a correct chunk sequence and only the order is wrong.
    Bytes notIhdr = kPngSignature + pngChunk("gAMA", be32(45455)) + png(4, 3).substr(8);
    // No limit applies to PNG, so the stored size is expected unchanged. 70000 needs more than 16
    // bits, and 0x80000000 lies just above the largest side PNG allows. The cut at 20 bytes falls
    // right after the width. Six bytes of signature count as a short file, not as another format.
    struct {
        Bytes content;
        int wantW, wantH;
        std::string errorPart;
    } cases[] = {
        {png(400, 300), 400, 300, ""},
        {png(1, 70000), 1, 70000, ""},
        {png(400, 300).substr(0, 33), 400, 300, ""},  // nothing after the header is needed
        {badCrc, 0, 0, "checksum"},
        {notIhdr, 0, 0, "IHDR"},
        {png(0, 300), 0, 0, "invalid size"},
        {png(0x80000000u, 3), 0, 0, "invalid size"},
        {png(400, 300).substr(0, 20), 0, 0, "end of file"},
        {kPngSignature, 0, 0, "end of file"},
        {"\x89PNG\r\n", 0, 0, "end of file"},
        {gif("GIF89a", 4, 3), 0, 0, "not a PNG"},
        {kSOI + kJFIF + sof(0xC0, 4, 3) + kSOS, 0, 0, "not a PNG"},
    };
    for (const auto& c : cases) {
        const ImageSize got = GetJpgPngSize(Write("pic.png", c.content), ".png");
        // The full content is printed, since these cases have no names.
        EXPECT_EQ(got.width, c.wantW) << ::testing::PrintToString(c.content);
        EXPECT_EQ(got.height, c.wantH) << ::testing::PrintToString(c.content);
        if (c.errorPart.empty()) {
            EXPECT_EQ(got.error, "");
        } else {
            EXPECT_NE(got.error.find(c.errorPart), std::string::npos) << got.error;
        }
    }
}

TEST_F(ImageSizeTest, JpegFrameHeader) {
    // An APP1 segment whose payload holds an embedded JPEG with its own frame header (as an
    // EXIF thumbnail does): the reader must skip it by its length.
    const Bytes exif =
        segment(0xE1, Bytes("Exif\0\0", 6) + kSOI + sof(0xC0, 16, 16) + Bytes(40, '\xFF'));
    // The text holds the bytes FF C0, which a search for the marker would take for a frame header.
    // Skipping the segment by its length avoids that.
    const Bytes comment = segment(0xFE, "made by hand \xFF\xC0 not a marker");
    // SOF0, SOF1 and SOF2 are accepted, while other frame types are refused by number: 0xC3 is
    // SOF3 and 0xC9 is SOF9. The frame header must come before a scan or the end of the image.
    // Length 1 is invalid because the field counts its own two bytes. The cut at 7 bytes keeps
    // marker, length, precision and height but loses the width.
    struct {
        std::string name;
        Bytes content;
        int wantW, wantH;
        std::string errorPart;
    } cases[] = {
        {"baseline", kSOI + kJFIF + kDQT + sof(0xC0, 600, 800) + kSOS, 600, 800, ""},
        {"extended", kSOI + kJFIF + kDQT + sof(0xC1, 640, 480) + kSOS, 640, 480, ""},
        {"progressive", kSOI + kJFIF + kDQT + sof(0xC2, 65535, 1) + kSOS, 65535, 1, ""},
        {"embedded thumbnail", kSOI + exif + comment + kDQT + sof(0xC0, 600, 800) + kSOS, 600, 800,
         ""},
        {"fill bytes", kSOI + "\xFF\xFF\xFF" + kJFIF + "\xFF\xFF" + sof(0xC2, 30, 20), 30, 20, ""},
        {"restart and stray bytes", kSOI + Bytes("\xFF\xD0\x00\x17", 4) + kDQT + sof(0xC0, 30, 20),
         30, 20, ""},
        {"lossless", kSOI + kJFIF + sof(0xC3, 30, 20) + kSOS, 0, 0, "SOF3"},
        {"arithmetic", kSOI + kJFIF + sof(0xC9, 30, 20) + kSOS, 0, 0, "SOF9"},
        {"zero height", kSOI + kJFIF + sof(0xC0, 30, 0), 0, 0, "invalid size"},
        {"scan first", kSOI + kJFIF + kSOS + sof(0xC0, 30, 20), 0, 0, "scan"},
        {"end of image", kSOI + kJFIF + "\xFF\xD9" + sof(0xC0, 30, 20), 0, 0, "end-of-image"},
        {"bad length", kSOI + Bytes("\xFF\xE0\x00\x01", 4) + sof(0xC0, 30, 20), 0, 0,
         "invalid length"},
        {"short frame header", kSOI + segment(0xC0, Bytes("\x08\x00\x14", 3)), 0, 0, "too short"},
        {"cut in frame header", kSOI + kJFIF + sof(0xC0, 30, 20).substr(0, 7), 0, 0, "end of file"},
        {"cut in segment", kSOI + kJFIF.substr(0, 9), 0, 0, "end of file"},
        {"only SOI", kSOI, 0, 0, "end of file"},
        {"empty", "", 0, 0, "end of file"},
        {"text", "This is not a picture.\n", 0, 0, "not a JPEG"},
        {"png", png(4, 3), 0, 0, "not a JPEG"},
    };
    for (const auto& c : cases) {
        // The result is the size in the frame header without scaling, as there is no limit
        // argument.
        const ImageSize got = GetJpgPngSize(Write("pic.jpg", c.content), ".jpg");
        EXPECT_EQ(got.width, c.wantW) << c.name;
        EXPECT_EQ(got.height, c.wantH) << c.name;
        if (c.errorPart.empty()) {
            EXPECT_EQ(got.error, "") << c.name;
        } else {
            EXPECT_NE(got.error.find(c.errorPart), std::string::npos)
                << c.name << ": " << got.error;
        }
    }
}

TEST_F(ImageSizeTest, ReaderFollowsTheDestinationType) {
    // One valid JPEG is read under several extensions, so a different outcome can come only from
    // the extension.
    const std::string jpg = Write("pic.jpg", kSOI + kJFIF + sof(0xC0, 30, 20) + kSOS);
    EXPECT_EQ(mediafile::GetJpgPngSize(jpg, ".jpg").width, 30);
    EXPECT_EQ(mediafile::GetJpgPngSize(jpg, ".jpeg").width, 30);  // anything but ".png" reads JPEG
    EXPECT_NE(mediafile::GetJpgPngSize(jpg, ".png").error, "");
    // The comparison with ".png" is case-sensitive, so an upper-case extension selects the JPEG
    // reader.
    EXPECT_EQ(mediafile::GetJpgPngSize(jpg, ".PNG").width, 30);

    const ImageSize missing = GetJpgPngSize(dir_ + "/absent.jpg", ".jpg");
    EXPECT_EQ(missing.width, 0);
    EXPECT_EQ(missing.error, "open " + dir_ + "/absent.jpg: no such file or directory");
    // A path that exists but is a folder must end in an error too, not in a size.
    const ImageSize folder = GetJpgPngSize(dir_, ".png");
    EXPECT_EQ(folder.width, 0);
    EXPECT_NE(folder.error.find("is a directory"), std::string::npos) << folder.error;
}

TEST_F(ImageSizeTest, PicturesWrittenByFfmpeg) {
    const std::string jpg = Picture("real.jpg", "600x800");
    mediafile::ImageSize got = mediafile::GetJpgPngSize(jpg, ".jpg");
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.width, 600);
    EXPECT_EQ(got.height, 800);

    // The same file as a progressive JPEG: its baseline frame marker turned into SOF2.
    Bytes bytes = Read(jpg);
    // The pattern is the marker, the length 0x0011 and the precision 8. Length 17 fits three
    // colour components: 8 + 3 * 3. Searching for five bytes makes a chance match elsewhere
    // unlikely, and the explicit length keeps the zero byte.
    const std::size_t at = bytes.find(Bytes("\xFF\xC0\x00\x11\x08", 5));
    // The test must stop here when nothing is found: `npos + 1` wraps to 0, and the next line
    // would overwrite the first byte of the file.
    ASSERT_NE(at, Bytes::npos);
    // The picture data no longer matches the marker, which does not matter because the size is
    // read from the header alone.
    bytes[at + 1] = '\xC2';
    got = mediafile::GetJpgPngSize(Write("progressive.jpg", bytes), ".jpg");
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.width, 600);
    EXPECT_EQ(got.height, 800);

    // Cut inside the frame header, after its length.
    got = mediafile::GetJpgPngSize(Write("cut.jpg", bytes.substr(0, at + 4)), ".jpg");
    EXPECT_EQ(got.width, 0);
    EXPECT_NE(got.error.find("end of file"), std::string::npos) << got.error;

    got = mediafile::GetJpgPngSize(Picture("real.png", "322x124"), ".png");
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.width, 322);
    EXPECT_EQ(got.height, 124);

    // Only the GIF reader takes a limit, so this result is scaled while the JPEG and PNG sizes
    // above are as stored.
    got = mediafile::GetGifSize(Picture("real.gif", "322x124"), 100);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.width, 260);  // 322 / 124 * 100 = 259.68
    EXPECT_EQ(got.height, 100);

    // A JPEG checked as PNG fails.
    got = mediafile::GetJpgPngSize(jpg, ".png");
    EXPECT_EQ(got.width, 0);
    EXPECT_NE(got.error.find("not a PNG"), std::string::npos) << got.error;
}

TEST_F(ImageSizeTest, JpegExifOrientation) {
    // XMP uses the same 0xE1 marker as EXIF, so the reader has to tell them apart by the text at
    // the start and go on looking after this one.
    const Bytes xmp = segment(0xE1, Bytes("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 42));
    // An ordinary entry placed before the orientation, so the reader has to step over 12 bytes to
    // reach the tag it wants.
    const IfdEntry make{0x010F, 2, 4, 0x41424300};
    // The frame header says 30x20. Orientations 5 to 8 include a quarter turn and swap the sides
    // to 20x30, while 1 to 4 keep them. Anything unusable counts as no orientation: a value
    // outside 1 to 8, a LONG, two values, or an offset outside the data. IFD1 describes the
    // thumbnail, so its orientation must not turn the picture.
    struct {
        std::string name;
        Bytes exif;
        int wantW, wantH;
    } cases[] = {
        {"MM 6", exifSegment(tiff("MM", {orientation(6)})), 20, 30},
        {"II 6", exifSegment(tiff("II", {orientation(6)})), 20, 30},
        {"MM 8 after other tags", exifSegment(tiff("MM", {make, orientation(8)})), 20, 30},
        {"II 5", exifSegment(tiff("II", {make, orientation(5)})), 20, 30},
        {"MM 7", exifSegment(tiff("MM", {orientation(7)})), 20, 30},
        {"II 1", exifSegment(tiff("II", {orientation(1)})), 30, 20},
        {"MM 3", exifSegment(tiff("MM", {orientation(3)})), 30, 20},
        {"no orientation tag", exifSegment(tiff("MM", {make})), 30, 20},
        {"XMP segment before EXIF", xmp + exifSegment(tiff("II", {orientation(6)})), 20, 30},
        // Damaged or unknown EXIF is ignored, never fatal.
        {"value 9", exifSegment(tiff("MM", {orientation(9)})), 30, 20},
        {"value 0", exifSegment(tiff("MM", {orientation(0)})), 30, 20},
        {"stored as LONG", exifSegment(tiff("II", {{0x0112, 4, 1, 6}})), 30, 20},
        {"two values", exifSegment(tiff("II", {{0x0112, 3, 2, 6}})), 30, 20},
        {"only in IFD1 (thumbnail)", exifSegment(tiff("MM", {make}, {orientation(6)})), 30, 20},
        {"IFD0 entries cut short", exifSegment(tiff("MM", {make}, {}, 5).substr(0, 8 + 2 + 12)), 30,
         20},
        {"IFD0 ends after its entry count", exifSegment(Bytes("MM\0\x2A\0\0\0\x08\0\x01", 10)), 30,
         20},
        {"IFD0 offset past the end", exifSegment(Bytes("MM\0\x2A\0\0\x10\0", 8)), 30, 20},
        {"IFD0 offset inside the header", exifSegment(Bytes("II\x2A\0\x02\0\0\0", 8)), 30, 20},
        {"unknown byte order", exifSegment("IM" + tiff("II", {orientation(6)}).substr(2)), 30, 20},
        {"wrong magic number", exifSegment(tiff("MM", {orientation(6)}).replace(3, 1, "\x2B")), 30,
         20},
        {"header cut short", exifSegment("MM\0"), 30, 20},
        {"first EXIF segment counts",
         exifSegment(tiff("MM", {orientation(1)})) + exifSegment(tiff("MM", {orientation(6)})), 30,
         20},
        {"not an EXIF header", segment(0xE1, "Exif\0\xFF" + tiff("MM", {orientation(6)})), 30, 20},
    };
    for (const auto& c : cases) {
        // The EXIF data stands before the frame header, so the reader has to remember the
        // orientation until it finds the size. Damage in it must not stop the search.
        const Bytes jpeg = kSOI + kJFIF + c.exif + kDQT + sof(0xC0, 30, 20) + kSOS;
        const ImageSize got = GetJpgPngSize(Write("pic.jpg", jpeg), ".jpg");
        EXPECT_EQ(got.error, "") << c.name;
        EXPECT_EQ(got.width, c.wantW) << c.name;
        EXPECT_EQ(got.height, c.wantH) << c.name;
    }

    // A file cut inside its EXIF segment is a damaged file, not damaged EXIF.
    const Bytes cut = kSOI + exifSegment(tiff("MM", {orientation(6)}));
    // Dropping five bytes leaves the segment's declared length reaching past the end of the file,
    // so the frame header can never be reached.
    const ImageSize got = GetJpgPngSize(Write("cut.jpg", cut.substr(0, cut.size() - 5)), ".jpg");
    EXPECT_EQ(got.width, 0);
    EXPECT_NE(got.error.find("end of file"), std::string::npos) << got.error;
}

TEST_F(ImageSizeTest, PngExifOrientation) {
    // All cases share this 30x20 header, so whatever follows can only swap the sides.
    const Bytes head = png(30, 20).substr(0, 33);  // signature and IHDR
    const Bytes idat = pngChunk("IDAT", "\x78\x9C\x03\x00\x00\x00\x00\x01");
    const Bytes iend = pngChunk("IEND", "");
    Bytes badCrc = pngChunk("eXIf", tiff("MM", {orientation(6)}));
    // Flipping one bit of the last byte spoils only the stored checksum; the EXIF data itself
    // stays correct.
    badCrc.back() ^= 1;
    // PNG stores the TIFF data bare, without the "Exif" prefix used in JPEG. The chunk counts only
    // before the image data and with a matching checksum. A file that ends early still yields
    // 30x20, because IHDR was complete, whereas a JPEG cut in its EXIF segment fails.
    struct {
        std::string name;
        Bytes content;
        int wantW, wantH;
    } cases[] = {
        {"MM 6", head + pngChunk("eXIf", tiff("MM", {orientation(6)})) + idat + iend, 20, 30},
        {"II 8 after other chunks",
         head + pngChunk("gAMA", be32(45455)) + pngChunk("tEXt", Bytes("Title\0x", 7)) +
             pngChunk("eXIf", tiff("II", {orientation(8)})) + idat + iend,
         20, 30},
        {"II 2", head + pngChunk("eXIf", tiff("II", {orientation(2)})) + idat + iend, 30, 20},
        {"after the image data",
         head + idat + pngChunk("eXIf", tiff("MM", {orientation(6)})) + iend, 30, 20},
        {"checksum mismatch", head + badCrc + idat + iend, 30, 20},
        {"damaged EXIF", head + pngChunk("eXIf", "MM\0\x2A\xFF\xFF\xFF\xFF") + idat + iend, 30, 20},
        {"file ends inside eXIf",
         head + pngChunk("eXIf", tiff("MM", {orientation(6)})).substr(0, 20), 30, 20},
        {"file ends after a chunk length", head + be32(100), 30, 20},
        {"chunk longer than the file", head + be32(0x7FFFFFF0) + "tEXt" + "abc", 30, 20},
    };
    for (const auto& c : cases) {
        const ImageSize got = GetJpgPngSize(Write("pic.png", c.content), ".png");
        EXPECT_EQ(got.error, "") << c.name;
        EXPECT_EQ(got.width, c.wantW) << c.name;
        EXPECT_EQ(got.height, c.wantH) << c.name;
    }
}

TEST_F(ImageSizeTest, DamagedExifNeverCostsTheSize) {
    // Every byte of a real EXIF block (exiftool's, with a GPS directory and a thumbnail
    // pointer) overwritten in turn: the answer is the stored or the turned size, never a
    // failure and never a read outside the block.
    const std::string jpeg = fixtures::FfmpegPicture(dir_ + "/base.jpg", "testsrc2=s=64x48");
    // The PNG gets the same 64x48 picture and the same tags as the JPEG, so both share one set of
    // expected sizes.
    const std::string png = fixtures::FfmpegPicture(dir_ + "/base.png", "testsrc2=s=64x48");
    fixtures::Exiftool({{"-Orientation#=6", "-Make=Canon", "-GPSLatitude=48.8577", jpeg},
                        {"-Orientation#=6", "-Make=Canon", "-GPSLatitude=48.8577", png}},
                       dir_);
    // Each entry pairs a file with the bytes that stand right before its TIFF data: the six-byte
    // prefix in JPEG, the chunk type in PNG.
    for (const auto& [file, ext, marker] :
         {std::tuple{jpeg, ".jpg", Bytes("Exif\0\0", 6)}, std::tuple{png, ".png", Bytes("eXIf")}}) {
        const Bytes bytes = Read(file);
        const std::size_t start = bytes.find(marker) + marker.size();
        ASSERT_NE(bytes.find(marker), Bytes::npos) << file;
        // Orientation 6 turns 64x48 into 48x64. Width 48 proves the tag is being read; without
        // that, the damage loop below would prove nothing.
        ASSERT_EQ(mediafile::GetJpgPngSize(file, ext).width, 48) << file;
        // At most 160 bytes are tried, and the second condition stops the loop at the end of a
        // shorter file.
        for (std::size_t at = start; at < start + 160 && at < bytes.size(); ++at) {
            for (const char value : {'\x00', '\xFF', '\x07'}) {
                Bytes damaged = bytes;
                damaged[at] = value;
                // Writing the value a byte already has damages nothing, so that round is skipped.
                if (damaged == bytes) continue;
                const ImageSize got =
                    GetJpgPngSize(Write("damaged" + std::string(ext), damaged), ext);
                EXPECT_EQ(got.error, "") << file << " byte " << at;
                // Either orientation is accepted, since the damage may or may not hit the tag, but
                // a mix such as 48x48 is not.
                EXPECT_TRUE((got.width == 48 && got.height == 64) ||
                            (got.width == 64 && got.height == 48))
                    << file << " byte " << at << ": " << got.width << "x" << got.height;
            }
        }
    }
}

// Camera-style pictures: ffmpeg's pixels, EXIF orientation written by exiftool in either byte
// order. The JPEG answers are checked against ffmpeg itself, which turns JPEGs upright when it
// scales them for the gallery.
TEST_F(ImageSizeTest, OrientationWrittenByExiftool) {
    fixtures::FfmpegPicture(dir_ + "/base.jpg", "testsrc2=s=64x48");
    fixtures::FfmpegPicture(dir_ + "/base.png", "testsrc2=s=64x48");
    struct Case {
        std::string file;
        int orientation;
        std::string order;
    };
    // `cases` and `edits` grow together, one entry per file. Two extensions, two byte orders and
    // eight orientations make 32 files.
    std::vector<Case> cases;
    std::vector<std::vector<std::string>> edits;
    for (const std::string ext : {".jpg", ".png"}) {
        for (const std::string order : {"MM", "II"}) {
            for (int o = 1; o <= 8; ++o) {
                const std::string file = dir_ + "/o" + std::to_string(o) + order + ext;
                std::filesystem::copy_file(dir_ + "/base" + ext, file);
                cases.push_back({file, o, order});
                // With `-n` exiftool takes the orientation as a number instead of a description.
                edits.push_back({"-n", "-ExifByteOrder=" + order,
                                 "-Orientation=" + std::to_string(o), "-Make=Canon", file});
            }
        }
    }
    // All files are edited through one call, after the loop has created every copy.
    fixtures::Exiftool(edits, dir_);
    std::vector<std::string> files;
    for (const Case& c : cases) files.push_back(c.file);
    const std::vector<std::string> written =
        fixtures::TagTable(files, {"EXIF:Orientation", "ExifByteOrder"});
    // The loop below indexes `written` by case number, so a missing row has to end the test first.
    ASSERT_EQ(written.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        // This checks that exiftool really wrote the requested tag, for example "6", a tab and
        // "MM". Otherwise a wrong size could be blamed on the reader.
        ASSERT_EQ(written[i], std::to_string(c.orientation) + "\t" + c.order) << c.file;
        const bool png = c.file.ends_with(".png");
        const ImageSize got = GetJpgPngSize(c.file, png ? ".png" : ".jpg");
        // Values 5 to 8 exchange width and height; 2 to 4 only mirror or turn by half.
        const bool quarterTurn = c.orientation >= 5;
        EXPECT_EQ(got.error, "") << c.file;
        EXPECT_EQ(got.width, quarterTurn ? 48 : 64) << c.file;
        EXPECT_EQ(got.height, quarterTurn ? 64 : 48) << c.file;
        // The comparison with ffmpeg covers JPEG only, so PNG files end here.
        if (png) continue;
        const std::string scaled = dir_ + "/scaled.jpg";
        // The height is at most 64, so `min(1200,ih)` keeps it and -1 derives the width from the
        // ratio. The output therefore keeps its size and shows only the turning. `-y` lets each
        // round replace the previous file.
        fixtures::Tool({"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error", "-i",
                        c.file, "-vf", "scale=-1:'min(1200,ih)'", "-qscale", "2", scaled});
        const ImageSize upright = GetJpgPngSize(scaled, ".jpg");
        EXPECT_EQ(upright.width, got.width) << c.file;
        EXPECT_EQ(upright.height, got.height) << c.file;
    }
}

}  // namespace
}  // namespace vantorel::mediafile
