// A build cut short or disturbed: ffmpeg children end with the program, no
// output is left half written under its final name, finished files survive a
// kill, a source changed during its conversion is converted again, damaged
// logs are rebuilt, failed posters and waveforms are tried again, and a full
// or read-only output folder is named in the failure.

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/fixtures.h"

namespace vantorel::e2e {
namespace {

using namespace std::chrono_literals;

// An ffmpeg that hangs on any command line that names a "sleepy" file while
// the flag file "hang" exists in `marks` (writing part of its output first
// and its pid to "pid"), touches the source of a "touchy" file while "touch"
// exists, fails every picture drawn from a built video or sound while "nopic"
// exists, and is the real ffmpeg otherwise.
void UseTrickyFFmpeg(Sandbox& sb, const fs::path& marks) {
    fs::create_directories(marks);
    Sandbox::WriteScript(
        sb.programDir() / "resources/ffmpeg/ffmpeg",
        "m='" + marks.string() +
            "'\n"
            "for last; do :; done\n"
            "case \"$*\" in\n"
            "  *sleepy*) if [ -e \"$m/hang\" ]; then printf partial > \"$last\"; echo $$ > "
            "\"$m/pid\";"
            " exec sleep 120; fi;;\n"
            "  *touchy*) if [ -e \"$m/touch\" ]; then\n"
            "      prev=''; for a; do [ \"$prev\" = -i ] && touch -d '+5 seconds' \"$a\"; prev=$a; "
            "done\n"
            "    fi;;\n"
            "esac\n"
            "if [ -e \"$m/nopic\" ]; then case \"$*\" in *-frames:v*) exit 1;; esac; fi\n"
            "exec ffmpeg \"$@\"");
}

bool processGone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    // A zombie has ended; only its parent's wait is missing.
    std::size_t close = line.rfind(')');
    return close != std::string::npos && line.size() > close + 2 && line[close + 2] == 'Z';
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// Temporary files anywhere below `dir`.
std::vector<std::string> temporaryFiles(const fs::path& dir) {
    std::vector<std::string> found;
    if (!fs::exists(dir)) return found;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.size() > 1 && name[0] == '.' && name.find(".tmp-") != std::string::npos) {
            found.push_back(e.path().string());
        }
    }
    return found;
}

class CrashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        marks = a.sb.root() / "marks";
        UseTrickyFFmpeg(a.sb, marks);
        a.sb.SetEnv("VANTOREL_JOBS", "1");
    }
    void Flag(const std::string& name, bool on) {
        if (on) {
            WriteFile(marks / name, "");
        } else {
            fs::remove(marks / name);
        }
    }
    // Starts the program, picks the archive and waits until ffmpeg hangs on
    // the sleepy file; returns that ffmpeg's pid.
    pid_t startUntilHang(LiveProcess& p) {
        p.Send("\n");
        EXPECT_TRUE(waitUntil([&] { return !ReadFile(marks / "pid").empty(); }, 120s))
            << p.Output();
        return static_cast<pid_t>(std::stol("0" + ReadFile(marks / "pid")));
    }

    ArchiveSandbox a;
    fs::path marks;
};

TEST_F(CrashTest, FFmpegEndsWithTheKilledProgramAndLeavesNoOutputBehind) {
    MakeVideo(a.project / "sleepy.avi", 1);
    Flag("hang", true);
    LiveProcess p(a.sb, {});
    pid_t ffmpeg = startUntilHang(p);
    ASSERT_GT(ffmpeg, 0);
    p.KillNow();
    EXPECT_TRUE(waitUntil([&] { return processGone(ffmpeg); }, 5s))
        << "ffmpeg outlived the program";
    // Its partial output never had the final name.
    EXPECT_FALSE(fs::exists(a.siteProject / "video" / "sleepy.mp4"));

    Flag("hang", false);
    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(Probe(a.siteProject / "video" / "sleepy.mp4").codec, "h264") << r.out;
    EXPECT_TRUE(temporaryFiles(a.sb.buildDir()).empty());
}

TEST_F(CrashTest, FinishedFilesSurviveAKillAndMissingOnesAreRedone) {
    MakeImage(a.project / "a.jpg", 64, 48);
    MakeImage(a.project / "b.jpg", 64, 48, "blue");
    MakeImage(a.project / "c.jpg", 64, 48, "green");
    MakeVideo(a.project / "sleepy.avi", 1);
    Flag("hang", true);
    {
        LiveProcess p(a.sb, {});
        startUntilHang(p);
        p.KillNow();
    }
    // The first build never wrote its logs; one finished output is lost too.
    EXPECT_FALSE(fs::exists(a.sb.siteDir() / "build.json"));
    ASSERT_TRUE(fs::exists(a.siteProject / "image/gallery/b.jpg"));
    fs::remove(a.siteProject / "image/gallery/b.jpg");

    Flag("hang", false);
    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    std::string lines = BuildLines(r.out);
    EXPECT_EQ(lines.find("image: a.jpg"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("image: c.jpg"), std::string::npos) << lines;
    EXPECT_NE(lines.find("image: b.jpg"), std::string::npos) << lines;
    EXPECT_NE(lines.find("video: sleepy.avi"), std::string::npos) << lines;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "sleepy.avi"}) {
        EXPECT_FALSE(a.Entry(name).is_null()) << name;
    }
    EXPECT_TRUE(fs::exists(a.siteProject / "image/gallery/b.jpg"));
    EXPECT_FALSE(fs::exists(a.sb.buildDir() / "build.journal"));
    EXPECT_TRUE(temporaryFiles(a.sb.buildDir()).empty());
}

TEST_F(CrashTest, ASourceChangedDuringItsConversionIsConvertedAgain) {
    MakeVideo(a.project / "touchy.avi", 1);
    Flag("touch", true);
    RunOutput first = a.Start();
    ASSERT_EQ(first.status, 0) << first.out;
    Flag("touch", false);
    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(BuildLines(r.out).find("video: touchy.avi"), std::string::npos) << first.out << r.out;
    // Converted from the source as it is now, it stays.
    r = a.Start();
    EXPECT_EQ(BuildLines(r.out).find("video: touchy.avi"), std::string::npos) << r.out;
}

TEST_F(CrashTest, FailedPostersAndWaveformsAreDrawnOnTheNextRun) {
    MakeVideo(a.project / "clip.avi", 1);
    MakeAudio(a.project / "tune.wav", 1);
    Flag("nopic", true);
    RunOutput r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("unable to create videoposter for clip.mp4"), std::string::npos) << r.out;
    EXPECT_TRUE(a.Entry("tune.wav")["BuildWaveformPath"].is_null());

    Flag("nopic", false);
    r = a.Start();
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(" * Update poster: clip.avi (create poster)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(" * Update waveform: tune.wav (create waveform)\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(Probe(a.siteProject / "video/clip.jpg").codec, "mjpeg");
    EXPECT_EQ(Probe(a.siteProject / "audio/tune.png").codec, "png");
    EXPECT_EQ(a.Entry("clip.avi")["Template"]["FilePosterRef"], "video/clip.jpg");
    EXPECT_EQ(a.Entry("tune.wav")["Template"]["FileWaveformRef"], "audio/tune.png");

    // Drawn once, they are kept.
    r = a.Start();
    EXPECT_EQ(r.out.find(" * Update "), std::string::npos) << r.out;
}

// A damaged log is a lost cache: the program says where it was, keeps it
// aside and builds the site anew.
TEST_F(CrashTest, DamagedLogsAreSetAsideAndTheSiteIsBuiltAnew) {
    MakeImage(a.project / "a.png", 64, 48);
    for (const char* name : {"build.json", "time.json"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(a.Start().status, 0);
        fs::path log = a.sb.siteDir() / name;
        WriteFile(log, "{\"Archive\":\"Solo\",\"Data\":[{\"SourcePath\":5}");
        RunOutput r = a.Start();
        ASSERT_EQ(r.status, 0) << r.out;
        fs::path kept = a.sb.buildDir() / (std::string(name) + ".damaged");
        EXPECT_NE(
            r.out.find(kWarningHeader + "\n The file '" + log.string() + "' cannot be read:\n"),
            std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(" It is kept as '" + kept.string() + "'\n The site is built anew\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(ReadFile(kept), "{\"Archive\":\"Solo\",\"Data\":[{\"SourcePath\":5}");
        EXPECT_NE(BuildLines(r.out).find("image: a.png"), std::string::npos) << r.out;
        EXPECT_FALSE(a.Entry("a.png").is_null());
    }
}

// Unmounts a folder when it goes.
struct Mount {
    fs::path at;
    ~Mount() {
        if (!at.empty()) ::umount2(at.c_str(), MNT_DETACH);
    }
};

TEST_F(CrashTest, AFullOrReadOnlyOutputFolderIsNamed) {
    MakeVideo(a.project / "first.avi", 1);
    ASSERT_EQ(a.Start().status, 0);
    const fs::path folder = a.siteProject / "video";
    struct Case {
        unsigned long flags;
        std::string said;
    };
    for (const Case& c :
         {Case{0, "no space left on device"}, Case{MS_RDONLY, "read-only file system"}}) {
        SCOPED_TRACE(c.said);
        Mount mount;
        if (::mount("tmpfs", folder.c_str(), "tmpfs", c.flags, "size=256k") != 0) {
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
        }
        mount.at = folder;
        if (c.flags == 0) {
            // Fill it up.
            std::ofstream fill(folder / "fill", std::ios::binary);
            std::string block(4096, 'x');
            while (fill.write(block.data(), block.size())) {
            }
        }
        MakeVideo(a.project / "second.avi", 2);
        RunOutput r = a.Start();
        // The disk's fault, not the source's: the line names the folder and
        // what it tells, and the warning lists the file with those not written.
        const std::string trouble = folder.string() + ": " + c.said;
        EXPECT_NE(r.out.find("> Unable to convert (" + trouble + ")\n"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find(" File/s could not be written: the disk is full or read-only\n"
                             " Please make room on the disk, then build again:\n"
                             " * unable to convert second.avi (" +
                             trouble + ")\n"),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.out.find("Please check your source file"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(folder / "second.mp4"));
        EXPECT_TRUE(temporaryFiles(folder).empty());
        fs::remove(a.project / "second.avi");
    }
}

}  // namespace
}  // namespace vantorel::e2e
