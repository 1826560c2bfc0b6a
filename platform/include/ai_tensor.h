/**
 * @file ai_tensor.h
 * @brief Host tensors: byte buffers with an n/c/h/w description, made by the tensor factory.
 */
#ifndef AI_HOST_AI_TENSOR_H
#define AI_HOST_AI_TENSOR_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace norvi {

/// The size and shape of a tensor, each as decimal text.
struct AITensorDescription {
    std::string size;  ///< Size in bytes.
    std::string type;  ///< Element type ("0").
    std::string n;     ///< Number of images.
    std::string c;     ///< Channels.
    std::string h;     ///< Height.
    std::string w;     ///< Width.
};

/// A tensor of the host.
class IAITensor {
public:
    /// Releases the tensor's memory.
    virtual ~IAITensor() = default;
    /**
     * @brief Allocates the tensor for a description.
     * @param description Size and shape.
     * @return True on success.
     */
    virtual bool Init(const AITensorDescription& description) = 0;
};

/// A tensor that is one byte buffer.
class AISimpleTensor : public IAITensor {
public:
    /// An empty tensor; Init allocates it.
    AISimpleTensor() = default;
    /// Releases the buffer.
    ~AISimpleTensor() override = default;
    AISimpleTensor(const AISimpleTensor&) = delete;             ///< Not copyable.
    AISimpleTensor& operator=(const AISimpleTensor&) = delete;  ///< Not copyable.

    /**
     * @brief Allocates a buffer of the described size, zero-filled unless SkipZeroFill was called.
     * @param description Its size is the byte count, as decimal text.
     * @return False when the size is not a decimal number or the memory cannot be had.
     *         Re-initialising replaces the buffer.
     */
    bool Init(const AITensorDescription& description) override;
    /**
     * @brief Makes the next Init leave the buffer's bytes as the allocator gives them.
     *
     * For a buffer its owner overwrites in full before anyone reads it (no page is
     * touched twice).
     */
    void SkipZeroFill() { zeroFill_ = false; }
    /// The buffer; null before Init.
    void* GetBuffer() const { return data_.get(); }
    /// The buffer's size in bytes.
    uint32_t GetSize() const { return size_; }

private:
    std::unique_ptr<uint8_t[]> data_;
    uint32_t size_ = 0;
    bool zeroFill_ = true;
};

/// A buffer with a shape: the tensors the library sends and receives.
class AINeuralNetworkBuffer : public AISimpleTensor {
public:
    /**
     * @brief The description of a buffer.
     * @param size Size in bytes.
     * @param type Element type ("0").
     * @param n    Number of images.
     * @param c    Channels.
     * @param h    Height.
     * @param w    Width.
     */
    static AITensorDescription GetDescription(const std::string& size, const std::string& type,
                                              const std::string& n, const std::string& c,
                                              const std::string& h, const std::string& w);
    /**
     * @brief Allocates the buffer and keeps its shape.
     * @param description Size and shape.
     * @return True on success.
     */
    bool Init(const AITensorDescription& description) override;
    /// Number of images (n).
    int32_t GetNumber() const { return n_; }
    /// Channels (c).
    int32_t GetChannel() const { return c_; }
    /// Height (h).
    int32_t GetHeight() const { return h_; }
    /// Width (w).
    int32_t GetWidth() const { return w_; }

private:
    int32_t n_ = 0;
    int32_t c_ = 0;
    int32_t h_ = 0;
    int32_t w_ = 0;
};

/// The shared-memory tensor type of the device; here plain process memory.
class AINeuralNetworkIonBuffer : public AINeuralNetworkBuffer {};

/// The host's tensor factory.
class AITensorFactory {
public:
    /// The process-wide factory.
    static AITensorFactory* GetInstance();
    /**
     * @brief A new, uninitialised tensor.
     * @param typeName Known type: "AINeuralNetworkIonBuffer".
     * @return The tensor; empty for any other type.
     */
    std::shared_ptr<IAITensor> CreateTensor(const std::string& typeName);

    /**
     * @brief Test hook: while set and returning true, CreateTensor fails.
     * @param hook Asked with the type name at every CreateTensor; empty to clear.
     */
    void SetFailureHook(std::function<bool(const std::string& typeName)> hook);

private:
    std::mutex mutex_;
    std::function<bool(const std::string&)> failureHook_;
};

/// Largest tensor the stand-in allocates (1 GiB); larger descriptions fail Init.
constexpr uint64_t kMaxTensorBytes = 1ULL << 30;

}  // namespace norvi

#endif
