// Scratch array of one thread, kept between calls: the thumbnails of one camera all have one
// size, and a fresh array of that size comes from the system zeroed page by page on every
// call. An array grown beyond the size worth keeping is handed back when the call ends.
#ifndef ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_SCRATCH_BUFFER_H
#define ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_SCRATCH_BUFFER_H

#include <cstddef>
#include <memory>
#include <new>

namespace norvi {

template <typename T>
class ScratchBuffer {
public:
    // Arrays of up to this many bytes stay with the thread.
    static constexpr size_t kKeptBytes = static_cast<size_t>(8) << 20;

    // `count` elements, valid until the next call on this thread, not initialised; nullptr
    // when out of memory.
    T* Get(size_t count)
    {
        if (count > capacity_) {
            data_.reset();
            data_.reset(new (std::nothrow) T[count]);
            capacity_ = data_ == nullptr ? 0 : count;
        }
        return data_.get();
    }

    void Trim()
    {
        if (capacity_ * sizeof(T) > kKeptBytes) {
            data_.reset();
            capacity_ = 0;
        }
    }

private:
    std::unique_ptr<T[]> data_;
    size_t capacity_ = 0;
};

// Trims a scratch buffer when the scope that uses it ends.
template <typename T>
class ScratchTrim {
public:
    explicit ScratchTrim(ScratchBuffer<T>& scratch) : scratch_(scratch) {}
    ScratchTrim(const ScratchTrim&) = delete;
    ScratchTrim& operator=(const ScratchTrim&) = delete;
    ~ScratchTrim()
    {
        scratch_.Trim();
    }

private:
    ScratchBuffer<T>& scratch_;
};

}  // namespace norvi

#endif
