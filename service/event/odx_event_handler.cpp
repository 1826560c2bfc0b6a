/*
 * Drains the event queue on the calling thread, handing each event's context to the listeners
 * found under its type, and returns once Pop reports a stop.
 */
#include "event/odx_event_handler.h"

namespace norvi {

OdxEventHandler::OdxEventHandler(OdxEventQueue& queue, OdxEventListenerMap& listenerMap)
    : queue_(queue), listenerMap_(listenerMap)
{
}

void OdxEventHandler::HandleEvent()
{
    std::shared_ptr<OdxEvent> event;
    while (queue_.Pop(event)) {
        Deliver(event);
        // Released before Pop blocks again, so an idle worker keeps no context alive.
        event.reset();
    }
}

void OdxEventHandler::Deliver(const std::shared_ptr<OdxEvent>& event)
{
    if (event == nullptr || event->context == nullptr) {
        return;
    }
    const std::string eventType = event->context->GetPara(kEventTypeKey);
    for (const auto& listener : listenerMap_.Snapshot(eventType)) {
        if (listener != nullptr) {
            listener->HandleEvent(event->context);
        }
    }
}

}  // namespace norvi
