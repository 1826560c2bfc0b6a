// What a capture bundle holds once read: the capture's settings, its frames and, for
// every frame, the answers the model services give for it.
#ifndef ONDRIX_TOOLS_CAPTURE_BUNDLE_H
#define ONDRIX_TOOLS_CAPTURE_BUNDLE_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ondrix_cli {

struct Point2 {
    float x = 0.0f;
    float y = 0.0f;
};

// The services answer a key point they did not find as (0, 0).
inline bool KeyPointFound(const Point2& point)
{
    return point.x != 0.0f || point.y != 0.0f;
}

// Box corners normalised to the image, x to the right, y downwards.
struct Box {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

constexpr int kFaceLandmarkCount = 145;
constexpr int kPoseKeyPointCount = 14;
constexpr int kPetKeyPointCount = 5;

struct FaceAnswer {
    Box box;
    float score = 1.0f;
    float yaw = 0.0f;
    float age = 30.0f;
    float smile = 0.0f;
    float eyeClose = 0.0f;
    float surprise = 0.0f;
    float cry = 0.0f;
    std::array<Point2, kFaceLandmarkCount> landmarks{};
    std::array<float, kFaceLandmarkCount> landmarkScores{};
};

// The object label of a person; 2 is a cat, 3 a dog, others as the detector numbers them.
constexpr int32_t kPersonLabel = 1;

struct ObjectAnswer {
    Box box;
    float score = 1.0f;
    int32_t label = kPersonLabel;
};

// Key points of one person normalised to the whole image, in the detector's order
// (right shoulder ... neck); (0, 0) marks a point that is not visible.
struct PersonAnswer {
    std::array<Point2, kPoseKeyPointCount> keyPoints{};
};

struct ActionAnswer {
    int32_t type = 0;
    float confidence = 0.0f;
};

struct SceneAnswer {
    std::string label;
    float confidence = 0.0f;
};

// Pet face box normalised to the image; key points in pixels of the frame.
struct PetFaceAnswer {
    Box box;
    float score = 1.0f;
    std::array<Point2, kPetKeyPointCount> keyPoints{};
};

struct PetAttributeAnswer {
    int32_t label = 0;
    float oConf = 0.0f;
    float rightConf = 0.0f;
};

struct FrameAnswers {
    std::vector<FaceAnswer> faces;
    std::vector<ObjectAnswer> objects;
    std::vector<PersonAnswer> persons;
    std::vector<ActionAnswer> actions;  // best first
    std::vector<SceneAnswer> scenes;
    std::vector<PetFaceAnswer> petFaces;
    std::vector<PetAttributeAnswer> petAttributes;  // one per pet face, same order
};

// The seven model services, in the order they are listed everywhere in the tool.
enum class ServiceKind {
    kFaceStory,
    kObjectDetection,
    kPoseEstimation,
    kActionDetection,
    kSceneRecognition,
    kPetLocation,
    kPetAttribute
};
constexpr int kServiceKindCount = 7;

// Where a service's answers come from: none given, recorded in the bundle or sidecar,
// computed by a local detector (now, or when the bundle was imported), or estimated from
// other answers (actions from the pose track).
enum class AnswerSource { kNone, kRecorded, kLocal, kEstimated };
using AnswerSources = std::array<AnswerSource, kServiceKindCount>;

// How a service misbehaves, to reproduce faults: late answers, failure codes, refusals,
// or silence. Applies to the listed frames, or to every frame when the list is empty.
struct ServiceFault {
    int32_t delayMs = 0;
    int32_t result = 0;  // non-zero: the answer reports this failure code
    int32_t refuse = 0;  // non-zero: the request is refused with this code
    bool answer = true;  // false: the request is accepted and never answered
    std::vector<uint32_t> frames;
};

struct BundleFrame {
    uint32_t number = 0;
    std::string image;  // path as written in the bundle, relative to the bundle folder
    bool isLast = false;
    std::map<std::string, std::string> keys;  // extra context keys of this frame
    FrameAnswers answers;
};

// What a built-in scenario knows about what it drew; informational for `run`.
struct GroundTruth {
    bool present = false;
    std::string description;
    int32_t frame = -1;     // the moment to recommend; -1 for photos
    int32_t tolerance = 3;  // frames
    int32_t rank = 0;       // which recommended frame must match (0: the first)
    std::string mode;       // rating path the capture must take
    bool hasHorizon = false;
    float horizonAdjustResult = 0.0f;
    std::string photoTask;  // "PHOTO_SMART_PROCESS_TASK" the photo must report
};

struct CaptureBundle {
    std::string folder;  // where capture.json lives
    std::string clientId = "ondrix-cli";
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageFormat = 0;  // 4:2:0 layout, as the library numbers it (0 NV21)
    int32_t processType = 1;
    int32_t inputType = 1;
    int32_t bestMomentScene = 0;
    int32_t coverFrameNumber = 0;
    int32_t usingLowerFreq = 0;
    std::map<std::string, std::string> keys;  // extra context keys of every frame
    std::array<ServiceFault, kServiceKindCount> faults{};
    std::vector<BundleFrame> frames;
    GroundTruth groundTruth;
    AnswerSources sources{};  // per service, in ServiceKind order
};

// A single photo and the answers the services give for it.
struct PhotoInput {
    std::string path;
    int32_t processType = 0;
    std::map<std::string, std::string> keys;
    FrameAnswers answers;
    GroundTruth groundTruth;
    AnswerSources sources{};
};

const char* ServiceTypeOf(ServiceKind kind);
const char* ServiceNameOf(ServiceKind kind);  // the name used in capture.json

// Names of the person key points in their order, e.g. "rightShoulder", "neck".
const char* KeyPointNameOf(int index);
// Action classes by name ("jump-up" is 1); false for an unknown name.
bool ActionTypeOf(const std::string& name, int32_t& type);
// The name of an action class, or its number as text when it has none.
std::string ActionNameOf(int32_t type);
// A rating path as the tool names its mode: "action:jump-up" for the action path with a
// main action, the path's own name otherwise.
std::string PathModeOf(const std::string& path, int32_t mainAction);

}  // namespace ondrix_cli

#endif
