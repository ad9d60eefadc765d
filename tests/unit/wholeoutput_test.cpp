// Telling whole ffmpeg outputs from cut-off ones: real JPEG, PNG, WebP, MP4 and MP3 files written
// by ffmpeg, cut the ways a full disk cuts them, and changed the ways other writers write them.
#include "mediafile/wholeoutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "unit/picture_tools.h"

namespace vantorel::mediafile {
namespace {

using fixtures::ReadBytes;
using fixtures::WriteBytes;

// The low 32 bits with the highest byte first, the order MP4 box sizes and the counts in an Info
// frame use. The loop fills from the last byte backwards: be32(100) is 00 00 00 64 in hex. Higher
// bits are dropped, which be64 relies on for its lower half.
std::string be32(std::uint64_t v) {
    std::string b(4, '\0');
    for (int i = 3; i >= 0; --i, v >>= 8) b[static_cast<std::size_t>(i)] = static_cast<char>(v);
    return b;
}

// High half first: 5 GiB and 16 bytes, 0x140000010, becomes 00 00 00 01 40 00 00 10.
std::string be64(std::uint64_t v) {
    return be32(v >> 32) + be32(v & 0xFFFFFFFF);
}

std::string n(std::size_t v) {
    return std::to_string(v);
}

// One file checked as one format, and the reason it should give ("" for whole).
struct Case {
    std::string name;
    std::string bytes;
    OutputFormat format;
    std::string reason;
};

// Makes real media with ffmpeg and hands it back as bytes, which the tests cut or patch before
// Expect checks them. The ffmpeg on the machine needs the libx264, libmp3lame and libwebp
// encoders. The originals stay in the folder under their names, and some tests go back to them
// there.
class WholeOutputTest : public ::testing::Test {
  protected:
    // ffmpeg's output `name` from `args` (inputs and options); the file's bytes.
    std::string Ffmpeg(const std::string& name, const std::vector<std::string>& args) {
        std::vector<std::string> argv = {"ffmpeg",       "-nostdin",  "-y",
                                         "-hide_banner", "-loglevel", "error"};
        argv.insert(argv.end(), args.begin(), args.end());
        // ffmpeg applies options to the file named after them, so the output name has to come
        // last.
        argv.push_back(dir_ / name);
        fixtures::Tool(argv);
        return ReadBytes(dir_ / name);
    }

    std::string Picture(const std::string& name, const std::string& source,
                        const std::vector<std::string>& options = {}) {
        // The generated pattern has no end of its own; one frame is what stops ffmpeg. The
        // caller's options follow the input and therefore apply to the output.
        std::vector<std::string> args = {"-f", "lavfi", "-i", source, "-frames:v", "1"};
        args.insert(args.end(), options.begin(), options.end());
        return Ffmpeg(name, args);
    }

    std::string Video(const std::string& name, const std::vector<std::string>& options = {}) {
        // One second of picture and tone. Extra options such as +faststart, which moves the movie
        // box ahead of the media data, come after the codecs and before the output name.
        std::vector<std::string> args = {"-f",       "lavfi",   "-i",   "testsrc2=s=64x48:d=1",
                                         "-f",       "lavfi",   "-i",   "sine=d=1",
                                         "-c:v",     "libx264", "-c:a", "aac",
                                         "-shortest"};
        args.insert(args.end(), options.begin(), options.end());
        return Ffmpeg(name, args);
    }

    std::string Sound(const std::string& name, const std::vector<std::string>& options) {
        // Five seconds of tone give enough MP3 frames for cuts at chosen frames. Bit rate, tags
        // and the Xing header are left to the caller's options.
        std::vector<std::string> args = {"-f", "lavfi", "-i", "sine=d=5", "-c:a", "libmp3lame"};
        args.insert(args.end(), options.begin(), options.end());
        return Ffmpeg(name, args);
    }

    // Checks each case through a file and in memory; both must give its reason.
    void Expect(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            // The same name is overwritten for each case and has no extension, so the format can
            // come only from the case. Testing the file and the bytes against one reason keeps the
            // two entry points in step.
            WriteBytes(dir_ / "checked", c.bytes);
            EXPECT_EQ(CheckWholeOutput(dir_ / "checked", c.format), c.reason) << c.name;
            EXPECT_EQ(CheckWholeBytes(c.bytes, c.format), c.reason) << c.name;
        }
    }

    // GoogleTest builds a new fixture for each test, so names such as p.jpg can be used again in
    // several tests.
    fixtures::TempDir dir_;
};

TEST(OutputFormatOf, ByLowerCasedExtension) {
    // Only the last extension of the last path component counts, in any letter case. A dot in a
    // folder name does not count, a name that is nothing but ".mp3" has no extension, and
    // "e.mp3.part" ends in an unknown one. MOV gives no format although it is built from boxes
    // like MP4.
    const struct {
        std::string path;
        std::optional<OutputFormat> format;
    } cases[] = {
        {"site/pictures/a.jpg", OutputFormat::Jpeg},
        {"A.JPEG", OutputFormat::Jpeg},
        {"b.Png", OutputFormat::Png},
        {"c.webp", OutputFormat::Webp},
        {"d.mp4", OutputFormat::Mp4},
        {"d.M4V", OutputFormat::Mp4},
        {"e.mp3", OutputFormat::Mp3},
        // The temporary names outputs are written under keep the extension.
        {"site/.e.tmp-12-00ab.mp3", OutputFormat::Mp3},
        {"e.mp3.part", std::nullopt},
        {"site/sounds.mp3/e", std::nullopt},
        {".mp3", std::nullopt},
        {"e", std::nullopt},
        {"e.gif", std::nullopt},
        {"e.mov", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(OutputFormatOf(c.path), c.format) << c.path;
}

TEST_F(WholeOutputTest, WhatFfmpegWritesIsWhole) {
    // An empty reason means whole. The cases spread over the layouts each format allows: WebP with
    // and without the extended header, the movie box at either end, and MP3 with constant and
    // variable bit rate, three MPEG versions, and with or without its tags.
    const std::vector<Case> cases = {
        {"JPEG", Picture("p.jpg", "testsrc2=s=64x48"), OutputFormat::Jpeg, ""},
        {"JPEG larger than a read",
         Picture("large.jpg", "testsrc2=s=640x360,noise=alls=60:allf=t", {"-q:v", "1"}),
         OutputFormat::Jpeg, ""},
        {"PNG with alpha",
         Picture("p.png", "testsrc2=s=64x48,format=rgba,colorchannelmixer=aa=0.5"),
         OutputFormat::Png, ""},
        {"WebP with alpha (VP8X, ALPH, VP8)",
         Picture("alpha.webp", "testsrc2=s=64x48,format=rgba,colorchannelmixer=aa=0.5",
                 {"-c:v", "libwebp"}),
         OutputFormat::Webp, ""},
        {"lossless WebP (VP8L)",
         Picture("lossless.webp", "testsrc2=s=64x48", {"-c:v", "libwebp", "-lossless", "1"}),
         OutputFormat::Webp, ""},
        {"MP4, movie box last", Video("v.mp4"), OutputFormat::Mp4, ""},
        {"MP4, movie box first", Video("fs.mp4", {"-movflags", "+faststart"}), OutputFormat::Mp4,
         ""},
        {"M4V", Video("v.m4v"), OutputFormat::Mp4, ""},
        {"MP3 128k CBR", Sound("cbr.mp3", {"-b:a", "128k"}), OutputFormat::Mp3, ""},
        {"MP3 VBR", Sound("vbr.mp3", {"-q:a", "4"}), OutputFormat::Mp3, ""},
        {"MP3 MPEG-2 mono", Sound("m2.mp3", {"-ac", "1", "-ar", "22050", "-b:a", "32k"}),
         OutputFormat::Mp3, ""},
        {"MP3 MPEG-2.5", Sound("m25.mp3", {"-ar", "8000"}), OutputFormat::Mp3, ""},
        {"MP3 with ID3v1", Sound("v1.mp3", {"-write_id3v1", "1", "-metadata", "title=Tone"}),
         OutputFormat::Mp3, ""},
        {"MP3 without ID3v2 or Xing",
         Sound("bare.mp3", {"-id3v2_version", "0", "-write_xing", "0"}), OutputFormat::Mp3, ""},
    };
    Expect(cases);
    // Checks ffmpeg's own files again, this time with the format taken from the name, so that
    // OutputFormatOf and CheckWholeOutput are shown to work together. The names must be among
    // those created above.
    for (const char* name : {"p.jpg", "p.png", "alpha.webp", "v.mp4", "v.m4v", "cbr.mp3"}) {
        const std::string path = dir_ / name;
        const std::optional<OutputFormat> format = OutputFormatOf(path);
        ASSERT_TRUE(format.has_value()) << name;
        EXPECT_EQ(CheckWholeOutput(path, *format), "") << name;
    }
}

// The cuts a full disk makes (nothing, a few bytes, half, all but the last byte) and one byte
// too many, for each format.
TEST_F(WholeOutputTest, CutOutputsSayWhatIsMissing) {
    const std::string jpeg = Picture("p.jpg", "testsrc2=s=64x48");
    // Noise and the best quality setting keep the picture from compressing well, so its scan data
    // is longer than the read size and the end marker has to be found across reads.
    const std::string large =
        Picture("large.jpg", "testsrc2=s=640x360,noise=alls=60:allf=t", {"-q:v", "1"});
    ASSERT_GT(large.size(), 2u * 65536);  // more than two reads of the scan
    const std::string png =
        Picture("p.png", "testsrc2=s=64x48,format=rgba,colorchannelmixer=aa=0.5");
    const std::string webp = Picture("p.webp", "testsrc2=s=64x48", {"-c:v", "libwebp"});
    const std::string mp4 = Video("v.mp4");
    const std::string faststart = Video("fs.mp4", {"-movflags", "+faststart"});
    const std::string mp3 = Sound("cbr.mp3", {"-b:a", "128k"});
    const std::string bare = Sound("bare.mp3", {"-write_xing", "0"});
    const std::string id3v1 = Sound("v1.mp3", {"-write_id3v1", "1", "-metadata", "title=Tone"});

    // What the structure claims at the cut.
    ASSERT_EQ(jpeg.substr(0, 6), std::string("\xFF\xD8\xFF\xE0\x00\x10", 6));  // APP0, 16 bytes
    // The scan starts before the middle, so the half cut falls in image data. That data carries no
    // length, and the message can therefore name only the missing end marker.
    const std::size_t jpegScan = jpeg.find("\xFF\xDA");
    ASSERT_LT(jpegScan, jpeg.size() / 2);
    // A chunk starts with a four-byte length ahead of its type, hence the 4 taken off. With the
    // data starting before the middle, the half cut lands inside it.
    const std::size_t pngData = png.find("IDAT") - 4;
    ASSERT_LT(pngData, png.size() / 2);
    // IEND is 12 bytes long: length, type and checksum of four bytes each, with no data. Its type
    // therefore sits 8 bytes before the end, and the image data ends at P - 12, the total expected
    // for the half cut.
    ASSERT_EQ(png.find("IEND"), png.size() - 8);
    const std::size_t movie = mp4.find("moov") - 4;  // after the media data
    // More than half the file lies before the movie box, so the half cut falls in the media data,
    // whose claimed end is where the movie box would start.
    ASSERT_GT(movie, mp4.size() / 2);
    ASSERT_LT(faststart.find("moov"), faststart.size() / 2);
    ASSERT_EQ(mp3.substr(0, 3), "ID3");
    // The tag size is stored in four bytes of seven bits each. Below 128 the last byte holds all
    // of it, and the tag's own 10-byte header is not included: a stored 35 means 45 bytes in all.
    const std::size_t id3Size = 10 + static_cast<std::size_t>(mp3[9]);  // under 128 bytes
    // An ID3v1 tag is the last 128 bytes of the file and starts with "TAG".
    ASSERT_EQ(id3v1.substr(id3v1.size() - 128, 3), "TAG");

    const auto cut = [](const std::string& b, std::size_t size) { return b.substr(0, size); };
    const std::size_t J = jpeg.size(), P = png.size(), W = webp.size(), M = mp4.size(),
                      F = faststart.size(), S = mp3.size(), B = bare.size(), T = id3v1.size();
    // The reason depends on what the remaining bytes still claim. Where a length reaches past the
    // end, it gives the size against that claim: a box header saying 100 bytes, added to a file of
    // M bytes, leaves M + 8 of M + 100. Where the parts present are complete or no length is
    // known, it names the missing piece. Bytes after a proper end are reported as not a whole file
    // instead of a cut. The expected numbers come from the files just made, so a change in
    // ffmpeg's sizes does no harm.
    const std::vector<Case> cases = {
        {"JPEG empty", "", OutputFormat::Jpeg, "output cut short: 0 bytes, no end marker"},
        {"JPEG 3 bytes", cut(jpeg, 3), OutputFormat::Jpeg,
         "output cut short: 3 bytes, no end marker"},
        {"JPEG in APP0", cut(jpeg, 10), OutputFormat::Jpeg, "output cut short: 10 of 20 bytes"},
        {"JPEG half", cut(jpeg, J / 2), OutputFormat::Jpeg,
         "output cut short: " + n(J / 2) + " bytes, no end marker"},
        {"JPEG without its last byte", cut(jpeg, J - 1), OutputFormat::Jpeg,
         "output cut short: " + n(J - 1) + " bytes, no end marker"},
        {"JPEG and a byte", jpeg + '\0', OutputFormat::Jpeg,
         "output is not a whole JPEG file: 1 byte after the end marker"},
        {"JPEG and another JPEG", jpeg + jpeg, OutputFormat::Jpeg,
         "output is not a whole JPEG file: " + n(J) + " bytes after the end marker"},
        {"large JPEG without its last byte", cut(large, large.size() - 1), OutputFormat::Jpeg,
         "output cut short: " + n(large.size() - 1) + " bytes, no end marker"},
        {"large JPEG and a byte", large + '\0', OutputFormat::Jpeg,
         "output is not a whole JPEG file: 1 byte after the end marker"},

        {"PNG empty", "", OutputFormat::Png, "output cut short: 0 bytes, no IEND chunk"},
        {"PNG 3 bytes", cut(png, 3), OutputFormat::Png, "output cut short: 3 bytes, no IEND chunk"},
        {"PNG half", cut(png, P / 2), OutputFormat::Png,
         "output cut short: " + n(P / 2) + " of " + n(P - 12) + " bytes"},
        {"PNG before IEND", cut(png, P - 12), OutputFormat::Png,
         "output cut short: " + n(P - 12) + " bytes, no IEND chunk"},
        {"PNG without its last byte", cut(png, P - 1), OutputFormat::Png,
         "output cut short: " + n(P - 1) + " of " + n(P) + " bytes"},
        {"PNG and a byte", png + '\0', OutputFormat::Png,
         "output is not a whole PNG file: 1 byte after the IEND chunk"},

        {"WebP empty", "", OutputFormat::Webp, "output cut short: 0 bytes, RIFF header incomplete"},
        {"WebP 3 bytes", cut(webp, 3), OutputFormat::Webp,
         "output cut short: 3 bytes, RIFF header incomplete"},
        {"WebP 10 bytes", cut(webp, 10), OutputFormat::Webp,
         "output cut short: 10 of " + n(W) + " bytes"},
        {"WebP half", cut(webp, W / 2), OutputFormat::Webp,
         "output cut short: " + n(W / 2) + " of " + n(W) + " bytes"},
        {"WebP without its last byte", cut(webp, W - 1), OutputFormat::Webp,
         "output cut short: " + n(W - 1) + " of " + n(W) + " bytes"},
        {"WebP and a byte", webp + '\0', OutputFormat::Webp,
         "output is not a whole WebP file: 1 byte after the RIFF data"},

        {"MP4 empty", "", OutputFormat::Mp4, "output cut short: 0 bytes, no moov box"},
        {"MP4 3 bytes", cut(mp4, 3), OutputFormat::Mp4, "output cut short: 3 bytes, no moov box"},
        {"MP4 in the ftyp box", cut(mp4, 6), OutputFormat::Mp4, "output cut short: 6 of 32 bytes"},
        {"MP4 half, in the media data", cut(mp4, M / 2), OutputFormat::Mp4,
         "output cut short: " + n(M / 2) + " of " + n(movie) + " bytes"},
        {"MP4 before its moov box", cut(mp4, movie), OutputFormat::Mp4,
         "output cut short: " + n(movie) + " bytes, no moov box"},
        {"MP4 without its last byte", cut(mp4, M - 1), OutputFormat::Mp4,
         "output cut short: " + n(M - 1) + " of " + n(M) + " bytes"},
        {"MP4 and a byte", mp4 + '\0', OutputFormat::Mp4,
         "output is not a whole MP4 file: 1 byte after the last box"},
        {"MP4 and a box header that says 100 bytes", mp4 + be32(100) + "free", OutputFormat::Mp4,
         "output cut short: " + n(M + 8) + " of " + n(M + 100) + " bytes"},
        {"MP4 movie box first, half", cut(faststart, F / 2), OutputFormat::Mp4,
         "output cut short: " + n(F / 2) + " of " + n(F) + " bytes"},
        {"MP4 movie box first, without its last byte", cut(faststart, F - 1), OutputFormat::Mp4,
         "output cut short: " + n(F - 1) + " of " + n(F) + " bytes"},

        {"MP3 empty", "", OutputFormat::Mp3, "output cut short: 0 bytes, no MP3 frame"},
        {"MP3 3 bytes", cut(mp3, 3), OutputFormat::Mp3, "output cut short: 3 bytes, no MP3 frame"},
        {"MP3 in the ID3v2 tag", cut(mp3, 20), OutputFormat::Mp3,
         "output cut short: 20 of " + n(id3Size) + " bytes"},
        {"MP3 only the ID3v2 tag", cut(mp3, id3Size), OutputFormat::Mp3,
         "output cut short: " + n(id3Size) + " bytes, no MP3 frame"},
        {"MP3 the first frame header cut", cut(mp3, id3Size + 2), OutputFormat::Mp3,
         "output cut short: " + n(id3Size + 2) + " bytes, no MP3 frame"},
        // The Info frame counts the bytes of the frames: the whole size is known.
        {"MP3 cut short of 36864 bytes", cut(mp3, 36864), OutputFormat::Mp3,
         "output cut short: 36864 of " + n(S) + " bytes"},
        {"MP3 half", cut(mp3, S / 2), OutputFormat::Mp3,
         "output cut short: " + n(S / 2) + " of " + n(S) + " bytes"},
        {"MP3 without its last byte", cut(mp3, S - 1), OutputFormat::Mp3,
         "output cut short: " + n(S - 1) + " of " + n(S) + " bytes"},
        {"MP3 and a byte", mp3 + '\0', OutputFormat::Mp3,
         "output is not a whole MP3 file: 1 byte after the last frame"},
        {"MP3 and half a frame header", mp3 + "\xFF\xFB", OutputFormat::Mp3,
         "output cut short: " + n(S + 2) + " bytes, last frame incomplete"},
        {"MP3 without Xing, half", cut(bare, B / 2), OutputFormat::Mp3,
         "output cut short: " + n(B / 2) + " bytes, last frame incomplete"},
        {"MP3 without Xing, without its last byte", cut(bare, B - 1), OutputFormat::Mp3,
         "output cut short: " + n(B - 1) + " bytes, last frame incomplete"},
        {"MP3 with ID3v1, in the tag", cut(id3v1, T - 1), OutputFormat::Mp3,
         "output cut short: " + n(T - 1) + " of " + n(T) + " bytes"},
        {"MP3 with ID3v1, and a byte", id3v1 + '\0', OutputFormat::Mp3,
         "output is not a whole MP3 file: 1 byte after the ID3v1 tag"},
    };
    Expect(cases);
}

// An MP3 cut where a frame ends: only the Xing or Info frame's counts tell. The frame starts
// come from ffprobe's packet positions.
TEST_F(WholeOutputTest, Mp3CutBetweenFramesIsCaughtByItsInfoFrame) {
    const std::string mp3 = Sound("cbr.mp3", {"-b:a", "128k"});
    // Byte offsets of the audio frames in file order, as ffprobe reports them. The Info frame is
    // not among them, so starts[0] is where that frame ends.
    std::vector<std::size_t> starts;
    const std::string positions =
        fixtures::Tool({"ffprobe", "-v", "error", "-select_streams", "a", "-show_entries",
                        "packet=pos", "-of", "csv=p=0", dir_ / "cbr.mp3"});
    // Splits the output at line ends; the step to the next line is the assignment at the bottom of
    // the loop. A last line without a line end runs to the end of the text.
    for (std::size_t at = 0; at < positions.size();) {
        std::size_t end = positions.find('\n', at);
        if (end == std::string::npos) end = positions.size();
        const std::string line = positions.substr(at, end - at);
        // An empty line is skipped because stoul throws when it finds no digits.
        if (!line.empty()) starts.push_back(std::stoul(line));
        at = end + 1;
    }
    // The name that marks this header in a constant bit rate file; variable bit rate files carry
    // "Xing" in its place.
    const std::size_t info = mp3.find("Info");
    ASSERT_NE(info, std::string::npos);
    const std::size_t frames = starts.size();
    // After the four-byte name come four bytes of flags and then the frame count, so it starts at
    // info + 8. The match also proves that the count leaves out the Info frame itself.
    ASSERT_EQ(be32(frames), mp3.substr(info + 8, 4));  // the Info frame counts them too
    // The cases below index starts[20] and starts[frames - 3], so there must be more than 20
    // entries.
    ASSERT_GT(frames, 20u);

    // The same file with only the frame count in its Info frame: flags 0x0F made 0x0D.
    std::string framesOnly = mp3;
    // The flags are one big-endian number and this is its lowest byte. Bit 0x01 announces the
    // frame count and 0x02 the byte count, so going from 0x0F to 0x0D hides just the byte count.
    // The frame count is the first field after the flags and does not move.
    ASSERT_EQ(framesOnly[info + 7], '\x0F');
    framesOnly[info + 7] = '\x0D';

    // Keeps the ID3v2 tag, the Info frame and the first `kept` audio frames by cutting where the
    // next one starts. `kept` must be below the number of frames, or there is no such start.
    const auto keep = [&](const std::string& b, std::size_t kept) {
        return b.substr(0, starts[kept]);
    };
    const std::string S = n(mp3.size());
    // A file that ends on a frame boundary may lack up to two frames of the announced count and
    // still pass; from three on it is cut short. The same margin holds when the byte count is
    // present. With the byte count the message compares bytes, and without it frames, such as 20
    // of the total. The margin does not cover a cut inside a frame, which the test before this one
    // expects to be reported even for one missing byte.
    const std::vector<Case> cases = {
        {"after 20 frames", keep(mp3, 20), OutputFormat::Mp3,
         "output cut short: " + n(starts[20]) + " of " + S + " bytes"},
        {"after the Info frame", keep(mp3, 0), OutputFormat::Mp3,
         "output cut short: " + n(starts[0]) + " of " + S + " bytes"},
        {"two frames missing", keep(mp3, frames - 2), OutputFormat::Mp3, ""},
        {"three frames missing", keep(mp3, frames - 3), OutputFormat::Mp3,
         "output cut short: " + n(starts[frames - 3]) + " of " + S + " bytes"},
        {"frame count only, after 20 frames", keep(framesOnly, 20), OutputFormat::Mp3,
         "output cut short: " + n(starts[20]) + " bytes, 20 of " + n(frames) + " frames"},
        {"frame count only, two frames missing", keep(framesOnly, frames - 2), OutputFormat::Mp3,
         ""},
        {"frame count only, three frames missing", keep(framesOnly, frames - 3), OutputFormat::Mp3,
         "output cut short: " + n(starts[frames - 3]) + " bytes, " + n(frames - 3) + " of " +
             n(frames) + " frames"},
        {"frame count only, whole", framesOnly, OutputFormat::Mp3, ""},
    };
    Expect(cases);
}

// Structures ffmpeg writes in other situations (a 64-bit box size past 4 GiB, a box that runs
// to the end, an ID3v2 footer), and damage a cut does not explain.
TEST_F(WholeOutputTest, OtherWritersAndDamage) {
    const std::string faststart = Video("fs.mp4", {"-movflags", "+faststart"});
    // ftyp, moov, an 8-byte free box, then the media data.
    const std::size_t freeBox = faststart.find("free") - 4;
    ASSERT_EQ(faststart.substr(freeBox + 8 + 4, 4), "mdat");
    // Skips the 8 bytes of the free box and the 8-byte header of the media data box, leaving the
    // contents alone.
    const std::string media = faststart.substr(freeBox + 16);
    const std::string head = faststart.substr(0, freeBox);
    // A size field of 1 says that the real size follows the type as 64 bits. The header then takes
    // 16 bytes, which the size includes. Those 16 bytes replace the free box and the old header,
    // so the media stays at the same offset as before.
    const std::string largeMdat = head + be32(1) + "mdat" + be64(16 + media.size()) + media;
    // A size of 0 means that the box runs to the end of the file, which is allowed for the last
    // box.
    const std::string openMdat = head + be32(0) + "mdat" + media;

    const std::string mp3 = Sound("cbr.mp3", {"-b:a", "128k"});
    // The code below sets the whole flags byte and would lose any flag already there.
    ASSERT_EQ(mp3[5], '\0');  // no flags
    const std::size_t id3Size = 10 + static_cast<std::size_t>(mp3[9]);
    // The footer repeats the header with "3DI" as its name: three bytes of name and the seven of
    // version, flags and size make 10. The stored size leaves it out, so the checker has to add
    // those 10 bytes to find the first frame.
    std::string footer = mp3.substr(0, id3Size) + "3DI" + mp3.substr(3, 7) + mp3.substr(id3Size);
    // Bit 0x10 announces the footer. The copy was made before the flag was set, so both places
    // need it.
    footer[5] = '\x10';  // in the header and in the footer
    footer[id3Size + 5] = '\x10';

    const std::string webp = Picture("p.webp", "testsrc2=s=64x48", {"-c:v", "libwebp"});
    std::string webpGap =
        webp + std::string(2, '\0');  // RIFF size says so, but no chunk fills the gap
    // The RIFF size is little-endian, so its lowest byte is at offset 4. Raising it by 2 covers
    // the two added zeros, and the total then agrees with the file length; what is wrong is that
    // two bytes cannot hold an 8-byte chunk header.
    webpGap[4] = static_cast<char>(webpGap[4] + 2);
    // Adding 2 to 254 or 255 would wrap to 0 or 1 and need a carry into the next byte, so a result
    // above 1 shows that the size is right.
    ASSERT_GT(static_cast<unsigned char>(webpGap[4]), 1);  // no carry

    const std::string jpeg = Picture("p.jpg", "testsrc2=s=64x48");
    const std::string png = Picture("p.png", "testsrc2=s=64x48");

    // Each damaged sample breaks one rule and keeps the rest consistent, so the reason can be
    // exact. The WebP header with an EXIF chunk has size 12, which fits its 4-byte name and 8-byte
    // chunk header, leaving just the chunk's type to object to. A JPEG segment length counts its
    // own two bytes, so 1 is too small. An ID3v2 size byte must have its top bit clear, which 0x80
    // breaks. The 64-bit size cut after two bytes gives no total, so that message says the last
    // box is incomplete.
    const std::vector<Case> cases = {
        {"MP4 with a 64-bit media data size", largeMdat, OutputFormat::Mp4, ""},
        {"MP4 with media data to the end", openMdat, OutputFormat::Mp4, ""},
        {"MP4 with a 64-bit size cut in its header", head + be32(1) + "mdat" + std::string(2, '\0'),
         OutputFormat::Mp4,
         "output cut short: " + n(head.size() + 10) + " bytes, last box incomplete"},
        {"MP4 box smaller than its header", head + be32(4) + "free", OutputFormat::Mp4,
         "output is not a whole MP4 file: box of invalid size at byte " + n(head.size())},
        {"MP4 damaged box type", head + be32(8) + std::string("\x01\x02\x03\x04", 4),
         OutputFormat::Mp4,
         "output is not a whole MP4 file: damaged box header at byte " + n(head.size())},
        {"MP3 with an ID3v2 footer", footer, OutputFormat::Mp3, ""},
        {"MP3 with a damaged ID3v2 size", mp3.substr(0, 9) + '\x80' + mp3.substr(10),
         OutputFormat::Mp3, "output is not a whole MP3 file: damaged ID3v2 tag size"},
        {"WebP whose chunks do not fill its RIFF data", webpGap, OutputFormat::Webp,
         "output is not a whole WebP file: incomplete chunk header at byte " + n(webp.size())},
        {"WAVE in a RIFF", "RIFF" + std::string("\x04\0\0\0", 4) + "WAVE", OutputFormat::Webp,
         "output is not a whole WebP file: a RIFF file but not WebP"},
        {"WebP with another first chunk",
         "RIFF" + std::string("\x0C\0\0\0", 4) + "WEBPEXIF" + std::string(4, '\0'),
         OutputFormat::Webp,
         "output is not a whole WebP file: first chunk is not VP8, VP8L or VP8X"},
        {"JPEG ends before its image data", std::string("\xFF\xD8\xFF\xD9", 4), OutputFormat::Jpeg,
         "output is not a whole JPEG file: end marker before any image data"},
        {"JPEG segment length 1", jpeg.substr(0, 4) + std::string("\x00\x01", 2) + jpeg.substr(6),
         OutputFormat::Jpeg,
         "output is not a whole JPEG file: segment of invalid length at byte 2"},
        {"PNG without IHDR first", png.substr(0, 12) + "IHDX" + png.substr(16), OutputFormat::Png,
         "output is not a whole PNG file: no IHDR chunk first"},
        {"PNG with a damaged chunk type", png.substr(0, 12) + "IH\x01R" + png.substr(16),
         OutputFormat::Png, "output is not a whole PNG file: damaged chunk header at byte 8"},
    };
    Expect(cases);
}

// Every output checked as each other format is not that format.
TEST_F(WholeOutputTest, AnotherFormatIsNotWhole) {
    // The list serves twice, as the formats to check for and as the files to check, which gives 20
    // mismatched pairs. The name has to be spelled as the checker spells it, because it becomes
    // part of the expected message.
    const struct {
        OutputFormat format;
        std::string name;
        std::string bytes;
    } outputs[] = {
        {OutputFormat::Jpeg, "JPEG", Picture("p.jpg", "testsrc2=s=64x48")},
        {OutputFormat::Png, "PNG", Picture("p.png", "testsrc2=s=64x48")},
        {OutputFormat::Webp, "WebP", Picture("p.webp", "testsrc2=s=64x48", {"-c:v", "libwebp"})},
        {OutputFormat::Mp4, "MP4", Video("v.mp4")},
        {OutputFormat::Mp3, "MP3", Sound("a.mp3", {"-b:a", "128k"})},
    };
    for (const auto& as : outputs) {
        // Content of another kind must be reported as not this format and not as cut short, which
        // would suggest that the right file had merely been interrupted.
        const std::string prefix = "output is not a whole " + as.name + " file: ";
        for (const auto& file : outputs) {
            if (file.format == as.format) continue;
            const std::string got = CheckWholeBytes(file.bytes, as.format);
            // The wording after the prefix depends on which rule the foreign bytes break first, so
            // it is left out of the comparison.
            EXPECT_EQ(got.substr(0, prefix.size()), prefix) << file.name << " as " << as.name;
        }
        const std::string text = "This is not a picture, a video or a sound.\n";
        EXPECT_EQ(CheckWholeBytes(text, as.format).substr(0, prefix.size()), prefix)
            << "text as " << as.name;
    }
}

TEST_F(WholeOutputTest, UnreadableFiles) {
    // Failures of the system name the operation and the path, unlike verdicts on the content,
    // which start with "output". A folder opens and then fails on reading.
    EXPECT_EQ(CheckWholeOutput(dir_ / "absent.mp3", OutputFormat::Mp3),
              "open " + (dir_ / "absent.mp3") + ": no such file or directory");
    EXPECT_EQ(CheckWholeOutput(dir_.path(), OutputFormat::Mp4),
              "read " + dir_.path() + ": is a directory");
}

// A video of over 4 GiB is checked by its box headers only: a sparse file whose media data box
// claims the space, with a 64-bit size as ffmpeg writes it.
TEST_F(WholeOutputTest, LargeVideoIsWalkedNotRead) {
    const std::string faststart = Video("fs.mp4", {"-movflags", "+faststart"});
    const std::string head = faststart.substr(0, faststart.find("free") - 4);
    // 5 GiB is 5368709120 bytes, beyond the 4294967295 that a 32-bit box size can hold. The
    // operand is made 64 bits wide before the shift because the result does not fit in an int.
    constexpr std::uint64_t kMedia = std::uint64_t{5} << 30;
    const std::string path = dir_ / "large.mp4";
    // Writes the headers alone. The claimed size includes the 16 bytes of this box's own header.
    WriteBytes(path, head + be32(1) + "mdat" + be64(16 + kMedia));
    // Extending the file leaves a hole that takes almost no disk space where the file system
    // supports sparse files. The length now ends exactly where the box says it does.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(head.size() + 16 + kMedia)), 0);
    EXPECT_EQ(CheckWholeOutput(path, OutputFormat::Mp4), "");

    // One byte less than the box claims, so the expected total in the message is size + 1. This
    // shows that the 64-bit size is compared to the byte.
    const std::uint64_t size = head.size() + 16 + kMedia - 1;
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    EXPECT_EQ(
        CheckWholeOutput(path, OutputFormat::Mp4),
        "output cut short: " + std::to_string(size) + " of " + std::to_string(size + 1) + " bytes");
}

}  // namespace
}  // namespace vantorel::mediafile
