/*
 * Creates tensors and allocates their buffers from descriptions whose sizes and dimensions are
 * decimal strings. The factory makes an empty tensor by type name; Init then parses the
 * description and allocates. Parsing and allocation come before any member changes, so a failed
 * Init leaves the tensor as it was.
 */
#include "ai_tensor.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

namespace norvi {
namespace {

// Strict decimal parse: digits only, no sign, no trailing text.
bool ParseDecimal(const std::string& text, uint64_t maxValue, uint64_t& value)
{
    if (text.empty() || text.size() > 20) {
        return false;
    }
    uint64_t result = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') {
            return false;
        }
        result = result * 10 + static_cast<uint64_t>(ch - '0');
        // Tested after each digit, so with a limit of INT32_MAX the running total stays below
        // about 21.5 billion and cannot wrap.
        if (result > maxValue) {
            return false;
        }
    }
    value = result;
    return true;
}

}  // namespace

bool AISimpleTensor::Init(const AITensorDescription& description)
{
    uint64_t size = 0;
    if (!ParseDecimal(description.size, kMaxTensorBytes, size)) {
        return false;
    }
    // A size of 0 still allocates one byte, so the tensor has a non-null buffer while its recorded
    // size stays 0.
    const size_t bytes = size == 0 ? 1 : static_cast<size_t>(size);
    // The trailing parentheses zero the bytes; without them the contents are undefined. A failed
    // allocation gives null instead of throwing.
    std::unique_ptr<uint8_t[]> data(zeroFill_ ? new (std::nothrow) uint8_t[bytes]() : new (std::nothrow) uint8_t[bytes]);
    if (data == nullptr) {
        return false;
    }
    data_ = std::move(data);
    size_ = static_cast<uint32_t>(size);
    return true;
}

AITensorDescription AINeuralNetworkBuffer::GetDescription(const std::string& size, const std::string& type,
                                                          const std::string& n, const std::string& c,
                                                          const std::string& h, const std::string& w)
{
    AITensorDescription description;
    description.size = size;
    description.type = type;
    description.n = n;
    description.c = c;
    description.h = h;
    description.w = w;
    return description;
}

bool AINeuralNetworkBuffer::Init(const AITensorDescription& description)
{
    uint64_t dims[4] = {0, 0, 0, 0};
    const std::string* texts[4] = {&description.n, &description.c, &description.h, &description.w};
    for (int i = 0; i < 4; ++i) {
        // Each dimension must be present and fit an int32_t; an empty string fails the whole Init.
        if (!ParseDecimal(*texts[i], INT32_MAX, dims[i])) {
            return false;
        }
    }
    // The byte size comes from the description's own size field, not from multiplying the
    // dimensions.
    if (!AISimpleTensor::Init(description)) {
        return false;
    }
    n_ = static_cast<int32_t>(dims[0]);
    c_ = static_cast<int32_t>(dims[1]);
    h_ = static_cast<int32_t>(dims[2]);
    w_ = static_cast<int32_t>(dims[3]);
    return true;
}

AITensorFactory* AITensorFactory::GetInstance()
{
    static AITensorFactory* instance = new AITensorFactory();
    return instance;
}

std::shared_ptr<IAITensor> AITensorFactory::CreateTensor(const std::string& typeName)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The hook runs with the mutex held, so it must not call back into this factory. Returning
        // true makes the creation fail.
        if (failureHook_ && failureHook_(typeName)) {
            return nullptr;
        }
    }
    // This is the one type name supported; others give null.
    if (typeName != "AINeuralNetworkIonBuffer") {
        return nullptr;
    }
    return std::shared_ptr<IAITensor>(new (std::nothrow) AINeuralNetworkIonBuffer());
}

void AITensorFactory::SetFailureHook(std::function<bool(const std::string&)> hook)
{
    std::lock_guard<std::mutex> lock(mutex_);
    failureHook_ = std::move(hook);
}

}  // namespace norvi
