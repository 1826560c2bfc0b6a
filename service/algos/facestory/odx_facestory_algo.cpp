#include "algos/facestory/odx_facestory_algo.h"

#include <new>
#include <string>

#include "algos/facestory/odx_facestory_listener.h"
#include "common/ainnnode_registerar.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "ondrix_constants.h"

namespace norvi {
namespace {

// The service's format code of the reflection-removal input.
constexpr const char* kReflectionRemovalFormat = "11";

const OdxModelNodeValues kFaceStoryValues{OdxFaceStoryAlgo::kLogTag, OdxFaceStoryAlgo::kServiceType, "Input is empty.",
                                          "Failed to process.", false};

// Must stay below kFaceStoryValues: objects in one file are initialised in declaration order, and
// the creator handed over here builds nodes from those values.
AINNNodeRegisterar g_faceStoryRegisterar(OdxFaceStoryAlgo::GetDescription(), NNNode_OdxFaceStoryAlgo_Creator);

}  // namespace

std::shared_ptr<IAINNNode> NNNode_OdxFaceStoryAlgo_Creator()
{
    return std::shared_ptr<IAINNNode>(new (std::nothrow) OdxFaceStoryAlgo());
}

OdxFaceStoryAlgo::OdxFaceStoryAlgo() : OdxModelAlgoBase(kFaceStoryValues) {}

OdxFaceStoryAlgo::~OdxFaceStoryAlgo()
{
    // The listener holds a plain pointer to this node, so the client is released while the derived
    // part still exists.
    ReleaseModelClient();
}

AINNNodeDescription OdxFaceStoryAlgo::GetDescription()
{
    AINNNodeDescription description;
    description.set_name(ODX_FACE_STORY_ALGO);
    return description;
}

bool OdxFaceStoryAlgo::IsSingleImagePath(int32_t processType)
{
    return processType == ODX_PROCESS_AUTO_OPTIMIZE || processType == ODX_PROCESS_REFLECTION_REMOVAL;
}

std::shared_ptr<OdxDetachableListener> OdxFaceStoryAlgo::CreateModelListener()
{
    return std::shared_ptr<OdxDetachableListener>(new (std::nothrow) FaceStoryListener(this));
}

void OdxFaceStoryAlgo::PrepareFrame(AIContext& context, const AITensorVec& inputs)
{
    auto image = std::dynamic_pointer_cast<AINeuralNetworkBuffer>(inputs[0]);
    if (image == nullptr) {
        ODX_LOGW("Input size is unknown, imageWidth and imageHeight are kept.");
        return;
    }
    context.AddPara(keys::kImageWidth, std::to_string(image->GetWidth()));
    context.AddPara(keys::kImageHeight, std::to_string(image->GetHeight()));
}

const char* OdxFaceStoryAlgo::GivenUpAnalysis(const OdxPendingRequest& /*request*/) const
{
    return events::kFacesDone;
}

void OdxFaceStoryAlgo::AddConfigToContext(AIContext& modelContext)
{
    const int32_t processType = GetProcessType();
    modelContext.AddPara(keys::kIsFaceDetection, "1");
    modelContext.AddPara(keys::kIsFaceDirection, "0");
    modelContext.AddPara(keys::kImageWidth, std::to_string(contextHolder_.imageWidth));
    modelContext.AddPara(keys::kImageHeight, std::to_string(contextHolder_.imageHeight));
    modelContext.AddPara(keys::kImageFormat, processType == ODX_PROCESS_REFLECTION_REMOVAL
                                                 ? std::string(kReflectionRemovalFormat)
                                                 : std::to_string(contextHolder_.imageFormat));
    modelContext.AddPara(keys::kImageStride, std::to_string(contextHolder_.imageWidth));
    modelContext.AddPara(keys::kModelFreq, "High");
    if (IsSingleImagePath(processType)) {
        return;
    }
    modelContext.AddPara(keys::kImageRotation, "0");
    modelContext.AddPara(keys::kIsFaceClassification, "0");
    modelContext.AddPara(keys::kIsFaceLandmarkFull, "1");
    modelContext.AddPara(keys::kIsFaceAttribute, "1");
    modelContext.AddPara(keys::kIsFaceAngle, "1");
    modelContext.AddPara(keys::kIsFaceAngleSmooth, "1");
    modelContext.AddPara(keys::kIsFaceBboxSmooth, "0");
    modelContext.AddPara(keys::kIsFaceAttrSmooth, "0");
    modelContext.AddPara(keys::kIsFacePointSmooth, "0");
    modelContext.AddPara(keys::kIsFaceTracking, "0");
    modelContext.AddPara(keys::kEnvLuma, "0");
    if (contextHolder_.loadModel) {
        modelContext.AddPara(keys::kLoadModel, "1");
    }
}

AITensorVec OdxFaceStoryAlgo::CreateOutputTensorVec()
{
    // One buffer of 4 + 10 * 6004 = 60044 bytes. The listener accepts exactly one output of at
    // least this size, so both must change together.
    return AITensorVec{CreateNeuralNetworkBuffer(TensorDimension{1, 1, 1, kOutputBytes})};
}

}  // namespace norvi
