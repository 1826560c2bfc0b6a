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

int32_t OdxEventManager::Init()
{
    ODX_LOGI("Enter.");
    if (inited_) {
        return 0;
    }
    eventQueue_.Start();
    std::lock_guard<std::mutex> lock(handlerMutex_);
    eventHandler_ = std::shared_ptr<OdxEventHandler>(new (std::nothrow) OdxEventHandler(eventQueue_, listenerMap_));
    if (eventHandler_ != nullptr) {
        try {
            eventThread_ = std::make_shared<std::thread>(&OdxEventManager::HandleEvent, eventHandler_);
        } catch (const std::exception&) {
            eventThread_.reset();
        }
    }
    if (eventHandler_ == nullptr || eventThread_ == nullptr) {
        ODX_LOGE("Event handler create failed.");
        eventHandler_.reset();
        return -1;
    }
    inited_ = true;
    return 0;
}

int32_t OdxEventManager::DeInit()
{
    ODX_LOGI("Enter.");
    if (!inited_) {
        return 0;
    }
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
    return 0;
}

int32_t OdxEventManager::RegisterEventListener(const std::string& eventType,
                                               std::shared_ptr<IOdxEventListener> listener,
                                               const std::string& subscriber)
{
    if (!inited_) {
        ODX_LOGE("OdxEventManager is not inited.");
        return -1;
    }
    if (eventType.empty() || listener == nullptr) {
        ODX_LOGE("Event type is empty or listener is nullptr, event type is %s.", eventType.c_str());
        return -1;
    }
    listenerMap_.Add(eventType, std::move(listener), subscriber);
    return 0;
}

int32_t OdxEventManager::NotifyEvent(std::shared_ptr<OdxEvent> event)
{
    if (!inited_) {
        ODX_LOGE("OdxEventManager is not inited.");
        return -1;
    }
    if (event == nullptr) {
        ODX_LOGE("%s is nullptr.", "event");
        return -1;
    }
    if (!HasHandler()) {
        ODX_LOGE("%s is nullptr.", "eventHandler_");
        return -1;
    }
    eventQueue_.Push(event, true);
    return 0;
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

int32_t OdxEventManager::PostEvent(const std::string& eventType, const AIContext& payload, const std::string& poster)
{
    NotePoster(eventType, poster);
    AIContext context(payload);
    context.AddPara(kEventTypeKey, eventType);
    auto eventContext = std::shared_ptr<OdxEventContext>(new (std::nothrow) OdxEventContext(context));
    if (eventContext == nullptr) {
        ODX_LOGE("%s is nullptr.", "eventContext");
        return -1;
    }
    auto event = std::shared_ptr<OdxEvent>(new (std::nothrow) OdxEvent(eventContext));
    if (event == nullptr) {
        ODX_LOGE("%s is nullptr.", "event");
        return -1;
    }
    return NotifyEvent(event);
}

void OdxEventManager::NotePoster(const std::string& eventType, const std::string& poster)
{
    std::lock_guard<std::mutex> lock(postersMutex_);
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
