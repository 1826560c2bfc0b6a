// Records the events of a client's bus that it is registered for, with the thread each
// was delivered on.
#ifndef ONDRIX_TESTS_SUPPORT_BUS_EVENT_RECORDER_H
#define ONDRIX_TESTS_SUPPORT_BUS_EVENT_RECORDER_H

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "event/odx_event.h"
#include "event/odx_event_manager.h"

namespace norvi {
namespace testing {

class BusEventRecorder : public IOdxEventListener {
public:
    struct Event {
        std::map<std::string, std::string> params;
        std::thread::id thread;
    };

    void HandleEvent(std::shared_ptr<OdxEventContext> context) override;
    std::vector<Event> Events() const;
    // The "frameNumber" of every event recorded, in delivery order.
    std::vector<std::string> FrameNumbers() const;
    // Waits until `count` events have been recorded; false after the timeout.
    bool WaitFor(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

// Returns true once the bus has handled everything posted to it before the call: its one
// worker delivers in posting order, so a mark posted now arrives after all of that.
bool DrainBus(OdxEventManager& bus, std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace testing
}  // namespace norvi

#endif
