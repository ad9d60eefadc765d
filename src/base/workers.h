// A fixed set of worker threads that run submitted tasks, for media
// conversion on several cores.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantorel::base {

// The number of cores this process may run on (its affinity mask), at least 1.
std::size_t UsableCores();

// The number of media jobs: `setting` (the VANTOREL_JOBS environment
// variable, nullptr when unset) when it is a positive decimal integer, else
// UsableCores(). An unusable setting sets `refused` to the text given.
std::size_t JobCount(const char* setting, std::optional<std::string>& refused);

// What the pool needs to know of a task to schedule it.
struct TaskLoad {
    // Heavy tasks (video encodes) are threaded by themselves: only a few run
    // at once. Light ones (a picture, a sound, a document) use one core.
    enum class Kind { Light, Heavy };
    Kind kind = Kind::Light;
    // Within a kind, higher first (a source's size, the proxy for its
    // length); equal ones in the order they were submitted.
    std::uint64_t priority = 0;
};

// The most heavy tasks that `count` workers run at once: max(2, count / 4).
std::size_t HeavyLimit(std::size_t count);

// Runs tasks on `count` threads. A free worker takes the first heavy task
// (by priority) while fewer than HeavyLimit(count) heavy ones run, otherwise
// the first light one; with nothing it may take, it waits. A single worker
// runs everything in the order submitted, which costs it no time and keeps
// the earliest work first. Tasks must not throw. The destructor waits for
// every submitted task.
class Workers {
  public:
    explicit Workers(std::size_t count);
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    void Submit(std::function<void()> task, TaskLoad load = {});
    // Waits until every task submitted so far has ended.
    void Wait();

  private:
    struct Queued {
        std::function<void()> task;
        std::uint64_t priority;
        std::uint64_t order;  // submission number
    };
    // A heap per kind, its top the task to start next.
    struct Queue {
        std::vector<Queued> heap;
        void Push(Queued q);
        Queued Pop();
    };

    void loop();
    // True when a free worker may start a task now. Called with the lock held.
    bool startable() const;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    Queue light_;
    Queue heavy_;
    std::uint64_t submitted_ = 0;
    std::size_t running_ = 0;
    std::size_t heavyRunning_ = 0;
    const std::size_t heavyLimit_;
    const bool inOrder_;  // one worker: submission order, kinds ignored
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vantorel::base
