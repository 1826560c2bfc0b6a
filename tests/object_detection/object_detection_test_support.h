// An object detection node wired as the service wires it: a client context, a scripted
// object service, the node made by the node factory, a host listener and a recorder of
// the client's bus.
#ifndef ONDRIX_TESTS_OBJECT_DETECTION_OBJECT_DETECTION_TEST_SUPPORT_H
#define ONDRIX_TESTS_OBJECT_DETECTION_OBJECT_DETECTION_TEST_SUPPORT_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "algos/object_detection/odx_object_detection_algo.h"
#include "algos/object_detection/odx_object_detection_types.h"
#include "common/odx_common_proxy.h"
#include "model_services/object_detection_service.h"
#include "model_services/raw_bytes_service.h"
#include "support/bus_event_recorder.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace testing {

model_services::ObjectDescription Object(float score, int32_t label, float left = 0.1f, float top = 0.2f,
                                         float right = 0.3f, float bottom = 0.4f);
// Objects of score 0.8 with these labels.
model_services::ObjectDetectionAnswer ObjectsLabelled(std::initializer_list<int32_t> labels);

// Every entry of the object history, oldest first.
std::vector<OdxObjectDetectionInfo> StoredBoxes();
std::vector<float> Scores(const std::vector<DetectionBox>& boxes);
// A tensor holding exactly these bytes.
AITensorVec TensorOf(const std::vector<uint8_t>& bytes);
std::string ObjectFixturePath(const std::string& name);

class ObjectDetectionTest : public OndrixTest {
protected:
    static constexpr const char* kClientId = "object-detection-test";
    static constexpr const char* kNodeTag = "OdxObjectDetectionAlgo";
    static constexpr const char* kListenerTag = "OdxObjectDetectionListener";

    void SetUp() override;
    void TearDown() override;

    // The node as the factory makes it, inited and given the host listener.
    std::shared_ptr<OdxObjectDetectionAlgo> CreateNode();
    // The capture path the client's metadata describes.
    void SetPath(int32_t processType, bool isCoverImage, int32_t isSaving = 0);
    // Sends a 8 x 4 frame (4:2:0) with "frameNumber" and any extra keys.
    int32_t SendFrame(OdxObjectDetectionAlgo& node, uint32_t frameNumber,
                      const std::map<std::string, std::string>& keys = {});
    // Sends a frame whose answer is `answer` and waits until the node has handled it.
    void SendAnswered(OdxObjectDetectionAlgo& node, uint32_t frameNumber,
                      const model_services::ObjectDetectionAnswer& answer);
    model_services::ModelServiceScript& Script();
    // Returns once every event posted so far has been handled: the bus handles events one
    // at a time in posting order, so a marker posted now is handled after them.
    void FlushBus();

    std::shared_ptr<OdxCommonProxy> proxy_;
    std::shared_ptr<RecordingListener> host_;
    std::shared_ptr<BusEventRecorder> events_;
    std::shared_ptr<BusEventRecorder> markers_;
    // The object service by default; tests that need malformed answers use raw_ instead.
    std::unique_ptr<model_services::ScriptedObjectDetectionService> objects_;
    std::unique_ptr<model_services::ScriptedRawBytesService> raw_;
};

}  // namespace testing
}  // namespace norvi

#endif
