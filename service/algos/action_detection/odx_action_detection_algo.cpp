#include "algos/action_detection/odx_action_detection_algo.h"

#include <cmath>
#include <new>

#include "ai_securec.h"
#include "algos/action_detection/action_detection_event_listner.h"
#include "algos/action_detection/odx_action_detection_listener.h"
#include "algos/pose_estimation/odx_pose_estimation_algo.h"
#include "common/ainnnode_registerar.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "ondrix_constants.h"
#include "statinfo/odx_capture_scope.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

const OdxModelNodeValues kActionValues{OdxActionDetectionAlgo::kLogTag, OdxActionDetectionAlgo::kServiceType,
                                       "Input is empty.", "Process fail.", true};
const OdxEventDrivenValues kActionEventValues{ODX_ACTION_DETECTION_ALGO, "Algo is not inited."};

// Constructed during static initialization, so the node's description and creator are handed over
// as the library loads.
AINNNodeRegisterar g_actionDetectionRegisterar(OdxActionDetectionAlgo::GetDescription(),
                                               NNNode_OdxActionDetectionAlgo_Creator);

// Both coordinates must be non-zero: (0, 5) counts as not found here, although FillUpPoseBlank
// does not treat it as blank.
bool IsFound(const PosePoint& point)
{
    return point.x != 0.0f && point.y != 0.0f;
}

// Averages the two hips, so (2, 4) and (4, 8) give (3, 6). It does not test whether they were
// found; GetPoseHeight does that before calling.
PosePoint HipMidpoint(const PoseEstimationResult& pose)
{
    const PosePoint& right = pose.points[PoseEstimationResult::rightHip];
    const PosePoint& left = pose.points[PoseEstimationResult::leftHip];
    return PosePoint{(right.x + left.x) * 0.5f, (right.y + left.y) * 0.5f};
}

}  // namespace

std::shared_ptr<IAINNNode> NNNode_OdxActionDetectionAlgo_Creator()
{
    return std::shared_ptr<IAINNNode>(new (std::nothrow) OdxActionDetectionAlgo());
}

OdxActionDetectionAlgo::OdxActionDetectionAlgo() : OdxEventDrivenAlgoBase(kActionValues, kActionEventValues) {}

OdxActionDetectionAlgo::~OdxActionDetectionAlgo()
{
    // Called while this class's part of the object still exists, since both listeners were given a
    // plain pointer to it.
    ReleaseEventDrivenNode();
}

AINNNodeDescription OdxActionDetectionAlgo::GetDescription()
{
    AINNNodeDescription description;
    description.set_name(ODX_ACTION_DETECTION_ALGO);
    return description;
}

std::shared_ptr<OdxDetachableListener> OdxActionDetectionAlgo::CreateModelListener()
{
    return std::shared_ptr<OdxDetachableListener>(new (std::nothrow) ActionDetectionListener(this));
}

const char* OdxActionDetectionAlgo::GivenUpAnalysis(const OdxPendingRequest& /*request*/) const
{
    return kDoneEvent;
}

std::shared_ptr<OdxEventDrivenListener> OdxActionDetectionAlgo::CreateEventListener()
{
    return std::shared_ptr<OdxEventDrivenListener>(new (std::nothrow) ActionDetectionEventListner(this));
}

// Reports only whether the node is initialized; inference is started by HandleEvent.
int32_t OdxActionDetectionAlgo::Process(AIContext& /*context*/, AITensorVec& /*inputs*/, AITensorVec& /*outputs*/,
                                        uint32_t /*timeout*/)
{
    return CheckInited() ? 0 : 1;
}

int32_t OdxActionDetectionAlgo::OnFrameEvent(const OdxFrameEvent& event)
{
    if (!CheckInited()) {
        return 1;
    }
    const auto frameNumber = static_cast<uint32_t>(event.ClampedFrameNumber());
    OdxPendingRequest request;
    request.frameNumber = frameNumber;
    request.capture = CaptureOfEventFrame(event, frameNumber);
    // The pose sequence is made of the poses of the frame's own capture only.
    OdxCaptureScope scope(request.capture);
    AIContext modelContext;
    AddConfigToContext(modelContext);
    AITensorVec inputs = CreateInputTensorVec();
    AITensorVec outputs = CreateOutputTensorVec();
    if (inputs.empty()) {
        ODX_LOGW("Get input tensor fail.");
        (void)AnnounceFrame(kDoneEvent, request);
        return 1;
    }
    // Only 1 refuses the request; SubmitRequest then withdraws this frame's entry.
    return SubmitRequest(request, modelContext, inputs, outputs, kRequestTimeout) == 1 ? 1 : 0;
}

void OdxActionDetectionAlgo::AddConfigToContext(AIContext& modelContext)
{
    modelContext.AddPara(keys::kImageWidth, "15");
    modelContext.AddPara(keys::kImageHeight, "12");
    modelContext.AddPara(keys::kModelFreq, "High");
}

AITensorVec OdxActionDetectionAlgo::CreateOutputTensorVec()
{
    return AITensorVec{CreateNeuralNetworkBuffer(kOutputDimension)};
}

// Returns an empty vector on any failure, which HandleEvent takes as having no input. On success,
// pose i starts at byte kPoseBytes * i, with its key points first and the hip midpoint last.
AITensorVec OdxActionDetectionAlgo::CreateInputTensorVec()
{
    std::vector<PoseEstimationResult> sequence;
    if (GetPoseSequence(sequence) != 0) {
        return {};
    }
    auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(CreateNeuralNetworkBuffer(kInputDimension));
    if (tensor == nullptr || tensor->GetBuffer() == nullptr) {
        ODX_LOGE("%s is nullptr.", "posedata");
        return {};
    }
    auto* buffer = static_cast<uint8_t*>(tensor->GetBuffer());
    const uint32_t size = tensor->GetSize();
    // Clears the whole buffer first, so that any part no pose is written to holds zeros.
    if (memset_s(buffer, size, 0, size) != 0) {
        ODX_LOGE("memset error.");
        return {};
    }
    // The second bound keeps extra poses out of the tensor, should the sequence be longer than
    // kSequenceLength.
    for (size_t i = 0; i < sequence.size() && i < kSequenceLength; ++i) {
        PosePoint points[kPointsPerPose];
        for (int k = 0; k < kPoseKeyPointCount; ++k) {
            points[k] = sequence[i].points[k];
        }
        // The midpoint takes the slot after the last key point, so kPointsPerPose must be greater
        // than kPoseKeyPointCount.
        points[kPoseKeyPointCount] = HipMidpoint(sequence[i]);
        const size_t offset = kPoseBytes * i;
        if (memcpy_s(buffer + offset, size - offset, points, kPoseBytes) != 0) {
            ODX_LOGE_CV("memcpy_s failed!");
            return {};
        }
    }
    return AITensorVec{tensor};
}

// Builds the sequence in a fixed order: padding, then the stored poses, then the missing points.
// Returns 1 when the store is empty or a short history cannot be padded.
int32_t OdxActionDetectionAlgo::GetPoseSequence(std::vector<PoseEstimationResult>& sequence)
{
    sequence.clear();
    const std::vector<PoseEstimationInfo> elements = PoseEstimationStore::GetInstance().GetInfo(kSequenceLength);
    if (elements.empty()) {
        ODX_LOGW("Pose Info is empty.");
        return 1;
    }
    if (elements.size() < kSequenceLength && FillUpPoseShortage(sequence, elements) != 0) {
        return 1;
    }
    FillUpPoseSequence(sequence, elements);
    // Has to run last, because it copies from earlier entries, including the padding.
    FillUpPoseBlank(sequence);
    return 0;
}

int32_t OdxActionDetectionAlgo::FillUpPoseShortage(std::vector<PoseEstimationResult>& sequence,
                                                   const std::vector<PoseEstimationInfo>& elements)
{
    if (elements.empty()) {
        ODX_LOGW("poseEstimationInfoVec is empty.");
        return 1;
    }
    const PoseEstimationInfo& poseFront = elements.front();
    // Padding needs a person in the first element. With a full history this is not tested, and an
    // empty first element becomes an empty pose instead.
    if (poseFront.result.empty()) {
        ODX_LOGW("poseFront.result is empty.");
        return 1;
    }
    const PoseEstimationResult tallest = TallestPerson(poseFront.result);
    // Adds just the missing number of copies, ahead of the real poses: if kSequenceLength were 5
    // and 3 elements existed, 2 copies would go in front.
    for (size_t n = elements.size(); n < kSequenceLength; ++n) {
        sequence.push_back(tallest);
    }
    return 0;
}

void OdxActionDetectionAlgo::FillUpPoseSequence(std::vector<PoseEstimationResult>& sequence,
                                                const std::vector<PoseEstimationInfo>& elements)
{
    for (const PoseEstimationInfo& element : elements) {
        // An element without persons still takes a slot, as an empty pose, so the sequence keeps
        // one entry per element.
        sequence.push_back(element.result.empty() ? PoseEstimationResult{} : TallestPerson(element.result));
    }
}

void OdxActionDetectionAlgo::FillUpPoseBlank(std::vector<PoseEstimationResult>& sequence)
{
    // Starts at 1 because entry 0 has nothing before it, so its blanks stay. Going forward carries
    // a point across several gaps: (3, 4), (0, 0), (0, 0) becomes (3, 4) three times.
    for (size_t i = 1; i < sequence.size(); ++i) {
        for (int k = 0; k < kPoseKeyPointCount; ++k) {
            PosePoint& point = sequence[i].points[k];
            if (point.x == 0.0f && point.y == 0.0f) {
                point = sequence[i - 1].points[k];
            }
        }
    }
}

// Uses the distance from the neck to the hip midpoint as the height, or 0 if one of the three
// points is not found. A neck at (4, 1) with hips at (0.5, 5) and (1.5, 5) has its midpoint at (1,
// 5) and gives 5.
float OdxActionDetectionAlgo::GetPoseHeight(const PoseEstimationResult& pose)
{
    const PosePoint& neck = pose.points[PoseEstimationResult::neck];
    if (!IsFound(neck) || !IsFound(pose.points[PoseEstimationResult::rightHip]) ||
        !IsFound(pose.points[PoseEstimationResult::leftHip])) {
        return 0.0f;
    }
    const PosePoint hips = HipMidpoint(pose);
    const float dx = neck.x - hips.x;
    const float dy = neck.y - hips.y;
    return std::sqrt(dx * dx + dy * dy);
}

int32_t OdxActionDetectionAlgo::GetArgMaxFloat(const std::vector<float>& values)
{
    return OdxPoseEstimationAlgo::GetArgMaxFloat(values);
}

// Needs at least one person, since the result is indexed directly; both callers test for an empty
// list first.
PoseEstimationResult OdxActionDetectionAlgo::TallestPerson(const std::vector<PoseEstimationResult>& persons)
{
    std::vector<float> heights;
    heights.reserve(persons.size());
    for (const PoseEstimationResult& person : persons) {
        // Adds one height per person, zeros included, so that an index into heights is also an
        // index into persons.
        heights.push_back(GetPoseHeight(person));
    }
    return persons[static_cast<size_t>(GetArgMaxFloat(heights))];
}

}  // namespace norvi
