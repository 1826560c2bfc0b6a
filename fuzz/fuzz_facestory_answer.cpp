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

namespace norvi {
namespace fuzzing {
namespace {

struct Environment {
    InertServices services{{OdxFaceStoryAlgo::kServiceType}};
    std::shared_ptr<OdxCommonProxy> proxy = CreateClientContext("fuzz-facestory");
    std::shared_ptr<IAINNNode> node = CreateInitedNode(ODX_FACE_STORY_ALGO);
    std::shared_ptr<InertServiceClient> client = services.Latest(OdxFaceStoryAlgo::kServiceType);
};

Environment* g_env = nullptr;

const std::vector<std::string> kFrameKeys = {"frameNumber", "imageFrameNum", "imageFormat",
                                             "imageWidth",  "imageHeight",   "loadModel"};

int32_t ReadProcessType(FuzzReader& reader)
{
    const uint32_t pick = reader.Pick(6);
    return pick < 4 ? static_cast<int32_t>(pick) : reader.I32();
}

void SendFrame(FuzzReader& reader)
{
    AIContext context = ReadContext(reader, kFrameKeys);
    const int width = 1 + reader.Pick(16);
    const int height = 1 + reader.Pick(16);
    AITensorVec inputs{MakeIonBuffer(reader, static_cast<uint32_t>(width * height * 3 / 2), 1, 3, height, width)};
    AITensorVec outputs;
    g_env->client->SetProcessResult(static_cast<int32_t>(reader.Pick(3)));
    (void)g_env->node->Process(context, inputs, outputs, reader.U32());
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    using namespace norvi::fuzzing;
    g_env = StartModelNodeEnvironment<Environment>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace norvi;
    using namespace norvi::fuzzing;
    FuzzReader reader(data, size);
    g_env->proxy->GetOdxMetadata()->processType = ReadProcessType(reader);
    if (reader.Pick(4) != 0) {
        SendFrame(reader);
    }
    const int32_t result = reader.Pick(4) == 0 ? reader.I32() : 0;
    const AITensorVec outputs = ReadAnswerOutputs(reader, OdxFaceStoryAlgo::kOutputBytes, 1);
    g_env->client->Listener()->OnProcessDone(AIContext(), result, outputs);

    // The conversion on its own, as a listener without a node does it.
    FaceStoryListener listener(nullptr);
    std::vector<vq::aiFSResult> faces;
    listener.ConvertResult(outputs, faces);
    if (faces.size() > static_cast<size_t>(FaceStoryListener::kMaxFaces)) {
        __builtin_trap();
    }
    // Every input starts from empty histories (and leaves little for the leak check to scan).
    ClearAllStatInfo();
    return 0;
}
