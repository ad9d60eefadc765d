// A fixed set of worker threads that run submitted tasks, for media
// conversion on several cores.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::lib {

// The number of cores this process may run on (its affinity mask), at least 1.
std::size_t UsableCores();

// The number of media jobs: `setting` (the VANTOREL_JOBS environment
// variable, nullptr when unset) when it is a positive decimal integer, else
// UsableCores(). An unusable setting sets `refused` to the text given.
std::size_t JobCount(const char* setting, std::optional<std::string>& refused);

// Runs tasks on `count` threads in the order they were submitted. Tasks must
// not throw. The destructor waits for every submitted task.
class Workers {
  public:
    explicit Workers(std::size_t count);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void Submit(std::function<void()> task);
    // Waits until every task submitted so far has ended.
    void Wait();

  private:
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> queue_;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vantorel::lib
