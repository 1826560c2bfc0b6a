#include "common/odx_deferred_teardowns.h"

#include <atomic>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "common/odx_log.h"

namespace norvi {
namespace {

// Made on first use; deleted only when the library goes and no removal runs any more. A
// plain atomic pointer has no destructor of its own, so it stays valid through the
// destruction of the library's static objects at process exit, which comes before the
// function below.
std::atomic<OdxDeferredTeardowns*> g_instance{nullptr};

// The library's code goes away when it is unloaded: no removal thread may still run it
// then. Being a destructor function of the library itself, this runs at dlclose before the
// library's static objects are destroyed, while a removal can still use them.
__attribute__((destructor)) void JoinTeardownsAtUnload()
{
    constexpr const char* kLogTag = OdxDeferredTeardowns::kLogTag;
    OdxDeferredTeardowns* instance = g_instance.load();
    if (instance == nullptr) {
        return;
    }
    if (!instance->JoinAll(OdxDeferredTeardowns::kUnloadWait)) {
        ODX_LOGE("Unloaded while a client removal still runs after %lld ms.",
                 static_cast<long long>(OdxDeferredTeardowns::kUnloadWait.count()));
        return;  // the removal still uses it
    }
    delete g_instance.exchange(nullptr);
}

}  // namespace

OdxDeferredTeardowns& OdxDeferredTeardowns::Instance()
{
    OdxDeferredTeardowns* instance = g_instance.load();
    if (instance != nullptr) {
        return *instance;
    }
    auto* made = new OdxDeferredTeardowns();
    if (!g_instance.compare_exchange_strong(instance, made)) {
        delete made;  // another thread was first; `instance` holds its one
        return *instance;
    }
    return *made;
}

bool OdxDeferredTeardowns::Start(std::function<void()>& removal)
{
    std::list<Removal> finished;
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished = TakeFinished();
        removals_.emplace_back();
        auto self = std::prev(removals_.end());
        auto work = std::make_shared<std::function<void()>>(std::move(removal));
        try {
            self->thread = std::thread([this, self, work] {
                (*work)();
                std::lock_guard<std::mutex> done(mutex_);
                self->finished = true;
                --running_;
                changed_.notify_all();
            });
            ++running_;
            started = true;
        } catch (const std::system_error&) {
            removal = std::move(*work);
            removals_.erase(self);
        }
    }
    Join(finished);
    return started;
}

bool OdxDeferredTeardowns::WaitAll(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return running_ == 0; });
}

bool OdxDeferredTeardowns::JoinAll(std::chrono::milliseconds timeout)
{
    const bool allFinished = WaitAll(timeout);
    std::list<Removal> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished = TakeFinished();
    }
    Join(finished);
    return allFinished;
}

std::list<OdxDeferredTeardowns::Removal> OdxDeferredTeardowns::TakeFinished()
{
    std::list<Removal> finished;
    for (auto it = removals_.begin(); it != removals_.end();) {
        auto next = std::next(it);
        if (it->finished) {
            finished.splice(finished.end(), removals_, it);
        }
        it = next;
    }
    return finished;
}

void OdxDeferredTeardowns::Join(std::list<Removal>& finished)
{
    // Each has done its work and is only leaving its thread.
    for (Removal& removal : finished) {
        removal.thread.join();
    }
}

}  // namespace norvi
