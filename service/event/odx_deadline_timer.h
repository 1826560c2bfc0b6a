// Deadlines that call back on a thread of their own once they pass, unless cancelled
// before. Used to bound how long a capture waits for analyses that may never come.
#ifndef ONDRIX_EVENT_ODX_DEADLINE_TIMER_H
#define ONDRIX_EVENT_ODX_DEADLINE_TIMER_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace norvi {

class OdxDeadlineTimer {
public:
    using Clock = std::chrono::steady_clock;
    using Callback = std::function<void(uint64_t key)>;

    explicit OdxDeadlineTimer(Callback callback) : callback_(std::move(callback)) {}
    // Cancels what is still armed and waits for a callback in progress.
    ~OdxDeadlineTimer();
    OdxDeadlineTimer(const OdxDeadlineTimer&) = delete;
    OdxDeadlineTimer& operator=(const OdxDeadlineTimer&) = delete;

    // Calls back with `key` once `delay` has passed; false when no thread can be had.
    bool Arm(uint64_t key, std::chrono::milliseconds delay);
    void Cancel(uint64_t key);
    // Brings every armed deadline `by` nearer, as if that much time had passed at once:
    // those now due call back on the timer's thread as when their time comes. A test that
    // has seen every answer that can come passes a long deadline this way instead of
    // waiting for it.
    void RunAhead(std::chrono::milliseconds by);

private:
    void Run();

    Callback callback_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::multimap<Clock::time_point, uint64_t> due_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace norvi

#endif
