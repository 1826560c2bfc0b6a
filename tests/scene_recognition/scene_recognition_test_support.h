// A scene recognition node wired as the service wires it: a client context, a scripted
// scene service, the node made by the node factory and a host listener.
#ifndef ONDRIX_TESTS_SCENE_RECOGNITION_SCENE_RECOGNITION_TEST_SUPPORT_H
#define ONDRIX_TESTS_SCENE_RECOGNITION_SCENE_RECOGNITION_TEST_SUPPORT_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "algos/scene_recognition/odx_scene_recognition_algo.h"
#include "algos/scene_recognition/odx_scene_recognition_types.h"
#include "common/odx_common_proxy.h"
#include "model_services/raw_bytes_service.h"
#include "model_services/scene_recognition_service.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace testing {

using Params = std::map<std::string, std::string>;

// Every entry of the scene history, oldest first.
std::vector<SceneRecognitionInfo> StoredScenes();
// A tensor holding exactly these bytes.
std::shared_ptr<AINeuralNetworkIonBuffer> TensorOf(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> BytesOf(const std::shared_ptr<IAITensor>& tensor);
std::string SceneFixturePath(const std::string& name);

class SceneRecognitionTest : public OndrixTest {
protected:
    static constexpr const char* kClientId = "scene-recognition-test";
    static constexpr const char* kTag = "OdxSceneRecognitionAlgo";

    void SetUp() override;
    void TearDown() override;

    // The node as the factory makes it, inited and given the host listener.
    std::shared_ptr<OdxSceneRecognitionAlgo> CreateNode();
    void SetPath(int32_t processType, int32_t isSaving = 0);
    // Sends a 8 x 4 frame (4:2:0) whose context holds "imageFrameNum" and any extra keys.
    int32_t SendFrame(OdxSceneRecognitionAlgo& node, uint32_t imageFrameNum, const Params& keys = {});
    // Sends a frame whose answer is `answer` and waits until the node has handled it.
    void SendAnswered(OdxSceneRecognitionAlgo& node, uint32_t imageFrameNum,
                      const model_services::SceneRecognitionAnswer& answer);
    model_services::ModelServiceScript& Script();

    std::shared_ptr<OdxCommonProxy> proxy_;
    std::shared_ptr<RecordingListener> host_;
    std::unique_ptr<model_services::ScriptedSceneRecognitionService> scenes_;
    // Tests that need malformed answers use raw_ instead of scenes_.
    std::unique_ptr<model_services::ScriptedRawBytesService> raw_;
};

}  // namespace testing
}  // namespace norvi

#endif
