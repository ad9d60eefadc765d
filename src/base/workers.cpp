// The worker pool: tasks in priority order, heavy ones limited to a share of the workers, and
// the number of workers from the setting or the usable cores.
#include "base/workers.h"

#include <sched.h>

#include <algorithm>

namespace vantorel::base {

namespace {

// Heap order: true when `a` starts after `b`.
template <typename Q>
bool startsAfter(const Q& a, const Q& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.order > b.order;
}

}  // namespace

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
    bool digits = !text.empty() && text.size() <= 4 &&
                  text.find_first_not_of("0123456789") == std::string::npos;
    if (digits && std::stoi(text) > 0) return static_cast<std::size_t>(std::stoi(text));
    refused = text;
    return UsableCores();
}

std::size_t HeavyLimit(std::size_t count) {
    return std::max<std::size_t>(2, count / 4);
}

void Workers::Queue::Push(Queued q) {
    heap.push_back(std::move(q));
    std::push_heap(heap.begin(), heap.end(), startsAfter<Queued>);
}

Workers::Queued Workers::Queue::Pop() {
    std::pop_heap(heap.begin(), heap.end(), startsAfter<Queued>);
    Queued q = std::move(heap.back());
    heap.pop_back();
    return q;
}

Workers::Workers(std::size_t count)
    : heavyLimit_(HeavyLimit(std::max<std::size_t>(count, 1))), inOrder_(count <= 1) {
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

void Workers::Submit(std::function<void()> task, TaskLoad load) {
    {
        std::lock_guard lock(mutex_);
        bool heavy = load.kind == TaskLoad::Kind::Heavy && !inOrder_;
        Queued q{std::move(task), inOrder_ ? 0 : load.priority, submitted_++};
        (heavy ? heavy_ : light_).Push(std::move(q));
    }
    wake_.notify_one();
}

void Workers::Wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock,
               [this] { return light_.heap.empty() && heavy_.heap.empty() && running_ == 0; });
}

bool Workers::startable() const {
    return !light_.heap.empty() || (!heavy_.heap.empty() && heavyRunning_ < heavyLimit_);
}

void Workers::loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // A worker that stops leaves queued heavy tasks to the ones running
        // heavy tasks: each takes the next when it is done.
        wake_.wait(lock, [this] { return startable() || stopping_; });
        if (!startable()) return;
        bool heavy = !heavy_.heap.empty() && heavyRunning_ < heavyLimit_;
        Queued next = heavy ? heavy_.Pop() : light_.Pop();
        ++running_;
        if (heavy) ++heavyRunning_;
        lock.unlock();
        next.task();
        next.task = nullptr;  // what the task holds goes before the lock is taken
        lock.lock();
        --running_;
        if (heavy) --heavyRunning_;
        if (light_.heap.empty() && heavy_.heap.empty() && running_ == 0) idle_.notify_all();
    }
}

}  // namespace vantorel::base
