// A gate that test threads wait at until the test opens it: holds a model service's answer
// thread or a client's event worker at a chosen point, without sleeping.
#ifndef ONDRIX_TESTS_SUPPORT_OPEN_GATE_H
#define ONDRIX_TESTS_SUPPORT_OPEN_GATE_H

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace norvi {
namespace testing {

class OpenGate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // Waits until the gate is open; false when the timeout passes first.
    bool Pass(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

}  // namespace testing
}  // namespace norvi

#endif
