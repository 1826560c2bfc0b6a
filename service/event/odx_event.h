// Records of the per-client event bus: an event carries a context whose "EventType"
// parameter names it.
#ifndef ONDRIX_EVENT_ODX_EVENT_H
#define ONDRIX_EVENT_ODX_EVENT_H

#include <memory>

#include "ai_context.h"
#include "common/odx_names.h"

namespace norvi {

constexpr const char* kEventTypeKey = keys::kEventType;
// Identity of the capture an event's frame belongs to, on events of capture frames.
constexpr const char* kCaptureIdKey = keys::kCaptureId;

class OdxEventContext : public AIContext {
public:
    OdxEventContext() = default;
    explicit OdxEventContext(const AIContext& context) : AIContext(context) {}
};

class OdxEvent {
public:
    OdxEvent() = default;
    explicit OdxEvent(std::shared_ptr<OdxEventContext> eventContext) : context(std::move(eventContext)) {}
    virtual ~OdxEvent() = default;

    std::shared_ptr<OdxEventContext> context;
};

class IOdxEventListener {
public:
    virtual ~IOdxEventListener() = default;
    virtual void HandleEvent(std::shared_ptr<OdxEventContext> context) = 0;
};

}  // namespace norvi

#endif
