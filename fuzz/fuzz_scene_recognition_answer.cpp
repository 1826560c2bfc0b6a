// Answers of the scene model service: a scene node sends a photo to an inert client, then
// its model listener receives two output slots built from the input (five records of a
// 32-byte label and a float confidence, of any bytes; slots missing, of other types or
// sizes) with an answer context of arbitrary frame keys, on the single-photo path (saving
// or not) and on the capture path, with any result code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "algos/scene_recognition/odx_scene_recognition_algo.h"
#include "algos/scene_recognition/odx_scene_recognition_listener.h"
#include "fuzz_support.h"
#include "ondrix_constants.h"
#include "statinfo/odx_stat_stores.h"

ONDRIX_FUZZ_MODEL_NODE_TARGET(norvi::OdxSceneRecognitionAlgo, "fuzz-scene-recognition",
                              norvi::ODX_SCENE_RECOGNITION_ALGO)

namespace norvi {
namespace fuzzing {
namespace {

// Labels the service knows, so that records with table labels turn up often.
const char* const kLabels[] = {"OTHER", "TEXT", "OVERCAST", "SKY", "XSKY", "BLUESKY", "DOG", "GROUPPHOTO"};

// The answer bytes as the input gives them, with labels of the table written over some
// records.
void PlantLabels(FuzzReader& reader, AITensorVec& outputs)
{
    if (outputs.empty()) {
        return;
    }
    auto first = std::dynamic_pointer_cast<AISimpleTensor>(outputs[0]);
    if (first == nullptr || first->GetBuffer() == nullptr) {
        return;
    }
    auto* bytes = static_cast<uint8_t*>(first->GetBuffer());
    for (uint32_t i = 0; i < SceneRecognitionListener::kRecordCount; ++i) {
        const uint32_t offset = SceneRecognitionListener::kRecordBytes * i;
        if (!reader.Bool() || offset + SceneRecognitionListener::kLabelBytes > first->GetSize()) {
            continue;
        }
        const std::string label = kLabels[reader.Pick(sizeof(kLabels) / sizeof(kLabels[0]))];
        std::fill(bytes + offset, bytes + offset + SceneRecognitionListener::kLabelBytes, 0);
        std::copy(label.begin(), label.end(), bytes + offset);
    }
}

void TestInput(FuzzReader& reader)
{
    OdxMetadata& metadata = *g_env->proxy->GetOdxMetadata();
    metadata.processType = static_cast<int32_t>(reader.Pick(3));
    metadata.isSaving = static_cast<int32_t>(reader.Pick(2));
    if (reader.Bool()) {
        AIContext frame = ReadContext(reader, ModelFrameKeys());
        AITensorVec inputs{MakeIonBuffer(reader, 1 + reader.Pick(64), 1, 3, 4, 4)};
        AITensorVec unused;
        (void)g_env->node->Process(frame, inputs, unused, reader.U32());
    }
    const AIContext answerContext = ReadContext(reader, ModelFrameKeys());
    const int32_t result = reader.Pick(4) == 0 ? reader.I32() : 0;
    AITensorVec outputs =
        ReadAnswerOutputs(reader, OdxSceneRecognitionAlgo::kOutputBytes, OdxSceneRecognitionAlgo::kOutputCount);
    PlantLabels(reader, outputs);
    g_env->client->Listener()->OnProcessDone(answerContext, result, outputs);

    SceneRecognitionListener listener(nullptr);
    std::vector<SceneLabel> scenes;
    listener.convertResultToVec(outputs, scenes);
    if (scenes.size() > SceneRecognitionListener::kRecordCount) {
        __builtin_trap();
    }
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi
