// Event listeners by event name, in registration order. Registration may happen while
// the worker delivers (a second service of the same client, a retried Init), so every
// access is locked and delivery works on a snapshot.
#ifndef ONDRIX_EVENT_ODX_EVENT_LISTENER_MAP_H
#define ONDRIX_EVENT_ODX_EVENT_LISTENER_MAP_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "event/odx_event.h"

namespace norvi {

class OdxEventListenerMap {
public:
    using Listeners = std::vector<std::shared_ptr<IOdxEventListener>>;

    // An event and a node using it (registered for it, or posting it); "" when unnamed.
    struct NodeEvent {
        std::string eventType;
        std::string node;
    };

    void Add(const std::string& eventType, std::shared_ptr<IOdxEventListener> listener,
             const std::string& subscriber = std::string());
    // A copy of the listeners of the event, so that they run without the lock held.
    Listeners Snapshot(const std::string& eventType) const;
    // Every registration, in registration order.
    std::vector<NodeEvent> Subscriptions() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::map<std::string, Listeners> listeners_;
    std::vector<NodeEvent> subscriptions_;
};

}  // namespace norvi

#endif
