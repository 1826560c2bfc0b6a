// Host tensors: byte buffers with an n/c/h/w description, made by the tensor factory.
#ifndef AI_HOST_AI_TENSOR_H
#define AI_HOST_AI_TENSOR_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace norvi {

struct AITensorDescription {
    std::string size;
    std::string type;
    std::string n;
    std::string c;
    std::string h;
    std::string w;
};

class IAITensor {
public:
    virtual ~IAITensor() = default;
    virtual bool Init(const AITensorDescription& description) = 0;
};

class AISimpleTensor : public IAITensor {
public:
    AISimpleTensor() = default;
    ~AISimpleTensor() override = default;
    AISimpleTensor(const AISimpleTensor&) = delete;
    AISimpleTensor& operator=(const AISimpleTensor&) = delete;

    // Allocates a zero-filled buffer of the described size; false when the size is not
    // a decimal number or the memory cannot be had. Re-initialising replaces the buffer.
    bool Init(const AITensorDescription& description) override;
    // The next Init leaves the buffer's bytes as the allocator gives them: for a buffer
    // its owner overwrites in full before anyone reads it (no page is touched twice).
    void SkipZeroFill() { zeroFill_ = false; }
    void* GetBuffer() const { return data_.get(); }
    uint32_t GetSize() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    uint32_t size_ = 0;
    bool zeroFill_ = true;
};

class AINeuralNetworkBuffer : public AISimpleTensor {
public:
    static AITensorDescription GetDescription(const std::string& size, const std::string& type,
                                              const std::string& n, const std::string& c,
                                              const std::string& h, const std::string& w);
    bool Init(const AITensorDescription& description) override;
    int32_t GetNumber() const { return n_; }
    int32_t GetChannel() const { return c_; }
    int32_t GetHeight() const { return h_; }
    int32_t GetWidth() const { return w_; }

private:
    int32_t n_ = 0;
    int32_t c_ = 0;
    int32_t h_ = 0;
    int32_t w_ = 0;
};

// The shared-memory tensor type of the device; here plain process memory.
class AINeuralNetworkIonBuffer : public AINeuralNetworkBuffer {};

class AITensorFactory {
public:
    static AITensorFactory* GetInstance();
    // Known type: "AINeuralNetworkIonBuffer". Empty for any other type.
    std::shared_ptr<IAITensor> CreateTensor(const std::string& typeName);

    // Test hook: when set and returning true, CreateTensor fails.
    void SetFailureHook(std::function<bool(const std::string& typeName)> hook);

private:
    std::mutex mutex_;
    std::function<bool(const std::string&)> failureHook_;
};

// Largest tensor the stand-in allocates (1 GiB); larger descriptions fail Init.
constexpr uint64_t kMaxTensorBytes = 1ULL << 30;

}  // namespace norvi

#endif
