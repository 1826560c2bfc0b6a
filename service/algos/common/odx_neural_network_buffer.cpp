#include "algos/common/odx_neural_network_buffer.h"

#include <string>

#include "common/odx_log.h"

namespace norvi {
namespace {

constexpr const char* kTensorType = "AINeuralNetworkIonBuffer";
// Largest buffer a node asks for (1 GiB): far beyond any frame or answer, and a bound on
// sizes that come from frame keys.
constexpr uint64_t kMaxBufferBytes = 1ULL << 30;

// n * c * h * w, false when it passes kMaxBufferBytes (checked before each step, so it
// never wraps).
bool BufferBytes(const TensorDimension& d, uint64_t& bytes)
{
    const uint64_t factors[] = {d.n, d.c, d.h, d.w};
    uint64_t product = 1;
    for (uint64_t factor : factors) {
        if (factor != 0 && product > kMaxBufferBytes / factor) {
            return false;
        }
        product *= factor;
    }
    bytes = product;
    return true;
}

}  // namespace

std::shared_ptr<IAITensor> CreateNodeBuffer(const TensorDimension& dimension, const char* logTag, int32_t divisor,
                                            OdxBufferFill fill)
{
    const char* kLogTag = logTag;
    if (divisor < 1) {
        return nullptr;
    }
    auto tensor = AITensorFactory::GetInstance()->CreateTensor(kTensorType);
    if (tensor == nullptr) {
        ODX_LOGE("%s is nullptr.", "tensor");
        return nullptr;
    }
    uint64_t bytes = 0;
    if (!BufferBytes(dimension, bytes)) {
        ODX_LOGE("Tensor size %ux%ux%ux%u is too large.", dimension.n, dimension.c, dimension.h, dimension.w);
        return nullptr;
    }
    const auto description = AINeuralNetworkBuffer::GetDescription(
        std::to_string(bytes / static_cast<uint64_t>(divisor)), "0", std::to_string(dimension.n),
        std::to_string(dimension.c), std::to_string(dimension.h), std::to_string(dimension.w));
    auto* simple = dynamic_cast<AISimpleTensor*>(tensor.get());
    if (fill == OdxBufferFill::kOverwrittenInFull && simple != nullptr) {
        simple->SkipZeroFill();
    }
    if (!tensor->Init(description)) {
        ODX_LOGE("Init tensor failed.");
        return nullptr;
    }
    return tensor;
}

}  // namespace norvi
