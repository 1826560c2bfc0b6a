/*
 * Keeps a locked list of delivered bus events that a test thread can read as copies or wait on,
 * and uses one such recorder as an end marker to tell when a bus has caught up.
 */
#include "support/bus_event_recorder.h"

namespace norvi {
namespace testing {

void BusEventRecorder::HandleEvent(std::shared_ptr<OdxEventContext> context)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(Event{context->GetParas(), std::this_thread::get_id()});
    }
    changed_.notify_all();
}

std::vector<BusEventRecorder::Event> BusEventRecorder::Events() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

std::vector<std::string> BusEventRecorder::FrameNumbers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> numbers;
    for (const auto& event : events_) {
        auto it = event.params.find("frameNumber");
        // An event without the key adds an empty string, so the result stays index for index with
        // Events().
        numbers.push_back(it == event.params.end() ? std::string() : it->second);
    }
    return numbers;
}

bool BusEventRecorder::WaitFor(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= count; });
}

bool DrainBus(OdxEventManager& bus, std::chrono::milliseconds timeout)
{
    static constexpr const char* kMarkEvent = "BusDrainMark";
    auto mark = std::make_shared<BusEventRecorder>();
    // The listener is registered before the post so that the mark has a receiver when it is
    // delivered. A non-zero result from either call returns false without waiting.
    if (bus.RegisterEventListener(kMarkEvent, mark) != 0 || bus.PostEvent(kMarkEvent, AIContext()) != 0) {
        return false;
    }
    return mark->WaitFor(1, timeout);
}

}  // namespace testing
}  // namespace norvi
