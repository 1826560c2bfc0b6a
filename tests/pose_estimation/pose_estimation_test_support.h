// A pose node wired as the service wires it: a client context with its event bus and
// frame pool, a scripted pose service, the node made by the node factory, and a recorder
// of "PEProcessDone". Object results are put into the object history store and
// announced on the bus by the test itself.
#ifndef ONDRIX_TESTS_POSE_ESTIMATION_POSE_ESTIMATION_TEST_SUPPORT_H
#define ONDRIX_TESTS_POSE_ESTIMATION_POSE_ESTIMATION_TEST_SUPPORT_H

#include <memory>
#include <string>
#include <vector>

#include "algos/object_detection/odx_object_detection_types.h"
#include "algos/pose_estimation/odx_pose_estimation_algo.h"
#include "algos/pose_estimation/odx_pose_estimation_types.h"
#include "common/odx_common_proxy.h"
#include "model_services/pose_estimation_service.h"
#include "support/bus_event_recorder.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace testing {

// A person box as the object service reports it.
DetectionBox PersonBox(float left, float top, float right, float bottom);
// A person whose key points are all (0, 0) but the ones given, in model pixels.
model_services::PersonPose PoseWith(std::initializer_list<std::pair<int, model_services::PoseKeyPoint>> points);
// Every entry of the pose history store, oldest first.
std::vector<PoseEstimationInfo> StoredPoses();
std::string FormatFloat(float value);

class PoseEstimationTest : public OndrixTest {
protected:
    static constexpr const char* kClientId = "pose-test";
    static constexpr const char* kTag = "OdxPoseEstimationAlgo";
    static constexpr int32_t kWidth = 200;
    static constexpr int32_t kHeight = 100;

    void SetUp() override;
    void TearDown() override;

    // The node as the factory makes it, inited, with the frame size given to Process.
    std::shared_ptr<OdxPoseEstimationAlgo> CreateNode(int32_t width = kWidth, int32_t height = kHeight);
    int32_t SetFrame(OdxPoseEstimationAlgo& node, int32_t width, int32_t height, const std::string& format = "0");
    // Puts a 4:2:0 image of the size, filled with `fill`, into the client's pool.
    std::vector<uint8_t> PoolFrame(uint32_t frameNumber, uint32_t width = kWidth, uint32_t height = kHeight,
                                   uint8_t fill = 0x5A);
    void StoreObjects(uint32_t frameNumber, const std::vector<DetectionBox>& boxes);
    // Announces the object result of the frame on the bus, as the object node does.
    void PostObjectDetectionDone(uint32_t frameNumber);
    // Pools the frame, stores its boxes and announces them.
    void SendFrame(uint32_t frameNumber, const std::vector<DetectionBox>& boxes);
    // Returns once the bus has handled everything posted before.
    void DrainBus();
    model_services::ModelServiceScript& Script() { return service_->Script(); }
    // The "objectBbox" of the n-th request, empty when it had none.
    std::string ObjectBboxOf(size_t request);

    std::shared_ptr<OdxCommonProxy> proxy_;
    std::shared_ptr<BusEventRecorder> done_;   // "PEProcessDone"
    std::unique_ptr<model_services::ScriptedPoseEstimationService> service_;
};

}  // namespace testing
}  // namespace norvi

#endif
