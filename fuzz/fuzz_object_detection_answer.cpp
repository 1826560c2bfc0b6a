// Answers of the object model service: an object node sends a frame to an inert client,
// then its model listener receives outputs built from the input (ten box slots of any
// bytes, slots missing, of other types or sizes) on every path the frame metadata can
// name (capture frame, cover image, single photo while it is saved or not) and with any
// result code. The boxes it files then feed the pose node's choice of the main person.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "algos/object_detection/odx_object_detection_algo.h"
#include "algos/object_detection/odx_object_detection_listener.h"
#include "algos/pose_estimation/odx_pose_estimation_algo.h"
#include "fuzz_support.h"
#include "ondrix_constants.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace fuzzing {
namespace {

struct Environment {
    InertServices services{{OdxObjectDetectionAlgo::kServiceType}};
    std::shared_ptr<OdxCommonProxy> proxy = CreateClientContext("fuzz-object-detection");
    std::shared_ptr<IAINNNode> node = CreateInitedNode(ODX_OBJECT_DETECTION_ALGO);
    std::shared_ptr<InertServiceClient> client = services.Latest(OdxObjectDetectionAlgo::kServiceType);
};

Environment* g_env = nullptr;

const std::vector<std::string> kFrameKeys = {"frameNumber", "imageFrameNum", "imageFormat",
                                             "imageWidth",  "imageHeight",   "loadModel"};

void SetPath(FuzzReader& reader, OdxMetadata& metadata)
{
    const uint32_t pick = reader.Pick(6);
    metadata.processType = pick < 4 ? static_cast<int32_t>(pick) : reader.I32();
    metadata.isCoverImage = reader.Bool();
    metadata.isSaving = reader.Pick(4) == 0 ? reader.I32() : static_cast<int32_t>(reader.Pick(2));
}

void SendFrame(FuzzReader& reader)
{
    AIContext context = ReadContext(reader, kFrameKeys);
    AITensorVec inputs{MakeIonBuffer(reader, 1 + reader.Pick(64), 1, 3, 4, 4)};
    AITensorVec outputs;
    g_env->client->SetProcessResult(static_cast<int32_t>(reader.Pick(3)));
    (void)g_env->node->Process(context, inputs, outputs, reader.U32());
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    using namespace norvi::fuzzing;
    g_env = StartModelNodeEnvironment<Environment>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace norvi;
    using namespace norvi::fuzzing;
    FuzzReader reader(data, size);
    SetPath(reader, *g_env->proxy->GetOdxMetadata());
    if (reader.Pick(4) != 0) {
        SendFrame(reader);
    }
    const int32_t result = reader.Pick(4) == 0 ? reader.I32() : 0;
    const AITensorVec outputs = ReadAnswerOutputs(reader, OdxObjectDetectionAlgo::kOutputBytes, 1);
    g_env->client->Listener()->OnProcessDone(AIContext(), result, outputs);

    OdxObjectDetectionListener listener(nullptr);
    std::vector<DetectionBox> boxes;
    listener.ConvertResult(outputs, boxes);
    if (boxes.size() > OdxObjectDetectionAlgo::kSlotCount) {
        __builtin_trap();
    }
    // What the pose node makes of the boxes when it picks its person.
    OdxObjectDetectionInfo persons{0, boxes};
    const std::vector<float> areas = OdxPoseEstimationAlgo::GetBboxAreas(persons);
    const int32_t largest = OdxPoseEstimationAlgo::GetArgMaxFloat(areas);
    if (largest < 0 || (!boxes.empty() && static_cast<size_t>(largest) >= boxes.size())) {
        __builtin_trap();
    }
    // Every input starts from empty histories (and leaves little for the leak check to scan).
    ClearAllStatInfo();
    return 0;
}
