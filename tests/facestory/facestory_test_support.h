// A face story node wired as the service wires it: a client context, a scripted face
// service, the node made by the node factory, and recorders for its events.
#ifndef ONDRIX_TESTS_FACESTORY_FACESTORY_TEST_SUPPORT_H
#define ONDRIX_TESTS_FACESTORY_FACESTORY_TEST_SUPPORT_H

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "algos/facestory/odx_facestory_algo.h"
#include "algos/facestory/odx_facestory_types.h"
#include "common/odx_common_proxy.h"
#include "model_services/face_story_service.h"
#include "model_services/raw_bytes_service.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace testing {

// Records the events of the client's bus it is registered for.
class EventRecorder : public IOdxEventListener {
public:
    struct Event {
        std::map<std::string, std::string> params;
        std::thread::id thread;
    };
    void HandleEvent(std::shared_ptr<OdxEventContext> context) override;
    std::vector<Event> Events() const;
    bool WaitFor(size_t count) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Event> events_;
};

// Every entry of the face history store, oldest first.
std::vector<FaceStoryInfo> StoredFaces();

AIContext FrameContextOf(const std::map<std::string, std::string>& keys);

class FaceStoryTest : public OndrixTest {
protected:
    static constexpr const char* kClientId = "facestory-test";
    static constexpr const char* kNodeTag = "OdxFaceStoryAlgo";
    static constexpr const char* kListenerTag = "OdxFaceStoryListener";

    void SetUp() override;
    void TearDown() override;

    // The node as the factory makes it, inited and given the host listener.
    std::shared_ptr<OdxFaceStoryAlgo> CreateNode();
    void SetProcessType(int32_t processType);
    // Sends a frame of width x height (4:2:0) with "frameNumber" and any extra keys.
    int32_t SendFrame(OdxFaceStoryAlgo& node, uint32_t frameNumber, const std::map<std::string, std::string>& keys = {},
                      uint32_t width = 8, uint32_t height = 4, uint8_t fill = 7);
    // Waits until the node's answers for `count` requests have been handled.
    bool WaitForAnswers(size_t count);
    model_services::ModelServiceScript& Script();

    std::shared_ptr<OdxCommonProxy> proxy_;
    std::shared_ptr<RecordingListener> host_ = std::make_shared<RecordingListener>();
    std::shared_ptr<EventRecorder> events_ = std::make_shared<EventRecorder>();
    // The face service by default; tests that need malformed answers use raw_ instead.
    std::unique_ptr<model_services::ScriptedFaceStoryService> faces_;
    std::unique_ptr<model_services::ScriptedRawBytesService> raw_;
};

}  // namespace testing
}  // namespace norvi

#endif
