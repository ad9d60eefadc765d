// Runs the real vantorel binary from a private program folder with a private
// home folder, feeding its standard input and collecting its output.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures/tempdir.h"

namespace vantorel::e2e {

namespace fs = std::filesystem;

struct RunOutput {
    std::string out;  // standard output and error together
    int status = -1;  // exit status, -1 when killed
    bool timedOut = false;
};

// A temporary program folder holding a copy of the built program and its
// resources, and a temporary home folder. Both are removed at the end.
class Sandbox {
  public:
    Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const fs::path& root() const { return root_; }
    const fs::path& programDir() const { return programDir_; }
    const fs::path& home() const { return home_; }
    fs::path worksDir() const { return home_ / "vantorelWorks"; }
    fs::path archivesDir() const { return worksDir() / "Archives"; }
    fs::path buildDir() const { return programDir_ / "resources" / "build"; }
    fs::path siteDir() const { return buildDir() / "archive"; }

    // Folders put in front of PATH for the next runs (e.g. a fake ffmpeg).
    // The latest folder comes first. Every sandbox starts with one holding an
    // "xdg-open" that does nothing, so no real browser is ever started.
    void PrependPath(const fs::path& dir) { extraPath_.insert(extraPath_.begin(), dir); }
    // Restricts PATH to these folders only (plus the extra ones).
    void SetBasePath(std::string path) { basePath_ = std::move(path); }
    void SetEnv(const std::string& name, const std::string& value) { env_[name] = value; }
    // Runs the program through this command line (e.g. in a namespace of its
    // own): the program's argv follows it.
    void SetWrapper(std::vector<std::string> wrapper) { wrapper_ = std::move(wrapper); }

    // argv and environment for a run.
    std::vector<std::string> Argv(const std::vector<std::string>& args) const;
    std::vector<std::string> Environment() const;

    // Writes a fake program `name` into `dir` running the shell `script`.
    static void WriteScript(const fs::path& file, const std::string& script);

    // Runs the program with `args`, writing `input` to its standard input and
    // then closing it. Kills it after `timeout`.
    RunOutput Run(const std::vector<std::string>& args, const std::string& input,
                  std::chrono::seconds timeout = std::chrono::seconds(60)) const;

    // Writes "vantorel.json" beside the program.
    void WriteProgramConfig(const std::string& json) const;

  private:
    fixtures::TempDir tmp_{"e2e"};
    fs::path root_;  // the temporary folder's path
    fs::path programDir_;
    fs::path home_;
    std::vector<fs::path> extraPath_;
    std::string basePath_;
    std::map<std::string, std::string> env_;
    std::vector<std::string> wrapper_;
};

// The end of the live options menu: the program waits for a choice.
inline const std::string kOptionsPrompt = "               or just press Enter to update\n:";

// The program running in the background: input is sent line by line and the
// output is collected as it comes.
class LiveProcess {
  public:
    LiveProcess(const Sandbox& sandbox, const std::vector<std::string>& args);
    ~LiveProcess();  // closes the input and kills the program if it still runs
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;

    void Send(const std::string& text);
    // Waits until the output (from offset `from`) contains `text`; returns
    // false on timeout.
    bool WaitFor(const std::string& text,
                 std::chrono::milliseconds timeout = std::chrono::seconds(60),
                 std::size_t from = 0);
    // Closes standard input and waits for the program to end; returns its status.
    int Finish(std::chrono::seconds timeout = std::chrono::seconds(60));
    // Ends the program at once with SIGKILL, as a crash or a power cut would.
    void KillNow();
    std::string Output();
    int pid() const { return pid_; }

  private:
    void pump(int timeoutMs);
    int pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    std::string output_;
    int status_ = -2;
};

// A TCP port on the loopback interface that is free right now.
int FreePort();

// Reads a whole file ("" when missing).
std::string ReadFile(const fs::path& path);
// Writes a whole file, creating parent folders.
void WriteFile(const fs::path& path, const std::string& content);

// The exact console pieces used to build expected transcripts.
inline const std::string kDoubleRule = " " + std::string(43, '=');
inline const std::string kIndentedDoubleRule = "    " + std::string(40, '=');

}  // namespace vantorel::e2e
