// Answers of the face model service: a face story node sends a frame to an inert client,
// then its model listener receives outputs built from the input (count and records of any
// bytes, slots missing, of other types or sizes), under any capture path and result code.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "algos/facestory/odx_facestory_algo.h"
#include "algos/facestory/odx_facestory_listener.h"
#include "fuzz_support.h"
#include "ondrix_constants.h"
#include "statinfo/odx_stat_stores.h"

ONDRIX_FUZZ_MODEL_NODE_TARGET(norvi::OdxFaceStoryAlgo, "fuzz-facestory", norvi::ODX_FACE_STORY_ALGO)

namespace norvi {
namespace fuzzing {
namespace {

void SendFrame(FuzzReader& reader)
{
    SendModelFrame(reader, *g_env->client, *g_env->node, [](FuzzReader& input) {
        const int width = 1 + input.Pick(16);
        const int height = 1 + input.Pick(16);
        return AITensorVec{MakeIonBuffer(input, static_cast<uint32_t>(width * height * 3 / 2), 1, 3, height, width)};
    });
}

void TestInput(FuzzReader& reader)
{
    g_env->proxy->GetOdxMetadata()->processType = ReadProcessType(reader);
    if (reader.Pick(4) != 0) {
        SendFrame(reader);
    }
    const FuzzAnswer answer = ReadAnswer(reader, OdxFaceStoryAlgo::kOutputBytes, 1);
    Deliver(*g_env->client, answer);

    // The conversion on its own, as a listener without a node does it.
    FaceStoryListener listener(nullptr);
    std::vector<vq::aiFSResult> faces;
    listener.ConvertResult(answer.outputs, faces);
    if (faces.size() > static_cast<size_t>(FaceStoryListener::kMaxFaces)) {
        __builtin_trap();
    }
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi
