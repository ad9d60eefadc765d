// The progress line of a build on a terminal: files done of those handed out,
// the file being converted and, once it can be told, the time left. It stays
// below the build's own lines, which pass through it.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantorel::archive {

class BuildProgress {
  public:
    // Whether a progress line belongs on standard output: only a terminal
    // gets one; a pipe or a file gets exactly the build's lines.
    static bool WantedOnStdout();

    explicit BuildProgress(bool shown);
    ~BuildProgress();
    BuildProgress(const BuildProgress&) = delete;
    BuildProgress& operator=(const BuildProgress&) = delete;

    // Prints the build's `text` above the progress line.
    void Print(std::string_view text);
    // A file was handed to the workers.
    void Handed();
    // A worker began the file named `name`, and later ended it.
    void Started(const std::string& name);
    void Finished(const std::string& name);
    // Takes the line away for good: the build's work is done.
    void End();

  private:
    void clearLocked();
    void drawLocked();

    std::mutex mutex_;
    bool shown_;
    bool drawn_ = false;
    // The build's last text ended its line: the progress line may go below it.
    bool atLineStart_ = true;
    std::size_t handed_ = 0;
    std::size_t finished_ = 0;
    std::vector<std::string> running_;  // in the order they began
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace vantorel::archive
