/*
 * Carries a model node whose requests are set off by bus events through its life. Init prepares
 * the client, the event listener and the common proxy before it subscribes, HandleEvent passes
 * each decoded event to the derived OnFrameEvent, and the release cuts the events off before the
 * client goes. The frame and capture lookups go through the proxy taken in Init and give an empty
 * answer without it.
 */
#include "algos/common/odx_event_driven_algo_base.h"

#include <cstdlib>

#include "common/odx_common_proxy_mgr.h"
#include "common/odx_log.h"
#include "common/odx_node_table.h"
#include "common/odx_publicbuf_mgr.h"
#include "event/odx_event.h"

namespace norvi {

OdxEventDrivenAlgoBase::OdxEventDrivenAlgoBase(const OdxModelNodeValues& values,
                                               const OdxEventDrivenValues& eventValues)
    : OdxModelAlgoBase(values), eventValues_(eventValues)
{
}

OdxEventDrivenAlgoBase::~OdxEventDrivenAlgoBase()
{
    // Only a repeat for the base: the derived part is already destroyed here and OnFrameEvent has
    // no body in this class, so the derived destructor must have stopped the events itself.
    ReleaseEventDrivenNode();
}

void OdxEventDrivenAlgoBase::ReleaseEventDrivenNode()
{
    // Detaching comes first because an event still being handled may be using the client.
    if (eventListener_ != nullptr) {
        eventListener_->Detach();
    }
    ReleaseModelClient();
}

int32_t OdxEventDrivenAlgoBase::Init(const AIConfig& config, const std::vector<AIModelDescription>& models)
{
    const char* kLogTag = values_.logTag;
    if (client_ != nullptr) {
        ODX_LOGW("Algo has inited.");
        return 0;
    }
    const bool clientCreated = CreateModelClient();
    eventListener_ = CreateEventListener();
    commonProxy_ = OdxCommonProxyMgr::GetInstance().GetBoundCommonProxy();
    // Cleared before the subscription, since an event can start a request as soon as the listener
    // is registered.
    mFrameNumbers.Clear();
    ResetFrameState();
    if (!clientCreated || eventListener_ == nullptr || commonProxy_ == nullptr) {
        ODX_LOGE("Client create failed.");
        return OdxStatus::Failed();
    }
    if (client_->Init(config, models) != 0) {
        ODX_LOGE("Init failed.");
        return OdxStatus::Failed();
    }
    // An incomplete subscription is logged but does not fail Init.
    if (!SubscribeNode(*commonProxy_->GetOdxEventManager(), eventValues_.node, eventListener_).IsOk()) {
        ODX_LOGE("Events of %s are not all subscribed to: the node will not run.", eventValues_.node);
    }
    return client_->SetListener(modelListener_);
}

int32_t OdxEventDrivenAlgoBase::SetListener(std::shared_ptr<IAIListener> /*listener*/)
{
    return CheckInited() ? OdxStatus::Ok() : OdxStatus::Failed();
}

bool OdxEventDrivenAlgoBase::CheckInited()
{
    const char* kLogTag = values_.logTag;
    if (client_ == nullptr) {
        ODX_LOGE("%s", eventValues_.notInitedMessage);
        return false;
    }
    return true;
}

OdxStatus OdxEventDrivenAlgoBase::HandleEvent(const AIContext& eventContext)
{
    return OnFrameEvent(DecodeFrameEvent(eventContext));
}

std::optional<FrameInfo> OdxEventDrivenAlgoBase::PooledFrameInfo(uint32_t frameNumber) const
{
    if (commonProxy_ == nullptr) {
        return std::nullopt;
    }
    return commonProxy_->GetPublicBufMgr()->PooledFrameInfo(frameNumber);
}

OdxCaptureId OdxEventDrivenAlgoBase::CaptureOfEventFrame(const OdxFrameEvent& event, uint32_t frameNumber) const
{
    if (event.hasCapture) {
        return event.capture;
    }
    return commonProxy_ == nullptr ? kNoCapture : commonProxy_->GetCaptureTracker()->CaptureOfFrame(frameNumber);
}

}  // namespace norvi
