// The object detection node: sends each frame it is given to the object model service and
// lets OdxObjectDetectionListener act on the boxes of each answer, as the capture path of
// the frame asks (history and "ODProcessDone" for a capture, a person test for a single
// photo, a pet-only test for a cover image).
#ifndef ONDRIX_OBJECT_DETECTION_ODX_OBJECT_DETECTION_ALGO_H
#define ONDRIX_OBJECT_DETECTION_ODX_OBJECT_DETECTION_ALGO_H

#include <cstdint>
#include <memory>
#include <vector>

#include "algos/common/odx_model_algo_base.h"
#include "algos/object_detection/odx_object_detection_types.h"

namespace norvi {

class OdxObjectDetectionAlgo : public OdxModelAlgoBase {
public:
    static constexpr const char* kLogTag = "OdxObjectDetectionAlgo";
    static constexpr const char* kServiceType = "OdxObjectDetectionServiceV1";
    // Ten slots of one DetectionBox each.
    static constexpr uint32_t kSlotCount = 10;
    static constexpr uint32_t kOutputBytes = kSlotCount * sizeof(DetectionBox);

    OdxObjectDetectionAlgo();
    ~OdxObjectDetectionAlgo() override;

    static AINNNodeDescription GetDescription();

    // Keeps any listener that is not empty; the node reports its single-image results to it.
    int32_t SetListener(std::shared_ptr<IAIListener> listener) override;

    // Size and format of the frame; "loadModel" only when the frame asks for it.
    void AddConfigToContext(AIContext& modelContext) override;
    AITensorVec CreateOutputTensorVec() override;

    // The boxes of the last preview answer on the single-photo path. Used by the model
    // listener only, under its mutex.
    const std::vector<DetectionBox>& GetSavedBoxes() const { return savedBoxes_; }
    void SetSavedBoxes(const std::vector<DetectionBox>& boxes) { savedBoxes_ = boxes; }

protected:
    std::shared_ptr<OdxDetachableListener> CreateModelListener() override;
    // Without its boxes a sampled frame gets no pose (and so no action) analysis, and in a
    // pet capture no pet face and attribute analysis.
    const char* GivenUpAnalysis(const OdxPendingRequest& request) const override;

private:
    std::vector<DetectionBox> savedBoxes_;
};

std::shared_ptr<IAINNNode> NNNode_OdxObjectDetectionAlgo_Creator();

}  // namespace norvi

#endif
