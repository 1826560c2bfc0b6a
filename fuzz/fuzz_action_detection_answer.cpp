// Answers of the action model service: the pose history is filled with persons converted
// by the real pose conversion from answers built from the input, an action node is started
// by a pose event (any frame number text), sends the pose sequence to an inert client and
// then receives outputs built from the input (fifteen class / confidence pairs of any
// bytes; slots missing, of other types or sizes) with any result code. The action it files
// must have a finite confidence.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "algos/action_detection/odx_action_detection_algo.h"
#include "algos/action_detection/odx_action_detection_listener.h"
#include "algos/pose_estimation/odx_pose_estimation_algo.h"
#include "algos/pose_estimation/odx_pose_estimation_listener.h"
#include "fuzz_support.h"
#include "ondrix_constants.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace fuzzing {
namespace {

constexpr uint32_t kAnswerBytes = 120;  // fifteen pairs of 8 bytes

struct Environment {
    InertServices services{{OdxActionDetectionAlgo::kServiceType}};
    std::shared_ptr<OdxCommonProxy> proxy = CreateClientContext("fuzz-action-detection");
    std::shared_ptr<OdxActionDetectionAlgo> node =
        std::dynamic_pointer_cast<OdxActionDetectionAlgo>(CreateInitedNode(ODX_ACTION_DETECTION_ALGO));
    std::shared_ptr<InertServiceClient> client = services.Latest(OdxActionDetectionAlgo::kServiceType);
};

Environment* g_env = nullptr;

// Up to a sequence and a half of pose entries, each from a pose answer of the input.
void FillPoseHistory(FuzzReader& reader)
{
    PoseEstimationStore::GetInstance().Clear();
    const uint32_t entries = reader.Pick(OdxActionDetectionAlgo::kSequenceLength + 6);
    PoseEstimationListener converter(nullptr);
    for (uint32_t i = 0; i < entries; ++i) {
        const AITensorVec answer = ReadAnswerOutputs(reader, OdxPoseEstimationAlgo::kOutputBytes, 1);
        ShapePoseAnswer(reader, answer);
        std::vector<PoseEstimationResult> persons;
        converter.ConvertResult(answer, persons, 0);
        PoseEstimationStore::GetInstance().SetInfo(persons, 3 * i);
    }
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
    FillPoseHistory(reader);
    g_env->client->SetProcessResult(static_cast<int32_t>(reader.Pick(3)));
    AIContext event;
    event.AddPara("frameNumber", NumberText(reader));
    (void)g_env->node->HandleEvent(event);

    const int32_t result = reader.Pick(4) == 0 ? reader.I32() : 0;
    const AITensorVec outputs = ReadAnswerOutputs(reader, kAnswerBytes, 1);
    ActionDetectionStore::GetInstance().Clear();
    g_env->client->Listener()->OnProcessDone(AIContext(), result, outputs);
    for (const auto& filed : ActionDetectionStore::GetInstance().GetInfo(1)) {
        if (!std::isfinite(filed.result.confidence)) {
            __builtin_trap();
        }
    }

    ActionDetectionListener listener(nullptr);
    ActionDetectionResult action{0, 0.0f};
    listener.ConvertResult(outputs, action);
    if (!std::isfinite(action.confidence)) {
        __builtin_trap();
    }
    // Every input starts from empty histories (and leaves little for the leak check to scan).
    ClearAllStatInfo();
    return 0;
}
