// An action node wired as the service wires it: a client context with its event bus, a
// scripted action service, the node made by the node factory, and a recorder of
// "ADProcessDone". Poses are put into the pose history store and announced on the bus
// by the test itself.
#ifndef ONDRIX_TESTS_ACTION_DETECTION_ACTION_DETECTION_TEST_SUPPORT_H
#define ONDRIX_TESTS_ACTION_DETECTION_ACTION_DETECTION_TEST_SUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "algos/action_detection/odx_action_detection_algo.h"
#include "algos/action_detection/odx_action_detection_types.h"
#include "algos/pose_estimation/odx_pose_estimation_types.h"
#include "common/odx_common_proxy.h"
#include "model_services/action_detection_service.h"
#include "support/bus_event_recorder.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace testing {

// A pose whose trunk (neck to the middle of the hips, hips at y 0.5) is `trunk` long,
// marked by its head x so that it can be found again in "posedata".
PoseEstimationResult PersonWithTrunk(float trunk, float headX);
// The 15 points of pose i in a "posedata" tensor.
std::vector<PosePoint> PosedataPose(const std::vector<uint8_t>& posedata, size_t i);
std::vector<ActionDetectionInfo> StoredActions();

class ActionDetectionTest : public OndrixTest {
protected:
    static constexpr const char* kClientId = "action-test";
    static constexpr const char* kTag = "OdxActionDetectionAlgo";

    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<OdxActionDetectionAlgo> CreateNode();
    void StorePoses(uint32_t frameNumber, const std::vector<PoseEstimationResult>& persons);
    // Announces the pose result of the frame on the bus, as the pose node does.
    void PostPoseDone(uint32_t frameNumber);
    // Returns once the bus has handled everything posted before.
    void DrainBus();
    model_services::ModelServiceScript& Script() { return service_->Script(); }
    // The "posedata" bytes of the n-th request.
    std::vector<uint8_t> PosedataOf(size_t request);

    std::shared_ptr<OdxCommonProxy> proxy_;
    std::shared_ptr<BusEventRecorder> done_;   // "ADProcessDone"
    std::unique_ptr<model_services::ScriptedActionDetectionService> service_;
};

}  // namespace testing
}  // namespace norvi

#endif
