// The face path of one frame: converting a full answer (ten faces) into face records, and
// a whole request, from the node's Process to the faces in the history store, through a
// development face service answering on its own thread.
#include <benchmark/benchmark.h>

#include <cstring>

#include "algos/facestory/odx_facestory_algo.h"
#include "algos/facestory/odx_facestory_listener.h"
#include "common/odx_common_proxy_mgr.h"
#include "model_services/face_story_service.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

model_services::FaceStoryAnswer TenFaces()
{
    model_services::FaceStoryAnswer faces(10);
    for (size_t i = 0; i < faces.size(); ++i) {
        // Scores rise from 0.5 for the first face to 0.86 for the tenth, so no two are equal.
        faces[i].score = 0.5f + 0.04f * static_cast<float>(i);
        faces[i].landmarks[65] = {0.3f, 0.4f};
    }
    return faces;
}

std::shared_ptr<IAITensor> AnswerTensor()
{
    auto tensor = std::make_shared<AINeuralNetworkIonBuffer>();
    tensor->Init(AINeuralNetworkBuffer::GetDescription("60044", "0", "1", "1", "1", "60044"));
    // The braces copy the shared pointer, not the buffer, so the answer is written into the tensor
    // returned below.
    model_services::EncodeFaceStoryAnswer(TenFaces(), {tensor});
    return tensor;
}

void BM_ConvertTenFaces(benchmark::State& state)
{
    FaceStoryListener listener(nullptr);
    // Encoded once before the loop, so only the conversion is timed.
    const AITensorVec outputs{AnswerTensor()};
    for (auto _ : state) {
        // A fresh vector per iteration keeps faces from piling up, and its allocation counts
        // towards the time.
        std::vector<vq::aiFSResult> faces;
        listener.ConvertResult(outputs, faces);
        benchmark::DoNotOptimize(faces.data());
    }
}
BENCHMARK(BM_ConvertTenFaces);

void BM_FrameToStoredFaces(benchmark::State& state)
{
    AI_Log_SetLevel("OdxStatInfo", 3);
    auto proxy = OdxCommonProxyMgr::GetInstance().CreateCommonProxy("facestory-bench");
    proxy->GetOdxMetadata()->processType = 1;
    // Declared before the node, so it is destroyed after it.
    model_services::ScriptedFaceStoryService service;
    service.AnswerByDefault(TenFaces());
    service.Script().SetRecordInputs(false);
    OdxFaceStoryAlgo node;
    node.Init(AIConfig::default_instance(), {});

    auto image = std::make_shared<AINeuralNetworkIonBuffer>();
    // 3110400 bytes is one 1920 x 1080 frame in 4:2:0: 1920 * 1080 * 3 / 2.
    image->Init(AINeuralNetworkBuffer::GetDescription("3110400", "0", "1", "3", "1080", "1920"));
    size_t sent = 0;
    for (auto _ : state) {
        AIContext context;
        context.AddPara("frameNumber", "3");
        AITensorVec inputs{image};
        AITensorVec outputs;
        node.Process(context, inputs, outputs, 1000);
        // The count is cumulative, so iteration n waits for the nth answer. Without the wait the
        // loop would time only the sending, and requests would overlap.
        service.Script().WaitForDeliveries(++sent);
    }
    // Gives up the local reference first, then removes the manager's entry under the same name
    // used to create it.
    proxy.reset();
    OdxCommonProxyMgr::GetInstance().RemoveCommonProxy("facestory-bench");
}
BENCHMARK(BM_FrameToStoredFaces)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace norvi
