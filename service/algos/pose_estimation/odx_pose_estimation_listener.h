// Receives the pose service's answers: converts the key points of each person from the
// service's 196 x 196 model space back to the whole image, files them in the pose history
// store and announces "PEProcessDone" for the frame, also when the answer failed.
#ifndef ONDRIX_POSE_ESTIMATION_ODX_POSE_ESTIMATION_LISTENER_H
#define ONDRIX_POSE_ESTIMATION_ODX_POSE_ESTIMATION_LISTENER_H

#include <cstdint>
#include <vector>

#include "algos/common/odx_model_listener.h"
#include "algos/pose_estimation/odx_pose_estimation_types.h"

namespace norvi {

class OdxPoseEstimationAlgo;

class PoseEstimationListener : public OdxModelListener<OdxPoseEstimationAlgo> {
public:
    static constexpr const char* kLogTag = "OdxPoseEstimationAlgo";
    static constexpr int32_t kMaxPersons = 10;
    // Side of the square model input the service reports key points in, in pixels.
    static constexpr float kModelInputSide = 196.0f;

    explicit PoseEstimationListener(OdxPoseEstimationAlgo* node);
    ~PoseEstimationListener() override = default;

    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override;
    // Appends the persons of the answer buffer (at most ten, never reading past it) and
    // normalises them; on an error the list stays as far as it got.
    void ConvertResult(const AITensorVec& outputs, std::vector<PoseEstimationResult>& persons, int32_t frameNumber);
    // Model-space key points to whole-image coordinates, through the frame's crop when it
    // was sent with one; otherwise relative to the model input. Values outside the model
    // input, and values that are not numbers, become 0 (not found).
    void NormalziePose(std::vector<PoseEstimationResult>& persons, int32_t frameNumber);
};

}  // namespace norvi

#endif
