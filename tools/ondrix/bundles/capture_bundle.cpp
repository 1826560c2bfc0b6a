#include "ondrix/bundles/capture_bundle.h"

#include <string>

namespace ondrix_cli {
namespace {

struct ServiceNames {
    const char* type;  // as the client factory knows it
    const char* name;  // as capture.json names it
};

const ServiceNames& NamesOf(ServiceKind kind)
{
    static const ServiceNames kNames[kServiceKindCount] = {
        {"AIEngineFaceStoryV2", "faceStory"},
        {"OdxObjectDetectionServiceV1", "objectDetection"},
        {"AiPoseEstimationService", "poseEstimation"},
        {"AiActionDetectionService", "actionDetection"},
        {"AIEngineSceneRecognitionV2", "sceneRecognition"},
        {"AiPetFaceLocationService", "petLocation"},
        {"AiPetFaceAttributeService", "petAttribute"},
    };
    return kNames[static_cast<int>(kind)];
}

struct ActionName {
    int32_t type;
    const char* name;
};

constexpr ActionName kActionNames[] = {
    {0, "general"}, {1, "jump-up"},          {2, "basketball-shoot"}, {4, "jump-split"}, {5, "golf"},
    {6, "basketball-layup"}, {8, "jump-skateboard"}, {10, "soccer-kick"}, {13, "tennis"}, {14, "running"},
};

}  // namespace

const char* KeyPointNameOf(int index)
{
    static const char* const kNames[kPoseKeyPointCount] = {
        "rightShoulder", "rightElbow", "rightWrist", "leftShoulder", "leftElbow", "leftWrist", "rightHip",
        "rightKnee",     "rightAnkle", "leftHip",    "leftKnee",     "leftAnkle", "head",      "neck",
    };
    return (index >= 0 && index < kPoseKeyPointCount) ? kNames[index] : "";
}

bool ActionTypeOf(const std::string& name, int32_t& type)
{
    for (const auto& entry : kActionNames) {
        if (name == entry.name) {
            type = entry.type;
            return true;
        }
    }
    return false;
}

std::string PathModeOf(const std::string& path, int32_t mainAction)
{
    return path == "action" && mainAction >= 0 ? "action:" + ActionNameOf(mainAction) : path;
}

std::string ActionNameOf(int32_t type)
{
    for (const auto& entry : kActionNames) {
        if (type == entry.type) {
            return entry.name;
        }
    }
    return std::to_string(type);
}

const char* ServiceTypeOf(ServiceKind kind)
{
    return NamesOf(kind).type;
}

const char* ServiceNameOf(ServiceKind kind)
{
    return NamesOf(kind).name;
}

}  // namespace ondrix_cli
