// The ffmpeg status checks, and the zip branch of the static ffmpeg download
// (used on systems other than Linux) run against an HTTP server on loopback.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "ffmpegset/ffmpegset.h"
#include "fixtures/tempdir.h"
#include "console/input.h"
#include "msg/msg.h"
#include "sys/digest.h"

namespace vantorel::ffmpegset {
namespace {

namespace fs = std::filesystem;

// A zip archive in memory holding `entries` (name, content, unix mode),
// stored without compression.
std::string makeZip(const fs::path& at,
                    const std::vector<std::tuple<std::string, std::string, int>>& entries) {
    int err = 0;
    zip_t* z = zip_open(at.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& [name, content, mode] : entries) {
        zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
        zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
        zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(mode | S_IFREG) << 16);
    }
    zip_close(z);
    std::ifstream in(at, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeScript(const fs::path& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(file, fs::perms::owner_all);
}

TEST(StatusTest, FollowsTheSystemOfTheSetting) {
    fixtures::TempDir tmp("status");
    const fs::path dir = tmp.path();
    fs::path marker = dir / "ran";
    struct Case {
        std::string os;
        std::string file;  // the file placed in the ffmpeg folder, "" for none
        std::string body;
        std::string systemCmd;
        bool isPackaged, packagedWorks, systemWorks, ran;
    } cases[] = {
        {"linux", "", "", "true", false, false, true, false},
        {"linux", "ffmpeg", "touch '" + marker.string() + "'", "no-such-ffmpeg", true, true, false,
         true},
        {"linux", "ffmpeg", "touch '" + marker.string() + "'; exit 1", "true", true, false, true,
         true},
        // On "windows" only "ffmpeg.exe" counts as present; a bare "ffmpeg" is not run.
        {"windows", "ffmpeg", "touch '" + marker.string() + "'", "true", false, false, true, false},
        {"windows", "ffmpeg.exe", "exit 0", "true", true, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.os + " " + c.file + " " + c.body);
        fs::remove_all(dir);
        fs::create_directories(dir / "ffmpeg");
        if (!c.file.empty()) writeScript(dir / "ffmpeg" / c.file, c.body);
        Setting setting{(dir / "ffmpeg").string(), (dir / "ffmpeg" / "ffmpeg").string(), c.os};
        StatusResult status = Status(setting, c.systemCmd);
        EXPECT_EQ(status.isPackaged, c.isPackaged);
        EXPECT_EQ(status.packagedWorks, c.packagedWorks);
        EXPECT_EQ(status.systemWorks, c.systemWorks);
        EXPECT_EQ(fs::exists(marker), c.ran);
    }
}

class ZipDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir / "ffmpeg");
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        setting = {(dir / "ffmpeg").string(), (dir / "ffmpeg" / "ffmpeg").string(), "windows"};
        msg::SetSink([this](std::string_view text) { output += text; });
        console::SetInput(&input);
    }
    void TearDown() override {
        server.stop();
        thread.join();
        msg::SetSink(nullptr);
        console::SetInput(nullptr);
    }
    // Serves `zipBytes` at a fresh address and names it in "download.json".
    void Describe(const std::string& zipBytes, const std::string& archived) {
        std::string path = "/ff" + std::to_string(++served) + ".zip";
        server.Get(path, [zipBytes](const httplib::Request&, httplib::Response& res) {
            res.set_content(zipBytes, "application/zip");
        });
        std::ofstream(dir / "ffmpeg" / "download.json")
            << "[{\"Os\": \"windows\", \"DownloadInfo\": \"zip\", \"DownloadUrl\": "
               "\"http://127.0.0.1:"
            << port << path << "\", \"ArchivedPath\": \"" << archived
            << "\", \"DownloadSha256\": \"" << sys::SHA256Hex(zipBytes) << "\"}]";
    }

    // Runs Download in a child process, since its failures end the process;
    // the server thread of this process answers the child. Returns the exit
    // status and what the child printed.
    std::pair<int, std::string> DownloadInChild() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        std::fflush(nullptr);
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            msg::SetSink([fd = fds[1]](std::string_view text) {
                if (::write(fd, text.data(), text.size()) < 0) ::_exit(3);
            });
            Download(setting);
            ::_exit(0);
        }
        ::close(fds[1]);
        std::string printed;
        char buf[4096];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) printed.append(buf, n);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, printed};
    }
    std::set<std::string> FFmpegDirNames() {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir / "ffmpeg")) {
            names.insert(e.path().filename().string());
        }
        return names;
    }
    static std::string FatalTail(const std::string& message, const std::string& error) {
        return std::string(msg::kDoubleRule) + "\n\n " + message + "\n " + error + "\n" +
               std::string(msg::kDoubleRule) + "\n                         Press Enter to exit\n";
    }

    fixtures::TempDir tmp{"zip"};
    const fs::path dir = tmp.path();
    Setting setting;
    httplib::Server server;
    int port = 0;
    int served = 0;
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
    Download(setting);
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
    EXPECT_EQ(FFmpegDirNames(), (std::set<std::string>{"download.json", "ffmpeg"}));
    EXPECT_EQ(output,
              "\n zip\n\t* successfully downloaded\n\t* extracting ffmpeg...\n"
              "\t* successfully extracted\n\n\tPress Enter to continue");
}

TEST_F(ZipDownloadTest, MissingEntryUnpacksNothingAndFails) {
    std::string zip = makeZip(dir / "src.zip", {{"pkg/README", "x", 0644}});
    Describe(zip, "pkg/bin/ffmpeg");
    auto [status, printed] = DownloadInChild();
    EXPECT_EQ(status, 1);
    std::string target = (dir / "ffmpeg" / "ffmpeg").string();
    EXPECT_EQ(printed,
              "\n zip\n\t* successfully downloaded\n\t* extracting ffmpeg...\n"
              "\t* successfully extracted\n" +
                  FatalTail("Error: ffmpeg still does not respond!",
                            "fork/exec " + target + ": no such file or directory"));
    EXPECT_EQ(FFmpegDirNames(), std::set<std::string>{"download.json"});
}

TEST_F(ZipDownloadTest, FailedUnpackLeavesNothingBehind) {
    // A damaged entry is written out before its checksum fails at the end.
    const std::string script = "#!/bin/sh\n# " + std::string(100000, '-') + "\nexit 0\n";
    std::string damaged = makeZip(dir / "src.zip", {{"pkg/ffmpeg", script, 0755}});
    std::size_t at = damaged.find("# ---");
    ASSERT_NE(at, std::string::npos);
    damaged[at + 50000] = '+';
    struct Case {
        std::string what;
        std::string zip;
        std::string tail;  // what follows "extracting ffmpeg..."
    } cases[] = {
        {"damaged entry", damaged, FatalTail("Error unzip/Copy", "CRC error")},
        {"not a program", makeZip(dir / "src.zip", {{"pkg/ffmpeg", "plain text\n", 0755}}),
         "\t* successfully extracted\n" +
             FatalTail(
                 "Error: ffmpeg still does not respond!",
                 "fork/exec " + (dir / "ffmpeg" / "ffmpeg").string() + ": exec format error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Describe(c.zip, "pkg/ffmpeg");
        auto [status, printed] = DownloadInChild();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(printed,
                  "\n zip\n\t* successfully downloaded\n\t* extracting ffmpeg...\n" + c.tail);
        EXPECT_EQ(FFmpegDirNames(), std::set<std::string>{"download.json"});
    }
}

}  // namespace
}  // namespace vantorel::ffmpegset
