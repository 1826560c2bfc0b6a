/*
 * Takes frames from the host and spreads them over algorithm nodes, which are set up when the
 * first frame arrives. Process stores the frame's parameters in the client's metadata, then either
 * copies a single image for a chain of steps or pools a capture frame that the capture tracker
 * accepted. OndrixListener starts later chain steps through SplitFlowAlgoSwitch, on the thread
 * reporting a result; their tensors wait under sfInfoLock_. The destructor stops the listener
 * before it lets go of client and nodes, and leaves that removal to another thread when it runs
 * inside a result callback.
 */
#include "ondrix_service.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "ai_log.h"
#include "ai_parameter.h"
#include "ai_securec.h"
#include "algos/common/odx_frame_sampling.h"
#include "common/ainnnode_registerar.h"
#include "common/odx_common_proxy_mgr.h"
#include "common/odx_deferred_teardowns.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "common/odx_node_binding.h"
#include "common/odx_node_table.h"
#include "ondrix_constants.h"
#include "ondrix_listener.h"

namespace norvi {
namespace {

constexpr const char* kLogLevelParameter = "vendor.engine.cie.log.level";
constexpr unsigned int kPropertyLength = 92;
constexpr int32_t kMaxLogLevel = 3;
constexpr int32_t kDefaultLogLevel = 1;
// These tags get their level once per Init; a node's own name gets its level when Init creates the
// node.
constexpr const char* kFixedLogTags[] = {"OdxPetSnapsAlgo", "OndrixService", "OdxObjectDetectionListener",
                                         "OdxSharpnessEstimationV2Local"};

// processType of a capture's frames.
constexpr int32_t kProcessBestMoment = 1;

// Stage of the single-image chain written by the reporting node.
constexpr const char* kChainStageKey = keys::kSingleImageStage;

// A finished stage starts nextAlgo when the reporting node has set the parameter flagKey to 1; see
// SwitchNextAlgo.
struct ChainStep {
    const char* flagKey;
    const char* nextAlgo;
};

// Chain stage 0: reflection removal, 1: scene recognition, 2: cover-image object detection.
const ChainStep* ChainStepOfStage(long stage)
{
    // Indexed by stage, so the order of the rows carries meaning. Stage 2 comes first in time:
    // detection leads to reflection removal, which reports stage 0 and leads to scene recognition,
    // whose stage 1 leads to horizon detection. Another number gives null, which
    // SplitFlowAlgoSwitch takes as a result outside the chain.
    static const ChainStep kSteps[] = {
        {keys::kReflectionRemovalDone, ODX_SCENE_RECOGNITION_ALGO},
        {keys::kSceneRecognitionDone, ODX_HORIZON_DETECTION_ALGO},
        {keys::kObjectDetectionDone, ODX_REFLECTION_REMOVAL_ALGO},
    };
    return (stage >= 0 && stage <= 2) ? &kSteps[stage] : nullptr;
}

int32_t ParseInt(const std::string& text)
{
    // Empty or non-numeric text gives 0, and reading stops at the first character that does not
    // belong to the number: 12px gives 12.
    return text.empty() ? 0 : static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// An unset parameter gives the default level 1; a number above 3 leaves the level of the tag as it
// is.
void ApplyLogLevel(const char* tag)
{
    char value[kPropertyLength];
    if (memset_s(value, sizeof(value), 0, sizeof(value)) != 0) {
        return;
    }
    if (GetProperty(kLogLevelParameter, value) < 1) {
        AI_Log_SetLevel(tag, kDefaultLogLevel);
        return;
    }
    // Base 0 accepts hexadecimal and octal as well: 0x2 sets level 2. A value of -1 wraps to a
    // huge unsigned number and is ignored just as 7 is.
    unsigned long level = std::strtoul(value, nullptr, 0);
    if (level <= static_cast<unsigned long>(kMaxLogLevel)) {
        AI_Log_SetLevel(tag, static_cast<int>(level));
    }
}

// Constructed while the library loads, so the host can create the service by name without calling
// anything here first.
AINNNodeRegisterar g_ondrixServiceRegisterar(OndrixService::GetDescription(), NNNode_OndrixService_Creator);

}  // namespace

std::shared_ptr<IAINNNode> NNNode_OndrixService_Creator()
{
    return std::shared_ptr<IAINNNode>(new (std::nothrow) OndrixService());
}

OndrixService::OndrixService()
{
    ODX_LOGI("Enter.");
}

// Shuts down in an order that keeps callbacks from reaching a destroyed object: the flag refuses
// new work, the listener is stopped, and only then are the proxy, the nodes and the listeners let
// go.
OndrixService::~OndrixService()
{
    ODX_LOGI("Destroy.");
    stopped_ = true;
    const bool fromCallback = odxListener_ != nullptr && odxListener_->InCallbackOnThisThread();
    if (odxListener_ != nullptr) {
        ODX_LOGI("SetStopped Enter, OndrixListener.mtx_ lock.");
        if (fromCallback) {
            // This thread is inside OnProcessDone and holds mtx_; locking it again in SetStopped
            // would hang.
            odxListener_->SetStoppedFromCallback();
        } else {
            // Blocks until a callback running on another thread has returned. After that,
            // OnProcessDone returns early and no longer touches this object.
            odxListener_->SetStopped();
        }
        ODX_LOGI("SetStopped Leave, OndrixListener.mtx_ unlock.");
    }
    if (fromCallback) {
        // The callback runs on a thread the removal of the client has to wait for.
        ODX_LOGW("Released inside its result callback: the client is removed once the callback has returned.");
        // Leaves commonProxy_, algoMap_ and both listeners empty, so the steps below find nothing
        // more to remove.
        DeferTeardown();
    }
    if (commonProxy_ != nullptr) {
        // The service's own reference goes first, so that it does not keep the proxy alive while
        // the manager removes the client.
        commonProxy_.reset();
        ODX_LOGI("RemoveCommonProxy Enter, OdxCommonProxyMgr.mutex_ lock.");
        OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(clientId_);
        ODX_LOGI("RemoveCommonProxy Leave, OdxCommonProxyMgr.mutex_ unlock.");
    }
    std::map<std::string, std::shared_ptr<IAINNNode>> nodes;
    {
        std::lock_guard<std::mutex> lock(algoMapLock_);
        nodes.swap(algoMap_);
    }
    nodes.clear();  // outside the lock: the nodes go when their last owner lets go
    listener_.reset();
    odxListener_.reset();
    inited_ = false;
    ODX_LOGI("ClearSplitFlowData Enter, OndrixService.sfInfoLock_ unlock.");
    ClearSplitFlowData();
    ODX_LOGI("ClearSplitFlowData Leave, OndrixService.sfInfoLock_ unlock.");
}

// Moves what the removal needs into Remains, because the service may be gone by the time the
// thread runs. The order is that of the destructor: proxy, client registration, then nodes and
// listeners.
void OndrixService::DeferTeardown()
{
    struct Remains {
        std::string clientId;
        std::shared_ptr<OdxCommonProxy> proxy;
        std::map<std::string, std::shared_ptr<IAINNNode>> nodes;
        std::shared_ptr<IAIListener> listener;
        std::shared_ptr<OndrixListener> odxListener;
    };
    auto remains = std::make_shared<Remains>();
    // Copied, not moved: the log line for a failed start still needs the member.
    remains->clientId = clientId_;
    remains->proxy = std::move(commonProxy_);
    {
        std::lock_guard<std::mutex> lock(algoMapLock_);
        remains->nodes.swap(algoMap_);
    }
    remains->listener = std::move(listener_);
    // OnProcessDone of this very object is running further up the stack, so the object has to
    // outlive the service.
    remains->odxListener = std::move(odxListener_);
    // The removal holds the only reference: the nodes go on its thread, not on the thread
    // of the callback, whose return the removal waits for.
    std::function<void()> removal = [remains = std::move(remains)]() mutable {
        if (remains->proxy != nullptr) {
            remains->proxy.reset();
            OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(remains->clientId);
        }
        remains.reset();
    };
    if (!OdxDeferredTeardowns::Instance().Start(removal)) {
        // No thread to wait on: the client stays registered rather than the host hanging.
        ODX_LOGE("Teardown thread create failed, client %s stays registered.", clientId_.c_str());
        // Destroying the removal here would release the nodes on the callback's own thread, so it
        // moves to the heap and is not freed.
        new (std::nothrow) std::function<void()>(std::move(removal));  // kept for good on purpose
    }
}

bool OndrixService::WaitForDeferredTeardowns(std::chrono::milliseconds timeout)
{
    return OdxDeferredTeardowns::Instance().JoinAll(timeout);
}

AINNNodeDescription OndrixService::GetDescription()
{
    AINNNodeDescription description;
    description.set_name(ONDRIX_SERVICE);
    return description;
}

// Does no setup: the client id comes with a frame's context, so Process calls the other Init when
// the first frame arrives.
int32_t OndrixService::Init(const AIConfig& /*config*/, const std::vector<AIModelDescription>& /*models*/)
{
    ODX_LOGI("Enter.");
    return 0;
}

int32_t OndrixService::SetListener(std::shared_ptr<IAIListener> listener)
{
    ODX_LOGI("Enter.");
    if (listener == nullptr) {
        ODX_LOGE("%s is nullptr.", "listener");
        return OdxStatus::Failed();
    }
    // Waits for a Process in progress. The listener has to be set before the first frame, because
    // SetAlgoListener hands it to OndrixListener during Init and a later one is only stored.
    std::lock_guard<std::mutex> hostCall(hostCallMutex_);
    listener_ = std::move(listener);
    return 0;
}

std::vector<std::string> OndrixService::GetAllAlgoNames()
{
    std::vector<std::string> names;
    for (const OdxNodeContract& row : NodeTable()) {
        names.emplace_back(row.node);
    }
    return names;
}

// Sets up the client on its first frame. Without a client id, a proxy or an OndrixListener the
// whole Init fails, and as inited_ is set last, the next frame tries again. A node that cannot be
// created or initialised is only logged and left out of algoMap_; FindOrCreateAlgo tries it again
// when it is needed.
int32_t OndrixService::Init(AIContext& context)
{
    clientId_ = context.GetPara(keys::kClientId);
    if (clientId_.empty()) {
        ODX_LOGE("ClientId is empty.");
        return 3;
    }
    commonProxy_ = OdxCommonProxyMgr::GetInstance().CreateCommonProxy(clientId_);
    if (commonProxy_ == nullptr) {
        ODX_LOGE("commonProxy create failed.");
        return OdxStatus::Failed();
    }
    // Stored before the nodes are made, so that a node looking at the metadata during its own Init
    // finds this frame's values.
    UpdateMetadata(context);
    for (const char* tag : kFixedLogTags) {
        ApplyLogLevel(tag);
    }
    const AIConfig config = AIConfig::default_instance();
    const std::vector<AIModelDescription> models;
    // The nodes take this client's proxy, whichever client registered since.
    const OdxNodeBinding binding(commonProxy_);
    for (const auto& name : GetAllAlgoNames()) {
        auto node = AINNNodeFactory::GetInstance()->CreateNNNode(name);
        if (node == nullptr) {
            ODX_LOGW("Algo create failed, name is %s.", name.c_str());
            continue;
        }
        ApplyLogLevel(name.c_str());
        if (node->Init(config, models) != 0) {
            ODX_LOGW("Algo init failed, name is %s.", name.c_str());
            continue;
        }
        StoreAlgo(name, node);
    }
    // Comes after the loop, since the listener is given to the nodes found in algoMap_ at this
    // moment.
    if (SetAlgoListener() != 0) {
        ODX_LOGE("Set algo listener failed.");
        return OdxStatus::Failed();
    }
    inited_ = true;
    return 0;
}

OdxStatus OndrixService::SetAlgoListener()
{
    // The nodes share one listener object, so their results pass through its mutex one at a time.
    odxListener_ = std::shared_ptr<OndrixListener>(new (std::nothrow) OndrixListener(this, listener_));
    if (odxListener_ == nullptr) {
        ODX_LOGE("%s is nullptr.", "odxListener_");
        return OdxStatus::Failed();
    }
    // Works on a copy of the map, so algoMapLock_ is not held during calls into the nodes. A node
    // that refuses the listener is logged and stays in the map.
    for (const auto& entry : AlgoMapSnapshot()) {
        if (entry.second->SetListener(odxListener_) != 0) {
            ODX_LOGW("SetListener failed, algo name is %s.", entry.first.c_str());
        }
    }
    return OdxStatus::Ok();
}

void OndrixService::UpdateMetadata(const AIContext& context)
{
    if (commonProxy_ == nullptr) {
        return;
    }
    // Takes a full copy, overwrites the fields below and stores it back as one value. A parameter
    // absent from the context becomes 0 instead of keeping the previous frame's value, so a
    // last-frame mark does not carry over to the next frame. Fields not listed here keep what they
    // had.
    OdxMetadata m = commonProxy_->GetOdxMetadataSnapshot();
    auto read = [&context](const char* key) { return ParseInt(context.GetPara(key)); };
    m.inputType = read(keys::kInputType);
    m.processType = read(keys::kProcessType);
    m.imageWidth = read(keys::kImageWidth);
    m.imageHeight = read(keys::kImageHeight);
    m.imageAngle = read(keys::kImageAngle);
    m.imageFormat = read(keys::kImageFormat);
    m.imageStride = read(keys::kImageStride);
    m.frameNumber = read(keys::kFrameNumber);
    m.originalWidth = read(keys::kOriginalWidth);
    m.originalHeight = read(keys::kOriginalHeight);
    m.originalAngle = read(keys::kOriginalAngle);
    m.videoWidth = read(keys::kVideoWidth);
    m.videoHeight = read(keys::kVideoHeight);
    m.videoAngle = read(keys::kVideoAngle);
    m.refRemoveInputWidth = read(keys::kRefRemoveInputWidth);
    m.refRemoveInputHeight = read(keys::kRefRemoveInputHeight);
    m.refRemoveInputFormat = read(keys::kRefRemoveInputFormat);
    m.inputFrameIndex = read(keys::kInputFrameIndex);
    m.isLastFrame = read(keys::kIsLastFrame) != 0;
    m.isCoverImage = read(keys::kIsCoverImage) != 0;
    m.isSaving = read(keys::kIsSaving);
    m.bestMomentScene = read(keys::kBestMomentScene);
    m.livephotoVersion = read(keys::kLivephotoVersion);
    commonProxy_->SetOdxMetadata(m);
}

void OndrixService::UpdateMetadata(const AIConfig& config)
{
    // Items count by position, 0 for the input type and 1 for the process type, so a shorter
    // config changes nothing.
    if (commonProxy_ == nullptr || config.items_size() < 2) {
        return;
    }
    OdxMetadata m = commonProxy_->GetOdxMetadataSnapshot();
    m.inputType = static_cast<int32_t>(std::strtol(config.items(0).value().c_str(), nullptr, 10));
    m.processType = static_cast<int32_t>(std::strtol(config.items(1).value().c_str(), nullptr, 10));
    commonProxy_->SetOdxMetadata(m);
}

// The returned pointer shares ownership, so the node stays alive for the caller even if the map is
// emptied meanwhile.
std::shared_ptr<IAINNNode> OndrixService::GetAlgo(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(algoMapLock_);
    auto it = algoMap_.find(name);
    return it == algoMap_.end() ? nullptr : it->second;
}

void OndrixService::StoreAlgo(const std::string& name, std::shared_ptr<IAINNNode> node)
{
    std::lock_guard<std::mutex> lock(algoMapLock_);
    algoMap_[name] = std::move(node);
}

std::map<std::string, std::shared_ptr<IAINNNode>> OndrixService::AlgoMapSnapshot() const
{
    std::lock_guard<std::mutex> lock(algoMapLock_);
    return algoMap_;
}

// ---- Frame dispatch ----

int32_t OndrixService::Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout)
{
    ODX_LOGI("Enter.");
    // ProcessPooledFrame relies on this check when it reads inputs[0].
    if (inputs.empty() || outputs.empty()) {
        ODX_LOGE("Input or output data is empty.");
        return OdxStatus::Failed();
    }
    if (stopped_) {
        ODX_LOGW("Ondrix is stopped. Process cancelled.");
        return OdxStatus::Failed();
    }
    // Read before any metadata is touched, so a refused frame leaves the client as it was. An
    // absent value reads as 0 and takes the single-image path.
    const int32_t processType = ParseInt(context.GetPara(keys::kProcessType));
    if (processType < 0) {
        ODX_LOGE("processType %d is not a process type, frame refused.", static_cast<int>(processType));
        return OdxStatus::Failed();
    }
    // From here on host calls to this service run one at a time, which also keeps two first frames
    // from both running Init.
    std::lock_guard<std::mutex> hostCall(hostCallMutex_);
    if (!inited_ && Init(context) != 0) {
        ODX_LOGE("Algo Init failed.");
        return OdxStatus::Failed();
    }
    // Held until the frame is dispatched: UpdateMetadata rewrites the client's metadata and the
    // code below reads it through a pointer, so another host call for the same client must not
    // change it in between.
    const auto clientCall = commonProxy_->LockHostCalls();
    UpdateMetadata(context);
    const OdxMetadata& m = *commonProxy_->GetOdxMetadata();
    // Only processType 1 goes to the pool, and not for a cover image: processType 1 with
    // isCoverImage set is handled as a single image.
    if (m.processType != kProcessBestMoment || m.isCoverImage) {
        return ProcessSingleImage(context, inputs, outputs, timeout);
    }
    return ProcessPooledFrame(context, inputs, outputs, timeout);
}

OdxStatus OndrixService::ProcessSingleImage(AIContext& context, AITensorVec& inputs, AITensorVec& outputs,
                                            uint32_t timeout)
{
    ODX_LOGI("-----------enter single processing-----------");
    // The chain goes on after Process has returned, when the host may already reuse its input
    // buffers, so its steps work on copies.
    AITensorVec copies = CreateIonTensorVec(inputs);
    if (copies.empty()) {
        return OdxStatus::Failed();
    }
    // Stored before an analysis starts: a result may come back at once on another thread and start
    // a step that reads this data.
    SetSplitFlowData(copies, outputs, timeout);
    StartAnalyses(context, copies, outputs, timeout);
    return OdxStatus::Ok();
}

OdxStatus OndrixService::ProcessPooledFrame(AIContext& context, AITensorVec& inputs, AITensorVec& outputs,
                                            uint32_t timeout)
{
    SetSplitFlowData(inputs, outputs, timeout);
    const OdxMetadata& m = *commonProxy_->GetOdxMetadata();
    // The tracker decides before a pool buffer is spent on the frame. It gets the frame number
    // parsed in 64 bits, not the int32 value that went into the metadata.
    auto verdict = commonProxy_->GetCaptureTracker()->OnPooledFrame(
        std::strtoll(context.GetPara(keys::kFrameNumber).c_str(), nullptr, 10), m.isLastFrame,
        UsesLowerFrequency(context));
    if (!verdict.accepted) {
        // A refused frame can still be the one that closes its capture.
        EndCaptureAt(context, verdict);
        return OdxStatus::Failed();
    }
    FrameInfo info{static_cast<uint32_t>(m.frameNumber), static_cast<uint32_t>(m.imageWidth),
                   static_cast<uint32_t>(m.imageHeight), m.imageFormat};
    PublicBufMgr* pool = commonProxy_->GetPublicBufMgr();
    auto buf = pool->PrepareFrameBuf(info);
    if (buf == nullptr || buf->tensor == nullptr) {
        ODX_LOGE("ShareImageBuf create failed.");
        RefusePooledFrame(context, verdict);
        return OdxStatus::Failed();
    }
    // Only the first input is pooled. The buffer is published after a complete copy and discarded
    // after a failed one, so the analyses are not started on a half-filled frame.
    if (CopyInputData(inputs[0], buf->tensor) != 0) {
        pool->DiscardFrameBuf(info, buf);
        RefusePooledFrame(context, verdict);
        return OdxStatus::Failed();
    }
    pool->PublishFrameBuf(buf);
    AITensorVec pooled{buf->tensor};
    StartAnalyses(context, pooled, outputs, timeout);
    return OdxStatus::Ok();
}

void OndrixService::RefusePooledFrame(const AIContext& context, OdxCaptureTracker::FrameVerdict& verdict)
{
    // The tracker had accepted this frame, so that is taken back first; EndCaptureAt then goes by
    // the verdict as Withdraw leaves it.
    commonProxy_->GetCaptureTracker()->Withdraw(verdict);
    EndCaptureAt(context, verdict);
}

void OndrixService::EndCaptureAt(const AIContext& context, const OdxCaptureTracker::FrameVerdict& verdict)
{
    if (!verdict.closesCapture) {
        return;
    }
    if (verdict.framesTaken == 0) {
        // Nothing of it reached the analyses (every Process of it returned 1): there is
        // nothing to rate, and a rating would name frames that were refused.
        ODX_LOGW("Capture ends with none of its frames taken: no result.");
        return;
    }
    // Looked up without creating it: a node made now would have seen none of the capture's frames.
    auto bestMoment = GetAlgo(ODX_BEST_MOMENT_ALGO);
    if (bestMoment == nullptr) {
        return;
    }
    // The frame that was to end the capture could not be taken: the capture still ends,
    // at the last frame that came, and is rated on what came.
    ODX_LOGW("Capture ends at frame %u, its last frame was refused.", verdict.lastFrameNumber);
    // A copy, so the host's context keeps its own frame number. If the verdict names 29 as the
    // last frame, the node gets frame number 29, the last-frame mark and no tensors.
    AIContext ending(context);
    ending.AddPara(keys::kFrameNumber, std::to_string(verdict.lastFrameNumber));
    ending.AddPara(keys::kIsLastFrame, "1");
    AITensorVec none;
    if (bestMoment->Process(ending, none, none, 0) != 0) {
        ODX_LOGW("Algo process failed, name is %s.", ODX_BEST_MOMENT_ALGO);
    }
}

// Picks the nodes for the current frame from the metadata Process has just stored. After a stop
// the list is empty, and AlgoProcess then calls no node and reports success.
std::vector<std::string> OndrixService::SplitFlowAlgoEnable(const AIContext& context)
{
    std::vector<std::string> names;
    if (stopped_) {
        ODX_LOGW("Ondrix is stopped. Process cancelled.");
        return names;
    }
    if (commonProxy_ == nullptr) {
        return names;
    }
    const OdxMetadata& m = *commonProxy_->GetOdxMetadata();
    ODX_LOGD("-----------OdxMetadata.processType: %d-----------", m.processType);
    const OdxFrameRoute route = FrameRouteOf(m);
    if (route == OdxFrameRoute::kPeopleCapture || route == OdxFrameRoute::kPetCapture) {
        // The capture's sampling, as its first frame fixed it.
        const OdxCaptureTracker* tracker = commonProxy_->GetCaptureTracker();
        const bool lowerFrequency = tracker->UsesLowerFrequency(tracker->CurrentCapture(), UsesLowerFrequency(context));
        SelectBestMomentAlgo(names, PeopleFrameInterval(lowerFrequency));
    } else {
        names = NodesForFrame(route, m.frameNumber, 0);
    }
    return names;
}

// Uses the interval kept in the service instead of one worked out for the capture.
void OndrixService::SelectBestMomentAlgo(std::vector<std::string>& names)
{
    SelectBestMomentAlgo(names, frameInterval_);
}

// Appends to names without clearing it first. The caller has to make sure that commonProxy_ is
// set.
void OndrixService::SelectBestMomentAlgo(std::vector<std::string>& names, int32_t peopleInterval)
{
    const OdxMetadata& m = *commonProxy_->GetOdxMetadata();
    // A capture of people samples its analyses on its own interval (every fourth frame at
    // the lower frequency); a pet capture always on every third frame.
    const OdxFrameRoute route = m.bestMomentScene != 0 ? OdxFrameRoute::kPetCapture : OdxFrameRoute::kPeopleCapture;
    for (std::string& name : NodesForFrame(route, m.frameNumber, peopleInterval)) {
        names.push_back(std::move(name));
    }
}

std::shared_ptr<IAINNNode> OndrixService::FindOrCreateAlgo(const std::string& name)
{
    // A node that failed during Init gets another try here whenever a frame or a chain step asks
    // for it. The second lookup fetches what CreateAlgo stored.
    if (GetAlgo(name) == nullptr && CreateAlgo(name) != 0) {
        ODX_LOGW("Cannot find algo, name is %s.", name.c_str());
        return nullptr;
    }
    auto node = GetAlgo(name);
    if (node == nullptr) {
        ODX_LOGW("Algo is null, name is %s.", name.c_str());
    }
    return node;
}

// Failed when a node of the frame's path is missing or did not take the frame (each is
// logged by name); the others have it all the same.
OdxStatus OndrixService::AlgoProcess(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout)
{
    OdxStatus outcome = OdxStatus::Ok();
    // The nodes are called in list order on the calling thread and share the same tensors; a
    // failure is remembered and the next node still gets its turn.
    for (const auto& name : SplitFlowAlgoEnable(context)) {
        auto node = FindOrCreateAlgo(name);
        if (node == nullptr) {
            outcome = OdxStatus::Failed();
            continue;
        }
        if (node->Process(context, inputs, outputs, timeout) != 0) {
            ODX_LOGW("Algo process failed, name is %s.", name.c_str());
            outcome = OdxStatus::Failed();
        }
    }
    return outcome;
}

void OndrixService::StartAnalyses(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout)
{
    // The frame is taken once it is here (pooled, counted by its capture): a node that did
    // not take it changes nothing of what the host is told.
    if (!AlgoProcess(context, inputs, outputs, timeout).IsOk()) {
        ODX_LOGD("Not every analysis took the frame, the others go on.");
    }
}

// The lock covers only the lookup, so creating and initialising a node does not hold up GetAlgo on
// another thread. A node whose Init fails is not stored.
OdxStatus OndrixService::CreateAlgo(const std::string& name)
{
    {
        std::lock_guard<std::mutex> lock(algoMapLock_);
        if (algoMap_.count(name) != 0) {
            return OdxStatus::Ok();
        }
    }
    const AIConfig config = AIConfig::default_instance();
    const OdxNodeBinding binding(commonProxy_);
    auto node = AINNNodeFactory::GetInstance()->CreateNNNode(name);
    if (node == nullptr) {
        ODX_LOGW("Algo create failed, name is %s.", name.c_str());
        return OdxStatus::Failed();
    }
    if (node->Init(config, std::vector<AIModelDescription>()) != 0) {
        ODX_LOGW("Algo init failed, name is %s.", name.c_str());
        return OdxStatus::Failed();
    }
    StoreAlgo(name, node);
    return OdxStatus::Ok();
}

// All or nothing: one input that cannot be copied gives an empty vector, which ProcessSingleImage
// takes as failure, so the chain does not start with part of its images.
AITensorVec OndrixService::CreateIonTensorVec(const AITensorVec& inputs)
{
    AITensorVec copies;
    for (const auto& input : inputs) {
        auto source = std::dynamic_pointer_cast<AINeuralNetworkBuffer>(input);
        auto tensor = AITensorFactory::GetInstance()->CreateTensor("AINeuralNetworkIonBuffer");
        if (tensor == nullptr) {
            ODX_LOGE("%s is nullptr.", "tensor");
            return AITensorVec();
        }
        if (source == nullptr) {
            ODX_LOGE("Input or output tensor is null.");
            return AITensorVec();
        }
        // Takes size and shape from the source, because CopyInputData needs matching sizes and the
        // nodes need the dimensions of the host's image.
        auto description = AINeuralNetworkBuffer::GetDescription(
            std::to_string(source->GetSize()), "0", std::to_string(source->GetNumber()),
            std::to_string(source->GetChannel()), std::to_string(source->GetHeight()),
            std::to_string(source->GetWidth()));
        if (!tensor->Init(description)) {
            ODX_LOGE("Init tensor failed.");
            return AITensorVec();
        }
        if (CopyInputData(input, tensor) != 0) {
            return AITensorVec();
        }
        copies.push_back(tensor);
    }
    return copies;
}

// Succeeds only between buffers of equal size. With a destination of 100 bytes, a source of 80 is
// refused by the size check, while one of 120 passes it and is refused by memcpy_s, as its count
// exceeds the destination.
OdxStatus OndrixService::CopyInputData(const std::shared_ptr<IAITensor>& source,
                                       const std::shared_ptr<IAITensor>& destination)
{
    auto src = std::dynamic_pointer_cast<AISimpleTensor>(source);
    auto dst = std::dynamic_pointer_cast<AISimpleTensor>(destination);
    if (src == nullptr || dst == nullptr) {
        ODX_LOGE("Input or output tensor is null.");
        return OdxStatus::Failed();
    }
    if (src->GetBuffer() == nullptr || dst->GetBuffer() == nullptr || src->GetSize() < dst->GetSize()) {
        ODX_LOGE("Tensor param is invalid.");
        return OdxStatus::Failed();
    }
    if (memcpy_s(dst->GetBuffer(), dst->GetSize(), src->GetBuffer(), src->GetSize()) != 0) {
        ODX_LOGE_CV("memcpy_s failed!");
        return OdxStatus::Failed();
    }
    return OdxStatus::Ok();
}

// Holds one set of tensors and replaces the previous one. The vectors share ownership, so the
// tensors outlive Process until a result has gone to the host or another frame comes.
void OndrixService::SetSplitFlowData(const AITensorVec& inputs, const AITensorVec& outputs, uint32_t timeout)
{
    std::lock_guard<std::mutex> lock(sfInfoLock_);
    sfInputs_ = inputs;
    sfOutputs_ = outputs;
    sfTimeout_ = timeout;
}

// Runs after a result has gone to the host and on destruction. Dropping the references lets the
// copied images be freed once no node holds them.
void OndrixService::ClearSplitFlowData()
{
    std::lock_guard<std::mutex> lock(sfInfoLock_);
    sfInputs_.clear();
    sfOutputs_.clear();
    sfTimeout_ = 0;
}

// ---- Single-image chain ----

OdxStatus OndrixService::SplitFlowAlgoSwitch(const AIContext& context, bool& notify)
{
    // Returns that do not touch notify rely on the caller having set it to true, which makes the
    // listener pass the result on to the host.
    if (stopped_) {
        ODX_LOGW("Ondrix is stopped. Process cancelled.");
        return OdxStatus::Failed();
    }
    const std::string stageText = context.GetPara(kChainStageKey);
    // A result without a stage parameter is not part of the chain and goes to the host as it is.
    const ChainStep* step = stageText.empty() ? nullptr : ChainStepOfStage(std::strtol(stageText.c_str(), nullptr, 10));
    OdxStatus result = OdxStatus::Ok();
    if (step == nullptr) {
        notify = true;
    } else {
        result = SwitchNextAlgo(context, step->flagKey, step->nextAlgo, notify);
    }
    ODX_LOGD("-----------notify: %d-----------", notify ? 1 : 0);
    return result;
}

OdxStatus OndrixService::SwitchNextAlgo(const AIContext& context, const std::string& flagKey,
                                        const std::string& nextAlgo, bool& notify)
{
    if (stopped_) {
        ODX_LOGW("Ondrix is stopped. Process cancelled.");
        return OdxStatus::Failed();
    }
    const std::string flag = context.GetPara(flagKey);
    // A stage reported without its flag breaks the chain: notify is left alone and the host is
    // told of the failure.
    if (flag.empty()) {
        ODX_LOGW("param is empty. Process cancelled.");
        return OdxStatus::Failed();
    }
    if (ParseInt(flag) == 1) {
        // notify is cleared only once the step has started, so a failed start here is reported to
        // the host.
        if (SingleAlgoProcess(nextAlgo) != 0) {
            ODX_LOGW("Algo process failed, name is %s.", nextAlgo.c_str());
            return OdxStatus::Failed();
        }
        notify = false;
        ODX_LOGD("-----------%s-----------", flagKey.c_str());
        return OdxStatus::Ok();
    }
    // The flag was not 1. At stages 0 and 1 the chain ends and the host gets the result as a
    // success; at stage 2, object detection, person removal runs in place of reflection removal.
    if (ParseInt(context.GetPara(kChainStageKey)) == 2) {
        // The chain's last step: a failure to start it is logged where it happens and ends the
        // chain as its start would.
        if (!SingleAlgoProcess(ODX_REMOVE_PERSON_ALGO).IsOk()) {
            ODX_LOGD("Person removal did not start.");
        }
        notify = false;
    }
    return OdxStatus::Ok();
}

// Rebuilds the parameters of a later step from the client's metadata, since the context of the
// host's Process call is not kept. What is not added here, the frame number for one, does not
// reach that step.
AIContext OndrixService::BuildChainContext() const
{
    const OdxMetadata m = commonProxy_->GetOdxMetadataSnapshot();  // on the result listener's thread
    // Written as unsigned, so a negative field comes out large: -1 becomes 4294967295.
    auto text = [](int32_t value) { return std::to_string(static_cast<uint32_t>(value)); };
    AIContext context;
    context.AddPara(keys::kInputType, text(m.inputType));
    context.AddPara(keys::kImageWidth, text(m.imageWidth));
    context.AddPara(keys::kImageHeight, text(m.imageHeight));
    context.AddPara(keys::kImageAngle, text(m.imageAngle));
    context.AddPara(keys::kImageFormat, text(m.imageFormat));
    context.AddPara(keys::kImageStride, text(m.imageWidth));
    context.AddPara(keys::kVideoWidth, text(m.videoWidth));
    context.AddPara(keys::kVideoHeight, text(m.videoHeight));
    context.AddPara(keys::kVideoAngle, text(m.videoAngle));
    context.AddPara(keys::kRefRemoveInputWidth, text(m.refRemoveInputWidth));
    context.AddPara(keys::kRefRemoveInputHeight, text(m.refRemoveInputHeight));
    context.AddPara(keys::kRefRemoveInputFormat, text(m.refRemoveInputFormat));
    context.AddPara(keys::kPasserbyRemoveProcessStage, "1");
    context.AddPara(keys::kInputFrameIndex, text(m.inputFrameIndex));
    context.AddPara(keys::kIsSaving, text(m.isSaving));
    context.AddPara(keys::kLivephotoVersion, text(m.livephotoVersion));
    return context;
}

// Starts one later step on the tensors kept by SetSplitFlowData. It is reached from OnProcessDone,
// so the reporting thread stays in here until the node's Process returns.
OdxStatus OndrixService::SingleAlgoProcess(const std::string& name)
{
    if (stopped_) {
        ODX_LOGW("Ondrix is stopped. Process cancelled.");
        return OdxStatus::Failed();
    }
    auto node = FindOrCreateAlgo(name);
    if (node == nullptr || commonProxy_ == nullptr) {
        return OdxStatus::Failed();
    }
    AIContext context = BuildChainContext();
    AITensorVec inputs;
    AITensorVec outputs;
    uint32_t timeout = 0;
    {
        // Copied under the lock and used outside it: the node runs without sfInfoLock_ held and
        // keeps its tensors even if ClearSplitFlowData runs meanwhile.
        std::lock_guard<std::mutex> lock(sfInfoLock_);
        inputs = sfInputs_;
        outputs = sfOutputs_;
        timeout = sfTimeout_;
    }
    if (node->Process(context, inputs, outputs, timeout) != 0) {
        ODX_LOGW("Algo process failed, name is %s.", name.c_str());
        return OdxStatus::Failed();
    }
    return OdxStatus::Ok();
}

}  // namespace norvi

extern "C" int32_t GetProperty(const char* name, char* value)
{
    if (name == nullptr || value == nullptr) {
        return norvi::OdxStatus::Invalid();
    }
    // The limit equals kOndrixPropertyLength, the buffer size asked of a host, and
    // kPropertyLength, the buffer in ApplyLogLevel. The three have to change together, or a
    // caller's buffer could be overrun.
    return GetParameter(name, "", value, 92);
}
