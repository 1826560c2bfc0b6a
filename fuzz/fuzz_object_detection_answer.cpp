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

ONDRIX_FUZZ_MODEL_NODE_TARGET(norvi::OdxObjectDetectionAlgo, "fuzz-object-detection", norvi::ODX_OBJECT_DETECTION_ALGO)

namespace norvi {
namespace fuzzing {
namespace {

void SetPath(FuzzReader& reader, OdxMetadata& metadata)
{
    metadata.processType = ReadProcessType(reader);
    metadata.isCoverImage = reader.Bool();
    metadata.isSaving = reader.Pick(4) == 0 ? reader.I32() : static_cast<int32_t>(reader.Pick(2));
}

void SendFrame(FuzzReader& reader)
{
    SendModelFrame(reader, *g_env->client, *g_env->node,
                   [](FuzzReader& input) { return AITensorVec{MakeIonBuffer(input, 1 + input.Pick(64), 1, 3, 4, 4)}; });
}

void TestInput(FuzzReader& reader)
{
    SetPath(reader, *g_env->proxy->GetOdxMetadata());
    if (reader.Pick(4) != 0) {
        SendFrame(reader);
    }
    const FuzzAnswer answer = ReadAnswer(reader, OdxObjectDetectionAlgo::kOutputBytes, 1);
    Deliver(*g_env->client, answer);

    OdxObjectDetectionListener listener(nullptr);
    std::vector<DetectionBox> boxes;
    listener.ConvertResult(answer.outputs, boxes);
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
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi
