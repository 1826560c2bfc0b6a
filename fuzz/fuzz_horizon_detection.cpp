// Photos given to the horizon node's Process as the service gives them: zero to four input
// tensors, the third the photo (a synthetic horizon of any slope over noise, or any bytes;
// described at any size, its buffer of the size it needs, near it, small or missing), any
// "IsSaving" key, and the client's process type and the photo's face result set by the
// input. The result is composed on the client's event worker and waited for. It must hold:
//   - a Process that succeeds gives exactly one result, one that fails none;
//   - the result reports the tilt of its photo (or of the last photo measured, for a
//     photo being saved): task "5" with the angle of the tilt estimate, from -10 to 0
//     degrees, when that found a horizon; else task "7" with brightness "5", contrast "5"
//     and saturation "2" exactly when the photo of a single-photo client has faces, "10"
//     otherwise;
//   - the tensors handed back are the inputs of that photo.
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "algos/horizon_detection/odx_horizon_detection_algo.h"
#include "algos/horizon_detection/tilt_correction/tilt_correction.h"
#include "fuzz_support.h"
#include "ondrix_constants.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace fuzzing {
namespace {

constexpr uint32_t kMaxPhotoSide = 128;
constexpr uint32_t kLargePhotoStep = 256;
constexpr uint32_t kLargePhotoSteps = 2;
constexpr size_t kPhotoInput = 2;
constexpr uint32_t kMaxInputs = 4;
// The face story node files a single photo's faces under this frame number.
constexpr uint32_t kSinglePhotoFrame = 23205;
constexpr double kRotAngleThresh = 10.0;
// Generous: a result normally comes within a millisecond.
constexpr auto kResultWait = std::chrono::seconds(20);

// Keeps the results the node delivers, on the event worker.
class RecordingListener : public IAIListener {
public:
    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        context_ = context;
        result_ = result;
        outputs_ = outputs;
        arrived_.notify_all();
    }
    void OnServiceDied() override {}

    // Waits until `count` results have arrived in all; false when they do not come.
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return arrived_.wait_for(lock, kResultWait, [&] { return count_ >= count; });
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

    // The latest result; the outputs are handed over, so that no input outlives its turn.
    void TakeLatest(AIContext& context, int32_t& result, AITensorVec& outputs)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        context = context_;
        result = result_;
        outputs.swap(outputs_);
        outputs_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    size_t count_ = 0;
    AIContext context_;
    int32_t result_ = -1;
    AITensorVec outputs_;
};

// What the result of the photo state the node reports must say.
struct ExpectedReport {
    bool hasHorizon = false;
    float rotAngle = 0.0f;
    AITensorVec inputs;
};

struct Environment {
    std::shared_ptr<OdxCommonProxy> proxy = CreateClientContext("fuzz-horizon-detection");
    std::shared_ptr<IAINNNode> node = CreateInitedNode(ODX_HORIZON_DETECTION_ALGO);
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
    size_t expectedResults = 0;
    ExpectedReport lastMeasured;
};

Environment* g_env = nullptr;

std::shared_ptr<IAITensor> ReadPhoto(FuzzReader& reader, int& width, int& height)
{
    width = static_cast<int>(1 + reader.Pick(kMaxPhotoSide));
    height = static_cast<int>(1 + reader.Pick(kMaxPhotoSide));
    switch (reader.Pick(16)) {
        case 0:
            width = reader.I32();
            break;
        case 1:
            // Rarely (each takes a tenth of a second or more) a photo large enough for the
            // line search to find a horizon in it: its thumbnail is an eighth of its side.
            if (reader.Pick(16) != 0) {
                break;
            }
            width = static_cast<int>(kLargePhotoStep * (1 + reader.Pick(kLargePhotoSteps)));
            height = width * 3 / 4;
            break;
        default:
            break;
    }
    const bool sized = width > 0 && static_cast<uint32_t>(width) <= kLargePhotoStep * kLargePhotoSteps;
    const uint32_t needed = sized ? static_cast<uint32_t>(width * height * 3) : 0;
    uint32_t size = needed;
    switch (reader.Pick(12)) {
        case 0:
            return nullptr;
        case 1:
            return std::make_shared<OpaqueTensor>();
        case 2:
            size = needed > 8 ? needed - 1 - reader.Pick(8) : 0;
            break;
        case 3:
            size = reader.U16() % 4096;
            break;
        default:
            break;
    }
    auto photo = std::make_shared<AINeuralNetworkIonBuffer>();
    const auto description = AINeuralNetworkBuffer::GetDescription(std::to_string(size), "0", "1", "3",
                                                                   std::to_string(height), std::to_string(width));
    if (!photo->Init(description)) {
        return nullptr;
    }
    if (photo->GetBuffer() != nullptr && size > 0) {
        const bool synthetic = needed > 0 && reader.Bool();
        const std::vector<unsigned char> pixels =
            synthetic ? SyntheticHorizonPhoto(reader, width, height) : reader.Bytes(size);
        if (!pixels.empty()) {
            std::memcpy(photo->GetBuffer(), pixels.data(), std::min<size_t>(pixels.size(), size));
        }
    }
    return photo;
}

AITensorVec ReadInputs(FuzzReader& reader, int& width, int& height)
{
    const uint32_t count = reader.Pick(8) == 0 ? reader.Pick(kMaxInputs + 1) : kPhotoInput + 1;
    AITensorVec inputs;
    for (uint32_t i = 0; i < count; ++i) {
        if (i == kPhotoInput) {
            inputs.push_back(ReadPhoto(reader, width, height));
        } else {
            inputs.push_back(reader.Pick(4) == 0 ? nullptr : MakeIonBuffer(reader, 16, 1, 1, 4, 4));
        }
    }
    return inputs;
}

// The face result of the photo, as the face story node files it: no face, or one or two.
bool FileFaces(FuzzReader& reader)
{
    FaceStoryStore::GetInstance().Clear();
    std::vector<vq::aiFSResult> faces(reader.Pick(3));
    for (vq::aiFSResult& face : faces) {
        std::memset(&face, 0, sizeof(face));
        face.score = 0.9f;
        face.right = 0.5f;
        face.bottom = 0.5f;
    }
    FaceStoryStore::GetInstance().SetInfo(faces, kSinglePhotoFrame);
    return !faces.empty();
}

// What the tilt estimate says of the photo, computed again as the node computes it.
ExpectedReport Measure(const AITensorVec& inputs)
{
    ExpectedReport expected;
    expected.inputs = inputs;
    auto photo = std::dynamic_pointer_cast<AINeuralNetworkBuffer>(inputs[kPhotoInput]);
    TiltCorrection tilt(static_cast<const unsigned char*>(photo->GetBuffer()), photo->GetWidth(),
                        photo->GetHeight(), photo->GetWidth());
    tilt.SetRotAngleThresh(kRotAngleThresh);
    if (tilt.DetectRotAngle() == 0 && tilt.GetHasHorizon()) {
        expected.hasHorizon = true;
        expected.rotAngle = static_cast<float>(tilt.GetRotAngle());
    }
    return expected;
}

void CheckReport(const ExpectedReport& expected, int32_t processType, bool hasFaces)
{
    AIContext context;
    int32_t result = -1;
    AITensorVec outputs;
    g_env->listener->TakeLatest(context, result, outputs);
    Require(result == 0);
    Require(outputs == expected.inputs);
    const std::string task = context.GetPara("PHOTO_SMART_PROCESS_TASK");
    if (expected.hasHorizon) {
        Require(task == "5");
        const std::string angleText = context.GetPara("HorizonAdjustResult");
        Require(angleText == std::to_string(expected.rotAngle));
        const double angle = std::strtod(angleText.c_str(), nullptr);
        Require(std::isfinite(angle) && angle >= -kRotAngleThresh && angle <= 0.0);
        Require(context.GetPara("SaturationValue").empty());
        return;
    }
    Require(task == "7" && context.GetPara("HorizonAdjustResult").empty());
    Require(context.GetPara("BrightnessValue") == "5" && context.GetPara("ContrastValue") == "5");
    Require(context.GetPara("SaturationValue") == (processType == 0 && hasFaces ? "2" : "10"));
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    using namespace norvi::fuzzing;
    QuietLogs();
    g_env = new Environment();
    if (g_env->node == nullptr || g_env->node->SetListener(g_env->listener) != 0) {
        __builtin_trap();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace norvi;
    using namespace norvi::fuzzing;
    FuzzReader reader(data, size);
    const uint32_t pick = reader.Pick(6);
    const int32_t processType = pick < 4 ? static_cast<int32_t>(pick % 2) : reader.I32();
    g_env->proxy->GetOdxMetadata()->processType = processType;
    const bool hasFaces = FileFaces(reader);
    AIContext context;
    std::string isSaving = "0";
    if (reader.Pick(4) == 0) {
        isSaving = NumberText(reader);
        context.AddPara("IsSaving", isSaving);
    } else if (reader.Bool()) {
        context.AddPara("IsSaving", "0");
    }
    int width = 0;
    int height = 0;
    AITensorVec inputs = ReadInputs(reader, width, height);
    AITensorVec outputs;
    const int32_t status = g_env->node->Process(context, inputs, outputs, 0);

    const bool measured = std::strtol(isSaving.c_str(), nullptr, 10) == 0;
    if (status != 0) {
        Require(inputs.size() <= kPhotoInput || measured);
        // Nothing is delivered for a photo that is refused.
        Require(g_env->listener->Count() == g_env->expectedResults);
        return 0;
    }
    Require(inputs.size() > kPhotoInput);
    if (measured) {
        g_env->lastMeasured = Measure(inputs);
    }
    ++g_env->expectedResults;
    Require(g_env->listener->WaitFor(g_env->expectedResults));
    Require(g_env->listener->Count() == g_env->expectedResults);
    CheckReport(g_env->lastMeasured, processType, hasFaces);
    return 0;
}
