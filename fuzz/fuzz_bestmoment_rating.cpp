// The best-moment rating of a capture from arbitrary stored analyses: the history stores
// are filled with up to 80 entries of objects, poses, faces, actions, scenes, sharpness
// and pet faces and attributes (frame numbers on the capture's grid, off it or of any
// value; contents plausible or of any floats), a few frames are pooled for the local
// sharpness refinement, and the node rates a people or a pet capture ending at any last
// frame and delivers its 36-byte result. Or the rating conversion alone is given three
// channels of any floats. What comes out must hold:
//   - exactly one delivery, unless a pet capture's last frame is too small to be rated;
//   - at most three recommended frames, distinct, each a frame of the capture;
//   - the ranking lists distinct frames of the capture;
//   - the result tensor holds the recommended frames, then "DisplayFrameCount" display
//     frames, all distinct, each a frame of the capture (or the host's cover frame), in
//     at most nine slots.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "algos/bestmoment/odx_bestmoment_algo.h"
#include "fuzz_support.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace fuzzing {
namespace {

constexpr uint32_t kMaxEntries = 80;  // a little past what a store keeps
constexpr uint32_t kMaxPooledFrames = 4;
constexpr uint32_t kMaxFrameSide = 40;
constexpr uint32_t kOutputSlots = 9;
constexpr size_t kMaxRecommended = 3;
// Landmarks the face measures read (eyes, lids, mouth corners, inner lips).
const int kMeasuredLandmarks[] = {65, 84, 68, 74, 87, 93, 121, 127, 136, 142};

// The node with the capture state that Process and the events would set, set directly.
class RatedCapture : public OdxBestMomentAlgo {
public:
    void StartRating(int32_t lastFrame, int32_t interval, int32_t cover, int32_t scene, int32_t width,
                     int32_t height)
    {
        ClearData();
        lastFrameNumber_.Set(lastFrame);
        frameInterval_ = interval;
        coverFrameNumber_ = cover;
        captureScene_ = scene;
        imageWidth_ = width;
        imageHeight_ = height;
    }

    // The sampled grid as the synchronisation lays it out, for the conversion on its own.
    void LayOutGrid()
    {
        frameCount_ = LastFrameNumber() / frameInterval_ + 1;
        frameNumbers_.clear();
        for (int32_t i = 0; i < frameCount_; ++i) {
            frameNumbers_.push_back(i * frameInterval_);
        }
    }

    int32_t SampledCount() const { return frameCount_; }
    int32_t RatedLastFrame() const { return LastFrameNumber(); }
};

// Keeps what the node delivers.
class RecordingListener : public IAIListener {
public:
    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override
    {
        ++deliveries;
        this->context = context;
        this->result = result;
        this->outputs = outputs;
    }
    void OnServiceDied() override {}

    int deliveries = 0;
    AIContext context;
    int32_t result = -1;
    AITensorVec outputs;
};

struct Environment {
    std::shared_ptr<OdxCommonProxy> proxy = CreateClientContext("fuzz-bestmoment-rating");
    std::shared_ptr<RatedCapture> node = std::make_shared<RatedCapture>();
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>();
};

Environment* g_env = nullptr;

// A fraction in 0..1 mostly, now and then any float.
float ReadUnit(FuzzReader& reader)
{
    return reader.Pick(8) == 0 ? reader.F32() : static_cast<float>(reader.U8()) / 255.0f;
}

// On the capture's grid mostly, anywhere in it, or of any value.
uint32_t ReadFrameNumber(FuzzReader& reader, int32_t lastFrame, int32_t interval)
{
    const uint32_t span = static_cast<uint32_t>(std::max(lastFrame, 0)) + 2;
    switch (reader.Pick(8)) {
        case 0:
            return reader.U32();
        case 1:
        case 2:
            return reader.U8() % span;
        default:
            return static_cast<uint32_t>(interval) * (reader.U8() % (span / static_cast<uint32_t>(interval) + 1));
    }
}

void AddObjects(FuzzReader& reader, uint32_t frame)
{
    std::vector<DetectionBox> boxes(reader.Pick(7));
    for (DetectionBox& box : boxes) {
        box = DetectionBox{ReadUnit(reader), ReadUnit(reader), ReadUnit(reader),
                           ReadUnit(reader), ReadUnit(reader), static_cast<int32_t>(reader.Pick(4))};
        if (reader.Pick(16) == 0) {
            box.label = reader.I32();
        }
    }
    ObjectDetectionStore::GetInstance().SetInfo(boxes, frame);
}

void AddPoses(FuzzReader& reader, uint32_t frame)
{
    std::vector<PoseEstimationResult> persons(reader.Pick(4));
    for (PoseEstimationResult& person : persons) {
        for (PosePoint& point : person.points) {
            // Not found (0) now and then.
            point = reader.Pick(6) == 0 ? PosePoint{0.0f, 0.0f} : PosePoint{ReadUnit(reader), ReadUnit(reader)};
        }
    }
    PoseEstimationStore::GetInstance().SetInfo(persons, frame);
}

vq::aiFSResult ReadFace(FuzzReader& reader)
{
    vq::aiFSResult face;
    std::memset(&face, 0, sizeof(face));
    face.score = ReadUnit(reader);
    face.left = ReadUnit(reader);
    face.top = ReadUnit(reader);
    face.right = ReadUnit(reader);
    face.bottom = ReadUnit(reader);
    face.yaw = static_cast<float>(static_cast<int8_t>(reader.U8()));
    face.age = reader.Pick(8) == 0 ? reader.F32() : static_cast<float>(reader.U8() % 80);
    face.smileScore = ReadUnit(reader);
    face.eyeCloseScore = ReadUnit(reader);
    face.surpriseScore = ReadUnit(reader);
    face.cryScore = ReadUnit(reader);
    // Landmarks spread over the box by a seed, a few of the measured ones from the input.
    const uint8_t seed = reader.U8();
    const float score = ReadUnit(reader);
    for (int k = 0; k < vq::kFaceLandmarkCount; ++k) {
        const float u = static_cast<float>((seed * 7 + k * 13) % 97) / 96.0f;
        const float v = static_cast<float>((seed * 11 + k * 29) % 89) / 88.0f;
        face.landmarks[k] = vq::aiFSPoint{face.left + u * (face.right - face.left),
                                          face.top + v * (face.bottom - face.top)};
        face.landmarkScores[k] = score;
    }
    const uint32_t chosen = reader.Pick(5);
    for (uint32_t i = 0; i < chosen; ++i) {
        const int k = kMeasuredLandmarks[reader.Pick(sizeof(kMeasuredLandmarks) / sizeof(kMeasuredLandmarks[0]))];
        face.landmarks[k] = vq::aiFSPoint{ReadUnit(reader), ReadUnit(reader)};
    }
    return face;
}

void AddFaces(FuzzReader& reader, uint32_t frame)
{
    std::vector<vq::aiFSResult> faces;
    const uint32_t count = reader.Pick(8) == 0 ? reader.Pick(12) : reader.Pick(4);
    for (uint32_t i = 0; i < count; ++i) {
        faces.push_back(ReadFace(reader));
    }
    FaceStoryStore::GetInstance().SetInfo(faces, frame);
}

void AddAction(FuzzReader& reader, uint32_t frame)
{
    const int32_t type = reader.Pick(8) == 0 ? reader.I32() : static_cast<int32_t>(reader.Pick(16));
    ActionDetectionStore::GetInstance().SetInfo(ActionDetectionResult{type, ReadUnit(reader)}, frame);
}

void AddScenes(FuzzReader& reader, uint32_t frame)
{
    static const char* const kLabels[] = {"FIREWORKS", "TEXT", "BLUESKY", "PORTRAIT"};
    std::vector<SceneLabel> labels;
    const uint32_t count = reader.Pick(7);
    for (uint32_t i = 0; i < count; ++i) {
        const std::string label = reader.Pick(5) == 0 ? reader.Text(10) : kLabels[reader.Pick(4)];
        int32_t confidence = 0;
        switch (reader.Pick(4)) {
            case 0:
                confidence = reader.I32();
                break;
            case 1:
                confidence = 599 + static_cast<int32_t>(reader.Pick(2));
                break;
            default:
                confidence = reader.U16() % 1001;
                break;
        }
        labels.emplace_back(label, static_cast<int32_t>(reader.Pick(64)), confidence);
    }
    SceneRecognitionStore::GetInstance().SetInfo(labels, frame);
}

float ReadSharpness(FuzzReader& reader)
{
    return reader.Pick(8) == 0 ? reader.F32() : static_cast<float>(reader.U16()) / 64.0f;
}

void AddSharpness(FuzzReader& reader, uint32_t frame)
{
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{ReadSharpness(reader), ReadSharpness(reader)}, frame);
}

void AddSobelSharpness(FuzzReader& reader, uint32_t frame)
{
    SobelSharpnessStore::GetInstance().SetInfo(ReadSharpness(reader), frame);
}

void AddPetFaces(FuzzReader& reader, uint32_t frame)
{
    std::vector<PetLocationResult> faces(reader.Pick(5));
    for (PetLocationResult& face : faces) {
        std::memset(&face, 0, sizeof(face));
        face.left = ReadUnit(reader);
        face.top = ReadUnit(reader);
        face.right = ReadUnit(reader);
        face.bottom = ReadUnit(reader);
        face.score = ReadUnit(reader);
        const bool anyFloat = reader.Pick(8) == 0;
        for (PetKeyPoint& point : face.keyPoints) {
            // Pixels of the frame.
            point = anyFloat ? PetKeyPoint{reader.F32(), reader.F32()}
                             : PetKeyPoint{static_cast<float>(reader.U8()), static_cast<float>(reader.U8())};
        }
    }
    PetLocationStore::GetInstance().SetInfo(faces, frame);
}

void AddPetAttributes(FuzzReader& reader, uint32_t frame)
{
    std::vector<PetAttributeResult> attributes(reader.Pick(5));
    for (PetAttributeResult& attribute : attributes) {
        attribute = PetAttributeResult{static_cast<int32_t>(reader.Pick(3)) - 1, ReadUnit(reader), ReadUnit(reader)};
    }
    PetAttributeStore::GetInstance().SetInfo(attributes, frame);
}

void FillStores(FuzzReader& reader, int32_t lastFrame, int32_t interval)
{
    using Adder = void (*)(FuzzReader&, uint32_t);
    static const Adder kAdders[] = {AddObjects,   AddPoses,          AddFaces,    AddAction,       AddScenes,
                                    AddSharpness, AddSobelSharpness, AddPetFaces, AddPetAttributes};
    const uint32_t entries = reader.Pick(kMaxEntries + 1);
    for (uint32_t i = 0; i < entries && reader.Remaining() > 0; ++i) {
        const Adder add = kAdders[reader.Pick(sizeof(kAdders) / sizeof(kAdders[0]))];
        add(reader, ReadFrameNumber(reader, lastFrame, interval));
    }
}

// Frames for the local sharpness: their luma from the input, then a pattern.
void PoolFrames(FuzzReader& reader, int32_t lastFrame, int32_t interval, uint32_t width, uint32_t height)
{
    PublicBufMgr& pool = *g_env->proxy->GetPublicBufMgr();
    pool.ClearBufCache();
    const uint32_t frames = reader.Pick(kMaxPooledFrames + 1);
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t frame = ReadFrameNumber(reader, lastFrame, interval);
        auto buffer = pool.GetValidBuf(FrameInfo{frame, width, height, ODX_IMAGE_FORMAT_YUV420_NV21});
        auto tensor = buffer == nullptr ? nullptr : std::dynamic_pointer_cast<AISimpleTensor>(buffer->tensor);
        if (tensor == nullptr || tensor->GetBuffer() == nullptr) {
            continue;
        }
        auto* bytes = static_cast<uint8_t*>(tensor->GetBuffer());
        const std::vector<uint8_t> taken = reader.Bytes(reader.Pick(width * height + 1));
        const uint8_t seed = reader.U8();
        for (uint32_t k = 0; k < tensor->GetSize(); ++k) {
            bytes[k] = k < taken.size() ? taken[k] : static_cast<uint8_t>((seed + k * 37 + (k >> 4) * 11) & 0xFF);
        }
    }
}

bool IsCaptureFrame(int32_t frame, int32_t lastFrame)
{
    return frame >= 0 && frame <= lastFrame;
}

void CheckFrames(const BestMomentResult& result, int32_t lastFrame)
{
    Require(result.bestFrames.size() <= kMaxRecommended);
    Require(std::set<int32_t>(result.bestFrames.begin(), result.bestFrames.end()).size() == result.bestFrames.size());
    for (int32_t frame : result.bestFrames) {
        Require(IsCaptureFrame(frame, lastFrame));
    }
    Require(std::set<int32_t>(result.rankedFrames.begin(), result.rankedFrames.end()).size() ==
            result.rankedFrames.size());
    for (int32_t frame : result.rankedFrames) {
        Require(IsCaptureFrame(frame, lastFrame));
    }
}

int32_t ReadCount(const AIContext& context, const std::string& key)
{
    const std::string text = context.GetPara(key);
    Require(!text.empty());
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    Require(*end == '\0');
    return static_cast<int32_t>(value);
}

void CheckDelivery(const BestMomentResult& stored, int32_t lastFrame, int32_t cover)
{
    const RecordingListener& delivered = *g_env->listener;
    Require(delivered.deliveries == 1 && delivered.result == 0);
    Require(delivered.context.GetPara("BESTMOMENT_TASK") == "9");
    const int32_t recommended = ReadCount(delivered.context, "BestMomentFrameCount");
    const int32_t display = ReadCount(delivered.context, "DisplayFrameCount");
    Require(recommended == static_cast<int32_t>(stored.bestFrames.size()));
    Require(display >= 0 && recommended + display <= static_cast<int32_t>(kOutputSlots));
    Require(delivered.outputs.size() == 1);
    auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(delivered.outputs[0]);
    Require(tensor != nullptr && tensor->GetBuffer() != nullptr && tensor->GetSize() == kOutputSlots * 4);
    const auto* slots = static_cast<const int32_t*>(tensor->GetBuffer());
    std::set<int32_t> written;
    for (int32_t i = 0; i < recommended + display; ++i) {
        const int32_t frame = slots[i];
        if (i < recommended) {
            Require(frame == stored.bestFrames[static_cast<size_t>(i)]);
        } else {
            Require(IsCaptureFrame(frame, lastFrame) || frame == cover);
        }
        Require(written.insert(frame).second);
    }
}

void RateCapture(int32_t lastFrame, int32_t cover, int32_t scene)
{
    g_env->listener->deliveries = 0;
    const int32_t result = g_env->node->OnProcessDone();
    const std::vector<BestMomentInfo> stored = BestMomentStore::GetInstance().GetInfo(1);
    if (result != 0) {
        // Only a pet capture whose last frame cannot be rated fails, and then nothing is
        // stored or delivered.
        Require(scene != 0 && lastFrame < 3);
        Require(stored.empty() && g_env->listener->deliveries == 0);
        return;
    }
    Require(stored.size() == 1);
    CheckFrames(stored[0].result, lastFrame);
    CheckDelivery(stored[0].result, lastFrame, cover);
}

void ConvertChannels(FuzzReader& reader)
{
    const bool indexByFrame = reader.Bool();
    g_env->node->LayOutGrid();
    const int32_t lastFrame = g_env->node->RatedLastFrame();
    const size_t length =
        static_cast<size_t>(indexByFrame ? lastFrame + 1 : g_env->node->SampledCount());
    RateChannels rates(3, std::vector<float>(length, 0.0f));
    const bool anyFloat = reader.Pick(4) == 0;
    for (std::vector<float>& channel : rates) {
        for (float& value : channel) {
            value = anyFloat ? reader.F32() : static_cast<float>(static_cast<int8_t>(reader.U8())) / 16.0f;
        }
    }
    BestMomentResult result;
    g_env->node->CvtRating2Result(rates, result, static_cast<int32_t>(reader.Pick(3)), indexByFrame);
    CheckFrames(result, lastFrame);
    if (indexByFrame) {
        Require(result.rankedFrames.empty() || result.rankedFrames.size() == length);
    }
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    using namespace norvi::fuzzing;
    QuietLogs();
    g_env = new Environment();
    if (g_env->proxy == nullptr || g_env->node->Init(norvi::AIConfig::default_instance(), {}) != 0 ||
        g_env->node->SetListener(g_env->listener) != 0) {
        __builtin_trap();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace norvi;
    using namespace norvi::fuzzing;
    FuzzReader reader(data, size);
    ClearAllStatInfo();
    // Any last frame the node's Process lets through (it refuses negative ones and those
    // past its bound), mostly one of a capture of at most 75 frames. The largest ones are
    // rare: the face synchronisation alone holds 6004 bytes per sampled frame (130 MB at
    // the bound), which would slow every input down.
    int32_t lastFrame = 0;
    switch (reader.Pick(64)) {
        case 0:
            lastFrame = static_cast<int32_t>(reader.U32() % (OdxBestMomentAlgo::kMaxRatedFrameNumber + 1U));
            break;
        case 1:
        case 2:
        case 3:
            lastFrame = static_cast<int32_t>(reader.U16() % 300);
            break;
        default:
            lastFrame = static_cast<int32_t>(reader.Pick(75));
            break;
    }
    const int32_t interval = reader.Bool() ? 3 : 4;
    const int32_t cover = reader.Pick(8) == 0 ? reader.I32() : static_cast<int32_t>(reader.Pick(75));
    const int32_t scene = reader.Pick(3) == 0 ? static_cast<int32_t>(1 + reader.Pick(2)) : 0;
    const uint32_t width = 1 + reader.Pick(kMaxFrameSide);
    const uint32_t height = 1 + reader.Pick(kMaxFrameSide);
    // The node's frame size is mostly the pooled one; now and then the keys lie.
    const int32_t nodeWidth = reader.Pick(8) == 0 ? reader.I32() : static_cast<int32_t>(width);
    const int32_t nodeHeight = reader.Pick(8) == 0 ? reader.I32() : static_cast<int32_t>(height);
    g_env->node->StartRating(lastFrame, interval, cover, scene, nodeWidth, nodeHeight);
    FillStores(reader, lastFrame, interval);
    PoolFrames(reader, lastFrame, interval, width, height);
    if (reader.Pick(6) == 0) {
        ConvertChannels(reader);
    } else {
        RateCapture(lastFrame, cover, scene);
    }
    // Every input starts from empty histories and pool (and leaves little for the leak check).
    ClearAllStatInfo();
    g_env->proxy->GetPublicBufMgr()->ClearBufCache();
    return 0;
}
