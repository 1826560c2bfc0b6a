#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "event/odx_deadline_timer.h"

namespace norvi {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;

// The keys a timer called back with, in order. The timer calls back in the order its
// deadlines fall, so a key armed with no delay after the others shows which of them had
// passed: those are before it.
class DeadlineRecord {
public:
    OdxDeadlineTimer::Callback Callback()
    {
        return [this](uint64_t key) {
            std::lock_guard<std::mutex> lock(mutex_);
            keys_.push_back(key);
            changed_.notify_all();
        };
    }

    // Arms `marker` with no delay and returns every key called back up to and with it.
    std::vector<uint64_t> KeysUpTo(OdxDeadlineTimer& timer, uint64_t marker)
    {
        EXPECT_TRUE(timer.Arm(marker, milliseconds(0)));
        std::unique_lock<std::mutex> lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(30),
                                      [&] { return !keys_.empty() && keys_.back() == marker; }));
        return keys_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<uint64_t> keys_;
};

// Running the timer ahead passes the deadlines it reaches, in their order, and only those;
// a cancelled deadline stays cancelled.
TEST(DeadlineTimerTest, RunningAheadPassesTheDeadlinesItReaches)
{
    DeadlineRecord record;  // outlives the timer, which may call back until it is destroyed
    OdxDeadlineTimer timer(record.Callback());
    ASSERT_TRUE(timer.Arm(2, minutes(10)));
    ASSERT_TRUE(timer.Arm(1, minutes(1)));
    ASSERT_TRUE(timer.Arm(3, minutes(20)));
    timer.Cancel(3);
    timer.RunAhead(minutes(2));
    EXPECT_EQ(record.KeysUpTo(timer, 100), (std::vector<uint64_t>{1, 100})) << "only the first was reached";
    timer.RunAhead(minutes(30));
    EXPECT_EQ(record.KeysUpTo(timer, 101), (std::vector<uint64_t>{1, 100, 2, 101})) << "the cancelled one stays";
}

}  // namespace
}  // namespace norvi
