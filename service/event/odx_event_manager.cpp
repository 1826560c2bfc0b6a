/*
 * Runs one worker thread that takes events from a queue and passes them to the registered
 * listeners. PostEvent copies the payload, adds the event name and hands the event to NotifyEvent,
 * which queues it. Init has to succeed before a listener or an event is accepted; DeInit ends the
 * worker and drops the listeners, so a later Init starts with none. The flag inited_ turns callers
 * away outside that span, and handlerMutex_ guards the handler pointer between posters and DeInit.
 */
#include "event/odx_event_manager.h"

#include <new>
#include <system_error>

#include "common/odx_log.h"

namespace norvi {

OdxEventManager::OdxEventManager() : eventQueue_(kQueueCapacity)
{
    ODX_LOGI("Enter.");
}

OdxEventManager::~OdxEventManager()
{
    ODX_LOGI("Enter.");
}

OdxStatus OdxEventManager::Init()
{
    ODX_LOGI("Enter.");
    if (inited_) {
        return OdxStatus::Ok();
    }
    eventQueue_.Start();
    std::lock_guard<std::mutex> lock(handlerMutex_);
    eventHandler_ = std::shared_ptr<OdxEventHandler>(new (std::nothrow) OdxEventHandler(eventQueue_, listenerMap_));
    if (eventHandler_ != nullptr) {
        // std::thread throws when no thread can be had; caught here, that becomes a status. The
        // thread gets its own reference to the handler, so resetting eventHandler_ cannot destroy
        // it under the worker.
        try {
            eventThread_ = std::make_shared<std::thread>(&OdxEventManager::HandleEvent, eventHandler_);
        } catch (const std::exception&) {
            eventThread_.reset();
        }
    }
    // Either failure leaves inited_ false, so Init can be called again.
    if (eventHandler_ == nullptr || eventThread_ == nullptr) {
        ODX_LOGE("Event handler create failed.");
        eventHandler_.reset();
        return OdxStatus::Invalid();
    }
    inited_ = true;
    return OdxStatus::Ok();
}

int32_t OdxEventManager::DeInit()
{
    ODX_LOGI("Enter.");
    if (!inited_) {
        return OdxStatus::Ok();
    }
    // The order matters: the cleared flag turns away new posts and registrations, stopping the
    // queue lets the worker's loop return, and only then can the join finish. Listeners are
    // cleared after the join, when no delivery is running. It must not be called from a listener,
    // as the worker would be joining itself.
    inited_ = false;
    eventQueue_.Stop();
    eventQueue_.Clear();
    if (eventThread_ != nullptr && eventThread_->joinable()) {
        eventThread_->join();
    }
    eventThread_.reset();
    listenerMap_.Clear();
    {
        std::lock_guard<std::mutex> posters(postersMutex_);
        posters_.clear();
    }
    std::lock_guard<std::mutex> lock(handlerMutex_);
    eventHandler_.reset();
    return OdxStatus::Ok();
}

int32_t OdxEventManager::RegisterEventListener(const std::string& eventType,
                                               std::shared_ptr<IOdxEventListener> listener,
                                               const std::string& subscriber)
{
    if (!inited_) {
        ODX_LOGE("OdxEventManager is not inited.");
        return OdxStatus::Invalid();
    }
    if (eventType.empty() || listener == nullptr) {
        ODX_LOGE("Event type is empty or listener is nullptr, event type is %s.", eventType.c_str());
        return OdxStatus::Invalid();
    }
    listenerMap_.Add(eventType, std::move(listener), subscriber);
    return OdxStatus::Ok();
}

OdxStatus OdxEventManager::NotifyEvent(std::shared_ptr<OdxEvent> event)
{
    if (!inited_) {
        ODX_LOGE("OdxEventManager is not inited.");
        return OdxStatus::Invalid();
    }
    if (event == nullptr) {
        ODX_LOGE("%s is nullptr.", "event");
        return OdxStatus::Invalid();
    }
    if (!HasHandler()) {
        ODX_LOGE("%s is nullptr.", "eventHandler_");
        return OdxStatus::Invalid();
    }
    eventQueue_.Push(event, true);
    return OdxStatus::Ok();
}

bool OdxEventManager::HasHandler()
{
    std::lock_guard<std::mutex> lock(handlerMutex_);
    return eventHandler_ != nullptr;
}

void OdxEventManager::HandleEvent(std::shared_ptr<OdxEventHandler> handler)
{
    if (handler != nullptr) {
        handler->HandleEvent();
    }
}

OdxStatus OdxEventManager::PostEvent(const std::string& eventType, const AIContext& payload, const std::string& poster)
{
    NotePoster(eventType, poster);
    AIContext context(payload);
    // The name travels inside the context, on a copy, so the poster's payload stays as it was.
    context.AddPara(kEventTypeKey, eventType);
    auto eventContext = std::shared_ptr<OdxEventContext>(new (std::nothrow) OdxEventContext(context));
    if (eventContext == nullptr) {
        ODX_LOGE("%s is nullptr.", "eventContext");
        return OdxStatus::Invalid();
    }
    auto event = std::shared_ptr<OdxEvent>(new (std::nothrow) OdxEvent(eventContext));
    if (event == nullptr) {
        ODX_LOGE("%s is nullptr.", "event");
        return OdxStatus::Invalid();
    }
    return NotifyEvent(event);
}

void OdxEventManager::NotePoster(const std::string& eventType, const std::string& poster)
{
    std::lock_guard<std::mutex> lock(postersMutex_);
    // A pair is kept once: one node posting an event twice leaves one entry, two nodes posting it
    // leave two. Appending only new pairs keeps the first-posting order.
    for (const auto& known : posters_) {
        if (known.eventType == eventType && known.node == poster) {
            return;
        }
    }
    posters_.push_back(OdxEventListenerMap::NodeEvent{eventType, poster});
}

std::vector<OdxEventListenerMap::NodeEvent> OdxEventManager::Posters() const
{
    std::lock_guard<std::mutex> lock(postersMutex_);
    return posters_;
}

}  // namespace norvi
