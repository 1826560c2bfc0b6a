// Small records shared by the model-backed nodes.
#ifndef ONDRIX_ALGOS_COMMON_ODX_MODEL_ALGO_TYPES_H
#define ONDRIX_ALGOS_COMMON_ODX_MODEL_ALGO_TYPES_H

#include <cstdint>

namespace norvi {

// processType of the frame metadata: which path a frame takes.
enum OdxProcessType : int32_t {
    ODX_PROCESS_AUTO_OPTIMIZE = 0,  // single photo: scenes, faces, enhancement
    ODX_PROCESS_BEST_MOMENT = 1,    // frame of a capture of people or pets
    ODX_PROCESS_REFLECTION_REMOVAL = 2,
    ODX_PROCESS_PERSON_REMOVAL = 3,
};

// Run state of a node that sends frames from its Process.
enum OdxAlgoRunStatus : int32_t {
    ALGO_NOT_READY = 0,  // after construction
    ALGO_READY = 1,      // after a successful Init
};

// Frame parameters parsed from a frame's context, each named after its key.
struct OdxContextHolder {
    int32_t imageFrameNum = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t imageFormat = 0;
    bool loadModel = false;
};

// Shape of a tensor a node creates; its byte size is n * c * h * w.
struct TensorDimension {
    uint32_t n = 0;
    uint32_t c = 0;
    uint32_t h = 0;
    uint32_t w = 0;
};

}  // namespace norvi

#endif
