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

ONDRIX_FUZZ_MODEL_NODE_TARGET(norvi::OdxActionDetectionAlgo, "fuzz-action-detection", norvi::ODX_ACTION_DETECTION_ALGO)

namespace norvi {
namespace fuzzing {
namespace {

constexpr uint32_t kAnswerBytes = 120;  // fifteen pairs of 8 bytes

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

void TestInput(FuzzReader& reader)
{
    FillPoseHistory(reader);
    g_env->client->SetProcessResult(static_cast<int32_t>(reader.Pick(3)));
    PostFrameEvent(reader, *g_env->node, 3 * reader.Pick(6));

    const FuzzAnswer answer = ReadAnswer(reader, kAnswerBytes, 1);
    ActionDetectionStore::GetInstance().Clear();
    Deliver(*g_env->client, answer);
    for (const auto& filed : ActionDetectionStore::GetInstance().GetInfo(1)) {
        if (!std::isfinite(filed.result.confidence)) {
            __builtin_trap();
        }
    }

    ActionDetectionListener listener(nullptr);
    ActionDetectionResult action{0, 0.0f};
    listener.ConvertResult(answer.outputs, action);
    if (!std::isfinite(action.confidence)) {
        __builtin_trap();
    }
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi
