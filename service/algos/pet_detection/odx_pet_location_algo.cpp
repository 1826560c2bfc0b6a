/*
 * Asks the pet face service for the faces in one frame, within a search region derived from the
 * frame's pet boxes. HandleFrameEvent fetches the object result, reduces it to pets, sets the
 * region, copies the image and submits a single request. The region travels through proBbox,
 * guarded by bboxMutex_: CreateInputTensorVec writes it and GetProBbox reads it back, so the input
 * has to be built before the request context. Without an input the done event is announced with no
 * request sent, so that its listeners still hear of the frame.
 */
#include "algos/pet_detection/odx_pet_location_algo.h"

#include <algorithm>
#include <new>

#include "algos/pet_detection/odx_pet_location_event_listner.h"
#include "algos/pet_detection/odx_pet_location_listener.h"
#include "common/ainnnode_registerar.h"
#include "common/odx_log.h"
#include "ondrix_constants.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

const OdxModelNodeValues kPetLocationValues{OdxPetLocationAlgo::kLogTag, OdxPetLocationAlgo::kServiceType,
                                            "Input is empty.", "Process fail.", true};

AINNNodeRegisterar g_petLocationRegisterar(OdxPetLocationAlgo::GetDescription(), NNNode_OdxPetLocationAlgo_Creator);

bool IsPet(const DetectionBox& box)
{
    return box.label == kObjectLabelPetA || box.label == kObjectLabelPetB;
}

}  // namespace

std::shared_ptr<IAINNNode> NNNode_OdxPetLocationAlgo_Creator()
{
    // A failed allocation gives an empty pointer, not an exception.
    return std::shared_ptr<IAINNNode>(new (std::nothrow) OdxPetLocationAlgo());
}

OdxPetLocationAlgo::OdxPetLocationAlgo() : OdxPetAlgoBase(kPetLocationValues, ODX_PET_LOCATION_ALGO) {}

OdxPetLocationAlgo::~OdxPetLocationAlgo()
{
    // Runs while proBbox and bboxMutex_ still exist; in the base destructor they would already be
    // gone.
    ReleaseEventDrivenNode();
}

AINNNodeDescription OdxPetLocationAlgo::GetDescription()
{
    AINNNodeDescription description;
    description.set_name(ODX_PET_LOCATION_ALGO);
    return description;
}

std::shared_ptr<OdxDetachableListener> OdxPetLocationAlgo::CreateModelListener()
{
    return std::shared_ptr<OdxDetachableListener>(new (std::nothrow) OdxPetLocationListener(this));
}

const char* OdxPetLocationAlgo::GivenUpAnalysis(const OdxPendingRequest& /*request*/) const
{
    // Names the event of the attribute step, not this node's own kDoneEvent.
    return events::kPetAttributesDone;
}

std::shared_ptr<OdxEventDrivenListener> OdxPetLocationAlgo::CreateEventListener()
{
    return std::shared_ptr<OdxEventDrivenListener>(new (std::nothrow) OdxPetLocationEventListner(this));
}

void OdxPetLocationAlgo::ResetFrameState()
{
    OdxPetAlgoBase::ResetFrameState();
    std::lock_guard<std::mutex> lock(bboxMutex_);
    proBbox.clear();
}

OdxStatus OdxPetLocationAlgo::HandleFrameEvent(uint32_t frameNumber, OdxCaptureId capture)
{
    if (!IsAnalysedFrame(frameNumber)) {
        return OdxStatus::Ok();
    }
    // One reading of the frame parameters for the whole request, so that the input, the
    // region and the context agree even when the next frame's Process runs meanwhile.
    const PetFrameParameters frame = GetFrameParameters();
    // UpdateBbox derives the region from this size, so a zero width or height would leave nothing
    // to search.
    if (frame.imageWidth == 0 || frame.imageHeight == 0) {
        return OdxStatus::Failed();
    }
    AITensorVec inputs = CreateInputTensorVec(frameNumber, capture, frame);
    AITensorVec outputs = CreateOutputTensorVec();
    if (inputs.empty()) {
        ODX_LOGW("Get input tensor fail.");
        AnnounceCaptureFrame(kDoneEvent, frameNumber, capture);
        return OdxStatus::Failed();
    }
    AIContext modelContext;
    AddFrameConfig(modelContext, frame);
    AddRegionConfig(modelContext, GetProBbox());
    // A refusal withdraws this frame's own entry; any result but 1 counts as sent.
    OdxPendingRequest request;
    request.frameNumber = frameNumber;
    request.capture = capture;
    return SubmitRequest(request, modelContext, inputs, outputs, kRequestTimeout) == 1 ? OdxStatus::Failed()
                                                                                       : OdxStatus::Ok();
}

AITensorVec OdxPetLocationAlgo::CreateInputTensorVec(uint32_t frameNumber)
{
    return CreateInputTensorVec(frameNumber, CaptureOfFrame(frameNumber), GetFrameParameters());
}

AITensorVec OdxPetLocationAlgo::CreateInputTensorVec(uint32_t frameNumber, OdxCaptureId capture,
                                                     const PetFrameParameters& frame)
{
    OdxObjectDetectionInfo pets{};
    if (!FramePets(frameNumber, capture, pets)) {
        ODX_LOGD("Object result is empty.");
        return {};
    }
    // Set before the image is copied, so proBbox changes even when the copy comes back empty and
    // no request follows.
    UpdateBbox(pets, frameNumber, frame);
    return CopyPooledFrame(frameNumber, frame);
}

bool OdxPetLocationAlgo::FramePets(uint32_t frameNumber, OdxCaptureId capture, OdxObjectDetectionInfo& pets)
{
    bool any = false;
    if (!ObjectDetectionStore::GetInstance().FindRecentEntryOfFrame(frameNumber, capture, pets, any)) {
        // No result of this frame: searched like a frame without pets.
        pets = OdxObjectDetectionInfo{frameNumber, {}};
        // If the capture has results but none for this frame, the empty list makes UpdateBbox
        // choose the whole frame less the margin. If it has none at all, false ends the attempt
        // without a request.
        return any;
    }
    // UpdateBbox takes in each box it is given without looking at the label, so boxes of other
    // classes must go here or they would stretch the region.
    pets.result.erase(
        std::remove_if(pets.result.begin(), pets.result.end(), [](const DetectionBox& box) { return !IsPet(box); }),
        pets.result.end());
    return true;
}

AITensorVec OdxPetLocationAlgo::CreateOutputTensorVec()
{
    return AITensorVec{CreateNeuralNetworkBuffer(TensorDimension{1, 1, 1, kOutputBytes}, 1)};
}

void OdxPetLocationAlgo::UpdateBbox(const OdxObjectDetectionInfo& pets, uint32_t frameNumber)
{
    UpdateBbox(pets, frameNumber, GetFrameParameters());
}

void OdxPetLocationAlgo::UpdateBbox(const OdxObjectDetectionInfo& pets, uint32_t frameNumber,
                                    const PetFrameParameters& frame)
{
    std::vector<int32_t> region;
    if (pets.result.empty() || pets.frameNumber != frameNumber) {
        // A 1920 x 1080 frame gives 60, 60, 1800, 960: the margin comes off both sides, 1920 - 2 *
        // 60 and 1080 - 2 * 60. The subtraction is done in 64 bits so that it cannot overflow
        // before it is saturated.
        region = {kMargin, kMargin, SaturateInt32(static_cast<int64_t>(frame.imageWidth) - 2 * kMargin),
                  SaturateInt32(static_cast<int64_t>(frame.imageHeight) - 2 * kMargin)};
        ODX_LOGD("Without pet oddet result.");
    } else {
        // The union starts inside out, so the first box with coordinates between 0 and 1 replaces
        // all four values. Boxes spanning 0.2 to 0.4 and 0.3 to 0.7 across give left 0.2 and right
        // 0.7, which EvenPixelRegion then enlarges and converts to pixels.
        float left = 1.0f;
        float top = 1.0f;
        float right = 0.0f;
        float bottom = 0.0f;
        for (const DetectionBox& box : pets.result) {
            left = std::min(left, box.left);
            top = std::min(top, box.top);
            right = std::max(right, box.right);
            bottom = std::max(bottom, box.bottom);
        }
        region = EvenPixelRegion(left, top, right, bottom, kRegionScale, frame.imageWidth, frame.imageHeight);
    }
    // The region is worked out beforehand, so the lock covers only the move and GetProBbox copies
    // either the old or the new region as a whole.
    std::lock_guard<std::mutex> lock(bboxMutex_);
    proBbox = std::move(region);
}

std::vector<int32_t> OdxPetLocationAlgo::GetProBbox() const
{
    std::lock_guard<std::mutex> lock(bboxMutex_);
    return proBbox;
}

}  // namespace norvi
