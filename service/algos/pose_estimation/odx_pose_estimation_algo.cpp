#include "algos/pose_estimation/odx_pose_estimation_algo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "ai_securec.h"
#include "algos/common/odx_frame_sampling.h"
#include "algos/pose_estimation/odx_pose_estimation_listener.h"
#include "algos/pose_estimation/pose_estimation_event_listner.h"
#include "common/ainnnode_registerar.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "common/odx_publicbuf_mgr.h"
#include "ondrix_constants.h"
#include "statinfo/odx_capture_scope.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

const OdxModelNodeValues kPoseValues{OdxPoseEstimationAlgo::kLogTag, OdxPoseEstimationAlgo::kServiceType,
                                     "Input is empty.", "Process fail.", true};
const OdxEventDrivenValues kPoseEventValues{ODX_POSE_ESTIMATION_ALGO, "Algo isn't inited."};

// A box counts for the main person only when its centre lies within this margin's inside.
constexpr float kCentreMin = 0.1f;
constexpr float kCentreMax = 0.9f;
// A person whose centre moved less than this since the last frame is still the same one.
constexpr float kSamePersonDistance = 0.1f;
// Frames in a row the followed person may be other than the largest before the largest wins.
constexpr int32_t kMaxSwitchCount = 2;
constexpr float kArgMaxStart = -1000.0f;

AINNNodeRegisterar g_poseEstimationRegisterar(OdxPoseEstimationAlgo::GetDescription(),
                                              NNNode_OdxPoseEstimationAlgo_Creator);

float CenterX(const DetectionBox& box)
{
    return (box.left + box.right) * 0.5f;
}

bool IsFinite(const DetectionBox& box)
{
    return std::isfinite(box.left) && std::isfinite(box.top) && std::isfinite(box.right) && std::isfinite(box.bottom);
}

// trunc(v * side * 0.5) for a normalised coordinate v, that is half the pixel position, so
// that doubling it gives an even number. v is held to the image (0..1), which the crop
// formula guarantees for boxes inside the image and keeps boxes outside it from leaving
// the int32 range.
int32_t HalfPixels(float v, float side)
{
    if (!(v > 0.0f)) {
        v = 0.0f;
    } else if (v > 1.0f) {
        v = 1.0f;
    }
    return static_cast<int32_t>(std::trunc(v * side * 0.5f));
}

bool FitsPoolSide(int32_t side)
{
    return static_cast<uint32_t>(side) <= PublicBufMgr::kMaxFrameSide;
}

// Bytes of a 4:2:0 frame of the size, as the pool and the host buffers count them.
uint64_t Yuv420Bytes(uint32_t width, uint32_t height)
{
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 3U / 2U;
}

std::string JoinBbox(const std::vector<int32_t>& bbox)
{
    std::string text;
    for (size_t i = 0; i < bbox.size(); ++i) {
        text += (i == 0 ? "" : ",") + std::to_string(bbox[i]);
    }
    return text;
}

}  // namespace

std::shared_ptr<IAINNNode> NNNode_OdxPoseEstimationAlgo_Creator()
{
    return std::shared_ptr<IAINNNode>(new (std::nothrow) OdxPoseEstimationAlgo());
}

OdxPoseEstimationAlgo::OdxPoseEstimationAlgo() : OdxEventDrivenAlgoBase(kPoseValues, kPoseEventValues) {}

OdxPoseEstimationAlgo::~OdxPoseEstimationAlgo()
{
    ReleaseEventDrivenNode();
}

AINNNodeDescription OdxPoseEstimationAlgo::GetDescription()
{
    AINNNodeDescription description;
    description.set_name(ODX_POSE_ESTIMATION_ALGO);
    return description;
}

std::shared_ptr<OdxDetachableListener> OdxPoseEstimationAlgo::CreateModelListener()
{
    return std::shared_ptr<OdxDetachableListener>(new (std::nothrow) PoseEstimationListener(this));
}

const char* OdxPoseEstimationAlgo::GivenUpAnalysis(const OdxPendingRequest& /*request*/) const
{
    return events::kActionsDone;
}

std::shared_ptr<OdxEventDrivenListener> OdxPoseEstimationAlgo::CreateEventListener()
{
    return std::shared_ptr<OdxEventDrivenListener>(new (std::nothrow) PoseEstimationEventListner(this));
}

void OdxPoseEstimationAlgo::ResetFrameState()
{
    {
        std::lock_guard<std::mutex> lock(frameMutex_);
        frameSeen_ = false;
        imageWidth_ = 0;
        imageHeight_ = 0;
        imageFormat_.clear();
        frameStep_ = kFrameStep;
    }
    std::lock_guard<std::mutex> lock(cropMutex_);
    objectBbox_.clear();
}

int32_t OdxPoseEstimationAlgo::Process(AIContext& context, AITensorVec& /*inputs*/, AITensorVec& /*outputs*/,
                                       uint32_t /*timeout*/)
{
    if (!CheckInited()) {
        return OdxStatus::Failed();
    }
    ODX_LOGD("FrameNumber: %d.", static_cast<int>(ParseInt32Para(context, keys::kFrameNumber)));
    std::lock_guard<std::mutex> lock(frameMutex_);
    frameSeen_ = true;
    imageFormat_ = context.GetPara(keys::kImageFormat);
    imageWidth_ = ParseInt32Para(context, keys::kImageWidth);
    imageHeight_ = ParseInt32Para(context, keys::kImageHeight);
    frameStep_ = PeopleFrameInterval(context);
    return 0;
}

OdxPoseEstimationAlgo::FrameParameters OdxPoseEstimationAlgo::CurrentFrame()
{
    std::lock_guard<std::mutex> lock(frameMutex_);
    return FrameParameters{imageWidth_, imageHeight_, imageFormat_, frameStep_};
}

OdxPoseEstimationAlgo::FrameParameters OdxPoseEstimationAlgo::ParametersOfFrame(uint32_t frameNumber)
{
    // The service runs this node after object detection: the object answer of a client's
    // first frame can come before this node's Process has seen that frame. The pooled
    // frame's size and format then stand in for it until that Process runs.
    const std::optional<FrameInfo> pooled = PooledFrameInfo(frameNumber);
    std::lock_guard<std::mutex> lock(frameMutex_);
    if (!frameSeen_ && pooled.has_value()) {
        imageWidth_ = static_cast<int32_t>(pooled->width);
        imageHeight_ = static_cast<int32_t>(pooled->height);
        imageFormat_ = std::to_string(pooled->format);
    }
    return FrameParameters{imageWidth_, imageHeight_, imageFormat_, frameStep_};
}

int32_t OdxPoseEstimationAlgo::CaptureStep(OdxCaptureId capture, const FrameParameters& frame) const
{
    if (commonProxy_ == nullptr) {
        return frame.step;
    }
    return PeopleFrameInterval(
        commonProxy_->GetCaptureTracker()->UsesLowerFrequency(capture, frame.step == kLowerFreqFrameInterval));
}

OdxStatus OdxPoseEstimationAlgo::OnFrameEvent(const OdxFrameEvent& event)
{
    const int32_t frameNumber = event.ClampedFrameNumber();
    // One view of the frame parameters for the whole request, so that the sampling, the
    // input buffer and the model context agree even when the next frame's Process runs
    // meanwhile.
    const auto frameId = static_cast<uint32_t>(frameNumber);
    const FrameParameters frame = ParametersOfFrame(frameId);
    OdxPendingRequest request;
    request.frameNumber = frameId;
    request.capture = CaptureOfEventFrame(event, frameId);
    // Only the sampled frames of a capture of people, on the capture's own grid: the boxes
    // of a pet capture's frames set off no pose (and so no action) analysis.
    if (event.Capture() == EventCapture::kPets || frameNumber % CaptureStep(request.capture, frame) != 0) {
        return OdxStatus::Ok();
    }
    if (!CheckInited()) {
        return OdxStatus::Failed();
    }
    if (frame.width == 0 || frame.height == 0) {
        return OdxStatus::Failed();
    }
    // The crop comes from the objects of the frame's own capture, not from whichever
    // capture or client filed the newest boxes.
    OdxCaptureScope scope(request.capture);
    AITensorVec inputs = CreateInputTensorVec(frameNumber, frame);
    AITensorVec outputs = CreateOutputTensorVec();
    if (inputs.empty()) {
        ODX_LOGW("Get input tensor fail.");
        // Announced all the same, so that the frame is not waited for; a bus that cannot
        // take the event logs why.
        AnnounceFrame(kDoneEvent, request).IgnoreError();
        return OdxStatus::Failed();
    }
    AIContext modelContext;
    FillModelContext(modelContext, frame);
    // Only 1 refuses the request; SubmitRequest then withdraws this frame's entry.
    return SubmitRequest(request, modelContext, inputs, outputs, kRequestTimeout) == 1 ? OdxStatus::Failed()
                                                                                       : OdxStatus::Ok();
}

void OdxPoseEstimationAlgo::AddConfigToContext(AIContext& modelContext)
{
    FillModelContext(modelContext, CurrentFrame());
}

void OdxPoseEstimationAlgo::FillModelContext(AIContext& modelContext, const FrameParameters& frame)
{
    modelContext.AddPara(keys::kImageWidth, std::to_string(frame.width));
    modelContext.AddPara(keys::kImageHeight, std::to_string(frame.height));
    modelContext.AddPara(keys::kImageFormat, frame.format);
    modelContext.AddPara(keys::kModelFreq, "High");
    const std::vector<int32_t> bbox = GetObjectBbox();
    if (bbox.size() != 4) {
        return;
    }
    ODX_LOGD("Use object bbox: %d, %d, %d, %d.", bbox[0], bbox[1], bbox[2], bbox[3]);
    modelContext.AddPara(keys::kPoseUseObjectBbox, "1");
    modelContext.AddPara(keys::kObjectBbox, JoinBbox(bbox));
    modelContext.AddPara(keys::kObjectBboxLeft, std::to_string(bbox[0]));
    modelContext.AddPara(keys::kObjectBboxTop, std::to_string(bbox[1]));
    modelContext.AddPara(keys::kObjectBboxWidth, std::to_string(bbox[2]));
    modelContext.AddPara(keys::kObjectBboxHeight, std::to_string(bbox[3]));
}

AIContext OdxPoseEstimationAlgo::ConvertAIConfig(const AIContext& context)
{
    AIContext converted;
    for (const char* key :
         {keys::kImageWidth, keys::kImageHeight, keys::kImageFormat, keys::kImageStride, keys::kLoadModel}) {
        const auto& paras = context.GetParas();
        auto it = paras.find(key);
        if (it != paras.end()) {
            converted.AddPara(key, it->second);
        }
    }
    converted.AddPara(keys::kModelFreq, "High");
    return converted;
}

AITensorVec OdxPoseEstimationAlgo::CreateOutputTensorVec()
{
    return AITensorVec{CreateNeuralNetworkBuffer(TensorDimension{1, 1, 1, kOutputBytes})};
}

AITensorVec OdxPoseEstimationAlgo::CreateInputTensorVec(int32_t frameNumber)
{
    return CreateInputTensorVec(frameNumber, CurrentFrame());
}

AITensorVec OdxPoseEstimationAlgo::CreateInputTensorVec(int32_t frameNumber, const FrameParameters& frame)
{
    OdxObjectDetectionInfo objects;
    if (!FrameObjects(static_cast<uint32_t>(frameNumber), objects)) {
        ODX_LOGD("Object result is empty.");
        return {};
    }
    SelectMainPerson(objects, frameNumber);
    std::shared_ptr<IAITensor> input = CopyPooledFrame(frameNumber, frame);
    if (input == nullptr) {
        ODX_LOGE("Copy buffer error.");
        return {};
    }
    ODX_LOGD("Create input tensor end.");
    return AITensorVec{input};
}

bool OdxPoseEstimationAlgo::FrameObjects(uint32_t frameNumber, OdxObjectDetectionInfo& objects)
{
    // The frame's own boxes, even when the boxes of later frames were filed while its
    // announcement waited on the worker: a later frame's box crops a person who has moved
    // on in this frame's image, and which frame's boxes came last depends on how busy the
    // worker was. Without a result of its own the frame takes the newest one.
    ObjectDetectionStore& store = ObjectDetectionStore::GetInstance();
    bool any = false;
    if (store.FindRecentEntryOfFrame(frameNumber, OdxCaptureScope::Current(), objects, any)) {
        return true;
    }
    const std::vector<OdxObjectDetectionInfo> latest = store.GetInfo(1);
    if (latest.empty()) {
        return false;
    }
    objects = latest.back();
    return true;
}

void OdxPoseEstimationAlgo::SelectMainPerson(const OdxObjectDetectionInfo& objects, int32_t frameNumber)
{
    OdxObjectDetectionInfo persons{objects.frameNumber, {}};
    for (const DetectionBox& box : objects.result) {
        if (box.label == kObjectLabelPerson) {
            persons.result.push_back(box);
        }
    }
    {
        // A crop recorded for this number by an earlier capture is not this frame's.
        std::lock_guard<std::mutex> lock(cropMutex_);
        cropSizes_.Forget(frameNumber);
    }
    if (persons.result.empty()) {
        return;  // the previous crop stays in force; this frame has none of its own
    }
    const int32_t largest = GetArgMaxFloat(GetBboxAreas(persons));
    const int32_t chosen = GetNearestBbox(persons, largest);
    {
        std::lock_guard<std::mutex> lock(cropMutex_);
        switchCount_ = chosen != largest ? switchCount_ + 1 : 0;
    }
    UpdateBbox(persons, chosen, frameNumber);
}

std::shared_ptr<IAITensor> OdxPoseEstimationAlgo::CopyPooledFrame(int32_t frameNumber, const FrameParameters& frame)
{
    std::shared_ptr<ShareImageBuf> image;
    if (commonProxy_ != nullptr) {
        image = commonProxy_->GetPublicBufMgr()->GetValidBuf(FrameInfo{static_cast<uint32_t>(frameNumber), 0, 0, 0});
    }
    if (image == nullptr || image->tensor == nullptr) {
        return nullptr;  // nothing to copy: do not allocate a frame-sized buffer for it
    }
    // 4:2:0, 1.5 bytes per pixel.
    const TensorDimension dimension{1, 3, static_cast<uint32_t>(frame.height), static_cast<uint32_t>(frame.width)};
    // Compared before the input buffer is made: a frame size from the keys that does not
    // match the pooled image (which CopyBuffer refuses) never costs an allocation.
    auto pooled = std::dynamic_pointer_cast<AISimpleTensor>(image->tensor);
    if (pooled == nullptr || pooled->GetSize() != Yuv420Bytes(dimension.w, dimension.h)) {
        return nullptr;
    }
    // CopyBuffer fills all of it, or the buffer is let go unread.
    std::shared_ptr<IAITensor> input = CreateNeuralNetworkBuffer(dimension, 2, OdxBufferFill::kOverwrittenInFull);
    return CopyBuffer(input, image) == 0 ? input : nullptr;
}

std::vector<float> OdxPoseEstimationAlgo::GetBboxAreas(const OdxObjectDetectionInfo& persons)
{
    std::vector<float> areas;
    areas.reserve(persons.result.size());
    for (const DetectionBox& box : persons.result) {
        const float centerX = CenterX(box);
        const bool inside = centerX >= kCentreMin && centerX <= kCentreMax;
        areas.push_back(inside ? (box.right - box.left) * (box.bottom - box.top) : 0.0f);
    }
    return areas;
}

int32_t OdxPoseEstimationAlgo::GetArgMaxFloat(const std::vector<float>& values)
{
    int32_t index = 0;
    float best = kArgMaxStart;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] > best) {
            best = values[i];
            index = static_cast<int32_t>(i);
        }
    }
    return index;
}

int32_t OdxPoseEstimationAlgo::GetNearestBbox(const OdxObjectDetectionInfo& persons, int32_t index)
{
    float lastCenterX = 0.0f;
    int32_t switchCount = 0;
    {
        std::lock_guard<std::mutex> lock(cropMutex_);
        lastCenterX = lastCenterX_;
        switchCount = switchCount_;
    }
    if (switchCount >= kMaxSwitchCount || lastCenterX == 0.0f) {
        return index;
    }
    if (index < 0 || static_cast<size_t>(index) >= persons.result.size()) {
        ODX_LOGE("objectDetectionInfo result error.");
        return index;
    }
    if (std::fabs(lastCenterX - CenterX(persons.result[static_cast<size_t>(index)])) <= kSamePersonDistance) {
        return index;
    }
    int32_t nearest = 0;
    float nearestDistance = std::numeric_limits<float>::infinity();
    for (size_t i = 0; i < persons.result.size(); ++i) {
        const float distance = std::fabs(lastCenterX - CenterX(persons.result[i]));
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = static_cast<int32_t>(i);
        }
    }
    return nearest;
}

void OdxPoseEstimationAlgo::UpdateBbox(const OdxObjectDetectionInfo& persons, int32_t index, int32_t frameNumber)
{
    if (index < 0 || static_cast<size_t>(index) >= persons.result.size() ||
        !IsFinite(persons.result[static_cast<size_t>(index)])) {
        ODX_LOGE("odInfo result error.");
        return;
    }
    const FrameParameters frame = CurrentFrame();
    // The size comes from frame keys; no pooled frame is larger than the pool's side limit,
    // and below it the doubled half-pixel positions stay far inside the int32 range.
    if (frame.width <= 0 || frame.height <= 0 || !FitsPoolSide(frame.width) || !FitsPoolSide(frame.height)) {
        ODX_LOGE("Frame size %dx%d cannot hold a crop.", frame.width, frame.height);
        return;
    }
    const DetectionBox& box = persons.result[static_cast<size_t>(index)];
    const float W = static_cast<float>(frame.width);
    const float H = static_cast<float>(frame.height);
    const float cx = CenterX(box);
    const float cy = (box.top + box.bottom) * 0.5f;
    const float bw = 2.0f * (box.right - box.left);
    const float bh = 2.0f * (box.bottom - box.top);
    // A square of twice the person's larger side, in pixels.
    float cw = bw;
    float ch = bh;
    if (bw * W >= bh * H) {
        ch = bw * W / H;
    } else {
        cw = bh * H / W;
    }
    const int32_t x0 = HalfPixels(std::max(cx - cw / 2.0f, 0.0f), W);
    const int32_t y0 = HalfPixels(std::max(cy - ch / 2.0f, 0.0f), H);
    const int32_t x1 = HalfPixels(std::min(cx + cw / 2.0f, 1.0f), W);
    const int32_t y1 = HalfPixels(std::min(cy + ch / 2.0f, 1.0f), H);
    PoseCrop crop;
    crop.left = 2 * x0;
    crop.top = 2 * y0;
    crop.width = 2 * (x1 - x0);
    crop.height = 2 * (y1 - y0);
    crop.imageWidth = frame.width;
    crop.imageHeight = frame.height;

    std::lock_guard<std::mutex> lock(cropMutex_);
    lastCenterX_ = cx;
    objectBbox_ = {crop.left, crop.top, crop.width, crop.height};
    cropSizes_.Record(frameNumber, crop);
}

OdxStatus OdxPoseEstimationAlgo::CopyBuffer(const std::shared_ptr<IAITensor>& tensor,
                                            const std::shared_ptr<ShareImageBuf>& image)
{
    auto destination = std::dynamic_pointer_cast<AISimpleTensor>(tensor);
    auto source = image == nullptr ? nullptr : std::dynamic_pointer_cast<AISimpleTensor>(image->tensor);
    if (destination == nullptr || source == nullptr || destination->GetSize() != source->GetSize() ||
        destination->GetBuffer() == nullptr || source->GetBuffer() == nullptr) {
        return OdxStatus::Failed();
    }
    if (memcpy_s(destination->GetBuffer(), destination->GetSize(), source->GetBuffer(), source->GetSize()) != 0) {
        ODX_LOGE("Memcpy error.");
        return OdxStatus::Failed();
    }
    return OdxStatus::Ok();
}

bool OdxPoseEstimationAlgo::FindFrameCrop(int32_t frameNumber, PoseCrop& crop)
{
    std::lock_guard<std::mutex> lock(cropMutex_);
    return cropSizes_.Find(frameNumber, crop);
}

std::vector<int32_t> OdxPoseEstimationAlgo::GetObjectBbox()
{
    std::lock_guard<std::mutex> lock(cropMutex_);
    return objectBbox_;
}

}  // namespace norvi
