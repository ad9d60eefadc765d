// Download of a static ffmpeg from the address in "download.json", and the
// status report, against an HTTP server on loopback run by the test.

#include <functional>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "e2e/harness.h"
#include "sys/digest.h"

namespace vantorel::e2e {
namespace {

// Serves fixed bodies on a free loopback port for the life of the object.
class FileServer {
  public:
    // The port is bound here, before the thread starts, so Url() is right as soon as the
    // constructor returns. The wait for is_running() keeps a test from sending a request, or the
    // destructor from calling stop(), before the listening loop is up.
    FileServer() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // stop() makes listen_after_bind() return, which lets the join finish. Destroying a thread
    // that is still joinable would end the whole test program.
    ~FileServer() {
        server_.stop();
        thread_.join();
    }
    // The handler holds its own copy of the body, so the caller may change or drop its string
    // afterwards, as the truncated case below does.
    void Serve(const std::string& path, const std::string& body) {
        server_.Get(path, [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/octet-stream");
        });
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    // Declared before the thread, so it is destroyed after it; the thread's loop runs inside this
    // object.
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// Each test writes a "download.json" that points at the loopback server, runs the program with
// scripted key input, and then checks the output, the exit status and what is left in the ffmpeg
// folder.
class DownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(sb.archivesDir() / "Alpha" / "S" / "P");
        sb.WriteProgramConfig("{\"WorksPath\": \"" + sb.worksDir().string() + "\"}");
        // A static ffmpeg packed as "x/ffmpeg" in a tar archive.
        fs::path src = sb.root() / "pack" / "x";
        // This stand-alone script ends with success and prints a version line, which is enough for
        // the program to accept it as a working ffmpeg.
        Sandbox::WriteScript(src / "ffmpeg", "echo 'ffmpeg version test'; exit 0");
        WriteFile(src / "README", "not ffmpeg");
        // With -C the member names start at "x/", so the executable is stored as "x/ffmpeg", the
        // default of `archived` in Entry().
        std::string cmd = "tar -cf '" + (sb.root() / "pack.tar").string() + "' -C '" +
                          (sb.root() / "pack").string() + "' x";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        tarBytes = ReadFile(sb.root() / "pack.tar");
        // This makes a valid archive without the member "x/ffmpeg": it downloads and verifies, and
        // fails only when tar looks for the executable.
        WriteFile(sb.root() / "empty" / "y" / "other", "nothing");
        cmd = "tar -cf '" + (sb.root() / "empty.tar").string() + "' -C '" +
              (sb.root() / "empty").string() + "' y";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        emptyTarBytes = ReadFile(sb.root() / "empty.tar");
        server.Serve("/ffmpeg-test.tar", tarBytes);
        server.Serve("/other.tar", emptyTarBytes);
    }

    void WriteDownloads(const std::string& json) {
        WriteFile(sb.programDir() / "resources/ffmpeg/download.json", json);
    }
    // One object of the "download.json" array. The values are pasted in without escaping, so they
    // must not hold quotes or backslashes. With an empty digest the "DownloadSha256" key is left
    // out altogether rather than written as an empty value.
    std::string Entry(const std::string& os, const std::string& url, const std::string& digest,
                      const std::string& archived = "x/ffmpeg") {
        std::string e = "{\"Os\": \"" + os + "\", \"DownloadInfo\": \"Getting ffmpeg for " + os +
                        "\", \"DownloadUrl\": \"" + url + "\", \"ArchivedPath\": \"" + archived +
                        "\"";
        if (!digest.empty()) e += ", \"DownloadSha256\": \"" + digest + "\"";
        return e + "}";
    }
    fs::path StaticFFmpeg() { return sb.programDir() / "resources/ffmpeg/ffmpeg"; }
    fs::path FFmpegDir() { return sb.programDir() / "resources/ffmpeg"; }

    // Names in the ffmpeg folder, hidden ones included.
    std::set<std::string> FFmpegDirNames() {
        // A set makes the comparison independent of the order in which the folder is read, and one
        // equality check then catches missing and surplus names alike.
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(FFmpegDir())) {
            names.insert(e.path().filename().string());
        }
        return names;
    }

    // A tar archive of the folder "x" that `fill` sets up, served at
    // "/<name>.tar"; returns its bytes.
    std::string Pack(const std::string& name, const std::function<void(const fs::path&)>& fill) {
        // Each name gets its own folder, so the files of one case cannot slip into the archive of
        // another.
        fs::path top = sb.root() / ("pack-" + name);
        fs::create_directories(top / "x");
        fill(top / "x");
        fs::path tar = sb.root() / (name + ".tar");
        std::string cmd = "tar -cf '" + tar.string() + "' -C '" + top.string() + "' x";
        // EXPECT is used because gtest's ASSERT macros return without a value, which a function
        // returning a string does not allow.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        std::string bytes = ReadFile(tar);
        server.Serve("/" + name + ".tar", bytes);
        return bytes;
    }

    // The end of the output when the program gives up: rule, blank line, message, error, rule,
    // exit prompt. An empty `error` drops its line entirely, for messages that already carry their
    // detail.
    std::string fatalTail(const std::string& message, const std::string& error) {
        std::string s = kDoubleRule + "\n\n " + message + "\n";
        if (!error.empty()) s += " " + error + "\n";
        return s + kDoubleRule + "\n                         Press Enter to exit\n";
    }

    // Members are destroyed in reverse order, so the server stops before the sandbox goes.
    Sandbox sb;
    FileServer server;
    std::string tarBytes;
    std::string emptyTarBytes;
};

TEST_F(DownloadTest, VerifiedArchiveIsUnpackedAndRuns) {
    // Upper-case digits in the description are fine; the first linux entry wins.
    std::string digest = sys::SHA256Hex(tarBytes);
    // The cast keeps toupper() within its defined range, since a plain char may be negative. Hex
    // digits such as "ab12" become "AB12", so the test passes only if digests are compared without
    // regard to case.
    for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The entries on either side are traps: the windows address is not served, and the second
    // linux archive lacks "x/ffmpeg". Choosing either would end in an error instead of an unpacked
    // program.
    WriteDownloads("[" + Entry("windows", server.Url("/nothing.zip"), "00") + ", " +
                   Entry("linux", server.Url("/ffmpeg-test.tar"), digest) + ", " +
                   Entry("linux", server.Url("/other.tar"), sys::SHA256Hex(emptyTarBytes)) + "]");
    // "d" picks the download, the empty line answers "Press Enter to continue", and "q" leaves the
    // menu that follows.
    RunOutput r = sb.Run({}, "d\n\nq\n");
    // The typed Enter is not echoed, as the input is not a terminal, so the next screen's rule
    // follows the prompt on the same line.
    std::string expected =
        ":\n Getting ffmpeg for linux\n\t* successfully downloaded\n"
        "\t* extracting ffmpeg...\n\t* successfully extracted\n\n"
        "\tPress Enter to continue" +
        kDoubleRule + "\n vantorel";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(StaticFFmpeg()));
    // README was packed next to the executable, so this shows that only the wanted member is
    // installed. The check after it shows that the archive is deleted once used.
    EXPECT_FALSE(fs::exists(sb.programDir() / "resources/ffmpeg/README"));
    EXPECT_FALSE(fs::exists(sb.programDir() / "resources/ffmpeg/ffmpeg-test.tar"));
    EXPECT_EQ(r.status, 0);

    // The next start uses the static ffmpeg without asking.
    r = sb.Run({}, "q\n");
    EXPECT_EQ(r.out.find("INFO"), std::string::npos) << r.out;
}

TEST_F(DownloadTest, FailedVerificationUnpacksNothing) {
    // It has the length of a real SHA-256 in hex, so it is refused for its value and not for its
    // form.
    const std::string wrong(64, 'a');
    // The first digest belongs to the real archive and so cannot match the error page. The last
    // case has no digest at all, which must count as a failed verification, not as permission to
    // skip it.
    struct Case {
        std::string url;
        std::string digest;
    } cases[] = {
        {server.Url("/missing.tar"), sys::SHA256Hex(tarBytes)},  // 404: the error page is saved
        {server.Url("/ffmpeg-test.tar"), wrong},
        {server.Url("/ffmpeg-test.tar"), ""},
    };
    for (const Case& c : cases) {
        WriteDownloads("[" + Entry("linux", c.url, c.digest) + "]");
        // There is no "q" here: after a failure the second line answers the exit prompt.
        RunOutput r = sb.Run({}, "d\n\n");
        EXPECT_NE(r.out.find("\t* successfully downloaded\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("failed verification"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("nothing was extracted"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("extracting"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(fs::exists(StaticFFmpeg()));
        // The rejected download must be gone too, not just left unpacked.
        for (const auto& e : fs::directory_iterator(sb.programDir() / "resources/ffmpeg")) {
            EXPECT_EQ(e.path().filename(), "download.json") << "left behind: " << e.path();
        }
    }
}

TEST_F(DownloadTest, ArchiveWithoutAWorkingExecutable) {
    // tar itself refuses an archive that lacks the executable.
    WriteDownloads("[" + Entry("linux", server.Url("/other.tar"), sys::SHA256Hex(emptyTarBytes)) +
                   "]");
    RunOutput r = sb.Run({}, "d\n\n");
    // GNU tar ends with status 2 when a member named on its command line is not in the archive.
    EXPECT_NE(r.out.find("\n Error tar: unable to extract ffmpeg\n exit status 2\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);

    // An unpacked executable that does not answer.
    fs::path src = sb.root() / "broken" / "x";
    // Here tar succeeds, so "successfully extracted" is printed first and the failure comes from
    // the trial run of the program.
    Sandbox::WriteScript(src / "ffmpeg", "exit 1");
    std::string cmd = "tar -cf '" + (sb.root() / "broken.tar").string() + "' -C '" +
                      (sb.root() / "broken").string() + "' x";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string broken = ReadFile(sb.root() / "broken.tar");
    server.Serve("/broken.tar", broken);
    WriteDownloads("[" + Entry("linux", server.Url("/broken.tar"), sys::SHA256Hex(broken)) + "]");
    r = sb.Run({}, "d\n\n");
    EXPECT_NE(r.out.find("\t* successfully extracted\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(fatalTail("Error: ffmpeg still does not respond!", "exit status 1")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
}

TEST_F(DownloadTest, FailedInstallLeavesNothingAndOffersTheDownloadAgain) {
    const std::string target = StaticFFmpeg().string();
    // The padding makes the cut fall inside the program's data. The script is about 64 KiB and GNU
    // tar pads the archive to 71680 bytes, so half is 35840, well short of the script's end. A
    // tiny script would sit whole in the first half of a 10240-byte archive and unpack without
    // error.
    const std::string padding = "# " + std::string(64 * 1024, '-') + "\n";
    // This program would pass a trial run, so a link to it can be refused only for being a link.
    // Its contents are compared at the end of the test to show that nothing was written through
    // the link.
    fs::path outsideTool = sb.root() / "outside" / "ffmpeg";
    Sandbox::WriteScript(outsideTool, "exit 0");
    // The cases break at different points: the trial run ends with an error, the system cannot
    // start the file, the unpacked item is not a regular file, or tar itself fails.
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> fill;
        std::string message;
        std::string error;
        bool truncate = false;  // serve only the first half of the archive
    } cases[] = {
        {"fails", [](const fs::path& x) { Sandbox::WriteScript(x / "ffmpeg", "exit 1"); },
         "Error: ffmpeg still does not respond!", "exit status 1"},
        {"broken-script",
         [](const fs::path& x) { Sandbox::WriteScript(x / "ffmpeg", "echo 'ffmpeg version"); },
         "Error: ffmpeg still does not respond!", "exit status 2"},
        {"text",
         [](const fs::path& x) {
             // The text has no "#!" line, so starting it directly gives "exec format error". The
             // permissions set next make sure that it does not fail as "permission denied" first.
             WriteFile(x / "ffmpeg", "not a program\n");
             fs::permissions(x / "ffmpeg", fs::perms::owner_all);
         },
         "Error: ffmpeg still does not respond!", "fork/exec " + target + ": exec format error"},
        {"not-executable", [](const fs::path& x) { WriteFile(x / "ffmpeg", "#!/bin/sh\n"); },
         "Error: ffmpeg still does not respond!", "fork/exec " + target + ": permission denied"},
        {"link-outside", [&](const fs::path& x) { fs::create_symlink(outsideTool, x / "ffmpeg"); },
         "Error: ffmpeg still does not respond!", "install " + target + ": not a regular file"},
        {"link-nowhere",
         [](const fs::path& x) { fs::create_symlink("/nonexistent/ffmpeg", x / "ffmpeg"); },
         "Error: ffmpeg still does not respond!", "install " + target + ": not a regular file"},
        {"folder", [](const fs::path& x) { WriteFile(x / "ffmpeg" / "inner", "x"); },
         "Error: ffmpeg still does not respond!", "install " + target + ": not a regular file"},
        {"truncated",
         [&](const fs::path& x) { Sandbox::WriteScript(x / "ffmpeg", padding + "exit 0"); },
         "Error tar: unable to extract ffmpeg", "exit status 2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = Pack(c.name, c.fill);
        std::string path = "/" + c.name + ".tar";
        if (c.truncate) {
            // Pack() has already served the whole archive under the plain name, so the half needs
            // a path of its own.
            bytes.resize(bytes.size() / 2);
            path = "/" + c.name + "-half.tar";
            server.Serve(path, bytes);
        }
        // The digest is taken after the cut, so the half archive passes verification and the
        // damage is met by tar.
        WriteDownloads("[" + Entry("linux", server.Url(path), sys::SHA256Hex(bytes)) + "]");
        RunOutput r = sb.Run({}, "d\n\n");
        // Only the truncated case lacks the success line, because there tar fails before it is
        // printed.
        EXPECT_NE(r.out.find("\t* extracting ffmpeg...\n" +
                             std::string(c.truncate ? "" : "\t* successfully extracted\n") +
                             fatalTail(c.message, c.error)),
                  std::string::npos)
            << r.out;
        EXPECT_EQ(r.status, 1);
        // Hidden names are listed too, so a leftover temporary file would also fail this.
        EXPECT_EQ(FFmpegDirNames(), std::set<std::string>{"download.json"});

        // Nothing broken stays behind: the next start offers the download again.
        r = sb.Run({}, "q\n");
        EXPECT_NE(r.out.find(" d : download the static ffmpeg file\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.status, 0);
        // Clears up after a failed check, so that one bad case does not upset the next.
        // remove_all() copes with a folder of that name and with nothing being there.
        fs::remove_all(StaticFFmpeg());
    }
    EXPECT_EQ(ReadFile(outsideTool), "#!/bin/sh\nexit 0\n");
}

TEST_F(DownloadTest, DownloadNeverReplacesTheFolderContents) {
    // The address's last element names the program's own files, or nothing.
    std::string description;
    struct Case {
        std::string path;
        bool digestMatches;
    } cases[] = {
        {"/get/download.json", true},
        {"/get/ffmpeg", true},
        {"/", true},
        {"/get/download.json", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + (c.digestMatches ? "" : " (wrong digest)"));
        // The first and last cases serve the same path twice; that is harmless, as both handlers
        // send the same bytes.
        server.Serve(c.path, tarBytes);
        description = "[" +
                      Entry("linux", server.Url(c.path),
                            c.digestMatches ? sys::SHA256Hex(tarBytes) : std::string(64, '0')) +
                      "]";
        WriteDownloads(description);
        RunOutput r = sb.Run({}, "d\n\nq\n");
        // The description must stay the same byte for byte, whether the download was accepted or
        // refused.
        EXPECT_EQ(ReadFile(FFmpegDir() / "download.json"), description);
        if (c.digestMatches) {
            EXPECT_NE(r.out.find("\t* successfully extracted\n\n\tPress Enter to continue"),
                      std::string::npos)
                << r.out;
            EXPECT_EQ(r.status, 0);
            // The installed name is "ffmpeg" whatever the address ends in, even when it ends in
            // "/".
            EXPECT_EQ(FFmpegDirNames(), (std::set<std::string>{"download.json", "ffmpeg"}));
            EXPECT_EQ(ReadFile(StaticFFmpeg()), "#!/bin/sh\necho 'ffmpeg version test'; exit 0\n");
        } else {
            EXPECT_NE(r.out.find("failed verification"), std::string::npos) << r.out;
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(FFmpegDirNames(), std::set<std::string>{"download.json"});
        }
        // An installed ffmpeg would be used without asking, and the next case would then never
        // reach the download menu.
        fs::remove_all(StaticFFmpeg());
    }

    // Nor does the name that "ArchivedPath" gives the unpacked program.
    std::string named = Pack(
        "named", [](const fs::path& x) { Sandbox::WriteScript(x / "download.json", "exit 0"); });
    // The packed script would run with success, so only the name taken from "ArchivedPath" can
    // cause the refusal.
    description =
        "[" + Entry("linux", server.Url("/named.tar"), sys::SHA256Hex(named), "x/download.json") +
        "]";
    WriteDownloads(description);
    RunOutput r = sb.Run({}, "d\n\n");
    EXPECT_NE(r.out.find(fatalTail("Error: ffmpeg still does not respond!",
                                   "install " + (FFmpegDir() / "download.json").string() +
                                       ": invalid program name")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(ReadFile(FFmpegDir() / "download.json"), description);
    EXPECT_EQ(FFmpegDirNames(), std::set<std::string>{"download.json"});
}

TEST_F(DownloadTest, FailuresBeforeTheDownload) {
    WriteDownloads("[" + Entry("darwin", server.Url("/ffmpeg-test.tar"), sys::SHA256Hex(tarBytes)) +
                   "]");
    RunOutput r = sb.Run({}, "d\n\n");
    // No entry matches linux, so both the info line and the file name in the error are blank.
    EXPECT_NE(r.out.find(":\n \n" +
                         fatalTail("Error download/Create", "open : no such file or directory")),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.status, 1);

    // Nothing listens on this port, so the connection fails without any answer, unlike a 404,
    // which is saved and then fails verification.
    int deadPort = FreePort();
    std::string url = "http://127.0.0.1:" + std::to_string(deadPort) + "/ffmpeg.tar";
    WriteDownloads("[" + Entry("linux", url, sys::SHA256Hex(tarBytes)) + "]");
    r = sb.Run({}, "d\n\n");
    EXPECT_NE(r.out.find(fatalTail("Internet error: unable to get\n " + url, "")),
              std::string::npos)
        << r.out;

    // This is valid JSON with a number where a string belongs; the wrong type is reported as a
    // syntax error as well.
    WriteDownloads("[{\"Os\": 1}]");
    r = sb.Run({}, "d\n\n");
    std::string path = (sb.programDir() / "resources/ffmpeg/download.json").string();
    EXPECT_NE(r.out.find("\n Error in '" + path + "' syntax\n"), std::string::npos) << r.out;

    fs::remove(sb.programDir() / "resources/ffmpeg/download.json");
    r = sb.Run({}, "d\n\n");
    // The message ends with its own line break, so a blank line stands before the closing rule.
    EXPECT_NE(r.out.find(fatalTail("Error: '" + path + "'\n File not found!\n", "")),
              std::string::npos)
        << r.out;
}

TEST_F(DownloadTest, StatusReport) {
    int deadPort = FreePort();
    // The report covers the entries of every system, not just linux, and needs no digests. The
    // three entries give the three outcomes: found, 404 for a path that is not served, and no
    // answer.
    WriteDownloads("[" + Entry("linux", server.Url("/ffmpeg-test.tar"), "") + ", " +
                   Entry("windows", server.Url("/missing.zip"), "") + ", " +
                   Entry("darwin", "http://127.0.0.1:" + std::to_string(deadPort) + "/x", "") +
                   "]");
    RunOutput r = sb.Run({"ffmpeg"}, "");
    // The whole output is compared, so any added line fails the test. The "system does work" line
    // needs a working ffmpeg outside the program folder.
    EXPECT_EQ(r.out, "\n" + kDoubleRule +
                         "\n FFmpeg static is *not* packaged\n FFmpeg static does *not* work\n"
                         " FFmpeg system does work\n\n Downloads check:\n"
                         " * 200 OK linux\n * 404 Not Found windows\n * darwin does not respond\n" +
                         kDoubleRule + "\n\n");
    EXPECT_EQ(r.status, 0);
    // The check of the addresses must not leave a downloaded archive behind.
    EXPECT_FALSE(fs::exists(sb.programDir() / "resources/ffmpeg/ffmpeg-test.tar"));
}

}  // namespace
}  // namespace vantorel::e2e
