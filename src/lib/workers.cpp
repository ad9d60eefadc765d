/*
 * Chooses a number of threads and runs queued tasks on them. One mutex guards the queue, the
 * running count and the stop flag; wake_ tells threads of work or of the end, and idle_ tells Wait
 * that nothing is queued or running.
 */
#include "lib/workers.h"

#include <sched.h>

namespace vantorel::lib {

std::size_t UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<std::size_t>(count) : 1;
}

std::size_t JobCount(const char* setting, std::optional<std::string>& refused) {
    refused.reset();
    if (setting == nullptr) return UsableCores();
    std::string text(setting);
    // At most four digits, so std::stoi cannot overflow: 8 is taken, while 0, -2 and 10000 are
    // refused.
    bool digits = !text.empty() && text.size() <= 4 &&
                  text.find_first_not_of("0123456789") == std::string::npos;
    if (digits && std::stoi(text) > 0) return static_cast<std::size_t>(std::stoi(text));
    refused = text;
    return UsableCores();
}

Workers::Workers(std::size_t count) {
    if (count == 0) count = 1;
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { loop(); });
}

Workers::~Workers() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void Workers::Submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void Workers::Wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && running_ == 0; });
}

void Workers::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        // Stopping alone does not end a thread; the queue is emptied first, which is how the
        // destructor gets every task done.
        if (queue_.empty()) return;  // stopping with nothing left
        std::function<void()> task = std::move(queue_.front());
        queue_.pop_front();
        // Counted before the lock is released, or Wait could see an empty queue while this task is
        // still to run.
        ++running_;
        lock.unlock();
        // Run without the lock, so other threads can take tasks and a task may itself call Submit.
        task();
        lock.lock();
        --running_;
        if (queue_.empty() && running_ == 0) idle_.notify_all();
    }
}

}  // namespace vantorel::lib
