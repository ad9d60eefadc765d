// The media pool's schedule: which queued task a free worker starts.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/workers.h"

namespace vantorel::base {
namespace {

using namespace std::chrono_literals;

// Tasks that note when they start and then wait until the test lets them end.
class Board {
  public:
    void Run(const std::string& name) {
        std::unique_lock lock(mutex_);
        started_.push_back(name);
        changed_.notify_all();
        changed_.wait(lock, [&] { return all_ || ending_.count(name) > 0; });
    }
    void End(const std::string& name) {
        std::lock_guard lock(mutex_);
        ending_.insert(name);
        changed_.notify_all();
    }
    void EndAll() {
        std::lock_guard lock(mutex_);
        all_ = true;
        changed_.notify_all();
    }
    // The names of the tasks started, once there are `count` of them (or after
    // a time, when fewer start).
    std::vector<std::string> Started(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 10s, [&] { return started_.size() >= count; });
        return started_;
    }
    // The names of the tasks started after a pause, long enough for a worker
    // that was free to have started one.
    std::vector<std::string> StartedAfterPause() {
        std::this_thread::sleep_for(100ms);
        std::lock_guard lock(mutex_);
        return started_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> started_;
    std::set<std::string> ending_;
    bool all_ = false;
};

struct Task {
    std::string name;
    TaskLoad::Kind kind;
    std::uint64_t priority;
};

constexpr auto kHeavy = TaskLoad::Kind::Heavy;
constexpr auto kLight = TaskLoad::Kind::Light;

struct Case {
    std::size_t workers;
    std::vector<Task> queued;     // submitted while every worker is busy
    std::set<std::string> first;  // started when the workers come free
    // Then, one at a time: a task that ends, and the task started in its
    // place ("" for none).
    std::vector<std::pair<std::string, std::string>> then;
};

TEST(WorkersTest, StartsHeavyTasksFirstAndLimitsThem) {
    const Case cases[] = {
        // One worker: submission order, kinds and priorities aside.
        {1,
         {{"p1", kLight, 0}, {"v1", kHeavy, 100}, {"a1", kLight, 50}, {"v2", kHeavy, 900}},
         {"p1"},
         {{"p1", "v1"}, {"v1", "a1"}, {"a1", "v2"}}},
        // Two workers: both may encode; the larger video first, then sounds
        // by size, then pictures in order.
        {2,
         {{"p1", kLight, 0},
          {"p2", kLight, 0},
          {"v1", kHeavy, 10},
          {"a1", kLight, 5},
          {"a2", kLight, 50},
          {"v2", kHeavy, 90}},
         {"v2", "v1"},
         {{"v1", "a2"}, {"a2", "a1"}, {"v2", "p1"}, {"a1", "p2"}}},
        // Four workers: two videos at once, pictures beside them; a worker
        // left with only a third video waits for a video to end.
        {4,
         {{"p1", kLight, 0},
          {"p2", kLight, 0},
          {"p3", kLight, 0},
          {"v1", kHeavy, 5},
          {"v2", kHeavy, 7},
          {"v3", kHeavy, 6}},
         {"v2", "v3", "p1", "p2"},
         {{"p1", "p3"}, {"p3", ""}, {"p2", ""}, {"v3", "v1"}}},
        // Equal priorities in submission order.
        {8,
         {{"v1", kHeavy, 5}, {"v2", kHeavy, 5}, {"v3", kHeavy, 5}},
         {"v1", "v2"},
         {{"v2", "v3"}}},
        // Twelve workers: three videos at once.
        {12,
         {{"v1", kHeavy, 1}, {"v2", kHeavy, 2}, {"v3", kHeavy, 3}, {"v4", kHeavy, 4}},
         {"v4", "v3", "v2"},
         {{"v3", "v1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.workers << " workers");
        Board board;
        {
            base::Workers workers(c.workers);
            // Every task may end on the way out, also after a failed check.
            struct Release {
                Board& board;
                ~Release() { board.EndAll(); }
            } release{board};
            // Every worker busy first, so that the tasks below queue up.
            std::vector<std::string> holders;
            for (std::size_t i = 0; i < c.workers; ++i) {
                holders.push_back("hold" + std::to_string(i));
                workers.Submit([&board, name = holders.back()] { board.Run(name); });
            }
            ASSERT_EQ(board.Started(c.workers).size(), c.workers);
            for (const Task& t : c.queued) {
                workers.Submit([&board, name = t.name] { board.Run(name); }, {t.kind, t.priority});
            }
            for (const std::string& h : holders) board.End(h);
            std::size_t seen = c.workers + c.first.size();
            std::vector<std::string> started = board.Started(seen);
            ASSERT_EQ(board.StartedAfterPause().size(), seen);
            EXPECT_EQ(std::set<std::string>(started.begin() + c.workers, started.end()), c.first);
            for (const auto& [ends, starts] : c.then) {
                board.End(ends);
                if (!starts.empty()) ++seen;
                started = board.Started(seen);
                ASSERT_EQ(board.StartedAfterPause().size(), seen) << ends << " ended";
                if (!starts.empty()) {
                    EXPECT_EQ(started.back(), starts) << ends << " ended";
                }
            }
            board.EndAll();
            workers.Wait();
            started = board.Started(0);
            EXPECT_EQ(started.size(), c.workers + c.queued.size());
        }
    }
}

TEST(WorkersTest, HeavyLimitGrowsWithTheWorkers) {
    const std::pair<std::size_t, std::size_t> cases[] = {{2, 2},  {8, 2},  {11, 2},
                                                         {12, 3}, {16, 4}, {64, 16}};
    for (const auto& [workers, limit] : cases)
        EXPECT_EQ(base::HeavyLimit(workers), limit) << workers;
}

}  // namespace
}  // namespace vantorel::base
