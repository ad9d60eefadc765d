// Draws and clears the progress line of a build on a terminal.
#include "archive/buildprogress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "msg/msg.h"

namespace vantorel::archive {

namespace {

// Clears the terminal's current line and puts the cursor at its start.
constexpr std::string_view kClearLine = "\r\x1b[K";

void writeOut(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    // The progress line has no newline at its end, so a buffered stdout could hold it back without
    // this flush.
    std::fflush(stdout);
}

std::size_t terminalColumns() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// `text` cut to at most `columns` characters (a UTF-8 sequence counts as one).
std::string fitted(const std::string& text, std::size_t columns) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        // Continuation bytes are not counted, so a cut falls before a whole character: "a·b" at 2
        // columns stops at byte 3 and keeps "a·".
        if ((static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) continue;
        if (++count > columns) return text.substr(0, pos);
    }
    return text;
}

// Minutes round up and seconds never show below 1: 0 gives "1 s", 61 gives "2 min".
std::string duration(std::chrono::seconds left) {
    if (left.count() < 60) return std::to_string(std::max<long long>(1, left.count())) + " s";
    return std::to_string((left.count() + 59) / 60) + " min";
}

}  // namespace

bool BuildProgress::WantedOnStdout() {
    return ::isatty(STDOUT_FILENO) == 1;
}

BuildProgress::BuildProgress(bool shown) : shown_(shown) {}

BuildProgress::~BuildProgress() {
    End();
}

void BuildProgress::Print(std::string_view text) {
    std::lock_guard lock(mutex_);
    clearLocked();
    msg::ThreadSink direct(nullptr);
    msg::Print(text);
    // Text left without a newline holds the progress line back, since clearing it later would wipe
    // that text too. Empty text leaves the cursor where it was.
    if (!text.empty()) atLineStart_ = text.back() == '\n';
    drawLocked();
}

void BuildProgress::Handed() {
    std::lock_guard lock(mutex_);
    ++handed_;
}

void BuildProgress::Started(const std::string& name) {
    std::lock_guard lock(mutex_);
    running_.push_back(name);
    clearLocked();
    drawLocked();
}

void BuildProgress::Finished(const std::string& name) {
    std::lock_guard lock(mutex_);
    ++finished_;
    auto it = std::find(running_.begin(), running_.end(), name);
    // Only one match goes, so a second running file of the same name stays listed.
    if (it != running_.end()) running_.erase(it);
    clearLocked();
    drawLocked();
}

void BuildProgress::End() {
    std::lock_guard lock(mutex_);
    clearLocked();
    shown_ = false;
}

// The caller holds mutex_, as for drawLocked.
void BuildProgress::clearLocked() {
    if (!drawn_) return;
    writeOut(kClearLine);
    drawn_ = false;
}

void BuildProgress::drawLocked() {
    if (!shown_ || !atLineStart_ || running_.empty()) return;
    std::string line = " [" + std::to_string(finished_) + "/" + std::to_string(handed_) +
                       "] converting " + msg::ConsoleText(running_.back());
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - start_);
    // An estimate from the files done so far, once there are some and they took a while.
    if (finished_ > 0 && elapsed.count() >= 5 && handed_ > finished_) {
        // Average time per finished file times the files left: 3 of 12 done in 10 s gives 10 * 9 /
        // 3 = 30 s.
        auto left = elapsed * static_cast<long long>(handed_ - finished_) /
                    static_cast<long long>(finished_);
        line += " \xC2\xB7 about " + duration(left) + " left";
    }
    // One column stays free so that the line cannot wrap; kClearLine clears a single row only.
    writeOut(fitted(line, terminalColumns() - 1));
    drawn_ = true;
}

}  // namespace vantorel::archive
