// A client's event bus: one worker thread delivering posted events to the listeners
// registered for their names, one at a time, in posting order.
#ifndef ONDRIX_EVENT_ODX_EVENT_MANAGER_H
#define ONDRIX_EVENT_ODX_EVENT_MANAGER_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "event/odx_event.h"
#include "event/odx_event_handler.h"
#include "event/odx_event_listener_map.h"

#include "common/odx_status.h"

namespace norvi {

class OdxEventManager {
public:
    static constexpr const char* kLogTag = "OdxEventManager";
    static constexpr uint32_t kQueueCapacity = 2048;

    OdxEventManager();
    ~OdxEventManager();
    OdxEventManager(const OdxEventManager&) = delete;
    OdxEventManager& operator=(const OdxEventManager&) = delete;

    OdxStatus Init();
    int32_t DeInit();
    // `subscriber` names the node registering (see common/odx_node_table.h).
    int32_t RegisterEventListener(const std::string& eventType, std::shared_ptr<IOdxEventListener> listener,
                                  const std::string& subscriber = std::string());
    // Every registration taken since Init, in registration order.
    std::vector<OdxEventListenerMap::NodeEvent> Subscriptions() const { return listenerMap_.Subscriptions(); }
    OdxStatus NotifyEvent(std::shared_ptr<OdxEvent> event);

    static void HandleEvent(std::shared_ptr<OdxEventHandler> handler);

    // Events posted and not yet taken by the worker.
    size_t PendingEventCount() { return eventQueue_.Size(); }

    // Builds an event named eventType from the context's parameters and posts it;
    // `poster` names the node posting (see common/odx_node_table.h).
    OdxStatus PostEvent(const std::string& eventType, const AIContext& payload,
                        const std::string& poster = std::string());
    // Each distinct (event, poster) pair posted since Init, in first-posting order: what the
    // nodes really produce, for checking against the node table.
    std::vector<OdxEventListenerMap::NodeEvent> Posters() const;

private:
    bool HasHandler();

    void NotePoster(const std::string& eventType, const std::string& poster);

    OdxEventListenerMap listenerMap_;
    mutable std::mutex postersMutex_;
    std::vector<OdxEventListenerMap::NodeEvent> posters_;  // bounded by the graph's edges
    OdxEventQueue eventQueue_;
    std::mutex handlerMutex_;  // guards eventHandler_: senders read it while DeInit resets it
    std::shared_ptr<OdxEventHandler> eventHandler_;
    std::shared_ptr<std::thread> eventThread_;
    std::atomic<bool> inited_{false};
};

}  // namespace norvi

#endif
