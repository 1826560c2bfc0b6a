// A client's pool of frame images, keyed by frame number, so that nodes running later
// (often on other threads) can read a frame after the host's tensor is gone.
//
// Writing a frame goes through PrepareFrameBuf and PublishFrameBuf (or DiscardFrameBuf
// when the copy is refused). A buffer that someone outside the pool still holds is never
// written again: the frame gets a new buffer and the holder keeps the old one. A frame
// whose size differs from its pooled buffer gets a buffer of its own size, and buffers of
// another size than the newest frame's are let go, so the pool holds at most 75 frames of
// the current size.
#ifndef ONDRIX_COMMON_ODX_PUBLICBUF_MGR_H
#define ONDRIX_COMMON_ODX_PUBLICBUF_MGR_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "common/odx_frame_info.h"

namespace norvi {

class PublicBufMgr {
public:
    static constexpr const char* kLogTag = "FrameInfo";
    // Largest frame side the pool accepts; a 12-megapixel frame is 4000 x 3000.
    static constexpr uint32_t kMaxFrameSide = 16384;

    PublicBufMgr();
    ~PublicBufMgr();
    PublicBufMgr(const PublicBufMgr&) = delete;
    PublicBufMgr& operator=(const PublicBufMgr&) = delete;

    std::shared_ptr<ShareImageBuf> GetValidBuf(const FrameInfo& info);
    // The size and format the frame of this number was pooled with; empty when no buffer
    // of that number is pooled.
    std::optional<FrameInfo> PooledFrameInfo(uint32_t frameNumber);
    // A buffer of the frame's own size that nobody else reads, marked busy and filed under
    // the frame number; empty when none can be had.
    std::shared_ptr<ShareImageBuf> PrepareFrameBuf(const FrameInfo& info);
    // The frame has been copied into the buffer: readers may have it.
    void PublishFrameBuf(const std::shared_ptr<ShareImageBuf>& buf);
    // The copy was refused: the buffer leaves the pool.
    void DiscardFrameBuf(const FrameInfo& info, const std::shared_ptr<ShareImageBuf>& buf);
    // Bytes of all buffers the pool holds.
    uint64_t PooledBytes();
    void ClearBufCache();

    // Bytes a frame of this size and format takes; 0 for a format the pool cannot hold.
    static uint64_t FrameBytes(const FrameInfo& info);

private:
    // `overwritten`: the caller fills the whole buffer before anyone reads it, so its
    // memory is not zero-filled first.
    std::shared_ptr<ShareImageBuf> CreateBuf(const FrameInfo& info, bool overwritten = false);
    std::shared_ptr<IAITensor> CreateAITensor(const FrameInfo& info, bool overwritten);
    size_t BufferCount() const;
    static bool HeldOnlyByPool(const std::shared_ptr<ShareImageBuf>& buf);
    void ReleaseOtherSizes(uint64_t bytes);

    std::mutex mutex_;
    std::map<FrameInfo, std::vector<std::shared_ptr<ShareImageBuf>>> bufMap_;
    int32_t maxBufNum_ = 75;
};

}  // namespace norvi

#endif
