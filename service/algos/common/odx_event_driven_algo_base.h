// The model-backed nodes whose requests are started by an event of the client's bus
// rather than by their Process (pose estimation and pet location on "ODProcessDone",
// action detection on "PEProcessDone", pet attribute on "PETLocationDone"). They share
// the model-backed node frame (OdxModelAlgoBase) with these differences:
//   - Init creates the client, the model listener and the event listener, takes the
//     client context and resets the node's frame state; any of them missing is "Client
//     create failed.", a failing client Init "Init failed."; it then registers the event
//     listener for the events the node's row of the node table consumes and returns what
//     the client's SetListener returns.
//     There is no run status.
//   - SetListener keeps no listener (these nodes report on the bus only): 0 once inited,
//     else the node's not-inited message and 1.
//   - OnFrameEvent, run on the client's event worker, builds and sends the request. A
//     request goes out through SubmitRequest, which queues its frame number and withdraws
//     that entry again when the client refuses it; a request whose input cannot be built
//     is never queued.
//   - The derived destructor calls ReleaseEventDrivenNode() first: it stops the events
//     (waiting for one being handled) and then releases the model client.
#ifndef ONDRIX_ALGOS_COMMON_ODX_EVENT_DRIVEN_ALGO_BASE_H
#define ONDRIX_ALGOS_COMMON_ODX_EVENT_DRIVEN_ALGO_BASE_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "algos/common/odx_event_driven_listener.h"
#include "algos/common/odx_model_algo_base.h"
#include "event/odx_frame_event.h"

#include "common/odx_frame_info.h"
#include "common/odx_status.h"

namespace norvi {

// What makes an event-driven node beyond OdxModelNodeValues.
struct OdxEventDrivenValues {
    const char* node;              // its name in the node table, whose events start its requests
    const char* notInitedMessage;  // logged (level 3) by calls made before Init
};

class OdxEventDrivenAlgoBase : public OdxModelAlgoBase {
public:
    ~OdxEventDrivenAlgoBase() override;

    int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) override;
    int32_t SetListener(std::shared_ptr<IAIListener> listener) override;

    // Reacts to one event of the node's type, on the client's event worker: decodes it
    // and hands it to OnFrameEvent.
    OdxStatus HandleEvent(const AIContext& eventContext);
    // 0 when there was nothing to do or the request went out, 1 otherwise.
    virtual OdxStatus OnFrameEvent(const OdxFrameEvent& event) = 0;

protected:
    OdxEventDrivenAlgoBase(const OdxModelNodeValues& values, const OdxEventDrivenValues& eventValues);

    // The node's listener on the bus, bound to the node; empty when it cannot be made.
    virtual std::shared_ptr<OdxEventDrivenListener> CreateEventListener() = 0;
    // Forgets what earlier frames left behind; run by the Init that creates the client.
    virtual void ResetFrameState() {}
    // These nodes build their model context in HandleEvent; the standard Process is not used.
    void AddConfigToContext(AIContext& /*modelContext*/) override {}
    // false, with the not-inited message, before Init has made the client.
    bool CheckInited();
    // The capture an event is about: its "captureId", or for an event without one the
    // capture its frame number was last filed under. The node reads the history stores of
    // that capture only (naming it to the store, or inside an OdxCaptureScope), never
    // another capture's or another client's.
    OdxCaptureId CaptureOfEventFrame(const OdxFrameEvent& event, uint32_t frameNumber) const;
    // The size and format the client pooled this frame with: what a node whose own Process
    // has not run yet knows of the frame (see the pose and pet nodes). Empty when the frame
    // is not pooled.
    std::optional<FrameInfo> PooledFrameInfo(uint32_t frameNumber) const;
    // Detaches the event listener, then releases the model client. Idempotent.
    void ReleaseEventDrivenNode();

private:
    const OdxEventDrivenValues eventValues_;
    std::shared_ptr<OdxEventDrivenListener> eventListener_;
};

}  // namespace norvi

#endif
