// Host buffers that nodes create for model answers and results.
#ifndef ONDRIX_ALGOS_COMMON_ODX_NEURAL_NETWORK_BUFFER_H
#define ONDRIX_ALGOS_COMMON_ODX_NEURAL_NETWORK_BUFFER_H

#include <cstdint>
#include <memory>

#include "ai_tensor.h"
#include "algos/common/odx_model_algo_types.h"

namespace norvi {

// How a new buffer starts: zero-filled, or as the allocator gives it, for a buffer its
// owner overwrites in full before anything reads it (a frame copied in), so that its pages
// are written once and not twice.
enum class OdxBufferFill { kZeroed, kOverwrittenInFull };

// A "AINeuralNetworkIonBuffer" of n * c * h * w / divisor bytes described by the dimension,
// or empty (logged under logTag): "%s is nullptr." with "tensor" when the factory fails,
// "Tensor size %ux%ux%ux%u is too large." past 1 GiB (the product is checked, never
// wrapped), "Init tensor failed." when the memory cannot be had; divisor below 1 gives
// empty silently.
std::shared_ptr<IAITensor> CreateNodeBuffer(const TensorDimension& dimension, const char* logTag, int32_t divisor = 1,
                                            OdxBufferFill fill = OdxBufferFill::kZeroed);

}  // namespace norvi

#endif
