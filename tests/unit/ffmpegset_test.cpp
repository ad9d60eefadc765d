// The ffmpeg status checks: whether the static ffmpeg is present and answers,
// and whether the system's ffmpeg does. The download is tested end to end.

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ffmpegset/ffmpegset.h"
#include "fixtures/tempdir.h"

namespace vantorel::ffmpegset {
namespace {

namespace fs = std::filesystem;

void writeScript(const fs::path& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
}

TEST(StatusTest, PresenceAndAnswers) {
    fixtures::TempDir tmp("status");
    const fs::path dir = tmp.path();
    fs::path marker = dir / "ran";
    struct Case {
        std::string body;  // the static ffmpeg's script, "" for none
        std::string systemCmd;
        bool isPackaged, packagedWorks, systemWorks, ran;
    } cases[] = {
        {"", "true", false, false, true, false},
        {"touch '" + marker.string() + "'", "no-such-ffmpeg", true, true, false, true},
        {"touch '" + marker.string() + "'; exit 1", "true", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body + " / " + c.systemCmd);
        fs::remove_all(dir);
        fs::create_directories(dir / "ffmpeg");
        if (!c.body.empty()) writeScript(dir / "ffmpeg" / "ffmpeg", c.body);
        Setting setting{(dir / "ffmpeg").string(), (dir / "ffmpeg" / "ffmpeg").string()};
        StatusResult status = Status(setting, c.systemCmd);
        EXPECT_EQ(status.isPackaged, c.isPackaged);
        EXPECT_EQ(status.packagedWorks, c.packagedWorks);
        EXPECT_EQ(status.systemWorks, c.systemWorks);
        EXPECT_EQ(fs::exists(marker), c.ran);
    }
}

}  // namespace
}  // namespace vantorel::ffmpegset
