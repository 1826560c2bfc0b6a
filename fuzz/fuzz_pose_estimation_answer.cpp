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

ONDRIX_FUZZ_MODEL_NODE_TARGET(norvi::OdxPoseEstimationAlgo, "fuzz-pose-estimation", norvi::ODX_POSE_ESTIMATION_ALGO)

namespace norvi {
namespace fuzzing {
namespace {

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

void TestInput(FuzzReader& reader)
{
    const FuzzFrame frame = StartFrame(reader, *g_env->proxy, *g_env->node);
    const uint32_t frameNumber = frame.number;
    ObjectDetectionStore::GetInstance().SetInfo(ReadDetectedBoxes(reader), frameNumber);
    g_env->client->SetProcessResult(static_cast<int32_t>(reader.Pick(3)));
    PostFrameEvent(reader, *g_env->node, frameNumber);

    const FuzzAnswer answer = ReadAnswer(reader, OdxPoseEstimationAlgo::kOutputBytes, 1);
    ShapePoseAnswer(reader, answer.outputs);
    PoseEstimationStore::GetInstance().Clear();
    Deliver(*g_env->client, answer);
    for (const PoseEstimationInfo& filed : PoseEstimationStore::GetInstance().GetInfo(1)) {
        if (filed.result.size() > static_cast<size_t>(PoseEstimationListener::kMaxPersons) ||
            !AllFinite(filed.result)) {
            __builtin_trap();
        }
    }

    PoseEstimationListener listener(nullptr);
    std::vector<PoseEstimationResult> persons;
    listener.ConvertResult(answer.outputs, persons, static_cast<int32_t>(frameNumber));
    if (!AllFinite(persons)) {
        __builtin_trap();
    }
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi
