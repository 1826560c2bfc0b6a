// The action node: on every "PEProcessDone" it builds the sequence of the main person's
// poses over the last twelve analysed frames from the pose history store and sends it to
// the action service as the "posedata" tensor; ActionDetectionListener files the best
// action of each answer.
#ifndef ONDRIX_ACTION_DETECTION_ODX_ACTION_DETECTION_ALGO_H
#define ONDRIX_ACTION_DETECTION_ODX_ACTION_DETECTION_ALGO_H

#include <cstdint>
#include <memory>
#include <vector>

#include "algos/common/odx_event_driven_algo_base.h"
#include "algos/pose_estimation/odx_pose_estimation_types.h"
#include "common/odx_names.h"

namespace norvi {

class OdxActionDetectionAlgo : public OdxEventDrivenAlgoBase {
public:
    static constexpr const char* kLogTag = "OdxActionDetectionAlgo";
    static constexpr const char* kServiceType = "AiActionDetectionService";
    static constexpr const char* kDoneEvent = events::kActionsDone;
    static constexpr uint32_t kRequestTimeout = 300;
    // Poses per sequence, oldest first.
    static constexpr size_t kSequenceLength = 12;
    // Points per pose in "posedata": the 14 key points and the hip midpoint.
    static constexpr size_t kPointsPerPose = 15;
    static constexpr uint32_t kPoseBytes = kPointsPerPose * 2 * sizeof(float);
    // "posedata" is 1 x 16 x 12 x 15 bytes; the poses fill its first half.
    static constexpr TensorDimension kInputDimension{1, 16, 12, 15};
    // 15 pairs of (int32 action class, float confidence), best first.
    static constexpr TensorDimension kOutputDimension{1, 120, 1, 1};

    OdxActionDetectionAlgo();
    ~OdxActionDetectionAlgo() override;

    static AINNNodeDescription GetDescription();

    // Sends nothing: the requests are started by "PEProcessDone".
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout) override;
    // On "PEProcessDone": sends the pose sequence ending with the latest pose.
    int32_t OnFrameEvent(const OdxFrameEvent& event) override;

    // Exactly twelve poses, one per analysed frame, oldest first; 1 when the history
    // cannot give one.
    static int32_t GetPoseSequence(std::vector<PoseEstimationResult>& sequence);
    // Fewer than twelve elements: starts the sequence with copies of the tallest person of
    // the oldest one, so that it reaches twelve.
    static int32_t FillUpPoseShortage(std::vector<PoseEstimationResult>& sequence,
                                      const std::vector<PoseEstimationInfo>& elements);
    // The tallest person of each element, an all-zero pose for an element without persons.
    static void FillUpPoseSequence(std::vector<PoseEstimationResult>& sequence,
                                   const std::vector<PoseEstimationInfo>& elements);
    // Key points lost in a pose (x and y both 0) take those of the pose before.
    static void FillUpPoseBlank(std::vector<PoseEstimationResult>& sequence);
    // Length of the trunk, neck to the middle of the hips; 0 when one of them is missing.
    static float GetPoseHeight(const PoseEstimationResult& pose);
    static int32_t GetArgMaxFloat(const std::vector<float>& values);

    // "posedata" of the current pose sequence; empty when it cannot be built.
    AITensorVec CreateInputTensorVec();
    AITensorVec CreateOutputTensorVec() override;
    void AddConfigToContext(AIContext& modelContext) override;

protected:
    std::shared_ptr<OdxDetachableListener> CreateModelListener() override;
    std::shared_ptr<OdxEventDrivenListener> CreateEventListener() override;
    const char* GivenUpAnalysis(const OdxPendingRequest& request) const override;

private:
    static PoseEstimationResult TallestPerson(const std::vector<PoseEstimationResult>& persons);
};

std::shared_ptr<IAINNNode> NNNode_OdxActionDetectionAlgo_Creator();

}  // namespace norvi

#endif
