// The frame shared by the nodes whose analysis runs in a remote model service (face story,
// object detection, pose estimation, action detection, scene recognition, pet location,
// pet attribute). A node sends a request through its AIClient; the service answers later,
// on a thread of its own, to the node's model listener.
//
// What the base does
//   - Owns the node's model client (`client_`, one AIClient for the node's service type),
//     its model listener (`modelListener_`), the host listener given by SetListener
//     (`listener_`), the client's shared context (`commonProxy_`), the run status and the
//     queue of outstanding frame numbers (`mFrameNumbers`).
//   - Init: "Algo has inited." when called again; creates the client and the model listener
//     ("Client create failed."), empties the queue, takes the context of the client whose
//     service is making the node ("%s is nullptr." with "commonProxy_"), initialises the
//     client with the configuration and models as given ("Init failed."), hands it the model
//     listener ("Set listener failed.") and becomes ALGO_READY. A failure keeps what was created, so a
//     second Init returns 0 without finishing the failed steps; the status stays
//     ALGO_NOT_READY and Process keeps refusing frames.
//   - SetListener: "Algo is not inited." and 1 without a client; else keeps the listener.
//   - Process, for nodes that send the frame they are given: "Algo is not inited.", "Algo
//     status is not ready, process skip. Current status: %d.", the node's empty-input
//     message; then reads "frameNumber" ("FrameNumber: %d." at debug level), lets the node
//     look at the frame (PrepareFrame), parses the frame parameters into `contextHolder_`,
//     builds a fresh model context (AddConfigToContext) and sends the first input with the
//     node's outputs (CreateOutputTensorVec) through SubmitRequest.
//   - SubmitRequest: queues the request (frame number, and the frame metadata when sent from
//     the host thread), calls the client and, when the client refuses the request, logs the
//     node's refusal message and withdraws that request's own entry.
//
// Pairing of answers with requests
//   The model services answer in any order, each answer in the output buffer of its
//   request. The sending thread appends a request's frame number before it calls the
//   client (the answer may arrive before the call returns); the model listener takes the
//   entry of each answer with TakeAnsweredRequest. The standard Process queues a copy of the
//   frame metadata with the frame number: the listener decides by the metadata of the
//   frame it answers, which the host may have rewritten for later frames meanwhile (and
//   which is not read across threads). A refused request removes its own entry (by
//   ticket, see OdxFrameNumberQueue), never the oldest one, so earlier requests still
//   outstanding keep their frames. Nodes that send several requests per frame, or that give up before
//   sending, push and withdraw entries on `mFrameNumbers` themselves.
//
// How a node derives from it
//   - Construct the base with the node's values (OdxModelNodeValues: log tag, service type,
//     empty-input and refusal messages, refusal rule).
//   - Override CreateModelListener (a listener bound to the node, see OdxModelListener),
//     and, for nodes that use the standard Process, AddConfigToContext and
//     CreateOutputTensorVec; PrepareFrame when the node touches the caller's context.
//   - Nodes whose requests are driven by events, or whose Init, SetListener or Process
//     differ, override those slots and build them from CreateModelClient, SubmitRequest,
//     KeepListener, `mFrameNumbers`, CreateNeuralNetworkBuffer and AnnounceFrame/SendEvent.
//   - The destructor of every derived node calls ReleaseModelClient() first: an answer
//     thread may be inside the model listener, using the derived node, until the listener
//     is detached. A model service may keep the listener and answer after the node is gone
//     (it does not know when the library stopped caring); such an answer finds the
//     listener detached and is dropped.
//   - The model listener, on its answer thread: take the request with TakeAnsweredRequest
//     (its frame number and the metadata it was sent under), announce with AnnounceFrame or
//     SendEvent, report to the host through GetListener. The live metadata of the client
//     context belongs to the host thread.
#ifndef ONDRIX_ALGOS_COMMON_ODX_MODEL_ALGO_BASE_H
#define ONDRIX_ALGOS_COMMON_ODX_MODEL_ALGO_BASE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai_nn_node.h"
#include "algos/common/odx_detachable_listener.h"
#include "algos/common/odx_frame_number_queue.h"
#include "algos/common/odx_model_algo_types.h"
#include "algos/common/odx_neural_network_buffer.h"
#include "client/v2/ai_client/ai_client.h"
#include "common/odx_common_proxy.h"

namespace norvi {

// The values that make one model-backed node.
struct OdxModelNodeValues {
    const char* logTag;       // the node's class name
    const char* serviceType;  // passed unchanged to the client factory
    const char* emptyInputMessage = "Input is empty.";
    const char* refusedMessage = "Failed to process.";
    // false: every non-zero result of the client refuses the request; true: only 1 does
    // and other codes count as sent (an answer is still expected).
    bool onlyOneRefuses = false;
};

// Held by a model listener from the moment it has taken the request of an answer until
// it returns: the capture's rating waits for the answer until it has been filed.
class OdxAnswerFiled;

class OdxModelAlgoBase : public IAINNNode {
public:
    ~OdxModelAlgoBase() override;
    OdxModelAlgoBase(const OdxModelAlgoBase&) = delete;
    OdxModelAlgoBase& operator=(const OdxModelAlgoBase&) = delete;

    int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) override;
    int32_t SetListener(std::shared_ptr<IAIListener> listener) override;
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout) override;

    OdxAlgoRunStatus GetStatus();
    void SetStatus(OdxAlgoRunStatus status);

    // Fills the holder from the five frame keys; absent or empty keys give 0 (false).
    void ParseOdxContext(AIContext context, OdxContextHolder& holder);
    // The decimal value of one key, read as ParseOdxContext reads its keys: 0 when absent,
    // empty or not a number, held at the int32 limits.
    static int32_t ParseInt32Para(const AIContext& context, const std::string& key);
    // A host tensor of n * c * h * w / divisor bytes; empty when the divisor is below 1,
    // the size is out of reach or the host cannot make it.
    std::shared_ptr<IAITensor> CreateNeuralNetworkBuffer(const TensorDimension& dimension, int32_t divisor = 1,
                                                         OdxBufferFill fill = OdxBufferFill::kZeroed);

    // ---- For the model listener, on the answer thread ----
    // The request an answer written into `outputs` belongs to, removed; false when none
    // outstanding was sent with that buffer. Requests given up meanwhile (their capture
    // rated, or their buffer let go of by the service) are logged and dropped; the others
    // stay outstanding, whatever order the service answers in.
    bool TakeAnsweredRequest(const AITensorVec& outputs, OdxPendingRequest& request);
    // The oldest outstanding request, removed; false when none is.
    bool TakeAnsweredRequest(OdxPendingRequest& request);
    bool TakeAnsweredFrameNumber(uint32_t& frameNumber);
    // The answer to a request taken with TakeAnsweredRequest has been filed and announced:
    // its capture no longer waits for it. OdxAnswerFiled calls it when the listener is done.
    void AnswerFiled(const OdxPendingRequest& request) { CountOutstanding(request, -1); }
    std::shared_ptr<OdxCommonProxy> GetCommonProxy() const { return commonProxy_; }
    std::shared_ptr<IAIListener> GetListener();
    // processType of the client's current frame metadata (0 without a client context); on
    // the host thread only, answers use the metadata of their request.
    int32_t GetProcessType() const;
    // Posts an event named eventType with the payload on the client's event bus.
    int32_t SendEvent(const std::string& eventType, const AIContext& payload);
    // Posts an event whose one parameter is "frameNumber" (decimal).
    int32_t AnnounceFrame(const std::string& eventType, uint32_t frameNumber);
    // The same for an answered request; a request of a capture adds "captureId" (decimal),
    // so that the receivers can tell the captures apart.
    int32_t AnnounceFrame(const std::string& eventType, const OdxPendingRequest& request);

    // The frame numbers of the requests outstanding, oldest first.
    std::vector<uint32_t> OutstandingFrameNumbers() const { return mFrameNumbers.FrameNumbers(); }

protected:
    explicit OdxModelAlgoBase(const OdxModelNodeValues& values);

    // ---- Extension points ----
    // The node's model listener, bound to the node; empty when it cannot be made.
    virtual std::shared_ptr<OdxDetachableListener> CreateModelListener() = 0;
    // Fills the fresh context that goes to the model service with the request.
    virtual void AddConfigToContext(AIContext& modelContext) = 0;
    // The outputs the service writes its answer into; a slot may be empty when a buffer
    // could not be made (the request still goes out).
    virtual AITensorVec CreateOutputTensorVec() = 0;
    // Looks at the frame before it is sent; may write into the caller's context.
    virtual void PrepareFrame(AIContext& /*context*/, const AITensorVec& /*inputs*/) {}
    // The completion event of the capture analysis that a request ends in (the face, action
    // or pet analysis of its frame), for AnnounceGivenUp; null when no rating waits for it.
    virtual const char* GivenUpAnalysis(const OdxPendingRequest& /*request*/) const { return nullptr; }

    // ---- Building blocks ----
    // Creates `client_` and `modelListener_`; false when either is missing.
    bool CreateModelClient();
    // Queues the request and sends it; a refusal withdraws that request's entry and
    // announces its analysis given up. Returns the client's result.
    int32_t SubmitRequest(const OdxPendingRequest& request, AIContext& modelContext, AITensorVec& inputs,
                          AITensorVec& outputs, uint32_t timeout);
    // Detaches the model listener (the service may hold it and answer long after), then
    // releases the client, the model listener, the host listener, the client context and
    // the queue. Idempotent.
    void ReleaseModelClient();
    // Keeps the host listener that GetListener hands out; for nodes whose SetListener
    // checks something else than the client.
    void KeepListener(std::shared_ptr<IAIListener> listener);
    // A request of a capture that will get no answer (refused): posts "AnalysisGivenUp" for
    // its GivenUpAnalysis, so that the capture's rating stops waiting for it.
    void AnnounceGivenUp(const OdxPendingRequest& request);
    // Keeps the client's count of the capture's requests waiting for an answer.
    void CountOutstanding(const OdxPendingRequest& request, int32_t delta);

    const OdxModelNodeValues values_;
    OdxContextHolder contextHolder_;
    OdxFrameNumberQueue mFrameNumbers;
    std::shared_ptr<OdxCommonProxy> commonProxy_;
    std::shared_ptr<AIClient> client_;
    std::shared_ptr<OdxDetachableListener> modelListener_;

private:
    bool IsRefusal(int32_t result) const;
    static bool IsCaptureRequest(const OdxPendingRequest& request);

    std::mutex hostListenerMutex_;  // listener_ is kept on the host thread, read on answer threads
    std::shared_ptr<IAIListener> listener_;
    std::mutex statusMutex_;
    OdxAlgoRunStatus status_ = ALGO_NOT_READY;
};

class OdxAnswerFiled {
public:
    OdxAnswerFiled(OdxModelAlgoBase& node, const OdxPendingRequest& request) : node_(node), request_(request) {}
    ~OdxAnswerFiled() { node_.AnswerFiled(request_); }
    OdxAnswerFiled(const OdxAnswerFiled&) = delete;
    OdxAnswerFiled& operator=(const OdxAnswerFiled&) = delete;

private:
    OdxModelAlgoBase& node_;
    const OdxPendingRequest request_;
};

}  // namespace norvi

#endif
