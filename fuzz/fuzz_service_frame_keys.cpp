// Frames given to the service node as a host gives them: any frame keys (the client id,
// the capture path, sizes, numbers of any text), inputs and outputs of any count, size and
// shape, a few frames in a row, and between them reports of the nodes to the service's
// listener with any chain keys and result codes. The analysis nodes are recording stand-ins
// (their own inputs are fuzzed by the other targets) except the global sharpness node,
// which reads the pooled frame with the sizes from the keys.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ondrix_constants.h"
#include "ondrix_service.h"

namespace norvi {
namespace fuzzing {
namespace {

constexpr uint32_t kMaxFrames = 4;
constexpr uint32_t kMaxReports = 4;
constexpr uint32_t kMaxInputBytes = 8192;

// Results the stand-in nodes give, set per input.
struct NodeResults {
    int32_t init = 0;
    int32_t setListener = 0;
    int32_t process = 0;
};

std::mutex g_nodesMutex;
NodeResults g_results;
// The listeners the stand-ins were given (the service's own), latest last.
std::vector<std::shared_ptr<IAIListener>> g_listeners;

class StandInNode : public IAINNNode {
public:
    int32_t Init(const AIConfig& /*config*/, const std::vector<AIModelDescription>& /*models*/) override
    {
        std::lock_guard<std::mutex> lock(g_nodesMutex);
        return g_results.init;
    }

    int32_t SetListener(std::shared_ptr<IAIListener> listener) override
    {
        std::lock_guard<std::mutex> lock(g_nodesMutex);
        g_listeners.push_back(std::move(listener));
        return g_results.setListener;
    }

    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& /*outputs*/, uint32_t /*timeout*/) override
    {
        // Look at what a node is handed, as a node would.
        (void)context.GetPara("frameNumber");
        for (const auto& input : inputs) {
            auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(input);
            if (tensor != nullptr && tensor->GetBuffer() != nullptr && tensor->GetSize() > 0) {
                volatile uint8_t last = static_cast<const uint8_t*>(tensor->GetBuffer())[tensor->GetSize() - 1];
                (void)last;
            }
        }
        std::lock_guard<std::mutex> lock(g_nodesMutex);
        return g_results.process;
    }
};

void RegisterStandIns()
{
    const char* const names[] = {ODX_OBJECT_DETECTION_ALGO,   ODX_FACE_STORY_ALGO,        ODX_POSE_ESTIMATION_ALGO,
                                 ODX_ACTION_DETECTION_ALGO,   ODX_BEST_MOMENT_ALGO,       ODX_SCENE_RECOGNITION_ALGO,
                                 ODX_HORIZON_DETECTION_ALGO,  ODX_PET_LOCATION_ALGO,      ODX_PET_ATTRIBUTE_ALGO,
                                 ODX_REFLECTION_REMOVAL_ALGO, ODX_REMOVE_PERSON_ALGO};
    for (const char* name : names) {
        AINNNodeDescription description;
        description.set_name(name);
        AINNNodeFactory::GetInstance()->RegisterNNNodeCreator(
            description, []() { return std::shared_ptr<IAINNNode>(std::make_shared<StandInNode>()); });
    }
}

const std::vector<std::string> kFrameKeys = {
    "ClientId",      "inputType",          "processType",          "imageWidth",           "imageHeight",
    "imageAngle",    "imageFormat",        "imageStride",          "frameNumber",          "originalWidth",
    "originalHeight", "originalAngle",     "videoWidth",           "videoHeight",          "videoAngle",
    "refRemoveInputWidth", "refRemoveInputHeight", "refRemoveInputFormat", "InputFrameIndex", "isLastFrame",
    "isCoverImage",  "IsSaving",           "BestMomentScene",      "LivephotoVersion",     "imageFrameNum",
};

const std::vector<std::string> kReportKeys = {
    "onSingleImageProcessDone",      "onReflectionRemovalProcessDone", "onSceneRecognitionProcessDone",
    "onObjectDetectionProcessDone",  "BestMomentScene",                "PHOTO_SMART_PROCESS_TASK",
};

// Frame keys that reach the paths: mostly the client id and a capture path of a known
// value, then any keys.
AIContext ReadFrameContext(FuzzReader& reader)
{
    AIContext context = ReadContext(reader, kFrameKeys);
    if (reader.Pick(8) != 0) {
        context.AddPara("ClientId", "fuzz-service");
    }
    if (reader.Bool()) {
        context.AddPara("processType", std::to_string(reader.Pick(5)));
        context.AddPara("inputType", std::to_string(reader.Pick(3)));
        context.AddPara("isCoverImage", std::to_string(reader.Pick(2)));
    }
    if (reader.Bool()) {
        // A frame size that the pool accepts, in the 4:2:0 format or the BGR one.
        context.AddPara("imageWidth", std::to_string(2 * (1 + reader.Pick(24))));
        context.AddPara("imageHeight", std::to_string(2 * (1 + reader.Pick(24))));
        context.AddPara("imageFormat", reader.Bool() ? "0" : "10");
    }
    return context;
}

std::shared_ptr<IAITensor> ReadInputTensor(FuzzReader& reader)
{
    switch (reader.Pick(6)) {
        case 0:
            return nullptr;
        case 1:
            return std::make_shared<OpaqueTensor>();
        case 2:
            return std::make_shared<AINeuralNetworkIonBuffer>();  // never given memory
        default: {
            const int n = static_cast<int>(reader.Pick(3));
            const int c = static_cast<int>(reader.Pick(4));
            const int h = static_cast<int>(reader.Pick(64));
            const int w = static_cast<int>(reader.Pick(64));
            const uint32_t size =
                reader.Bool() ? static_cast<uint32_t>(w * h * 3 / 2) : reader.U16() % kMaxInputBytes;
            return MakeIonBuffer(reader, size, n, c, h, w);
        }
    }
}

AITensorVec ReadTensors(FuzzReader& reader, uint32_t maxCount)
{
    AITensorVec tensors;
    const uint32_t count = reader.Pick(maxCount + 1);
    for (uint32_t i = 0; i < count; ++i) {
        tensors.push_back(ReadInputTensor(reader));
    }
    return tensors;
}

void ReadNodeResults(FuzzReader& reader)
{
    std::lock_guard<std::mutex> lock(g_nodesMutex);
    g_results.init = reader.Pick(8) == 0 ? 1 : 0;
    g_results.setListener = reader.Pick(8) == 0 ? 1 : 0;
    g_results.process = reader.Pick(4) == 0 ? 1 : 0;
    g_listeners.clear();
}

std::shared_ptr<IAIListener> PickListener(FuzzReader& reader)
{
    std::lock_guard<std::mutex> lock(g_nodesMutex);
    if (g_listeners.empty()) {
        return nullptr;
    }
    return g_listeners[reader.Pick(static_cast<uint32_t>(g_listeners.size()))];
}

// Reports of the nodes as they arrive on the nodes' threads; here on this one.
void Report(FuzzReader& reader, const AITensorVec& outputs)
{
    const uint32_t reports = reader.Pick(kMaxReports + 1);
    for (uint32_t i = 0; i < reports; ++i) {
        auto listener = PickListener(reader);
        if (listener == nullptr) {
            return;
        }
        const AIContext context = ReadContext(reader, kReportKeys);
        const int32_t result = reader.Pick(4) == 0 ? reader.I32() : 0;
        listener->OnProcessDone(context, result, outputs);
    }
}

void UpdateFromConfig(FuzzReader& reader, OndrixService& service)
{
    AIConfig config;
    const uint32_t items = reader.Pick(4);
    for (uint32_t i = 0; i < items; ++i) {
        AIConfigItem* item = config.add_items();
        item->set_name(reader.Text(8));
        item->set_value(NumberText(reader));
    }
    service.UpdateMetadata(config);
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    norvi::fuzzing::QuietLogs();
    norvi::fuzzing::RegisterStandIns();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace norvi;
    using namespace norvi::fuzzing;
    FuzzReader reader(data, size);
    ReadNodeResults(reader);
    auto service =
        std::dynamic_pointer_cast<OndrixService>(AINNNodeFactory::GetInstance()->CreateNNNode(ONDRIX_SERVICE));
    if (service == nullptr) {
        __builtin_trap();
    }
    if (reader.Pick(8) != 0) {
        (void)service->SetListener(std::make_shared<DroppingListener>());
    }
    const uint32_t frames = 1 + reader.Pick(kMaxFrames);
    for (uint32_t i = 0; i < frames; ++i) {
        AIContext context = ReadFrameContext(reader);
        AITensorVec inputs = ReadTensors(reader, 3);
        AITensorVec outputs = ReadTensors(reader, 2);
        (void)service->Process(context, inputs, outputs, reader.U32());
        if (reader.Pick(4) == 0) {
            UpdateFromConfig(reader, *service);
        }
        Report(reader, outputs);
    }
    service.reset();
    {
        std::lock_guard<std::mutex> lock(g_nodesMutex);
        g_listeners.clear();
    }
    return 0;
}
