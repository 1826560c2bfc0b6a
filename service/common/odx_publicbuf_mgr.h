// A client's pool of frame images, keyed by frame number, so that nodes running later
// (often on other threads) can read a frame after the host's tensor is gone.
#ifndef ONDRIX_COMMON_ODX_PUBLICBUF_MGR_H
#define ONDRIX_COMMON_ODX_PUBLICBUF_MGR_H

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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
    void ClearBufCache();

    // Bytes a frame of this size and format takes; 0 for a format the pool cannot hold.
    static uint64_t FrameBytes(const FrameInfo& info);

private:
    std::shared_ptr<ShareImageBuf> CreateBuf(const FrameInfo& info);
    std::shared_ptr<IAITensor> CreateAITensor(const FrameInfo& info);
    size_t BufferCount() const;

    std::mutex mutex_;
    std::map<FrameInfo, std::vector<std::shared_ptr<ShareImageBuf>>> bufMap_;
    int32_t maxBufNum_ = 75;
};

}  // namespace norvi

#endif
