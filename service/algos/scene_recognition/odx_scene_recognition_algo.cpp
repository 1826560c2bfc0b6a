/*
 * Sends one image per call to the scene model client and keeps what is needed to interpret the
 * answer later. Init has to come first, since SetListener and Process refuse to work without a
 * client. Process notes the capture against the first output buffer before sending, and the model
 * listener takes that note back through TakeCaptureOfAnswer. The outstanding requests and the last
 * scenes are independent, so each has its own mutex and no method here holds both.
 */
#include "algos/scene_recognition/odx_scene_recognition_algo.h"

#include <algorithm>
#include <climits>
#include <new>

#include "algos/common/odx_model_algo_types.h"
#include "algos/scene_recognition/odx_scene_recognition_listener.h"
#include "common/ainnnode_registerar.h"
#include "common/odx_common_proxy_mgr.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "common/odx_status.h"
#include "ondrix_constants.h"

namespace norvi {
namespace {

const OdxModelNodeValues kSceneRecognitionValues{OdxSceneRecognitionAlgo::kLogTag,
                                                 OdxSceneRecognitionAlgo::kServiceType, "Input size is 0.",
                                                 "Failed to process.", false};

// The service reads the sensor that took the frame from its configuration.
constexpr const char* kSensorPositionItem = keys::kSensorPosition;
constexpr const char* kSensorPosition = "0";

// Constructed during static initialisation, so the description and creator are handed over before
// any node exists; GetDescription must therefore work without one.
AINNNodeRegisterar g_sceneRecognitionRegisterar(OdxSceneRecognitionAlgo::GetDescription(),
                                                NNNode_OdxSceneRecognitionAlgo_Creator);

}  // namespace

std::shared_ptr<IAINNNode> NNNode_OdxSceneRecognitionAlgo_Creator()
{
    // If the node cannot be allocated, the returned pointer holds null instead of an exception
    // being thrown.
    return std::shared_ptr<IAINNNode>(new (std::nothrow) OdxSceneRecognitionAlgo());
}

OdxSceneRecognitionAlgo::OdxSceneRecognitionAlgo() : OdxModelAlgoBase(kSceneRecognitionValues)
{
    ODX_LOGI("Enter.");
}

OdxSceneRecognitionAlgo::~OdxSceneRecognitionAlgo()
{
    // Done in this destructor because the request list, last scenes and their mutexes are
    // destroyed before the base destructor runs, and the answer listener uses them.
    ReleaseModelClient();
}

AINNNodeDescription OdxSceneRecognitionAlgo::GetDescription()
{
    AINNNodeDescription description;
    description.set_name(ODX_SCENE_RECOGNITION_ALGO);
    return description;
}

std::shared_ptr<OdxDetachableListener> OdxSceneRecognitionAlgo::CreateModelListener()
{
    // The listener gets a plain pointer and does not keep the node alive; its Detach has to clear
    // that pointer before the node is gone.
    return std::shared_ptr<OdxDetachableListener>(new (std::nothrow) SceneRecognitionListener(this));
}

int32_t OdxSceneRecognitionAlgo::Init(const AIConfig& /*config*/, const std::vector<AIModelDescription>& models)
{
    // A client that is already there ends the call with success, and neither the configuration nor
    // the listener is applied again.
    if (client_ != nullptr) {
        ODX_LOGW("Algo has inited.");
        return 0;
    }
    const bool created = CreateModelClient();
    commonProxy_ = OdxCommonProxyMgr::GetInstance().GetBoundCommonProxy();
    if (!created || commonProxy_ == nullptr) {
        ODX_LOGE("Client create failed.");
        return OdxStatus::Failed();
    }
    // A copy, so the added item does not reach the shared default instance.
    AIConfig config = AIConfig::default_instance();
    AIConfigItem* item = config.add_items();
    item->set_name(kSensorPositionItem);
    item->set_value(kSensorPosition);
    if (client_->Init(config, models) != 0) {
        ODX_LOGE("Init failed.");
        return OdxStatus::Failed();
    }
    // The listener is attached only after the client accepted its configuration, and the outcome
    // of this step becomes the result of Init.
    return client_->SetListener(modelListener_);
}

int32_t OdxSceneRecognitionAlgo::SetListener(std::shared_ptr<IAIListener> listener)
{
    if (client_ == nullptr) {
        ODX_LOGE("Algo isn't inited.");
        return OdxStatus::Failed();
    }
    // The host's listener stays with the node. The client reports to modelListener_, which fetches
    // the host's one through the node when it has something to tell.
    KeepListener(std::move(listener));
    return 0;
}

int32_t OdxSceneRecognitionAlgo::Process(AIContext& context, AITensorVec& inputs, AITensorVec& /*outputs*/,
                                         uint32_t timeout)
{
    if (client_ == nullptr) {
        ODX_LOGE("Algo isn't inited.");
        return OdxStatus::Failed();
    }
    // A list whose first slot is empty has no image to send either.
    if (inputs.empty() || inputs[0] == nullptr) {
        ODX_LOGE("Input size is 0.");
        return OdxStatus::Failed();
    }
    // Further inputs are ignored; the model gets a single image.
    AITensorVec modelInputs{inputs[0]};
    AITensorVec modelOutputs = CreateOutputTensorVec();
    // A plain cast would turn large values negative: 3000000000 is sent as 2147483647.
    const int32_t clientTimeout =
        timeout > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(timeout);
    // Remembered before the call: the answer may arrive before it returns.
    const OdxCaptureId capture = CaptureOfRequest(context);
    RememberCapture(modelOutputs, capture);
    const int32_t result = client_->Process(context, modelInputs, modelOutputs, clientTimeout);
    if (result != 0 && capture != kNoCapture) {
        ForgetRequest(modelOutputs);  // refused: no answer will come
    }
    return result;
}

OdxCaptureId OdxSceneRecognitionAlgo::CaptureOfRequest(const AIContext& context) const
{
    if (commonProxy_ == nullptr) {
        return kNoCapture;
    }
    // One snapshot serves both tests, so they cannot see two different states of the metadata.
    const OdxMetadata metadata = commonProxy_->GetOdxMetadataSnapshot();
    if (metadata.processType != ODX_PROCESS_BEST_MOMENT || metadata.isCoverImage) {
        return kNoCapture;  // a single image belongs to no capture
    }
    const int32_t frameNumber = ParseInt32Para(context, keys::kFrameNumber);
    // Negative numbers are sorted out before the cast, which would turn -1 into frame 4294967295.
    return frameNumber < 0 ? kNoCapture
                           : commonProxy_->GetCaptureTracker()->CaptureOfFrame(static_cast<uint32_t>(frameNumber));
}

void OdxSceneRecognitionAlgo::RememberCapture(const AITensorVec& outputs, OdxCaptureId capture)
{
    if (capture == kNoCapture || outputs.empty() || outputs[0] == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(requestsMutex_);
    // Requests whose buffer the service let go of will never be answered.
    captureRequests_.erase(std::remove_if(captureRequests_.begin(), captureRequests_.end(),
                                          [](const CaptureRequest& r) { return r.answerBuffer.expired(); }),
                           captureRequests_.end());
    // New requests go to the back, so the front is the oldest. With 75 still remembered, the first
    // is dropped and the list stays at 75.
    if (captureRequests_.size() >= kRememberedRequests) {
        captureRequests_.erase(captureRequests_.begin());
    }
    // Stored as a weak pointer: the list must not keep the buffer alive, or the expiry test above
    // would never find an abandoned request.
    captureRequests_.push_back(CaptureRequest{outputs[0], capture});
}

void OdxSceneRecognitionAlgo::ForgetRequest(const AITensorVec& outputs)
{
    (void)TakeCaptureOfAnswer(outputs);
}

OdxCaptureId OdxSceneRecognitionAlgo::TakeCaptureOfAnswer(const AITensorVec& outputs)
{
    if (outputs.empty() || outputs[0] == nullptr) {
        return kNoCapture;
    }
    std::lock_guard<std::mutex> lock(requestsMutex_);
    // Matches by buffer identity, not content. An expired entry locks to null and cannot match,
    // since outputs[0] was checked above.
    auto it = std::find_if(captureRequests_.begin(), captureRequests_.end(),
                           [&outputs](const CaptureRequest& r) { return r.answerBuffer.lock() == outputs[0]; });
    if (it == captureRequests_.end()) {
        return kNoCapture;
    }
    // Copied out first because erasing invalidates the iterator. Once erased, a second lookup with
    // the same buffer gives kNoCapture.
    const OdxCaptureId capture = it->capture;
    captureRequests_.erase(it);
    return capture;
}

void OdxSceneRecognitionAlgo::AddConfigToContext(AIContext& /*modelContext*/) {}

AITensorVec OdxSceneRecognitionAlgo::CreateOutputTensorVec()
{
    AITensorVec outputs;
    for (uint32_t i = 0; i < kOutputCount; ++i) {
        // DecodeScenes rejects an answer unless both buffers have exactly this size, although it
        // reads labels from the first one only.
        outputs.push_back(CreateNeuralNetworkBuffer(TensorDimension{1, 1, 1, kOutputBytes}));
    }
    return outputs;
}

std::vector<SceneLabel> OdxSceneRecognitionAlgo::GetLastScenes()
{
    std::lock_guard<std::mutex> lock(lastScenesMutex_);
    // Returns a copy made under the lock, so the caller can read it while another answer replaces
    // the list.
    return lastScenes_;
}

void OdxSceneRecognitionAlgo::SetLastScenes(const std::vector<SceneLabel>& scenes)
{
    std::lock_guard<std::mutex> lock(lastScenesMutex_);
    lastScenes_ = scenes;
}

}  // namespace norvi
