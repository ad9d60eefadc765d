// Outputs that ffmpeg leaves cut short (a full disk, a tool that ends with
// success after a short write) never count as done, and a full disk is named
// as the disk's fault.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "e2e/fixtures.h"

namespace vantorel::e2e {
namespace {

class CutOutputTest : public ::testing::Test {
  protected:
    // An ffmpeg that does its work, then cuts its output (the last argument)
    // to half its size and still ends with success.
    void UseTruncatingFFmpeg() {
        Sandbox::WriteScript(a.sb.programDir() / "resources/ffmpeg/ffmpeg",
                             "ffmpeg \"$@\" || exit $?\n"
                             "for out; do :; done\n"
                             "case \"$out\" in *.tmp-*)\n"
                             "  size=$(stat -c %s \"$out\")\n"
                             "  truncate -s $((size / 2)) \"$out\";;\n"
                             "esac\nexit 0");
    }

    ArchiveSandbox a;
};

TEST_F(CutOutputTest, CutOutputIsAFailedConversionAndIsMadeAgainNextTime) {
    MakeAudio(a.project / "song.wav", 3);
    MakeImage(a.project / "wide.jpg", 400, 1600);
    MakeVideo(a.project / "clip.mov", 1);
    UseTruncatingFFmpeg();
    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string lines = BuildLines(r.out);
    // Each line names the cut with the bytes there are and the bytes the
    // output's own structure claims.
    const std::regex cut("      audio: song\\.wav \\*converting\\.\\.\\.\n" + kFailIndent +
                         "Unable to convert \\(output cut short: [0-9]+ of [0-9]+ bytes\\)\n");
    EXPECT_TRUE(std::regex_search(lines, cut)) << lines;
    EXPECT_NE(lines.find("      image: wide.jpg *resize\n" + kFailIndent +
                         "Unable to resize/convert (output cut short: "),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("      video: clip.mov *converting...\n" + kFailIndent +
                         "Unable to convert (output cut short: "),
              std::string::npos)
        << lines;
    for (const char* name : {"song.wav", "wide.jpg", "clip.mov"}) {
        EXPECT_TRUE(a.Entry(name).is_null()) << name;
    }
    EXPECT_FALSE(fs::exists(a.siteProject / "audio" / "song.mp3"));
    EXPECT_FALSE(fs::exists(a.siteProject / "image" / "gallery" / "wide.jpg"));
    EXPECT_FALSE(fs::exists(a.siteProject / "video" / "clip.mp4"));
    EXPECT_NE(Warnings(r.out).find("unable to convert song.wav (output cut short: "),
              std::string::npos)
        << r.out;

    // With a sound tool, the next build makes them all.
    a.UseWorkingFFmpeg();
    RunOutput again = a.Start();
    ASSERT_EQ(again.status, 0) << again.out;
    const std::string mended = BuildLines(again.out);
    EXPECT_NE(mended.find("      audio: song.wav *converting... (create waveform)\n"),
              std::string::npos)
        << mended;
    EXPECT_EQ(mended.find("cut short"), std::string::npos) << mended;
    EXPECT_EQ(Probe(a.siteProject / "audio" / "song.mp3").codec, "mp3");
    EXPECT_FALSE(a.Entry("wide.jpg").is_null());
    EXPECT_FALSE(a.Entry("clip.mov").is_null());
}

// A site made by an earlier version may hold an MP3 cut short, whose waveform
// then failed: the next build converts the sound again instead of failing at
// its waveform for ever.
TEST_F(CutOutputTest, CutMp3FromAnEarlierBuildIsConvertedAgain) {
    MakeAudio(a.project / "song.wav", 8);
    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    const fs::path mp3 = a.siteProject / "audio" / "song.mp3";
    ASSERT_GT(fs::file_size(mp3), 36864u);
    fs::resize_file(mp3, 36864);
    fs::remove(a.siteProject / "audio" / "song.png");
    nlohmann::json log = a.BuildLog();
    for (auto& entry : log["Data"]) {
        if (entry.value("DataType", "") != "audio") continue;
        entry.erase("BuildWaveformPath");
        entry["Template"]["FileWaveformRef"] = "../../../asset/theme/img/waveform.png";
    }
    std::ofstream(a.sb.siteDir() / "build.json") << log.dump();

    RunOutput again = a.Start();
    ASSERT_EQ(again.status, 0) << again.out;
    const std::string lines = BuildLines(again.out);
    EXPECT_NE(lines.find("      audio: song.wav *converting... (create waveform)\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("Unable"), std::string::npos) << lines;
    EXPECT_GT(fs::file_size(mp3), 36864u * 2);
    EXPECT_TRUE(fs::exists(a.siteProject / "audio" / "song.png"));
    EXPECT_FALSE(a.Entry("song.wav").value("BuildWaveformPath", "").empty());
}

// The project's sound folder on a file system with no room: the line names
// the folder, not the source, and the run fails without --strict. Runs the
// program in a private mount namespace where the folder is a tiny tmpfs.
TEST_F(CutOutputTest, FullDiskNamesTheFolderAndFailsTheRun) {
    const fs::path audio = a.siteProject / "audio";
    fs::create_directories(audio);
    std::string probe = "unshare -rm sh -c 'mount -t tmpfs -o size=16k tmpfs \"" + audio.string() +
                        "\"' >/dev/null 2>&1";
    if (!fs::exists("/usr/bin/unshare") || std::system(probe.c_str()) != 0) {
        GTEST_SKIP() << "no private mount namespace with a tmpfs here (unshare -rm)";
    }
    MakeImage(a.project / "photo.jpg", 64, 48);
    RunOutput first = a.Start();
    ASSERT_EQ(first.status, 0) << first.out;
    MakeAudio(a.project / "song.wav", 8);

    const fs::path wrapper = a.sb.root() / "full-audio";
    Sandbox::WriteScript(wrapper,
                         "dir=\"$1\"; shift\nmkdir -p \"$dir\"\n"
                         "mount -t tmpfs -o size=16k tmpfs \"$dir\" || exit 97\n"
                         "exec \"$@\"");
    a.sb.SetWrapper({"/usr/bin/unshare", "-rm", wrapper.string(), audio.string()});
    RunOutput r = a.sb.Run({"build", "Solo"}, "");
    EXPECT_EQ(r.status, 1) << r.out;
    const std::string trouble = audio.string() + ": no space left on device";
    EXPECT_NE(r.out.find("      audio: song.wav *converting...\n" + kFailIndent +
                         "Unable to convert (" + trouble + ")\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(kWarningHeader +
                         "\n File/s could not be written: the disk is full or read-only\n"
                         " Please make room on the disk, then build again:\n"
                         " * unable to convert song.wav (" +
                         trouble + ")\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("Please check your source file"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 file could not be written: the site is incomplete\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(a.Entry("song.wav").is_null());

    // With room again the sound is converted.
    a.sb.SetWrapper({});
    RunOutput again = a.sb.Run({"build", "Solo"}, "");
    EXPECT_EQ(again.status, 0) << again.out;
    EXPECT_FALSE(a.Entry("song.wav").is_null()) << again.out;
    EXPECT_EQ(Probe(audio / "song.mp3").codec, "mp3");
}

}  // namespace
}  // namespace vantorel::e2e
