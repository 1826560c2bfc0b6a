// Answers of the pose model service: a pose node is given a frame size by its Process (as
// frame keys), object boxes in the history and a pooled frame, is started by the frame's
// object event, sends its crop to an inert client and then receives outputs built from
// the input (a person count and key points of any bytes or of plausible model-space
// values; slots missing, of other types or sizes) with any result code. Every key point
// it files must be a finite number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "algos/pose_estimation/odx_pose_estimation_algo.h"
#include "algos/pose_estimation/odx_pose_estimation_listener.h"
#include "fuzz_support.h"
#include "ondrix_constants.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace fuzzing {
namespace {

struct Environment {
    InertServices services{{OdxPoseEstimationAlgo::kServiceType}};
    std::shared_ptr<OdxCommonProxy> proxy = CreateClientContext("fuzz-pose-estimation");
    std::shared_ptr<OdxPoseEstimationAlgo> node =
        std::dynamic_pointer_cast<OdxPoseEstimationAlgo>(CreateInitedNode(ODX_POSE_ESTIMATION_ALGO));
    std::shared_ptr<InertServiceClient> client = services.Latest(OdxPoseEstimationAlgo::kServiceType);
};

Environment* g_env = nullptr;

// The frame's size as keys: mostly the size of the pooled frame, sometimes any text.
void SendFrameParameters(FuzzReader& reader, uint32_t frameNumber, uint32_t width, uint32_t height)
{
    AIContext context;
    context.AddPara("frameNumber", std::to_string(frameNumber));
    context.AddPara("imageWidth", reader.Pick(4) == 0 ? NumberText(reader) : std::to_string(width));
    context.AddPara("imageHeight", reader.Pick(4) == 0 ? NumberText(reader) : std::to_string(height));
    context.AddPara("imageFormat", NumberText(reader));
    AITensorVec none;
    (void)g_env->node->Process(context, none, none, 0);
}

bool AllFinite(const std::vector<PoseEstimationResult>& persons)
{
    for (const PoseEstimationResult& person : persons) {
        for (const PosePoint& point : person.points) {
            if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
                return false;
            }
        }
    }
    return true;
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
    const uint32_t frameNumber = reader.Pick(8) == 0 ? reader.U32() : 3 * reader.Pick(6);
    const uint32_t width = 1 + reader.Pick(48);
    const uint32_t height = 1 + reader.Pick(48);
    SendFrameParameters(reader, frameNumber, width, height);
    ObjectDetectionStore::GetInstance().SetInfo(ReadDetectedBoxes(reader), frameNumber);
    PoolFrame(*g_env->proxy, reader, frameNumber, width, height, 0);
    g_env->client->SetProcessResult(static_cast<int32_t>(reader.Pick(3)));
    AIContext event;
    event.AddPara("frameNumber", reader.Pick(8) == 0 ? NumberText(reader) : std::to_string(frameNumber));
    (void)g_env->node->HandleEvent(event);

    const int32_t result = reader.Pick(4) == 0 ? reader.I32() : 0;
    const AITensorVec outputs = ReadAnswerOutputs(reader, OdxPoseEstimationAlgo::kOutputBytes, 1);
    ShapePoseAnswer(reader, outputs);
    PoseEstimationStore::GetInstance().Clear();
    g_env->client->Listener()->OnProcessDone(AIContext(), result, outputs);
    for (const PoseEstimationInfo& filed : PoseEstimationStore::GetInstance().GetInfo(1)) {
        if (filed.result.size() > static_cast<size_t>(PoseEstimationListener::kMaxPersons) ||
            !AllFinite(filed.result)) {
            __builtin_trap();
        }
    }

    PoseEstimationListener listener(nullptr);
    std::vector<PoseEstimationResult> persons;
    listener.ConvertResult(outputs, persons, static_cast<int32_t>(frameNumber));
    if (!AllFinite(persons)) {
        __builtin_trap();
    }
    // Every input starts from empty histories (and leaves little for the leak check to scan).
    ClearAllStatInfo();
    return 0;
}
