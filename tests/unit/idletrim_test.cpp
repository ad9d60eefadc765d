// Freed memory goes back to the system only once no run has ended for the
// idle time, and once per run.

#include "base/idletrim.h"

#include <gtest/gtest.h>

namespace vantorel::base {
namespace {

using std::chrono::seconds;

TEST(IdleTrim, TrimsOnceAfterTheIdleTimeFollowingARun) {
    base::IdleTrim trim(seconds(10));
    const IdleTrim::Clock::time_point start{};
    EXPECT_FALSE(trim.TrimIfIdle(start + seconds(60)));  // no run yet

    trim.RunEnded(start);
    EXPECT_FALSE(trim.TrimIfIdle(start + seconds(9)));
    trim.RunEnded(start + seconds(8));  // another run: the idle time starts again
    EXPECT_FALSE(trim.TrimIfIdle(start + seconds(17)));
    EXPECT_TRUE(trim.TrimIfIdle(start + seconds(18)));
    EXPECT_FALSE(trim.TrimIfIdle(start + seconds(40)));  // nothing freed since

    trim.RunEnded(start + seconds(50));
    EXPECT_TRUE(trim.TrimIfIdle(start + seconds(61)));
}

}  // namespace
}  // namespace vantorel::base
