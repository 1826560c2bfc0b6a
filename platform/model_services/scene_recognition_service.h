// The scene service ("AIEngineSceneRecognitionV2"): answers into two 180-byte buffers;
// the first holds five records of 36 bytes, a label of up to 31 characters ending with a
// zero byte in a 32-byte field, then the float confidence. An empty label marks an empty
// record. The second buffer is zero.
//
// Like every development service, an answer carries the context of its request, so the
// frame's "imageFrameNum" comes back with it. This service also records the
// configurations its clients are initialised with.
#ifndef AI_HOST_MODEL_SERVICES_SCENE_RECOGNITION_SERVICE_H
#define AI_HOST_MODEL_SERVICES_SCENE_RECOGNITION_SERVICE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ai_config.h"
#include "model_services/scripted_service.h"

namespace norvi {
namespace model_services {

constexpr const char* kSceneRecognitionServiceType = "AIEngineSceneRecognitionV2";
constexpr uint32_t kSceneBufferBytes = 180;
constexpr uint32_t kSceneBufferCount = 2;
constexpr uint32_t kSceneRecordBytes = 36;
constexpr uint32_t kSceneLabelBytes = 32;
constexpr uint32_t kSceneRecords = 5;

struct SceneDescription {
    std::string label;  // empty: an empty record
    float confidence = 0.0f;
};

// The records in order.
using SceneRecognitionAnswer = std::vector<SceneDescription>;

// Writes the first five entries into the records of outputs[0] and zeroes the first 180
// bytes of outputs[0] and outputs[1] otherwise; bytes past them are left as they are.
// 1 (nothing written) when either output is missing or smaller than 180 bytes, or a label
// of the first five does not fit its field with the closing zero.
int32_t EncodeSceneRecognitionAnswer(const SceneRecognitionAnswer& answer, const AITensorVec& outputs);

struct SceneInitConfigLog;

class ScriptedSceneRecognitionService : public ScriptedService<SceneRecognitionAnswer> {
public:
    ScriptedSceneRecognitionService();

    // The configurations given to Init by the clients of this service, in call order.
    std::vector<AIConfig> InitConfigs() const;

private:
    std::shared_ptr<SceneInitConfigLog> configs_;
};

}  // namespace model_services
}  // namespace norvi

#endif
