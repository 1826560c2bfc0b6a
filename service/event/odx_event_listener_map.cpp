/*
 * Keeps, under one mutex, the listeners of each event name and a flat list of the registrations;
 * both grow together in Add and are emptied together in Clear.
 */
#include "event/odx_event_listener_map.h"

namespace norvi {

void OdxEventListenerMap::Add(const std::string& eventType, std::shared_ptr<IOdxEventListener> listener,
                              const std::string& subscriber)
{
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_[eventType].push_back(std::move(listener));
    subscriptions_.push_back(NodeEvent{eventType, subscriber});
}

OdxEventListenerMap::Listeners OdxEventListenerMap::Snapshot(const std::string& eventType) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = listeners_.find(eventType);
    // An unknown name gives an empty list and, unlike operator[], leaves no entry behind.
    return it == listeners_.end() ? Listeners() : it->second;
}

std::vector<OdxEventListenerMap::NodeEvent> OdxEventListenerMap::Subscriptions() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return subscriptions_;
}

void OdxEventListenerMap::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.clear();
    subscriptions_.clear();
}

}  // namespace norvi
