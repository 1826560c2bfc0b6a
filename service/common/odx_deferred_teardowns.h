// The threads that remove clients whose service was released inside its own result
// callback (the removal waits for the delivering thread, so it cannot run on it). Each
// thread runs one removal and is joined afterwards, so that none is left running the
// library's code: the library joins them (bounded) when it is unloaded, and a host may
// wait for them itself (OndrixWaitForDeferredTeardowns).
#ifndef ONDRIX_COMMON_ODX_DEFERRED_TEARDOWNS_H
#define ONDRIX_COMMON_ODX_DEFERRED_TEARDOWNS_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

namespace norvi {

class OdxDeferredTeardowns {
public:
    static constexpr const char* kLogTag = "OdxDeferredTeardowns";
    // How long unloading the library waits for the removals still running.
    static constexpr std::chrono::milliseconds kUnloadWait{10000};

    // The one instance; it outlives every thread it started.
    static OdxDeferredTeardowns& Instance();

    // Runs `removal` on a thread of its own, which takes it over; false, leaving it with
    // the caller, when no thread could be started.
    bool Start(std::function<void()>& removal);
    // Waits until no removal runs any more; false after the timeout.
    bool WaitAll(std::chrono::milliseconds timeout);
    // WaitAll, then joins every thread that has finished; false when some still ran at
    // the timeout (they are left running).
    bool JoinAll(std::chrono::milliseconds timeout);

private:
    struct Removal {
        std::thread thread;
        bool finished = false;
    };

    OdxDeferredTeardowns() = default;
    // Takes the finished threads out of `removals_`; called under `mutex_`.
    std::list<Removal> TakeFinished();
    static void Join(std::list<Removal>& finished);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Removal> removals_;
    size_t running_ = 0;
};

}  // namespace norvi

#endif
