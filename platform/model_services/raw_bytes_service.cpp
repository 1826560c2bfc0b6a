/*
 * Copies given byte strings into the matching outputs, checking all of them before writing any.
 */
#include "model_services/raw_bytes_service.h"

#include <cstring>

#include "model_services/answer_buffer.h"

namespace norvi {
namespace model_services {

int32_t EncodeRawBytes(const RawBytesAnswer& answer, const AITensorVec& outputs)
{
    std::vector<uint8_t*> buffers;
    std::vector<uint32_t> sizes;
    for (size_t i = 0; i < answer.size(); ++i) {
        uint32_t size = 0;
        uint8_t* buffer = AnswerBuffer(outputs, i, static_cast<uint32_t>(answer[i].size()), size);
        // The size passed above is narrowed to 32 bits; comparing the full length here catches one
        // that would wrap.
        if (buffer == nullptr || answer[i].size() > size) {
            return 1;
        }
        buffers.push_back(buffer);
        sizes.push_back(size);
    }
    for (size_t i = 0; i < answer.size(); ++i) {
        std::memset(buffers[i], 0, sizes[i]);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!answer[i].empty()) {
            std::memcpy(buffers[i], answer[i].data(), answer[i].size());
        }
    }
    return 0;
}

}  // namespace model_services
}  // namespace norvi
