// The listener an event-driven node registers on the client's event bus. The bus keeps
// its listeners until the client goes, which may be after the node: the node detaches its
// listener when it goes, and detaching waits for an event being handled, so that no event
// reaches a node that is gone.
#ifndef ONDRIX_ALGOS_COMMON_ODX_EVENT_DRIVEN_LISTENER_H
#define ONDRIX_ALGOS_COMMON_ODX_EVENT_DRIVEN_LISTENER_H

#include <memory>
#include <mutex>

#include "event/odx_event.h"

namespace norvi {

class OdxEventDrivenAlgoBase;

class OdxEventDrivenListener : public IOdxEventListener {
public:
    explicit OdxEventDrivenListener(OdxEventDrivenAlgoBase* node) : node_(node) {}
    ~OdxEventDrivenListener() override = default;
    OdxEventDrivenListener(const OdxEventDrivenListener&) = delete;
    OdxEventDrivenListener& operator=(const OdxEventDrivenListener&) = delete;

    // Hands the event to the node, on the event worker; nothing once detached.
    void HandleEvent(std::shared_ptr<OdxEventContext> context) override;
    // Forgets the node; returns once no event is being handled by it.
    void Detach();

private:
    std::mutex nodeMutex_;
    OdxEventDrivenAlgoBase* node_;  // not owned: the node owns this listener
};

}  // namespace norvi

#endif
