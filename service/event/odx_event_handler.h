// The worker of a client's event bus: takes events in posting order and hands each to
// the listeners registered for its name.
#ifndef ONDRIX_EVENT_ODX_EVENT_HANDLER_H
#define ONDRIX_EVENT_ODX_EVENT_HANDLER_H

#include <memory>

#include "event/blocking_queue.h"
#include "event/odx_event.h"
#include "event/odx_event_listener_map.h"

namespace norvi {

using OdxEventQueue = BlockingQueue<std::shared_ptr<OdxEvent>>;

class OdxEventHandler {
public:
    OdxEventHandler(OdxEventQueue& queue, OdxEventListenerMap& listenerMap);
    virtual ~OdxEventHandler() = default;

    // Runs until the queue is stopped.
    void HandleEvent();

private:
    void Deliver(const std::shared_ptr<OdxEvent>& event);

    OdxEventQueue& queue_;
    OdxEventListenerMap& listenerMap_;
};

}  // namespace norvi

#endif
