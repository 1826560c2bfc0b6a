/*
 * Keeps deadlines sorted by time and calls back with the key of each on one thread, which the
 * first Arm starts. Arm, Cancel and RunAhead change the shared map under the mutex, while Run
 * sleeps until the earliest entry is due or a notification makes it look again. Callbacks run one
 * at a time, so a slow one delays those due after it.
 */
#include "event/odx_deadline_timer.h"

#include <system_error>

namespace norvi {

OdxDeadlineTimer::~OdxDeadlineTimer()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        due_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool OdxDeadlineTimer::Arm(uint64_t key, std::chrono::milliseconds delay)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
        return false;
    }
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread(&OdxDeadlineTimer::Run, this);
        } catch (const std::system_error&) {
            return false;
        }
    }
    due_.emplace(Clock::now() + delay, key);
    changed_.notify_all();
    return true;
}

// Removes all deadlines armed under the key, since Arm adds to an earlier one instead of replacing
// it. The worker needs no wake-up: it finds the entry gone when its old wait ends.
void OdxDeadlineTimer::Cancel(uint64_t key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = due_.begin(); it != due_.end();) {
        it = it->second == key ? due_.erase(it) : std::next(it);
    }
}

void OdxDeadlineTimer::RunAhead(std::chrono::milliseconds by)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::multimap<Clock::time_point, uint64_t> nearer;
        for (const auto& entry : due_) {
            nearer.emplace(entry.first - by, entry.second);
        }
        due_.swap(nearer);
    }
    changed_.notify_all();
}

void OdxDeadlineTimer::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (due_.empty()) {
            changed_.wait(lock);
            continue;
        }
        const auto next = due_.begin();
        const Clock::time_point due = next->first;  // a copy: Cancel may erase the entry meanwhile
        if (Clock::now() < due) {
            changed_.wait_until(lock, due);
            continue;
        }
        const uint64_t key = next->second;
        due_.erase(next);
        // Unlocked so that the callback can itself call Arm or Cancel. The entry is already
        // erased, so a Cancel from here on does not stop this call.
        lock.unlock();
        callback_(key);
        lock.lock();
    }
}

}  // namespace norvi
