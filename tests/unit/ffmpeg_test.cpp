// The ffmpeg command lines: real conversions checked by what they write, and exact argument
// lists and failures through a fake ffmpeg.
#include "ffmpeg/ffmpeg.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/tempdir.h"
#include "mediafile/imagesize.h"
#include "sys/process.h"
#include "sys/sys.h"

namespace vantorel::ffmpeg {
namespace {

using Args = std::vector<std::string>;

// Checks the ffmpeg wrappers in two ways. FfmpegTest makes small media with the real ffmpeg,
// converts them and inspects the written files, so it needs ffmpeg and ffprobe on the path.
// FakeFfmpegTest puts a shell script in place of ffmpeg through ff_.Cmd; the script records its
// arguments and plays back a chosen output and exit status, which makes exact argument lists and
// failures testable. The two sides talk through the files "args", "output" and "status" in the
// temporary folder. Output and Status are set before a call, and Runs afterwards returns the
// record and empties it.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so a process started next sees the
// whole content.
void WriteAll(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A temporary folder and the module settings, both restored after each test.
class FfmpegTest : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Runs the real ffmpeg to make a fixture `name` from `args` (lavfi sources and encoders).
    std::string Make(const std::string& name, Args args) {
        args.insert(args.begin(), {"ffmpeg", "-y", "-hide_banner", "-loglevel", "error"});
        // ffmpeg takes the output name last, so callers pass the inputs and encoder options only.
        args.push_back(Path(name));
        const sys::RunResult r = sys::Run(args, sys::Capture::Output);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns a string.
        EXPECT_TRUE(r.Ok()) << name << ": " << r.error << "\n" << r.output;
        return Path(name);
    }

    // ffprobe's "key=value" lines for the streams of `path`.
    std::string Probe(const std::string& path) {
        const sys::RunResult r =
            sys::Run({"ffprobe", "-v", "error", "-show_entries",
                      "stream=codec_name,codec_type,channels,sample_rate,pix_fmt,bit_rate", "-of",
                      "default=nw=1", path},
                     sys::Capture::Output);
        EXPECT_TRUE(r.Ok()) << path << ": " << r.error << "\n" << r.output;
        return r.output;
    }

    // Declared before dir_, which is initialized from it. The folder lasts as long as the fixture,
    // so each test starts with an empty one.
    fixtures::TempDir tmp_{"ffmpeg"};
    const std::string dir_ = tmp_.path();
    // Fresh default settings for each test, so a changed Cmd or bit rate does not reach the next
    // one.
    Settings ff_;
};

// ---- The real ffmpeg on generated fixtures ----

TEST_F(FfmpegTest, ResizeScalesDownKeepingTheRatioAndNeverEnlarges) {
    const std::string src =
        Make("tall.jpg", {"-f", "lavfi", "-i", "testsrc2=s=600x800", "-frames:v", "1"});

    // The limit applies to the height and the width follows: 600 * 400 / 800 = 300.
    ImageResult r = ResizeConvertImage(ff_, src, Path("gallery.jpg"), ".jpg", 400, GetSize::Yes);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.failedAction, "");
    EXPECT_EQ(r.width, 300);
    EXPECT_EQ(r.height, 400);
    EXPECT_EQ(ReadAll(Path("gallery.jpg")).substr(0, 3), "\xFF\xD8\xFF");

    // The limit of 1200 is above the height of 800, so the picture keeps its 600x800.
    r = ResizeConvertImage(ff_, src, Path("big.jpg"), ".jpg", 1200, GetSize::Yes);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.width, 600);
    EXPECT_EQ(r.height, 800);

    // Without the size read back the numbers stay 0, but the file is written.
    r = ResizeConvertImage(ff_, src, Path("thumb.jpg"), ".jpg", 200, GetSize::No);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    // Reads the size from the file itself: a height of 200 gives a width of 600 * 200 / 800 = 150.
    const mediafile::ImageSize thumb = mediafile::GetJpgPngSize(Path("thumb.jpg"), ".jpg");
    EXPECT_EQ(thumb.width, 150);
    EXPECT_EQ(thumb.height, 200);
}

TEST_F(FfmpegTest, ResizeWritesPngWithAlphaForPngDestination) {
    const std::string src =
        Make("small.png", {"-f", "lavfi", "-i", "testsrc2=s=320x240", "-frames:v", "1"});
    const ImageResult r = ResizeConvertImage(ff_, src, Path("out.png"), ".png", 1200, GetSize::Yes);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.width, 320);
    EXPECT_EQ(r.height, 240);
    const std::string png = ReadAll(Path("out.png"));
    // The check below reads byte 25, so at least 26 bytes must be there.
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Byte 25 follows the 8-byte signature, the chunk's length and type (8), width and height (8)
    // and the bit depth (1). The value 6 means colour with alpha.
    EXPECT_EQ(png[25], 6) << "colour type: RGBA expected";

    // A JPEG destination of the same source is a JPEG, whatever the source was.
    const ImageResult j = ResizeConvertImage(ff_, src, Path("out.jpg"), ".jpg", 120, GetSize::Yes);
    EXPECT_EQ(j.error, "");
    // The height drops from 240 to 120, so the width halves from 320 to 160.
    EXPECT_EQ(j.width, 160);
    EXPECT_EQ(j.height, 120);
}

TEST_F(FfmpegTest, IsH264TellsH264FromOtherVideo) {
    const Args lavfi = {"-f", "lavfi", "-i", "testsrc2=s=320x240:d=1"};
    // All three share the same generated picture and differ in the encoder only, so the codec
    // alone decides the answer.
    Args h264 = lavfi, mpeg4 = lavfi, mjpeg = lavfi;
    h264.insert(h264.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
    mpeg4.insert(mpeg4.end(), {"-c:v", "mpeg4"});
    mjpeg.insert(mjpeg.end(), {"-c:v", "mjpeg"});
    EXPECT_TRUE(IsH264(ff_, Make("a.mp4", h264)));
    EXPECT_FALSE(IsH264(ff_, Make("b.mp4", mpeg4)));
    EXPECT_FALSE(IsH264(ff_, Make("c.avi", mjpeg)));
    // A file that cannot be opened gives a plain false; the caller gets no separate error.
    EXPECT_FALSE(IsH264(ff_, Path("missing.mp4")));
}

TEST_F(FfmpegTest, ConvertVideoGivesH264AacStereoMp4) {
    // The source differs from the target in each checked property: mpeg4 video, mp2 sound and one
    // channel. None of them can pass by merely being carried over.
    const std::string src =
        Make("clip.avi", {"-f", "lavfi", "-i", "testsrc2=s=320x240:d=1", "-f", "lavfi", "-i",
                          "sine=f=440:d=1", "-c:v", "mpeg4", "-c:a", "mp2", "-ac", "1"});
    // An empty string means success, otherwise it holds the error text. The probes below need the
    // file, hence ASSERT.
    ASSERT_EQ(ConvertVideo(ff_, src, Path("clip.mp4")), "");
    const std::string probe = Probe(Path("clip.mp4"));
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("pix_fmt=yuv420p"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    EXPECT_TRUE(IsH264(ff_, Path("clip.mp4")));

    EXPECT_NE(ConvertVideo(ff_, Path("missing.avi"), Path("x.mp4")), "");
}

TEST_F(FfmpegTest, VideoPosterFromShortAndLongerClips) {
    // Both clips are shorter than ten seconds, where the seek must stay close to the start or it
    // would land past the end and give no picture.
    for (const std::string seconds : {"1", "5"}) {
        const std::string video =
            Make("clip" + seconds + ".mp4", {"-f", "lavfi", "-i", "testsrc2=s=320x240:d=" + seconds,
                                             "-c:v", "libx264", "-pix_fmt", "yuv420p"});
        const std::string poster = Path("clip" + seconds + ".jpg");
        const PosterResult r = VideoPoster(ff_, video, poster);
        EXPECT_EQ(r.failedAction, "") << seconds;
        EXPECT_EQ(r.error, "") << seconds;
        const mediafile::ImageSize size = mediafile::GetJpgPngSize(poster, ".jpg");
        EXPECT_EQ(size.error, "") << seconds;
        EXPECT_EQ(size.width, 320) << seconds;
        EXPECT_EQ(size.height, 240) << seconds;
    }
    WriteAll(Path("text.mp4"), "not a video\n");
    const PosterResult bad = VideoPoster(ff_, Path("text.mp4"), Path("text.jpg"));
    // The failure belongs to the first step, which finds the duration; the picture step has its
    // own text, "create videoposter for".
    EXPECT_EQ(bad.failedAction, "get videoposter frame from");
    EXPECT_NE(bad.error, "");
    EXPECT_FALSE(std::filesystem::exists(Path("text.jpg")));
}

TEST_F(FfmpegTest, ConvertAudioGivesStereoMp3AtTheBitRate) {
    // The setting is a bare number that is passed on as "128k", which ffprobe then reports as
    // 128000.
    ff_.MP3Bitrate = "128";
    // At 22050 Hz and one channel, the source forces both the resampling and the change to stereo.
    const std::string wav =
        Make("tone.wav", {"-f", "lavfi", "-i", "sine=f=440:d=1", "-ar", "22050", "-ac", "1"});
    ASSERT_EQ(ConvertAudio(ff_, wav, Path("tone.mp3")), "");
    const std::string probe = Probe(Path("tone.mp3"));
    EXPECT_NE(probe.find("codec_name=mp3"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=44100"), std::string::npos) << probe;
    EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
    EXPECT_NE(probe.find("bit_rate=128000"), std::string::npos) << probe;

    EXPECT_NE(ConvertAudio(ff_, Path("missing.wav"), Path("x.mp3")), "");
}

TEST_F(FfmpegTest, AudioWaveFormDrawsInTheGivenColour) {
    const std::string mp3 =
        Make("tone.mp3", {"-f", "lavfi", "-i", "sine=f=440:d=1", "-c:a", "libmp3lame"});
    ASSERT_EQ(AudioWaveForm(ff_, mp3, Path("wave.png"), "#1a2b3c"), "");
    const mediafile::ImageSize size = mediafile::GetJpgPngSize(Path("wave.png"), ".png");
    EXPECT_EQ(size.error, "");
    // The picture measures 1000x300 whatever the length of the sound, since the filter is given
    // that size.
    EXPECT_EQ(size.width, 1000);
    EXPECT_EQ(size.height, 300);

    // Decode the picture: every pixel is transparent or the waveform colour.
    const sys::RunResult raw =
        sys::Run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-i", Path("wave.png"), "-f",
                  "rawvideo", "-pix_fmt", "rgba", "-"},
                 sys::Capture::Output);
    ASSERT_TRUE(raw.Ok()) << raw.error;
    // Four bytes a pixel make 1,200,000 bytes. With the exact size known, each step of four in the
    // loop below is one whole pixel.
    ASSERT_EQ(raw.output.size(), 1000u * 300u * 4u);
    std::size_t drawn = 0, other = 0;
    for (std::size_t i = 0; i < raw.output.size(); i += 4) {
        const std::string px = raw.output.substr(i, 4);
        // The colour #1a2b3c as red, green and blue bytes, followed by full opacity.
        if (px == std::string("\x1a\x2b\x3c\xff")) {
            ++drawn;
        } else if (px[3] != 0) {
            // Also counts pixels of the right colour that are only partly opaque, so blended edges
            // would fail the test.
            ++other;
        }
    }
    // An entirely transparent picture would have no wrong pixels either, so a minimum of drawn
    // ones is required.
    EXPECT_GT(drawn, 1000u);
    EXPECT_EQ(other, 0u);

    EXPECT_NE(AudioWaveForm(ff_, Path("missing.mp3"), Path("x.png"), "#333333"), "");
}

// ---- A fake ffmpeg that records its arguments ----

// Writes a shell script standing in for ffmpeg and makes it `Cmd`. Each run appends its
// arguments, one a line, and a "----" line to "args", prints the file "output" to standard
// error, and exits with the status on line N of "status" for its N-th run (0 when missing).
// The final name an output's temporary name is renamed to:
// "/out/.a b.tmp-<pid>-<hex>.png" is "/out/a b.png". Other texts stay.
std::string FinalName(const std::string& arg) {
    const std::string base = sys::Base(arg);
    const std::size_t mark = base.find(".tmp-");
    // Options, filters and input paths pass through this function too and must come back
    // unchanged.
    if (!sys::IsTemporaryName(base) || mark == std::string::npos) return arg;
    const std::size_t dot = base.rfind('.');
    // For "/out/.a.tmp-12-ab" the last dot is the one that begins ".tmp-", so dot equals mark and
    // there is no extension to put back.
    const std::string ext = dot > mark ? base.substr(dot) : "";
    // Drops the leading dot: in ".a b.tmp-12-ab.png" mark is 4, so the three characters "a b" from
    // index 1 remain and ".png" is added.
    return sys::Dir(arg) + "/" + base.substr(1, mark - 1) + ext;
}

// The script never opens the media paths it is given, so tests can use names such as "/in/a.jpg"
// that do not exist. Only a size read back afterwards needs a real path.
class FakeFfmpegTest : public FfmpegTest {
  protected:
    void SetUp() override {
        FfmpegTest::SetUp();
        const std::string script = Path("fake-ffmpeg");
        WriteAll(
            script,
            "#!/bin/sh\n"
            "d='" +
                dir_ +
                "'\n"
                "n=$(grep -c '^----$' \"$d/args\")\n"
                "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo ----; } >> \"$d/args\"\n"
                "if [ -f \"$d/output\" ]; then cat \"$d/output\" >&2; fi\n"
                "s=$(sed -n \"$((n + 1))p\" \"$d/status\" 2>/dev/null)\n"
                "exit ${s:-0}\n");
        ::chmod(script.c_str(), 0755);
        // With an empty record in place the first count is 0, and grep has no missing file to
        // complain about on standard error.
        WriteAll(Path("args"), "");
        // A command with a slash is started by its path, so a real ffmpeg on the search path is
        // not used.
        ff_.Cmd = script;
    }

    // The text stays in force for all later runs until it is replaced, so both runs of one
    // VideoPoster call print it.
    void Output(const std::string& text) { WriteAll(Path("output"), text); }
    // One exit status a line, counted from the last Runs call. A run beyond the last line exits
    // with 0.
    void Status(const std::string& lines) { WriteAll(Path("status"), lines); }

    // The argument lists of the runs so far; the record is emptied.
    // The recorded runs, each output's temporary name given back as the
    // final name it is renamed to (".a b.tmp-<pid>-<hex>.png" is "a b.png").
    std::vector<Args> Runs() {
        // Starts with one open list. Each "----" closes it and opens the next, so the final list
        // is empty and is dropped below. An empty record thus gives no runs at all.
        std::vector<Args> runs(1);
        std::istringstream in(ReadAll(Path("args")));
        for (std::string line; std::getline(in, line);) {
            if (line == "----") {
                runs.emplace_back();
            } else {
                runs.back().push_back(FinalName(line));
            }
        }
        runs.pop_back();
        WriteAll(Path("args"), "");
        return runs;
    }
};

// The two texts of a PosterResult, for comparisons that print well.
std::pair<std::string, std::string> Texts(const PosterResult& r) {
    return {r.failedAction, r.error};
}

// ffmpeg's progress report: lines ended by carriage returns, the last by `lastEnd`.
std::string Progress(const std::vector<std::string>& times, const std::string& lastEnd = "\n") {
    std::string text;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // The frame numbers 25, 50 and so on only make the lines look real; `times` supplies the
        // part the tests vary.
        text += "frame=  " + std::to_string(25 * (i + 1)) +
                " fps=0.0 q=-0.0 size=N/A time=" + times[i] + " bitrate=N/A speed=42.7x    ";
        // Carriage returns between the reports leave the whole progress as one line for a reader
        // that splits at newlines.
        text += i + 1 < times.size() ? "\r" : lastEnd;
    }
    return text;
}

// The lists are compared whole and in order, because ffmpeg applies an option to the input or
// output that follows it. A change to any option has to be repeated here.
TEST_F(FakeFfmpegTest, ExactArgumentLists) {
    ff_.JPGQuality = "5";
    ff_.MP4Quality = "23";
    ff_.MP4Bitrate = "160";
    ff_.MP3Bitrate = "128";

    // The results are not checked here, only the arguments. The third call shows that the
    // extension is compared as written: ".PNG" gets the JPEG quality option and not the rgba
    // format of ".png".
    ResizeConvertImage(ff_, "/in/a b.tif", "/out/a b.png", ".png", 1200, GetSize::No);
    ResizeConvertImage(ff_, "/in/a.jpg", "/out/a.jpg", ".jpg", 400, GetSize::No);
    ResizeConvertImage(ff_, "/in/a.jpg", "/out/a.PNG", ".PNG", 400, GetSize::No);
    EXPECT_EQ(Runs(), (std::vector<Args>{
                          {"-y", "-hide_banner", "-loglevel", "0", "-nostats", "-i", "/in/a b.tif",
                           "-vf", "scale=-1:'min(1200,ih)'", "-pix_fmt", "rgba", "/out/a b.png"},
                          {"-y", "-hide_banner", "-loglevel", "0", "-nostats", "-i", "/in/a.jpg",
                           "-vf", "scale=-1:'min(400,ih)'", "-qscale", "5", "/out/a.jpg"},
                          {"-y", "-hide_banner", "-loglevel", "0", "-nostats", "-i", "/in/a.jpg",
                           "-vf", "scale=-1:'min(400,ih)'", "-qscale", "5", "/out/a.PNG"},
                      }));

    EXPECT_EQ(ConvertVideo(ff_, "/in/v.mov", "/out/v.mp4"), "");
    EXPECT_EQ(
        Runs(),
        (std::vector<Args>{{"-y",        "-hide_banner",  "-loglevel", "0",         "-nostats",
                            "-i",        "/in/v.mov",     "-c:v",      "libx264",   "-pix_fmt",
                            "yuv420p",   "-crf",          "23",        "-preset",   "slow",
                            "-c:a",      "aac",           "-b:a",      "160k",      "-ac",
                            "2",         "-map_metadata", "-1",        "-movflags", "+faststart",
                            "/out/v.mp4"}}));

    // No output file is named, and the log level is "info" where the conversions use 0, since the
    // answer is read from the text ffmpeg prints.
    IsH264(ff_, "/in/v.mp4");
    EXPECT_EQ(Runs(),
              (std::vector<Args>{{"-hide_banner", "-loglevel", "info", "-i", "/in/v.mp4"}}));

    // Has to be set before VideoPoster, whose first run finds the duration in this text. The last
    // time, 45.12 seconds, leads to the seek to 00:00:05 in the second run.
    Output(Progress({"00:00:00.04", "00:00:45.12"}));
    EXPECT_EQ(VideoPoster(ff_, "/out/v.mp4", "/out/v.jpg").error, "");
    EXPECT_EQ(
        Runs(),
        (std::vector<Args>{
            {"-hide_banner", "-loglevel", "0", "-stats", "-i", "/out/v.mp4", "-f", "null", "-"},
            {"-y", "-hide_banner", "-loglevel", "0", "-nostats", "-ss", "00:00:05", "-i",
             "/out/v.mp4", "-frames:v", "1", "/out/v.jpg"},
        }));

    // The progress text set above is still printed during this run and the next, and must not turn
    // a run with status 0 into an error.
    EXPECT_EQ(ConvertAudio(ff_, "/in/a.wav", "/out/a.mp3"), "");
    EXPECT_EQ(Runs(), (std::vector<Args>{{"-y", "-hide_banner", "-loglevel", "0", "-nostats", "-i",
                                          "/in/a.wav", "-ar", "44100", "-ac", "2", "-acodec",
                                          "libmp3lame", "-ab", "128k", "/out/a.mp3"}}));

    EXPECT_EQ(AudioWaveForm(ff_, "/out/a.mp3", "/out/a.png", "#ff8800"), "");
    EXPECT_EQ(
        Runs(),
        (std::vector<Args>{{"-y", "-hide_banner", "-nostats", "-loglevel", "0", "-i", "/out/a.mp3",
                            "-filter_complex",
                            "aformat=channel_layouts=mono,showwavespic=s=1000x300:colors=#ff8800",
                            "-frames:v", "1", "/out/a.png"}}));
}

TEST_F(FakeFfmpegTest, PosterSeekTimeFollowsTheDuration) {
    // The last reported time decides. Minutes from 10 seek to 00:05:00 and from 1 to 00:00:30;
    // below that, seconds from 10 seek to 00:00:05, from 1 to 0.05 and under 1 to 0.01. Hours are
    // skipped, so "01:00:05.00" counts as 5 seconds, except that a whole hour with no minutes or
    // seconds seeks to 00:05:00.
    struct {
        std::string progress;
        std::string seek;
    } cases[] = {
        {Progress({"00:00:00.04", "00:00:00.50"}), "00:00:00.01"},
        {Progress({"00:00:00.96"}), "00:00:00.01"},
        {Progress({"00:00:01.00"}), "00:00:00.05"},
        {Progress({"00:00:00.04", "00:00:04.00"}), "00:00:00.05"},
        {Progress({"00:00:09.99"}), "00:00:00.05"},
        {Progress({"00:00:10.00"}), "00:00:05"},
        {Progress({"00:00:12.00", "00:00:45.12"}), "00:00:05"},
        {Progress({"00:01:00.00"}), "00:00:30"},
        {Progress({"00:01:30.00", "00:03:00.00"}), "00:00:30"},
        {Progress({"00:09:59.99"}), "00:00:30"},
        {Progress({"00:09:59.00", "00:10:00.00"}), "00:05:00"},
        {Progress({"00:12:00.00"}), "00:05:00"},
        {Progress({"00:59:59.00"}), "00:05:00"},
        {Progress({"00:40:00.00", "01:03:00.00"}), "00:00:30"},  // hours are not looked at
        {Progress({"01:00:05.00"}), "00:00:00.05"},
        {Progress({"123:04:05.00"}), "00:00:30"},
        {Progress({"01:00:00.00"}), "00:05:00"},  // whole hours
        {Progress({"02:00:00.00"}), "00:05:00"},
        {Progress({"00:00:12.00", "00:00:45.12"}, "\r\n"), "00:00:05"},  // CR LF line end
        {Progress({"00:03:00.00"}, ""), "00:00:30"},
    };
    for (const auto& c : cases) {
        Output(c.progress);
        const PosterResult r = VideoPoster(ff_, "/v.mp4", "/v.jpg");
        EXPECT_EQ(r.failedAction, "") << ::testing::PrintToString(c.progress);
        EXPECT_EQ(r.error, "") << ::testing::PrintToString(c.progress);
        // Fetched in every round, since the record would otherwise grow and runs[1] would belong
        // to an earlier case.
        const std::vector<Args> runs = Runs();
        // The first run measures the duration and the second takes the picture. Both size checks
        // are fatal because the line after them indexes into the lists.
        ASSERT_EQ(runs.size(), 2u) << ::testing::PrintToString(c.progress);
        ASSERT_EQ(runs[1].size(), 12u);
        // Index 6 is the value after "-ss", which itself follows "-y", "-hide_banner",
        // "-loglevel", "0" and "-nostats".
        EXPECT_EQ(runs[1][6], c.seek) << ::testing::PrintToString(c.progress);
    }
}

// Hours and minutes need at least two digits: "0:00:01.00" and "00:1:01.00" are refused, though
// the table above accepts "123:04:05.00". A negative time and one with only two parts are no
// duration either. The script exits with 0 each time, so the text alone causes the failure.
TEST_F(FakeFfmpegTest, PosterFailsWithoutAReadableDuration) {
    for (const std::string& progress :
         {std::string(""), std::string("not a progress report\n"), Progress({"N/A"}),
          Progress({"00:00"}), Progress({"0:00:01.00"}), Progress({"00:1:01.00"}),
          Progress({"-577014:32:22.77"})}) {
        Output(progress);
        const PosterResult r = VideoPoster(ff_, "/v.mp4", "/v.jpg");
        EXPECT_EQ(r.failedAction, "get videoposter frame from")
            << ::testing::PrintToString(progress);
        EXPECT_EQ(r.error, "no video duration found in the progress output of ffmpeg");
        EXPECT_EQ(Runs().size(), 1u) << "no poster run expected";
    }
}

TEST_F(FakeFfmpegTest, FailingTool) {
    Output(Progress({"00:00:45.00"}));
    // The duration in the output is readable, but the exit status of the first run counts first,
    // and no second run follows.
    Status("1\n");
    EXPECT_EQ(
        Texts(VideoPoster(ff_, "/v.mp4", "/v.jpg")),
        std::make_pair(std::string("get videoposter frame from"), std::string("exit status 1")));
    EXPECT_EQ(Runs().size(), 1u);

    // The Runs call above reset the counter, so these lines apply to the two runs of the next
    // VideoPoster: measuring succeeds, the picture fails with 3.
    Status("0\n3\n");
    EXPECT_EQ(Texts(VideoPoster(ff_, "/v.mp4", "/v.jpg")),
              std::make_pair(std::string("create videoposter for"), std::string("exit status 3")));
    EXPECT_EQ(Runs().size(), 2u);

    Status("1\n");
    ImageResult r =
        ResizeConvertImage(ff_, "/in/photo.jpg", "/out/photo_1.jpg", ".jpg", 400, GetSize::Yes);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.height, 0);
    EXPECT_EQ(r.failedAction, "resize/convert");
    // A failed conversion names the source file without its folder. When reading the size back
    // fails, further down, the destination is named instead.
    EXPECT_EQ(r.failedFile, "photo.jpg");
    EXPECT_EQ(r.error, "exit status 1");
    // Called for its reset alone. "status" has a single line, so without it the next conversion
    // would be run 2, find no line and succeed.
    Runs();

    EXPECT_EQ(ConvertVideo(ff_, "/in/v.mov", "/out/v.mp4"), "exit status 1");
    Runs();
    EXPECT_EQ(ConvertAudio(ff_, "/in/a.wav", "/out/a.mp3"), "exit status 1");
    Runs();
    EXPECT_EQ(AudioWaveForm(ff_, "/out/a.mp3", "/out/a.png", "#333333"), "exit status 1");
    Runs();

    // The conversion "succeeds" but writes nothing: the size cannot be read back.
    Status("0\n");
    // The destination lies in the temporary folder because its size is now read from the disk, and
    // the expected error contains its path.
    r = ResizeConvertImage(ff_, "/in/photo.jpg", Path("photo_1.jpg"), ".jpg", 400, GetSize::Yes);
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(r.failedAction, "get image size");
    EXPECT_EQ(r.failedFile, "photo_1.jpg");
    EXPECT_EQ(r.error, "open " + Path("photo_1.jpg") + ": no such file or directory");
    Runs();

    // A destination that is no picture of the expected type.
    WriteAll(Path("photo_2.png"), "\xFF\xD8\xFF\xE0");
    // The script writes nothing, so the size is read from the file prepared above, whose first
    // bytes are those of a JPEG and not of a PNG.
    r = ResizeConvertImage(ff_, "/in/photo.jpg", Path("photo_2.png"), ".png", 400, GetSize::Yes);
    EXPECT_EQ(r.failedAction, "get image size");
    EXPECT_EQ(r.failedFile, "photo_2.png");
    EXPECT_NE(r.error, "");
    // With GetSize::No the same unreadable file goes unnoticed, since the destination is not
    // opened for its size.
    r = ResizeConvertImage(ff_, "/in/photo.jpg", Path("photo_2.png"), ".png", 400, GetSize::No);
    EXPECT_EQ(r.failedAction, "");
    EXPECT_EQ(r.error, "");
}

// True needs both "h264", in capitals or not, anywhere in the text and a failing exit status,
// which ffmpeg gives when no output is named. The third case holds the name only in the file's
// path and still counts, while "h.264" does not.
TEST_F(FakeFfmpegTest, IsH264ReadsTheWholeCapturedText) {
    struct {
        std::string output;
        std::string status;
        bool want;
    } cases[] = {
        {"  Stream #0:0: Video: h264 (High) (avc1 / 0x31637661), yuv420p\n"
         "At least one output file must be specified\n",
         "1", true},
        {"  Stream #0:0: Video: H264 (Main)\n", "1", true},
        {"Input #0, avi, from '/in/holiday-H264.avi':\n  Stream #0:0: Video: mpeg4\n", "1", true},
        {"  Stream #0:0: Video: hevc (Main)\n", "1", false},
        {"  Stream #0:0: Video: h.264\n", "1", false},
        {"  Stream #0:0: Video: h264 (High)\n", "0", false},  // a run that succeeds
        {"", "1", false},
    };
    for (const auto& c : cases) {
        Output(c.output);
        Status(c.status + "\n");
        EXPECT_EQ(IsH264(ff_, "/in/v.mp4"), c.want) << c.output;
        Runs();
    }
}

// Built on the real fixture, since no script is wanted here: Cmd names a program that does not
// exist, once to be searched for and once by path.
TEST_F(FfmpegTest, ToolThatCannotStart) {
    for (const std::string& cmd : {std::string("vantorel-no-such-ffmpeg"), Path("none/ffmpeg")}) {
        ff_.Cmd = cmd;
        // A name without a slash fails in the search of $PATH, one with a slash when it is
        // started, and each has its own message.
        const std::string want = cmd.find('/') == std::string::npos
                                     ? "exec: \"" + cmd + "\": executable file not found in $PATH"
                                     : "fork/exec " + cmd + ": no such file or directory";
        const ImageResult r =
            ResizeConvertImage(ff_, "/in/photo.jpg", Path("photo.jpg"), ".jpg", 400, GetSize::Yes);
        EXPECT_EQ(r.failedAction, "resize/convert");
        EXPECT_EQ(r.failedFile, "photo.jpg");
        EXPECT_EQ(r.error, want);
        // IsH264 has no way to report an error, so a missing tool looks the same as a video in
        // another format.
        EXPECT_FALSE(IsH264(ff_, "/in/v.mp4"));
        EXPECT_EQ(ConvertVideo(ff_, "/in/v.mov", Path("v.mp4")), want);
        // The measuring run is the first to fail, so the action named is that of the first step.
        EXPECT_EQ(Texts(VideoPoster(ff_, Path("v.mp4"), Path("v.jpg"))),
                  std::make_pair(std::string("get videoposter frame from"), want));
        EXPECT_EQ(ConvertAudio(ff_, "/in/a.wav", Path("a.mp3")), want);
        EXPECT_EQ(AudioWaveForm(ff_, Path("a.mp3"), Path("a.png"), "#333333"), want);
    }
}

}  // namespace
}  // namespace vantorel::ffmpeg
