// The face analysis node: sends each frame it is given to the face model service and
// lets FaceStoryListener file the faces of each answer under the frame's number.
#ifndef ONDRIX_FACESTORY_ODX_FACESTORY_ALGO_H
#define ONDRIX_FACESTORY_ODX_FACESTORY_ALGO_H

#include <cstdint>
#include <memory>

#include "algos/common/odx_model_algo_base.h"

namespace norvi {

class OdxFaceStoryAlgo : public OdxModelAlgoBase {
public:
    static constexpr const char* kLogTag = "OdxFaceStoryAlgo";
    static constexpr const char* kServiceType = "AIEngineFaceStoryV2";
    // The face count (int32) and ten face records of 6004 bytes.
    static constexpr uint32_t kOutputBytes = 60044;

    OdxFaceStoryAlgo();
    ~OdxFaceStoryAlgo() override;

    static AINNNodeDescription GetDescription();
    // Single images (processType 0 and 2) get a detection-only request and keep their faces
    // under one fixed number.
    static bool IsSingleImagePath(int32_t processType);

    // Detection, landmarks and attributes for a capture; detection only for single images.
    void AddConfigToContext(AIContext& modelContext) override;
    AITensorVec CreateOutputTensorVec() override;

protected:
    std::shared_ptr<OdxDetachableListener> CreateModelListener() override;
    // Writes the input's width and height into the caller's context.
    void PrepareFrame(AIContext& context, const AITensorVec& inputs) override;
    const char* GivenUpAnalysis(const OdxPendingRequest& request) const override;
};

std::shared_ptr<IAINNNode> NNNode_OdxFaceStoryAlgo_Creator();

}  // namespace norvi

#endif
