/*
 * Carries a frame from the host to the model service and the answer back to its request. Init
 * builds the client and listener and opens the node by setting the status; Process turns a frame
 * into a request, and SubmitRequest counts, queues and sends it. On the answer thread the listener
 * takes the request back, and the capture's count falls once the answer is filed. Sending and
 * answering threads meet in the frame number queue, the capture tracker, and the host listener and
 * status, each of the last two under its own mutex.
 */
#include "algos/common/odx_model_algo_base.h"

#include <climits>
#include <cstdlib>
#include <new>

#include "algos/common/odx_neural_network_buffer.h"
#include "common/odx_common_proxy_mgr.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "event/odx_frame_event.h"

namespace norvi {
namespace {

// Decimal value of a context key: 0 when absent, empty or not a number; values beyond
// int32 are held at its limits rather than wrapped.
int32_t ParseInt32(const std::string& text)
{
    if (text.empty()) {
        return 0;
    }
    // strtoll stops at the first non-digit and holds overflow at the long long limits, so "12ab"
    // gives 12 and "3000000000" is cut to 2147483647 below.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

}  // namespace

OdxModelAlgoBase::OdxModelAlgoBase(const OdxModelNodeValues& values) : values_(values) {}

OdxModelAlgoBase::~OdxModelAlgoBase()
{
    // Does nothing harmful when a derived destructor has already released: the pointers are null
    // and the queue is empty by then.
    ReleaseModelClient();
}

void OdxModelAlgoBase::ReleaseModelClient()
{
    // First: once Detach returns, no answer is using this node, and none will, whenever the
    // service answers (it may hold the listener beyond the client).
    if (modelListener_ != nullptr) {
        modelListener_->Detach();
    }
    client_.reset();
    modelListener_.reset();
    {
        // An answer thread may be copying the pointer in GetListener, so the reset needs the same
        // lock.
        std::lock_guard<std::mutex> lock(hostListenerMutex_);
        listener_.reset();
    }
    commonProxy_.reset();
    mFrameNumbers.Clear();
}

int32_t OdxModelAlgoBase::Init(const AIConfig& config, const std::vector<AIModelDescription>& models)
{
    const char* kLogTag = values_.logTag;
    if (client_ != nullptr) {
        ODX_LOGW("Algo has inited.");
        return 0;
    }
    if (!CreateModelClient()) {
        ODX_LOGE("Client create failed.");
        return 1;
    }
    mFrameNumbers.Clear();
    // Taken before the listener is handed to the client, because pairing and counting answers go
    // through this context.
    commonProxy_ = OdxCommonProxyMgr::GetInstance().GetBoundCommonProxy();
    if (commonProxy_ == nullptr) {
        ODX_LOGE("%s is nullptr.", "commonProxy_");
        return 1;
    }
    if (client_->Init(config, models) != 0) {
        ODX_LOGE("Init failed.");
        return 1;
    }
    if (client_->SetListener(modelListener_) != 0) {
        ODX_LOGE("Set listener failed.");
        return 1;
    }
    // Last step: until the status is ready, Process turns frames away, so none is sent through a
    // half-initialised client.
    SetStatus(ALGO_READY);
    return 0;
}

bool OdxModelAlgoBase::CreateModelClient()
{
    // A failed allocation of the client gives null here, which the return value reports.
    client_ = std::shared_ptr<AIClient>(new (std::nothrow) AIClient(values_.serviceType));
    modelListener_ = CreateModelListener();
    return client_ != nullptr && modelListener_ != nullptr;
}

int32_t OdxModelAlgoBase::SetListener(std::shared_ptr<IAIListener> listener)
{
    const char* kLogTag = values_.logTag;
    if (client_ == nullptr) {
        ODX_LOGE("Algo is not inited.");
        return 1;
    }
    KeepListener(std::move(listener));
    return 0;
}

void OdxModelAlgoBase::KeepListener(std::shared_ptr<IAIListener> listener)
{
    std::lock_guard<std::mutex> lock(hostListenerMutex_);
    listener_ = std::move(listener);
}

std::shared_ptr<IAIListener> OdxModelAlgoBase::GetListener()
{
    std::lock_guard<std::mutex> lock(hostListenerMutex_);
    // Returns a shared copy, so the listener stays alive for the caller even if the node releases
    // its own meanwhile.
    return listener_;
}

int32_t OdxModelAlgoBase::Process(AIContext& context, AITensorVec& inputs, AITensorVec& /*outputs*/, uint32_t timeout)
{
    const char* kLogTag = values_.logTag;
    if (client_ == nullptr) {
        ODX_LOGE("Algo is not inited.");
        return 1;
    }
    // Read once, so that the status logged is the one that was tested.
    const OdxAlgoRunStatus status = GetStatus();
    if (status != ALGO_READY) {
        ODX_LOGW("Algo status is not ready, process skip. Current status: %d.", static_cast<int>(status));
        return 1;
    }
    // A list whose first slot is empty has no image to send either.
    if (inputs.empty() || inputs[0] == nullptr) {
        ODX_LOGE("%s", values_.emptyInputMessage);
        return 1;
    }
    OdxPendingRequest request;
    // An absent number gives frame 0, and a negative one wraps: "-1" becomes 4294967295, though
    // the debug line prints -1.
    request.frameNumber = static_cast<uint32_t>(ParseInt32(context.GetPara(keys::kFrameNumber)));
    ODX_LOGD("FrameNumber: %d.", static_cast<int>(request.frameNumber));
    if (commonProxy_ != nullptr) {
        request.metadata = commonProxy_->GetOdxMetadataSnapshot();
    }
    request.hostFrame = true;
    // Comes before the parsing so that frame keys the node writes into the context reach
    // `contextHolder_`. The frame number was read earlier and does not follow such a change.
    PrepareFrame(context, inputs);
    ParseOdxContext(context, contextHolder_);
    // The caller's parameters do not travel to the service by themselves; AddConfigToContext has
    // to put in what the model needs, and can draw on the holder filled just above.
    AIContext modelContext;
    AddConfigToContext(modelContext);
    // Only the first input is sent; further ones are ignored.
    AITensorVec modelInputs{inputs[0]};
    AITensorVec modelOutputs = CreateOutputTensorVec();
    return SubmitRequest(request, modelContext, modelInputs, modelOutputs, timeout);
}

int32_t OdxModelAlgoBase::SubmitRequest(const OdxPendingRequest& request, AIContext& modelContext, AITensorVec& inputs,
                                        AITensorVec& outputs, uint32_t timeout)
{
    const char* kLogTag = values_.logTag;
    OdxPendingRequest sent = request;
    // The first output alone identifies the request. With no outputs or an empty first slot the
    // address is null, and an answer can then be paired only by age.
    sent.answerBuffer = outputs.empty() ? nullptr : outputs[0].get();
    if (sent.answerBuffer != nullptr) {
        // A weak reference: the queue notices when the buffer is released without keeping it
        // alive.
        sent.answerKeeper = outputs[0];
        sent.answerKept = true;
    }
    // The capture is settled before counting, because every later decrement uses the id stored in
    // the request. A capture set by the caller is kept.
    if (sent.capture == kNoCapture && commonProxy_ != nullptr && IsCaptureRequest(sent)) {
        sent.capture = commonProxy_->GetCaptureTracker()->CaptureOfFrame(sent.frameNumber);
    }
    // Counted before it goes out: the answer may come before the call returns.
    CountOutstanding(sent, 1);
    std::vector<OdxPendingRequest> dropped;
    const auto ticket = mFrameNumbers.Push(sent, dropped);
    for (const auto& lost : dropped) {
        CountOutstanding(lost, -1);  // its answer could not be paired any more
    }
    // Held at the int32 limit: 4294967295 becomes 2147483647, where a plain cast would give -1.
    const int32_t clientTimeout =
        timeout > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(timeout);
    const int32_t result = client_->Process(modelContext, inputs, outputs, clientTimeout);
    if (IsRefusal(result)) {
        ODX_LOGE("%s", values_.refusedMessage);
        // False means that an answer or a drop has already taken the entry, and the count is
        // lowered on that path; lowering it here too would count the request off twice.
        if (mFrameNumbers.Withdraw(ticket)) {
            CountOutstanding(sent, -1);
        }
        AnnounceGivenUp(sent);
    }
    return result;
}

bool OdxModelAlgoBase::IsRefusal(int32_t result) const
{
    // With `onlyOneRefuses`, a result of 2 or -1 leaves the request queued and counted as sent;
    // without it, both refuse.
    return values_.onlyOneRefuses ? result == 1 : result != 0;
}

OdxAlgoRunStatus OdxModelAlgoBase::GetStatus()
{
    std::lock_guard<std::mutex> lock(statusMutex_);
    return status_;
}

void OdxModelAlgoBase::SetStatus(OdxAlgoRunStatus status)
{
    std::lock_guard<std::mutex> lock(statusMutex_);
    status_ = status;
}

int32_t OdxModelAlgoBase::ParseInt32Para(const AIContext& context, const std::string& key)
{
    return ParseInt32(context.GetPara(key));
}

void OdxModelAlgoBase::ParseOdxContext(AIContext context, OdxContextHolder& holder)
{
    holder.imageFrameNum = ParseInt32(context.GetPara(keys::kImageFrameNum));
    holder.imageFormat = ParseInt32(context.GetPara(keys::kImageFormat));
    holder.imageWidth = ParseInt32(context.GetPara(keys::kImageWidth));
    holder.imageHeight = ParseInt32(context.GetPara(keys::kImageHeight));
    // Any non-zero number means true: "2" gives true, while "0", "abc" or an absent key gives
    // false.
    holder.loadModel = ParseInt32(context.GetPara(keys::kLoadModel)) != 0;
}

std::shared_ptr<IAITensor> OdxModelAlgoBase::CreateNeuralNetworkBuffer(const TensorDimension& dimension,
                                                                       int32_t divisor, OdxBufferFill fill)
{
    return CreateNodeBuffer(dimension, values_.logTag, divisor, fill);
}

bool OdxModelAlgoBase::TakeAnsweredRequest(const AITensorVec& outputs, OdxPendingRequest& request)
{
    const char* kLogTag = values_.logTag;
    std::vector<OdxPendingRequest> unanswered;
    // Stays empty without a client context; then only requests whose buffer was released are given
    // up.
    OdxFrameNumberQueue::GivenUp captureRated;
    if (commonProxy_ != nullptr) {
        const OdxCaptureTracker* tracker = commonProxy_->GetCaptureTracker();
        // Called under the queue's lock and only during the PopAnswered call below, so the raw
        // tracker pointer is not kept beyond it.
        captureRated = [tracker](const OdxPendingRequest& pending) { return tracker->IsSettled(pending.capture); };
    }
    const bool taken =
        mFrameNumbers.PopAnswered(outputs.empty() ? nullptr : outputs[0].get(), request, unanswered, captureRated);
    // Only the lost requests are counted off here. The taken one stays counted until AnswerFiled,
    // so its capture keeps waiting while the listener files the answer.
    for (const auto& lost : unanswered) {
        ODX_LOGW("Frame %u got no answer, request dropped.", lost.frameNumber);
        CountOutstanding(lost, -1);
    }
    return taken;
}

bool OdxModelAlgoBase::TakeAnsweredRequest(OdxPendingRequest& request)
{
    // Goes by age alone, so the pairing is right only when answers come in sending order. Nothing
    // is given up on this path.
    return mFrameNumbers.PopFront(request);
}

bool OdxModelAlgoBase::TakeAnsweredFrameNumber(uint32_t& frameNumber)
{
    return mFrameNumbers.PopFront(frameNumber);
}

void OdxModelAlgoBase::CountOutstanding(const OdxPendingRequest& request, int32_t delta)
{
    // Each +1 from SubmitRequest is matched by one -1: when the request is dropped, withdrawn
    // after a refusal, given up, or its answer filed.
    if (commonProxy_ != nullptr) {
        commonProxy_->GetCaptureTracker()->AddOutstanding(request.capture, delta);
    }
}

int32_t OdxModelAlgoBase::GetProcessType() const
{
    return commonProxy_ == nullptr ? 0 : commonProxy_->GetOdxMetadataSnapshot().processType;
}

int32_t OdxModelAlgoBase::SendEvent(const std::string& eventType, const AIContext& payload)
{
    const char* kLogTag = values_.logTag;
    if (commonProxy_ == nullptr) {
        ODX_LOGE("%s is nullptr.", "commonProxy_");
        return -1;
    }
    // Posted under the node's name, which its log tag is (the node table's poster check).
    return commonProxy_->GetOdxEventManager()->PostEvent(eventType, payload, values_.logTag);
}

int32_t OdxModelAlgoBase::AnnounceFrame(const std::string& eventType, uint32_t frameNumber)
{
    OdxPendingRequest request;
    request.frameNumber = frameNumber;
    if (commonProxy_ != nullptr) {
        // Looks the capture up at the time of the call; a caller that holds the request should use
        // the other overload, which keeps the capture stored when it was sent.
        request.capture = commonProxy_->GetCaptureTracker()->CaptureOfFrame(frameNumber);
    }
    return AnnounceFrame(eventType, request);
}

int32_t OdxModelAlgoBase::AnnounceFrame(const std::string& eventType, const OdxPendingRequest& request)
{
    return SendEvent(eventType, EncodeFrameEvent(request.frameNumber, request.capture));
}

void OdxModelAlgoBase::AnnounceGivenUp(const OdxPendingRequest& request)
{
    const char* analysis = GivenUpAnalysis(request);
    // Outside a capture, or when the node names no analysis, no rating waits and nothing is
    // posted.
    if (request.capture == kNoCapture || analysis == nullptr) {
        return;
    }
    AIContext payload = EncodeFrameEvent(request.frameNumber, request.capture);
    payload.AddPara(keys::kGivenUpAnalysis, analysis);
    (void)SendEvent(events::kAnalysisGivenUp, payload);
}

bool OdxModelAlgoBase::IsCaptureRequest(const OdxPendingRequest& request)
{
    // Requests sent from the event worker follow up a frame of a capture; those of the
    // host thread belong to one when their frame was pooled.
    const OdxMetadata& m = request.metadata;
    // An event worker request passes whatever its metadata says. A host frame passes only in
    // best-moment processing, and not as the cover image.
    return !request.hostFrame || (m.processType == ODX_PROCESS_BEST_MOMENT && !m.isCoverImage);
}

}  // namespace norvi
