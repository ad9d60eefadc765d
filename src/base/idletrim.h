// Hands the memory that runs let go back to the system once the program has
// been idle for a while. Returning it after every run made the next run fault
// every page in again, which costs a large archive's updates a good part of
// their time; updates that follow one another keep it, and an idle program
// still holds no more than it needs.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace vantorel::base {

class IdleTrim {
  public:
    using Clock = std::chrono::steady_clock;
    explicit IdleTrim(Clock::duration idle) : idle_(idle) {}

    // A run ended at `now`, leaving freed memory behind.
    void RunEnded(Clock::time_point now);
    // Hands the freed memory back when the last run ended at least the idle
    // time before `now` and nothing has been handed back since; returns
    // whether it did.
    bool TrimIfIdle(Clock::time_point now);

  private:
    const Clock::duration idle_;
    std::mutex mutex_;
    std::optional<Clock::time_point> pendingSince_;
};

// The program's own, with an idle time of ten seconds.
IdleTrim& ProgramMemory();

}  // namespace vantorel::base
