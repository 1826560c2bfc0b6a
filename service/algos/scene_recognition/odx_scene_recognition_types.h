// Scene labels of a frame, and their history element.
#ifndef ONDRIX_SCENE_RECOGNITION_TYPES_H
#define ONDRIX_SCENE_RECOGNITION_TYPES_H

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace norvi {

// (scene label, category number, confidence)
using SceneLabel = std::tuple<std::string, int32_t, int32_t>;

struct SceneRecognitionInfo {
    uint32_t frameNumber;
    std::vector<SceneLabel> result;
};

}  // namespace norvi

#endif
