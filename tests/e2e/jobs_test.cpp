// Media conversion on several workers: whatever their number, the console,
// the build log, the pages and the media files are those of one worker.

#include <map>
#include <regex>

#include <gtest/gtest.h>

#include "e2e/fixtures.h"

namespace vantorel::e2e {
namespace {

// What a user or a stored file sees of one build.
struct Seen {
    std::string transcript;
    std::string buildLog;
    std::map<std::string, std::string> site;  // relative path -> content (pages) or size
};

// Puts the same archive into `a`: pictures to copy, resize and convert, names
// that collide, a video, audio, documents, a damaged picture, a home figure,
// and a second project whose videos (two of them with the same destination
// name) come after its pictures but, the largest first, start before them.
void MakeArchive(ArchiveSandbox& a) {
    WriteFile(a.archive / "archive.json", R"({"EnableEmptyCaptions": false})");
    MakeImage(a.archive / "home.jpg", 64, 48, "red");
    MakeImage(a.project / "a.jpg", 64, 48, "red");
    MakeImage(a.project / "A.jpeg", 40, 30, "green");
    MakeImage(a.project / "big.jpg", 40, 1500, "blue");
    MakeImage(a.project / "b.bmp", 50, 40, "yellow");
    WriteFile(a.project / "broken.jpg", "not a picture");
    MakeVideo(a.project / "clip.mov", 1.5);
    MakeAudio(a.project / "song.wav", 1.0);
    WriteFile(a.project / "notes.pdf", "%PDF notes");
    WriteFile(a.project / "a.jpg.txt", "Red\nA red picture");
    fs::path other = a.archive / "01 Trips" / "Oslo";
    MakeImage(other / "x.jpg", 30, 20, "blue");
    MakeImage(other / "x.gif", 30, 20, "green");
    WriteFile(other / "x.csv", "1,2");
    MakeVideo(other / "y.avi", 1.0);
    MakeVideo(other / "y.mov", 2.0);
    MakeVideo(other / "z.mov", 3.0);
    MakeImage(other / "zz.png", 30, 20, "red");
}

Seen Build(int jobs) {
    ArchiveSandbox a;
    MakeArchive(a);
    a.sb.SetEnv("VANTOREL_JOBS", std::to_string(jobs));
    RunOutput r = a.Start();
    EXPECT_EQ(r.status, 0) << r.out;
    std::string root = a.sb.root().string();
    auto normal = [&](std::string text) {
        text = std::regex_replace(text, std::regex(root), "<root>");
        text = std::regex_replace(text, std::regex(R"(\d{4}-\d\d-\d\dT[0-9:.]+(Z|[+-]\d\d:\d\d))"),
                                  "<time>");
        text = std::regex_replace(text, std::regex(R"( in [0-9:]+ (sec|min))"), " in <t>");
        text = std::regex_replace(text, std::regex("data-token=\"[0-9a-f]+\""), "data-token");
        text = std::regex_replace(text, std::regex("\"ServicePort\":\"[0-9]+\""), "<port>");
        text = std::regex_replace(text, std::regex("data-port=\"[0-9]+\""), "<port>");
        return text;
    };
    Seen seen;
    seen.transcript = normal(BuildLines(r.out) + Warnings(r.out));
    seen.buildLog = normal(ReadFile(a.sb.siteDir() / "build.json"));
    for (const auto& e : fs::recursive_directory_iterator(a.sb.siteDir())) {
        if (!e.is_regular_file()) continue;
        std::string rel = fs::relative(e.path(), a.sb.siteDir()).string();
        std::string ext = e.path().extension().string();
        bool text = ext == ".html" || ext == ".js" || ext == ".json";
        seen.site[rel] = text ? normal(ReadFile(e.path())) : std::to_string(e.file_size());
    }
    return seen;
}

TEST(JobsTest, AnyNumberOfJobsGivesWhatOneJobGives) {
    Seen one = Build(1);
    ASSERT_NE(one.transcript.find("*resize"), std::string::npos) << one.transcript;
    ASSERT_NE(one.transcript.find("Unable to get image size"), std::string::npos) << one.transcript;
    ASSERT_NE(one.buildLog.find("a_01.jpg"), std::string::npos) << one.buildLog;
    ASSERT_NE(one.buildLog.find("y_01.mp4"), std::string::npos) << one.buildLog;
    for (int jobs : {2, 5}) {
        Seen many = Build(jobs);
        EXPECT_EQ(many.transcript, one.transcript) << jobs << " jobs";
        EXPECT_EQ(many.buildLog, one.buildLog) << jobs << " jobs";
        EXPECT_EQ(many.site, one.site) << jobs << " jobs";
    }
}

TEST(JobsTest, UnusableSettingIsRefusedAtStart) {
    for (const char* value : {"0", "-2", "two", "", "1.5"}) {
        ArchiveSandbox a;
        WriteFile(a.project / "notes.pdf", "%PDF notes");
        a.sb.SetEnv("VANTOREL_JOBS", value);
        RunOutput r = a.Start();
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out.rfind(std::string("\n VANTOREL_JOBS=\"") + value +
                                  "\" is not a positive whole number:\n ",
                              0),
                  0u)
            << value << "\n"
            << r.out;
        EXPECT_NE(r.out.find("doc: notes.pdf *set"), std::string::npos) << r.out;
    }
}

}  // namespace
}  // namespace vantorel::e2e
