#include "ondrix/host/library_nodes.h"

#include "ai_host.h"

namespace ondrix_cli {

std::vector<std::string> LibraryNodes::ResultNodes(int32_t inputType, int32_t processType, bool coverImage,
                                                   int32_t bestMomentScene)
{
    if (inputType == 0 || processType == 0) {
        return {"OdxSceneRecognitionAlgo", "OdxFaceStoryAlgo"};
    }
    if (processType == 1 && coverImage) {
        return {"OdxObjectDetectionAlgo"};
    }
    if (processType == 1) {
        if (bestMomentScene != 0) {
            return {"OdxObjectDetectionAlgo", "OdxPetLocationAlgo", "OdxPetAttributeAlgo",
                    "OdxSharpnessEstimationGlobal", "OdxBestMomentAlgo"};
        }
        return {"OdxSceneRecognitionAlgo", "OdxObjectDetectionAlgo", "OdxPoseEstimationAlgo",
                "OdxActionDetectionAlgo", "OdxFaceStoryAlgo", "OdxSharpnessEstimationGlobal", "OdxBestMomentAlgo"};
    }
    if (processType == 2) {
        return {"OdxFaceStoryAlgo", "OdxReflectionRemovalAlgo"};
    }
    if (processType == 3) {
        return {"OdxRemovePersonAlgo"};
    }
    return {};
}

std::vector<std::string> LibraryNodes::Missing(const std::vector<std::string>& names)
{
    std::vector<std::string> missing;
    for (const auto& name : names) {
        if (!norvi::AINNNodeFactory::GetInstance()->IsRegistered(name)) {
            missing.push_back(name);
        }
    }
    return missing;
}

std::string LibraryNodes::Problem(int32_t inputType, int32_t processType, bool coverImage, int32_t bestMomentScene)
{
    const std::vector<std::string> nodes = ResultNodes(inputType, processType, coverImage, bestMomentScene);
    if (nodes.empty()) {
        return "process type " + std::to_string(processType) + " runs no node of the library, so no result can come";
    }
    const std::vector<std::string> missing = Missing(nodes);
    if (missing.empty()) {
        return "";
    }
    std::string list;
    for (const auto& name : missing) {
        list += (list.empty() ? "" : ", ") + name;
    }
    return "process type " + std::to_string(processType) + " needs " + list + ", which the library does not have";
}

}  // namespace ondrix_cli
