/*
 * Decodes fixed-size label records and acts on the first label. OnProcessDone locks the node,
 * takes back the capture of the request, and passes one metadata snapshot's values on:
 * ScenesOfAnswer either decodes and files the answer or returns the node's last scenes, then
 * ReportToHost builds the host's instructions from the first label. Both of these use node_
 * without testing it, so they may run only under the lock OnProcessDone holds. DecodeScenes is
 * static and needs no node, which lets convertResultToVec share it.
 */
#include "algos/scene_recognition/odx_scene_recognition_listener.h"

#include <cmath>
#include <cstring>

#include "ai_securec.h"
#include "algos/common/odx_model_algo_types.h"
#include "algos/scene_recognition/odx_scene_recognition_algo.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

// 5 records of 32 + 4 bytes make 180. Changing the record layout or the node's buffer size alone
// stops the build at the assertion below.
constexpr uint32_t kBufferBytes = OdxSceneRecognitionAlgo::kOutputBytes;
static_assert(SceneRecognitionListener::kRecordCount * SceneRecognitionListener::kRecordBytes == kBufferBytes,
              "five scene records fill the first answer buffer");

// The answer for a frame in which no record could be used.
const SceneLabel kNoScene{"OTHER", 0, 0};

// Stage of the single-image chain that scene recognition finishes.
constexpr const char* kSceneStage = "1";

// Byte size of an answer buffer; 0 when the slot holds no byte buffer.
uint32_t BufferSize(const std::shared_ptr<IAITensor>& tensor)
{
    // Casting an empty slot also gives null, so a missing tensor and one of another type both end
    // up as size 0.
    auto simple = std::dynamic_pointer_cast<AISimpleTensor>(tensor);
    return simple == nullptr ? 0 : simple->GetSize();
}

// The confidence truncated toward zero; a value no int32 holds is held at its limits
// (and NaN counts as 0), since the conversion itself would be undefined.
int32_t TruncateConfidence(float confidence, bool& inRange)
{
    inRange = false;
    if (std::isnan(confidence)) {
        return 0;
    }
    // The limit is 2^31, which a float holds exactly; INT32_MAX itself has no exact float form, so
    // the test uses this value with "greater or equal".
    if (confidence >= 2147483648.0f) {
        return INT32_MAX;
    }
    // -2^31 is exact as a float and fits an int32, so only values below it are held back.
    if (confidence < -2147483648.0f) {
        return INT32_MIN;
    }
    inRange = true;
    // Drops the fraction: 87.9 becomes 87 and -0.5 becomes 0.
    return static_cast<int32_t>(confidence);
}

// The scene labels that call for an enhancement of their own rather than the horizon step.
bool NeedsOwnEnhancement(const std::string& label)
{
    // These labels must match the branches in ReportToHost. One added only here would send "0"
    // without naming a task.
    return label == "OVERCAST" || label == "TEXT";
}

}  // namespace

const std::map<std::string, int32_t>& SceneRecognitionListener::SceneRecognitionMap()
{
    // Built once on first use, which the language makes thread-safe, and constant afterwards, so
    // answers on several threads search it without a lock. Numbers are not unique: SKY and XSKY
    // share 109, so a number cannot always be turned back into its label.
    static const std::map<std::string, int32_t> table = {
        {"OTHER", 0},
        {"BEACH", 1},
        {"BLUESKY", 2},
        {"SUNSET", 3},
        {"FOOD", 4},
        {"FLOWER", 5},
        {"GREENPLANT", 6},
        {"SNOW", 7},
        {"NIGHT", 8},
        {"TEXT", 9},
        {"STAGE", 10},
        {"CAT", 11},
        {"DOG", 12},
        {"FIREWORKS", 13},
        {"OVERCAST", 14},
        {"FALLEN", 15},
        {"PANDA", 16},
        {"CAR", 17},
        {"OLDBUILDINGS", 18},
        {"BICYCLE", 19},
        {"WATERFALL", 20},
        {"NIGHTWITHSKY", 21},
        {"NIGHTNOSKY", 22},
        {"PLAYGROUND", 23},
        {"CORRIDOR", 24},
        {"CABIN", 25},
        {"WASHROOM", 26},
        {"KITCHEN", 27},
        {"BEDROOM", 28},
        {"DININGROOM", 29},
        {"LIVINGROOM", 30},
        {"SKYSCRAPER", 31},
        {"BRIDGE", 32},
        {"WATERSIDE", 33},
        {"MOUNTAIN", 34},
        {"OVERLOOK", 35},
        {"WORKSITE", 36},
        {"ISLAMBUILDINGS", 37},
        {"EUROPEANBUILDINGS", 38},
        {"FOOTBALLCOURT", 39},
        {"BASEBALLCOURT", 40},
        {"TENNISCOURT", 41},
        {"INCAR", 42},
        {"BADMINTONCOURT", 43},
        {"PINGPONGCOURT", 44},
        {"SWIMMINGPOOL", 45},
        {"ALPACA", 46},
        {"LIBRARY", 47},
        {"SUPERMARKET", 48},
        {"RESTAURANT", 49},
        {"TIGER", 50},
        {"PENGUIN", 51},
        {"ELEPHANT", 52},
        {"DINOSAUR", 53},
        {"WATERSURFACE", 54},
        {"INDOORBASKETBALLCOURT", 55},
        {"BOWLINGALLEY", 56},
        {"CLASSROOM", 57},
        {"RABBIT", 58},
        {"RHINOCEROS", 59},
        {"CAMEL", 60},
        {"TORTOISE", 61},
        {"LEOPARD", 62},
        {"GIRAFFE", 63},
        {"PEACOCK", 64},
        {"KANGAROO", 65},
        {"LION", 66},
        {"MOTORCYCLE", 67},
        {"AIRCRAFT", 68},
        {"TRAIN", 69},
        {"SHIP", 70},
        {"GLASSES", 71},
        {"WATCH", 72},
        {"HIGHHEELS", 73},
        {"WASHINGMACHINE", 74},
        {"AIRCONDITIONER", 75},
        {"CAMERA", 76},
        {"MAP", 77},
        {"KEYBOARD", 78},
        {"REDENVELOPE", 79},
        {"FUCHARACTER", 80},
        {"XICHARACTER", 81},
        {"DRAGONDANCE", 82},
        {"LIONDANCE", 83},
        {"GO", 84},
        {"TEDDYBEAR", 85},
        {"TRANSFORMER", 86},
        {"THESMURFS", 87},
        {"LITTLEPONY", 88},
        {"BUTTERFLY", 89},
        {"LADYBUG", 90},
        {"DRAGONFLY", 91},
        {"BILLIARDROOM", 92},
        {"MEETINGROOM", 93},
        {"OFFICE", 94},
        {"BAR", 95},
        {"MALLCOURTYARD", 96},
        {"DEER", 97},
        {"CATHEDRALHALL", 98},
        {"BEE", 99},
        {"HELICOPTER", 100},
        {"MAHJONG", 101},
        {"CHESS", 102},
        {"MCDONALDS", 103},
        {"ORNAMENTALFISH", 104},
        {"WIDEBUILDINGS", 105},
        {"ROOM", 106},
        {"SCREEN", 107},
        {"GROUPPHOTO", 108},
        {"SKY", 109},
        {"XSKY", 109},
    };
    return table;
}

void SceneRecognitionListener::OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs)
{
    ODX_LOGI("Enter.");
    // Held until the whole answer is handled, the host's callback included, so node_ stays valid
    // throughout. Being shared, it lets other answers run at the same time.
    std::shared_lock<std::shared_mutex> alive(nodeMutex_);
    if (node_ == nullptr) {
        return;
    }
    // Taken for every answer, a failed one included: its request is no longer out.
    const OdxCaptureId capture = node_->TakeCaptureOfAnswer(outputs);
    // A failed answer ends here: nothing is filed, the last scenes stay and the host is not
    // called.
    if (result != 0) {
        ODX_LOGW("Return error.");
        return;
    }
    auto proxy = node_->GetCommonProxy();
    if (proxy == nullptr) {
        ODX_LOGE("%s is nullptr.", "commonProxy_");
        return;
    }
    const OdxMetadata metadata = proxy->GetOdxMetadataSnapshot();  // one view of the path for the whole answer
    const int32_t processType = metadata.processType;
    std::vector<SceneLabel> scenes = ScenesOfAnswer(context, outputs, metadata.isSaving, capture);
    // An empty list reads as OTHER, which takes the ordinary path in ReportToHost: "1" and no
    // task.
    const std::string firstLabel = scenes.empty() ? std::get<0>(kNoScene) : std::get<0>(scenes.front());
    ReportToHost(firstLabel, processType, outputs);
}

void SceneRecognitionListener::Detach()
{
    // Waits for exclusive access, so it must not be called on a thread that is still inside
    // OnProcessDone: that thread would wait for its own shared lock.
    std::unique_lock<std::shared_mutex> lock(nodeMutex_);
    node_ = nullptr;
}

// While the photo is being saved the answer stands for the saved picture, whose scenes
// are those of the last preview answer; only preview answers are converted and filed.
std::vector<SceneLabel> SceneRecognitionListener::ScenesOfAnswer(const AIContext& context, const AITensorVec& outputs,
                                                                 int32_t isSaving, OdxCaptureId capture)
{
    if (isSaving != 0) {
        return node_->GetLastScenes();
    }
    OdxContextHolder frame;
    node_->ParseOdxContext(context, frame);
    // No value and an empty list mean different things. A readable answer without labels clears
    // the last scenes, while an unreadable one leaves them alone.
    const std::optional<std::vector<SceneLabel>> decoded = DecodeScenes(outputs);
    if (decoded.has_value()) {
        node_->SetLastScenes(*decoded);
    } else {
        // Filed as a frame without scenes, as before; the preview's scenes stay for the
        // photo being saved.
        ODX_LOGE("Answer of frame %d could not be read: no scenes, the last ones kept.", frame.imageFrameNum);
    }
    std::vector<SceneLabel> scenes = decoded.value_or(std::vector<SceneLabel>());
    // Filed even when the list is empty, so the store is told about the frame either way.
    SceneRecognitionStore::GetInstance().SetInfo(scenes, static_cast<uint32_t>(frame.imageFrameNum), capture);
    return scenes;
}

void SceneRecognitionListener::ReportToHost(const std::string& firstLabel, int32_t processType,
                                            const AITensorVec& outputs)
{
    if (processType != ODX_PROCESS_AUTO_OPTIMIZE) {
        return;
    }
    // A fresh context, holding only the values set here and none from the service's answer.
    AIContext report;
    report.AddPara(keys::kSingleImageStage, kSceneStage);
    // BEACH gives "1" and no task. TEXT gives "0", task "4" and three adjustment values; OVERCAST
    // gives "0" and task "6" alone.
    report.AddPara(keys::kSceneRecognitionDone, NeedsOwnEnhancement(firstLabel) ? "0" : "1");
    if (firstLabel == "OVERCAST") {
        report.AddPara(keys::kPhotoSmartProcessTask, "6");
    } else if (firstLabel == "TEXT") {
        report.AddPara(keys::kPhotoSmartProcessTask, "4");
        report.AddPara(keys::kBrightnessValue, "5");
        report.AddPara(keys::kContrastValue, "5");
        report.AddPara(keys::kSaturationValue, "10");
    }
    auto listener = node_->GetListener();
    if (listener != nullptr) {
        // The result is 0 because failed answers never get this far. The host receives the
        // service's buffers unchanged.
        listener->OnProcessDone(report, 0, outputs);
    }
}

void SceneRecognitionListener::convertResultToVec(const AITensorVec& outputs, std::vector<SceneLabel>& scenes)
{
    // Decoded into a list of its own first, so entries already in scenes are left as they are when
    // the answer cannot be read.
    std::optional<std::vector<SceneLabel>> decoded = DecodeScenes(outputs);
    if (decoded.has_value()) {
        scenes.insert(scenes.end(), decoded->begin(), decoded->end());
    }
}

std::optional<std::vector<SceneLabel>> SceneRecognitionListener::DecodeScenes(const AITensorVec& outputs)
{
    if (outputs.size() != OdxSceneRecognitionAlgo::kOutputCount) {
        ODX_LOGE("Output size error.");
        return std::nullopt;
    }
    // This also covers empty slots and other tensor types, whose size counts as 0. The cast of the
    // first buffer below therefore cannot give null.
    if (BufferSize(outputs[0]) != kBufferBytes || BufferSize(outputs[1]) != kBufferBytes) {
        ODX_LOGE("Process output buffer error.");
        return std::nullopt;
    }
    // Zeroed because the copy is skipped when the tensor has no memory. All labels are then empty,
    // and the answer counts as readable with no scenes.
    uint8_t records[kBufferBytes] = {};
    auto first = std::dynamic_pointer_cast<AISimpleTensor>(outputs[0]);
    if (first->GetBuffer() != nullptr) {
        const int32_t err = memcpy_s(records, sizeof(records), first->GetBuffer(), first->GetSize());
        if (err != 0) {
            ODX_LOGE("memcpy_s failed, err = %d.", err);
            return std::nullopt;
        }
    }
    std::vector<SceneLabel> scenes;
    const auto& table = SceneRecognitionMap();
    for (uint32_t i = 0; i < kRecordCount; ++i) {
        // Record 2 starts at byte 72, with its confidence at byte 104.
        const uint8_t* record = records + kRecordBytes * i;
        // A label that fills its field without a zero byte is read as its 32 bytes, which
        // no table label matches.
        const char* text = reinterpret_cast<const char*>(record);
        const std::string label(text, strnlen(text, kLabelBytes));
        // An unused record is only skipped, and later ones are still read: an empty label followed
        // by CAT gives one scene.
        if (label.empty()) {
            continue;
        }
        auto entry = table.find(label);
        if (entry == table.end()) {
            ODX_LOGE("Cannot find SdCategory.");
            // Returns the partial list, not an unreadable answer. CAT, an unknown label, then DOG
            // gives CAT alone, and the caller files that as the frame's scenes.
            return scenes;
        }
        float confidence = 0.0f;
        // Copied bytewise because the record is part of a byte array, which does not guarantee the
        // alignment a float needs.
        std::memcpy(&confidence, record + kLabelBytes, sizeof(confidence));
        bool inRange = true;
        const int32_t truncated = TruncateConfidence(confidence, inRange);
        if (!inRange) {
            ODX_LOGW("Confidence of scene %s is out of range, held at %d.", label.c_str(), truncated);
        }
        // A confidence out of range does not cost the scene its place: the label is kept with the
        // held value, 0 for NaN. Repeated labels are kept too. Record order is preserved, which
        // matters because the first entry decides the enhancement.
        scenes.emplace_back(label, entry->second, truncated);
        ODX_LOGI("scene: %s confidence: %d.", label.c_str(), truncated);
    }
    return scenes;
}

}  // namespace norvi
