// The two pet nodes wired as the service wires them: a client context with its event bus
// and frame pool, scripted pet face and pet attribute services, nodes made by the node
// factory, and a recorder of the pet events on the bus.
#ifndef ONDRIX_TESTS_PET_DETECTION_PET_TEST_SUPPORT_H
#define ONDRIX_TESTS_PET_DETECTION_PET_TEST_SUPPORT_H

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "algos/object_detection/odx_object_detection_types.h"
#include "algos/pet_detection/odx_pet_attribute_algo.h"
#include "algos/pet_detection/odx_pet_location_algo.h"
#include "common/odx_common_proxy.h"
#include "model_services/pet_attribute_service.h"
#include "model_services/pet_location_service.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace testing {

// Records the frame numbers of the events it is registered for, by event name.
class FrameEventRecorder : public IOdxEventListener {
public:
    void HandleEvent(std::shared_ptr<OdxEventContext> context) override;
    // "frameNumber" of every event of that name so far, in delivery order.
    std::vector<std::string> Frames(const std::string& eventType) const;
    // Waits until `count` events of that name have been delivered.
    bool WaitFor(const std::string& eventType, size_t count) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::vector<std::string>> frames_;
};

std::string FixturePath(const std::string& name);

DetectionBox Box(float left, float top, float right, float bottom, int32_t label, float score = 0.9f);
PetLocationResult Face(float left, float top, float right, float bottom, float score = 0.9f);
model_services::PetFaceDescription FaceSlot(float left, float top, float right, float bottom, float score);

class PetNodeTest : public OndrixTest {
protected:
    static constexpr const char* kClientId = "pet-test";
    static constexpr const char* kLocationTag = "OdxPetLocationAlgo";
    static constexpr const char* kLocationListenerTag = "OdxPetLocationListener";
    static constexpr const char* kAttributeTag = "OdxPetAttributeAlgo";
    static constexpr const char* kAttributeListenerTag = "OdxPetAttributeListener";

    void SetUp() override;
    void TearDown() override;

    // The nodes as the factory makes them, inited and given a host listener.
    std::shared_ptr<OdxPetLocationAlgo> CreateLocationNode();
    std::shared_ptr<OdxPetAttributeAlgo> CreateAttributeNode();

    // The service's Process call of a frame: "frameNumber", size and format.
    int32_t SendFrameParameters(IAINNNode& node, uint32_t frameNumber, int width, int height,
                                const std::string& format = "0");
    // The frame's 4:2:0 image in the client's pool, bytes counting up from `seed`.
    std::vector<uint8_t> PoolFrame(uint32_t frameNumber, uint32_t width, uint32_t height, uint8_t seed = 1);
    void Post(const std::string& eventType, uint32_t frameNumber);
    // Returns once the bus has delivered every event posted before.
    void DrainBus();

    std::shared_ptr<OdxCommonProxy> proxy_;
    std::shared_ptr<FrameEventRecorder> events_ = std::make_shared<FrameEventRecorder>();
    std::unique_ptr<model_services::ScriptedPetLocationService> locations_;
    std::unique_ptr<model_services::ScriptedPetAttributeService> attributes_;

private:
    int barriers_ = 0;
};

}  // namespace testing
}  // namespace norvi

#endif
