// The zip branch of the static ffmpeg download (used on systems other than
// Linux), run in-process against an HTTP server on loopback.

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "ffmpegset/ffmpegset.h"
#include "lib/input.h"
#include "msg/msg.h"
#include "sys/digest.h"

namespace vantorel::ffmpegset {
namespace {

namespace fs = std::filesystem;

// A zip archive in memory holding `entries` (name, content, unix mode).
std::string makeZip(const fs::path& at,
                    const std::vector<std::tuple<std::string, std::string, int>>& entries) {
    int err = 0;
    zip_t* z = zip_open(at.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [name, content, mode] : entries) {
        zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
        zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(mode | S_IFREG) << 16);
    }
    zip_close(z);
    std::ifstream in(at, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ZipDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
        dir = fs::temp_directory_path() / ("vantorel-zip-" + std::to_string(::getpid()));
        fs::create_directories(dir / "ffmpeg");
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        OS = "windows";
        Status((dir / "ffmpeg").string(), (dir / "ffmpeg" / "ffmpeg").string(), "no-such-ffmpeg");
        msg::SetSink([this](std::string_view text) { output += text; });
        lib::SetInput(&input);
    }
    void TearDown() override {
        server.stop();
        thread.join();
        msg::SetSink(nullptr);
        lib::SetInput(nullptr);
        OS = "linux";
        fs::remove_all(dir);
    }
    void Describe(const std::string& zipBytes, const std::string& archived) {
        server.Get("/ff.zip", [zipBytes](const httplib::Request&, httplib::Response& res) {
            res.set_content(zipBytes, "application/zip");
        });
        std::ofstream(dir / "ffmpeg" / "download.json")
            << "[{\"Os\": \"windows\", \"DownloadInfo\": \"zip\", \"DownloadUrl\": "
               "\"http://127.0.0.1:"
            << port << "/ff.zip\", \"ArchivedPath\": \"" << archived << "\", \"DownloadSha256\": \""
            << sys::SHA256Hex(zipBytes) << "\"}]";
    }

    fs::path dir;
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::string output;
    std::istringstream input{"\n"};
};

TEST_F(ZipDownloadTest, UnpacksTheNamedEntryWithoutSetIdBits) {
    const std::string script = "#!/bin/sh\necho ffmpeg\n";
    std::string zip = makeZip(dir / "src.zip", {{"pkg/README", "x", 0644},
                                                {"pkg/bin/ffmpeg", script, 04755},
                                                {"other/bin/ffmpeg", "#!/bin/sh\nexit 1\n", 0755}});
    Describe(zip, "pkg/bin/ffmpeg");
    mode_t old = ::umask(0);
    Download();
    ::umask(old);
    fs::path unpacked = dir / "ffmpeg" / "ffmpeg";
    ASSERT_TRUE(fs::exists(unpacked)) << output;
    std::ifstream in(unpacked);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), script);
    struct stat st;
    ASSERT_EQ(::stat(unpacked.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_FALSE(fs::exists(dir / "ffmpeg" / "ff.zip"));
    EXPECT_EQ(output,
              "\n zip\n\t* successfully downloaded\n\t* extracting ffmpeg...\n"
              "\t* successfully extracted\n\n\tPress Enter to continue");
}

TEST_F(ZipDownloadTest, MissingEntryUnpacksNothingAndFails) {
    std::string zip = makeZip(dir / "src.zip", {{"pkg/README", "x", 0644}});
    Describe(zip, "pkg/bin/ffmpeg");
    EXPECT_EXIT(Download(), ::testing::ExitedWithCode(1), "");
    EXPECT_FALSE(fs::exists(dir / "ffmpeg" / "ffmpeg"));
}

}  // namespace
}  // namespace vantorel::ffmpegset
