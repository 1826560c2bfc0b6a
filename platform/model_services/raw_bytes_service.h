// The simplest service type: its answers are the output bytes themselves, one byte
// string per output. Handy for answers that no encoder of a real layout can produce
// (truncated, oversized or otherwise malformed ones).
#ifndef AI_HOST_MODEL_SERVICES_RAW_BYTES_SERVICE_H
#define AI_HOST_MODEL_SERVICES_RAW_BYTES_SERVICE_H

#include <cstdint>
#include <string>
#include <vector>

#include "model_services/scripted_service.h"

namespace norvi {
namespace model_services {

// Bytes for outputs 0, 1, ...; outputs beyond the list are left as they are.
using RawBytesAnswer = std::vector<std::vector<uint8_t>>;

// Copies answer i to the start of output i and zeroes the rest of that buffer; 1 (and
// nothing written) when an output is missing or smaller than its bytes.
int32_t EncodeRawBytes(const RawBytesAnswer& answer, const AITensorVec& outputs);

class ScriptedRawBytesService : public ScriptedService<RawBytesAnswer> {
public:
    explicit ScriptedRawBytesService(std::string serviceType)
        : ScriptedService<RawBytesAnswer>(std::move(serviceType), EncodeRawBytes)
    {
    }
};

}  // namespace model_services
}  // namespace norvi

#endif
