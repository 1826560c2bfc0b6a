// Description of a pooled frame and the pooled buffer itself.
#ifndef ONDRIX_COMMON_ODX_FRAME_INFO_H
#define ONDRIX_COMMON_ODX_FRAME_INFO_H

#include <cstdint>
#include <memory>

#include "ai_tensor.h"

namespace norvi {

enum ODX_IMAGE_FORMAT : int32_t {
    ODX_IMAGE_FORMAT_YUV420_NV21 = 0,
    ODX_IMAGE_FORMAT_YUV420_NV12 = 1,
    ODX_IMAGE_FORMAT_YUV420_I420 = 2,
    ODX_IMAGE_FORMAT_RGBA8888 = 8,
    ODX_IMAGE_FORMAT_BGRA8888 = 9,
    ODX_IMAGE_FORMAT_BGR888 = 10,
};

struct FrameInfo {
    uint32_t frameNumber;
    uint32_t width;
    uint32_t height;
    int32_t format;

    // Frames are pooled by number alone, whatever their size or format.
    bool operator<(const FrameInfo& other) const { return frameNumber < other.frameNumber; }
};

struct ShareImageBuf {
    std::shared_ptr<IAITensor> tensor;
    int32_t state = 0;  // 0: free
};

}  // namespace norvi

#endif
