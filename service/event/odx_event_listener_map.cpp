/*
 * Keeps listeners per event name behind one mutex; a listener added twice under a name is also
 * called twice.
 */
#include "event/odx_event_listener_map.h"

namespace norvi {

void OdxEventListenerMap::Add(const std::string& eventType, std::shared_ptr<IOdxEventListener> listener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_[eventType].push_back(std::move(listener));
}

OdxEventListenerMap::Listeners OdxEventListenerMap::Snapshot(const std::string& eventType) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Looked up with find, so an unknown name creates no entry.
    auto it = listeners_.find(eventType);
    return it == listeners_.end() ? Listeners() : it->second;
}

void OdxEventListenerMap::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.clear();
}

}  // namespace norvi
