/*
 * Creates, configures and registers the object detection node. The base class drives the requests,
 * and this code supplies what the node adds to them: the listener that reads the answers, the
 * model context parameters and an output buffer for the box slots. It also tells which later
 * analysis a frame loses when its request is given up.
 */
#include "algos/object_detection/odx_object_detection_algo.h"

#include <new>
#include <string>

#include "algos/common/odx_frame_sampling.h"
#include "algos/object_detection/odx_object_detection_listener.h"
#include "algos/pet_detection/odx_pet_algo_base.h"
#include "common/ainnnode_registerar.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "ondrix_constants.h"

namespace norvi {
namespace {

const OdxModelNodeValues kObjectDetectionValues{OdxObjectDetectionAlgo::kLogTag, OdxObjectDetectionAlgo::kServiceType,
                                                "Input size is 0.", "Failed to process.", false};

AINNNodeRegisterar g_objectDetectionRegisterar(OdxObjectDetectionAlgo::GetDescription(),
                                               NNNode_OdxObjectDetectionAlgo_Creator);

}  // namespace

std::shared_ptr<IAINNNode> NNNode_OdxObjectDetectionAlgo_Creator()
{
    // A failed allocation gives an empty pointer here, not an exception.
    return std::shared_ptr<IAINNNode>(new (std::nothrow) OdxObjectDetectionAlgo());
}

OdxObjectDetectionAlgo::OdxObjectDetectionAlgo() : OdxModelAlgoBase(kObjectDetectionValues) {}

OdxObjectDetectionAlgo::~OdxObjectDetectionAlgo()
{
    // Done while savedBoxes_ still exists: the listener reaches it through its node pointer, and
    // members are destroyed once this body ends.
    ReleaseModelClient();
}

const char* OdxObjectDetectionAlgo::GivenUpAnalysis(const OdxPendingRequest& request) const
{
    // In a pet capture frame 6 loses its pet attributes, while frame 7 was never to be analysed
    // and gives null.
    if (request.metadata.bestMomentScene != 0) {
        return OdxPetAlgoBase::IsAnalysedFrame(request.frameNumber) ? events::kPetAttributesDone : nullptr;
    }
    // Asks about the capture the request was sent in, which may no longer be the current one.
    const bool lowerFrequency =
        commonProxy_ != nullptr && commonProxy_->GetCaptureTracker()->UsesLowerFrequency(request.capture, false);
    const auto interval = static_cast<uint32_t>(PeopleFrameInterval(lowerFrequency));
    return request.frameNumber % interval == 0 ? events::kActionsDone : nullptr;
}

AINNNodeDescription OdxObjectDetectionAlgo::GetDescription()
{
    AINNNodeDescription description;
    description.set_name(ODX_OBJECT_DETECTION_ALGO);
    return description;
}

std::shared_ptr<OdxDetachableListener> OdxObjectDetectionAlgo::CreateModelListener()
{
    return std::shared_ptr<OdxDetachableListener>(new (std::nothrow) OdxObjectDetectionListener(this));
}

int32_t OdxObjectDetectionAlgo::SetListener(std::shared_ptr<IAIListener> listener)
{
    // Refusing null leaves the listener set before in place.
    if (listener == nullptr) {
        ODX_LOGE("%s is nullptr.", "listener");
        return 1;
    }
    KeepListener(std::move(listener));
    return 0;
}

void OdxObjectDetectionAlgo::AddConfigToContext(AIContext& modelContext)
{
    modelContext.AddPara(keys::kImageWidth, std::to_string(contextHolder_.imageWidth));
    modelContext.AddPara(keys::kImageHeight, std::to_string(contextHolder_.imageHeight));
    modelContext.AddPara(keys::kImageFormat, std::to_string(contextHolder_.imageFormat));
    modelContext.AddPara(keys::kModelFreq, "High");
    if (contextHolder_.loadModel) {
        modelContext.AddPara(keys::kLoadModel, "1");
    }
}

AITensorVec OdxObjectDetectionAlgo::CreateOutputTensorVec()
{
    // 10 slots of 24 bytes make 240; DecodeBoxes refuses a shorter buffer.
    return AITensorVec{CreateNeuralNetworkBuffer(TensorDimension{1, 1, 1, kOutputBytes})};
}

}  // namespace norvi
