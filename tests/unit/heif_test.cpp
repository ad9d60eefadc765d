// Decoding HEIC, HEIF and AVIF pictures: pixels, orientation, and damaged files.
#include "mediafile/heif.h"

#include <libheif/heif.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mediafile/imagesize.h"
#include "unit/picture_tools.h"

namespace vantorel::mediafile {
namespace {

using fixtures::ReadBytes;

// A netpbm picture read back: P6 (from ffmpeg) or P7 (PAM, from DecodeHeif).
struct Netpbm {
    // Filled only from a P7 header. After reading a P6 picture it stays empty, and a lookup with
    // `header.at()` would throw.
    std::map<std::string, std::string> header;  // PAM header fields (WIDTH, TUPLTYPE, ...)
    int width = 0, height = 0, depth = 0;
    // One byte per sample, channels interleaved, rows from top to bottom with no padding between
    // them. The arithmetic in `at()` depends on this.
    std::string samples;

    // The samples of the pixel at (x, y): R, G, B and, with four channels, alpha.
    std::vector<int> at(int x, int y) const {
        std::vector<int> v;
        for (int c = 0; c < depth; ++c) {
            // In a 64 pixel wide RGB picture, pixel (8, 6) starts at sample (6 * 64 + 8) * 3 =
            // 1176. The cast to unsigned char matters where char is signed: a full 255 would
            // otherwise come out as -1. Nothing checks the range, so x and y must lie inside the
            // picture.
            v.push_back(
                static_cast<unsigned char>(samples[(std::size_t(y) * width + x) * depth + c]));
        }
        return v;
    }
};

// Reads the header through a stream, then uses the stream's position to cut the samples out of
// `bytes`. Each branch must therefore leave the stream exactly on the first sample byte. With any
// other magic the sizes stay 0.
Netpbm readNetpbm(const std::string& bytes) {
    Netpbm p;
    std::istringstream in(bytes);
    std::string magic;
    std::getline(in, magic);
    if (magic == "P6") {
        int maxval = 0;
        in >> p.width >> p.height >> maxval;
        // A single whitespace byte separates maxval from the samples. Without this call the
        // samples would start one byte early and every channel would be shifted.
        in.get();
        p.depth = 3;
    } else if (magic == "P7") {
        // Reading the ENDHDR line also consumes its newline, which leaves the stream at the first
        // sample.
        for (std::string line; std::getline(in, line) && line != "ENDHDR";) {
            // "TUPLTYPE RGB_ALPHA" becomes the key TUPLTYPE with the value RGB_ALPHA. A line
            // without a space is stored as both key and value, because npos + 1 wraps to 0.
            const std::size_t space = line.find(' ');
            p.header[line.substr(0, space)] = line.substr(space + 1);
        }
        // A missing field gives 0 here: operator[] adds an empty string, which atoi turns into 0.
        p.width = std::atoi(p.header["WIDTH"].c_str());
        p.height = std::atoi(p.header["HEIGHT"].c_str());
        p.depth = std::atoi(p.header["DEPTH"].c_str());
    }
    // On a failed stream tellg() returns -1, which becomes the largest size_t, so substr throws
    // instead of returning wrong samples.
    p.samples = bytes.substr(static_cast<std::size_t>(in.tellg()));
    return p;
}

// The order must match the rows of `expected` in colourOf, which returns the row number as the
// colour. It is also the order of the corners in the upright test picture.
enum Colour { kRed, kGreen, kBlue, kWhite };

// The colour of a pixel, allowing for lossy coding; -1 when it is none of the four.
int colourOf(const std::vector<int>& rgb) {
    const int expected[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int c = 0; c < 4; ++c) {
        bool near = true;
        // A channel may be off by up to 47, so 208 still counts as 255 but 207 does not. Any two
        // of the four colours differ by 255 in some channel, so a pixel can't match two of them.
        // Alpha, if there is any, is not looked at.
        for (int i = 0; i < 3; ++i) near = near && std::abs(rgb[i] - expected[c][i]) < 48;
        if (near) return c;
    }
    return -1;
}

// Colours near the four corners: top left, top right, bottom left, bottom right.
std::vector<int> corners(const Netpbm& p) {
    // Samples an eighth of the way in, clear of the edges and of the borders between the quarters.
    // At 64x48 the points are x = 8 and 55, y = 6 and 41, which mirror each other, so a turned or
    // flipped picture is sampled at matching places.
    const int x1 = p.width / 8, x2 = p.width - 1 - p.width / 8;
    const int y1 = p.height / 8, y2 = p.height - 1 - p.height / 8;
    return {colourOf(p.at(x1, y1)), colourOf(p.at(x2, y1)), colourOf(p.at(x1, y2)),
            colourOf(p.at(x2, y2))};
}

// Encodes the P6 picture `ppm` with libheif itself (the encoder heif-enc uses), recording
// `orientation` the way phones do: the pixels stay as the sensor saw them and the file carries
// the turn (HEIF irot/imir boxes).
void encodeTurned(const std::string& ppm, const std::string& out, heif_compression_format format,
                  heif_orientation orientation) {
#if defined(__SANITIZE_ADDRESS__)
    // The HEVC encoder keeps some tables for the life of the process.
    const __lsan::ScopedDisabler encoderTables;
#endif
    const Netpbm p = readNetpbm(ReadBytes(ppm));
    ASSERT_EQ(p.depth, 3);
    heif_image* image = nullptr;
    ASSERT_EQ(heif_image_create(p.width, p.height, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                                &image)
                  .code,
              heif_error_Ok);
    ASSERT_EQ(heif_image_add_plane(image, heif_channel_interleaved, p.width, p.height, 8).code,
              heif_error_Ok);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < p.height; ++y) {
        // Copied row by row because libheif chooses the stride, which may be larger than the row
        // itself. For a 64 pixel wide picture each row is 192 bytes, packed in the source but
        // `stride` bytes apart in the plane.
        std::copy_n(p.samples.data() + std::size_t(y) * p.width * 3, p.width * 3,
                    reinterpret_cast<char*>(plane) + std::size_t(y) * stride);
    }
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    // An assertion, since the calls below need a real encoder: a libheif built without one for
    // this format ends the function here.
    ASSERT_EQ(heif_context_get_encoder_for_format(context, format, &encoder).code, heif_error_Ok);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = orientation;
    // EXPECT rather than ASSERT from here on, so that a failure still reaches the calls that free
    // the objects.
    EXPECT_EQ(heif_context_encode_image(context, image, encoder, options, nullptr).code,
              heif_error_Ok);
    EXPECT_EQ(heif_context_write_to_file(context, out.c_str()).code, heif_error_Ok);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_context_free(context);
    heif_image_release(image);
}

// GoogleTest builds a new fixture for each test, so each starts with its own folder and test
// pictures, and fixed file names don't clash between tests.
class HeifTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The PNG is the input for heif-enc and ffmpeg. The PPM holds the same quarters in a form
        // readNetpbm can read without a decoder, for encodeTurned.
        fixtures::QuarteredPicture(dir_ / "quarters.png", 64, 48);
        fixtures::QuarteredPicture(dir_ / "quarters.ppm", 64, 48);
    }

    // heif-enc's output for `input` with extra `options`.
    std::string HeifEnc(const std::string& input, const std::string& name,
                        const std::vector<std::string>& options) {
        std::vector<std::string> argv = {"heif-enc", "-q", "90"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {input, "-o", dir_ / name});
        fixtures::Tool(argv);
        return dir_ / name;
    }

    fixtures::TempDir dir_;
};

TEST_F(HeifTest, DecodesWhatHeifEncWrites) {
    // A 16-bit picture for a 10-bit HEIC, and one with a transparent half.
    fixtures::Tool({"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error", "-i",
                    dir_ / "quarters.png", "-pix_fmt", "rgb48be", dir_ / "deep.png"});
    // Rows 0 to 23 become opaque and rows 24 to 47 fully transparent, while the colours are left
    // as they were.
    fixtures::Tool({"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error", "-i",
                    dir_ / "quarters.png", "-vf",
                    "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='if(lt(Y,24),255,0)'",
                    dir_ / "clear.png"});
    // `depth` is the number of channels expected in the PAM: 3 without alpha, 4 with it. The
    // HeifEnc calls run while the array is built, so every file exists before the loop starts.
    struct {
        std::string name;
        std::string file;
        int depth;
    } cases[] = {
        {"HEIC (HEVC)", HeifEnc(dir_ / "quarters.png", "photo.heic", {}), 3},
        {"AVIF (AV1)", HeifEnc(dir_ / "quarters.png", "photo.avif", {"-A"}), 3},
        // (heif-enc -A -b 10 trips an assertion inside the AV1 encoder here.)
        {"10-bit HEIC", HeifEnc(dir_ / "deep.png", "deep.heic", {"-b", "10"}), 3},
        {"HEIC with alpha", HeifEnc(dir_ / "clear.png", "clear.heic", {}), 4},
        {"AVIF with alpha", HeifEnc(dir_ / "clear.png", "clear.avif", {"-A"}), 4},
    };
    for (const auto& c : cases) {
        const std::string pam = dir_ / "decoded.pam";
        const HeifPicture got = DecodeHeif(c.file, pam);
        // Has to stop the test: every case decodes to the same path, so after a failure the checks
        // below could read the picture of the case before.
        ASSERT_EQ(got.error, "") << c.name;
        EXPECT_EQ(got.width, 64) << c.name;
        EXPECT_EQ(got.height, 48) << c.name;
        const Netpbm p = readNetpbm(ReadBytes(pam));
        EXPECT_EQ(p.width, 64) << c.name;
        EXPECT_EQ(p.height, 48) << c.name;
        EXPECT_EQ(p.depth, c.depth) << c.name;
        // Holds for the 10-bit HEIC too: deeper pictures must come out with 8 bits per sample.
        EXPECT_EQ(p.header.at("MAXVAL"), "255") << c.name;
        EXPECT_EQ(p.header.at("TUPLTYPE"), c.depth == 4 ? "RGB_ALPHA" : "RGB") << c.name;
        // 9216 bytes for RGB and 12288 for RGBA, so no row padding was written. It is an assertion
        // because `at()` reads the samples unchecked.
        ASSERT_EQ(p.samples.size(), std::size_t(64 * 48 * c.depth)) << c.name;
        // With alpha, the two bottom corners lie in the transparent half and must still be blue
        // and white. A decoder that multiplied colour by alpha would give black there.
        EXPECT_EQ(corners(p), (std::vector<int>{kRed, kGreen, kBlue, kWhite})) << c.name;
        if (c.depth == 4) {
            EXPECT_EQ(p.at(8, 4)[3], 255) << c.name;
            EXPECT_EQ(p.at(8, 40)[3], 0) << c.name;
        }
    }
}

TEST_F(HeifTest, AppliesTheFilesOwnTurn) {
    // For a quarter turn clockwise the bottom left corner moves to the top left, so blue leads,
    // followed by red, and 64x48 becomes 48x64.
    struct {
        heif_orientation orientation;
        int width, height;
        std::vector<int> corners;  // top left, top right, bottom left, bottom right
    } cases[] = {
        {heif_orientation_normal, 64, 48, {kRed, kGreen, kBlue, kWhite}},
        {heif_orientation_flip_horizontally, 64, 48, {kGreen, kRed, kWhite, kBlue}},
        {heif_orientation_rotate_180, 64, 48, {kWhite, kBlue, kGreen, kRed}},
        {heif_orientation_rotate_90_cw, 48, 64, {kBlue, kRed, kWhite, kGreen}},
        {heif_orientation_rotate_270_cw, 48, 64, {kGreen, kWhite, kRed, kBlue}},
    };
    for (const heif_compression_format format : {heif_compression_HEVC, heif_compression_AV1}) {
        for (const auto& c : cases) {
            const std::string name = std::string(format == heif_compression_AV1 ? "avif" : "heic") +
                                     " orientation " + std::to_string(c.orientation);
            // The name has no extension, so it gives no hint of whether the file is HEIC or AVIF.
            const std::string file = dir_ / "turned";
            encodeTurned(dir_ / "quarters.ppm", file, format, c.orientation);
            const HeifPicture got = DecodeHeif(file, dir_ / "decoded.pam");
            ASSERT_EQ(got.error, "") << name;
            EXPECT_EQ(got.width, c.width) << name;
            EXPECT_EQ(got.height, c.height) << name;
            const Netpbm p = readNetpbm(ReadBytes(dir_ / "decoded.pam"));
            EXPECT_EQ(p.width, c.width) << name;
            EXPECT_EQ(corners(p), c.corners) << name;
        }
    }
}

TEST_F(HeifTest, ExifOrientationInsideIsNotAppliedAgain) {
    // heif-enc keeps a JPEG's EXIF, orientation included, but leaves the pixels and the HEIF
    // transformations alone: the picture is upright as stored.
    const std::string jpeg = fixtures::QuarteredPicture(dir_ / "turned.jpg", 64, 48);
    // With -n exiftool takes the value as a number. Orientation 6 asks for a quarter turn
    // clockwise, so applying it would show below as a 48x64 picture with blue at the top left.
    fixtures::Exiftool({{"-n", "-Orientation=6", jpeg}}, dir_.path());
    const std::string heic = HeifEnc(jpeg, "turned.heic", {});
    // Makes sure the tag really reached the HEIC. Without it the checks below would pass without
    // testing anything.
    ASSERT_NE(fixtures::MetadataOf(heic).find("IFD0:Orientation=6\n"), std::string::npos);
    const HeifPicture got = DecodeHeif(heic, dir_ / "decoded.pam");
    ASSERT_EQ(got.error, "");
    EXPECT_EQ(got.width, 64);
    EXPECT_EQ(got.height, 48);
    EXPECT_EQ(corners(readNetpbm(ReadBytes(dir_ / "decoded.pam"))),
              (std::vector<int>{kRed, kGreen, kBlue, kWhite}));
}

TEST_F(HeifTest, FfmpegScalesTheDecodedPicture) {
    // The gallery and thumbnail command lines, fed the decoded picture.
    fixtures::Tool({"ffmpeg", "-nostdin", "-y", "-hide_banner", "-loglevel", "error", "-i",
                    dir_ / "quarters.png", "-vf", "format=rgba,colorchannelmixer=aa=0.5",
                    dir_ / "half.png"});
    // `limit` caps the height, and the width follows the proportions: 48 rows under a limit of
    // 1200 stay 64x48, while a limit of 24 gives 64 * 24 / 48 = 32 by 24. The second row reuses
    // the photo.heic made by the first, so the first must stay.
    struct {
        std::string source;
        std::string destination;
        int limit;
        int wantW, wantH;
    } cases[] = {
        {HeifEnc(dir_ / "quarters.png", "photo.heic", {}), "gallery.jpg", 1200, 64, 48},
        {dir_ / "photo.heic", "thumbnail.jpg", 24, 32, 24},
        {HeifEnc(dir_ / "half.png", "half.avif", {"-A"}), "gallery.png", 24, 32, 24},
    };
    for (const auto& c : cases) {
        const std::string pam = dir_ / "decoded.pam";
        ASSERT_EQ(mediafile::DecodeHeif(c.source, pam).error, "") << c.source;
        const std::string out = dir_ / c.destination;
        std::vector<std::string> argv = {"ffmpeg",
                                         "-y",
                                         "-hide_banner",
                                         "-loglevel",
                                         "0",
                                         "-nostats",
                                         "-i",
                                         pam,
                                         "-vf",
                                         "scale=-1:'min(" + std::to_string(c.limit) + ",ih)'"};
        if (c.destination.ends_with(".png")) {
            argv.insert(argv.end(), {"-pix_fmt", "rgba"});
        } else {
            argv.insert(argv.end(), {"-qscale", "2"});
        }
        // The output path goes last because ffmpeg applies options to the file that follows them.
        argv.push_back(out);
        fixtures::Tool(argv);
        const ImageSize size =
            GetJpgPngSize(out, c.destination.ends_with(".png") ? ".png" : ".jpg");
        EXPECT_EQ(size.error, "") << c.destination;
        EXPECT_EQ(size.width, c.wantW) << c.destination;
        EXPECT_EQ(size.height, c.wantH) << c.destination;
    }
    // The transparency made it through to the PNG.
    const std::string alpha =
        fixtures::Tool({"ffprobe", "-v", "error", "-show_entries", "stream=pix_fmt", "-of",
                        "csv=p=0", dir_ / "gallery.png"});
    EXPECT_EQ(alpha, "rgba\n");
}

TEST_F(HeifTest, DamagedFilesFailWithoutOutput) {
    const std::string heic = HeifEnc(dir_ / "quarters.png", "photo.heic", {});
    const std::string bytes = ReadBytes(heic);
    fixtures::WriteBytes(dir_ / "cut.heic", bytes.substr(0, bytes.size() / 2));
    fixtures::WriteBytes(dir_ / "header-only.heic", bytes.substr(0, 40));
    fixtures::WriteBytes(dir_ / "empty.heic", "");
    fixtures::FfmpegPicture(dir_ / "really.jpg", "testsrc2=s=64x48");
    // A valid JPEG under a HEIC name: the contents must decide, not the extension.
    std::filesystem::rename(dir_ / "really.jpg", dir_ / "really-a-jpeg.heic");
    // Stands at the destination of most cases, to show that a failed decode leaves an earlier file
    // as it was.
    fixtures::WriteBytes(dir_ / "existing.pam", "an older picture");

    const std::string existing = dir_ / "existing.pam";
    struct {
        std::string source;
        std::string destination;
        // Only the start of the message is compared, since the detail after "Invalid input: "
        // comes from the library.
        std::string error;
    } cases[] = {
        {dir_ / "cut.heic", existing, "read " + (dir_ / "cut.heic") + ": Invalid input: "},
        {dir_ / "header-only.heic", existing,
         "read " + (dir_ / "header-only.heic") + ": Invalid input: "},
        {dir_ / "empty.heic", existing, "read " + (dir_ / "empty.heic") + ": Invalid input: "},
        {dir_ / "really-a-jpeg.heic", existing,
         "read " + (dir_ / "really-a-jpeg.heic") + ": Invalid input: "},
        {dir_ / "absent.heic", existing,
         "open " + (dir_ / "absent.heic") + ": no such file or directory"},
        {dir_.path(), existing, "read " + dir_.path() + ": is a directory"},
        {heic, dir_ / "absent/decoded.pam",
         "open " + (dir_ / "absent/decoded.pam") + ": no such file or directory"},
    };
    // Taken once all the inputs are in place, so any partial or temporary file left by a failed
    // decode shows up as a difference afterwards.
    const std::vector<std::string> before = dir_.Names();
    for (const auto& c : cases) {
        const HeifPicture got = DecodeHeif(c.source, c.destination);
        // substr copes with a message shorter than expected, even an empty one, so a decode that
        // wrongly succeeds fails the comparison instead of throwing.
        EXPECT_EQ(got.error.substr(0, c.error.size()), c.error) << got.error;
        EXPECT_EQ(got.error.find('\n'), std::string::npos) << got.error;
        EXPECT_EQ(got.width, 0) << c.source;
        EXPECT_EQ(got.height, 0) << c.source;
    }
    EXPECT_EQ(dir_.Names(), before);
    // The list of names can't show a file that was overwritten, so the contents are checked as
    // well.
    EXPECT_EQ(ReadBytes(dir_ / "existing.pam"), "an older picture");
}

}  // namespace
}  // namespace vantorel::mediafile
