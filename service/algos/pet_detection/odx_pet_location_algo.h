// The pet face search: when object detection announces a frame ("ODProcessDone"), the
// node cuts a search region around the pets that object detection found in it and asks
// the pet face service to locate the faces inside. OdxPetLocationListener files the faces
// of each answer in the pet location history and announces "PETLocationDone".
#ifndef ONDRIX_PET_DETECTION_ODX_PET_LOCATION_ALGO_H
#define ONDRIX_PET_DETECTION_ODX_PET_LOCATION_ALGO_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "algos/object_detection/odx_object_detection_types.h"
#include "algos/pet_detection/odx_pet_algo_base.h"
#include "common/odx_names.h"

namespace norvi {

class OdxPetLocationAlgo : public OdxPetAlgoBase {
public:
    static constexpr const char* kLogTag = "OdxPetLocationAlgo";
    static constexpr const char* kServiceType = "AiPetFaceLocationService";
    static constexpr const char* kDoneEvent = events::kPetLocationsDone;
    // Five face slots of 64 bytes.
    static constexpr uint32_t kOutputBytes = 320;
    static constexpr int32_t kFaceSlots = 5;
    // The union of the pet boxes is searched enlarged by 30 %.
    static constexpr float kRegionScale = 1.3f;
    // Without pets in the frame's object result, the whole frame but this margin is searched.
    static constexpr int32_t kMargin = 60;

    OdxPetLocationAlgo();
    ~OdxPetLocationAlgo() override;

    static AINNNodeDescription GetDescription();

    // "ODProcessDone" of the frame: sends the frame to the pet face service. 0 when the
    // frame is not analysed or its request went out; 1 without a frame size, without an
    // input (the frame is then announced at once) or when the service refuses it. The
    // frame's pets come from the capture's own object results.
    int32_t HandleFrameEvent(uint32_t frameNumber, OdxCaptureId capture) override;
    using OdxPetAlgoBase::HandleFrameEvent;

    // Sets the search region from the frame's object result and returns the frame's image
    // as the request input; empty when there is no object result yet or no image.
    AITensorVec CreateInputTensorVec(uint32_t frameNumber);
    AITensorVec CreateOutputTensorVec() override;
    // The search region for the pets of an object result (boxes of the two pet classes):
    // their union enlarged around its centre, or the whole frame but the margin when the
    // result holds no box or belongs to another frame.
    void UpdateBbox(const OdxObjectDetectionInfo& pets, uint32_t frameNumber);
    // The search region in pixels: left, top, width, height (empty before the first request).
    std::vector<int32_t> GetProBbox() const;

protected:
    std::shared_ptr<OdxDetachableListener> CreateModelListener() override;
    std::shared_ptr<OdxEventDrivenListener> CreateEventListener() override;
    // A frame without its pet faces gets no pet attribute analysis.
    const char* GivenUpAnalysis(const OdxPendingRequest& request) const override;
    void ResetFrameState() override;

private:
    AITensorVec CreateInputTensorVec(uint32_t frameNumber, OdxCaptureId capture, const PetFrameParameters& frame);
    void UpdateBbox(const OdxObjectDetectionInfo& pets, uint32_t frameNumber, const PetFrameParameters& frame);
    // The entry of the frame among the newest object results, its pet boxes only; false
    // when the capture has no object result at all.
    static bool FramePets(uint32_t frameNumber, OdxCaptureId capture, OdxObjectDetectionInfo& pets);

    mutable std::mutex bboxMutex_;
    std::vector<int32_t> proBbox;
};

std::shared_ptr<IAINNNode> NNNode_OdxPetLocationAlgo_Creator();

}  // namespace norvi

#endif
