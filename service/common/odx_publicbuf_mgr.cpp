/*
 * Keeps image buffers in a map keyed by frame, under one mutex, so that a frame written once can
 * be read later by other threads. A writer takes a buffer from PrepareFrameBuf, which marks it
 * busy (state 1), copies the frame without the lock, then calls PublishFrameBuf to set state 0 or
 * DiscardFrameBuf to drop it; GetValidBuf hands out only buffers with state 0. The private helpers
 * take no lock and rely on their caller holding it, since one thread must not lock a std::mutex
 * twice.
 */
#include "common/odx_publicbuf_mgr.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <string>

#include "ai_tensor.h"
#include "common/odx_log.h"

namespace norvi {

PublicBufMgr::PublicBufMgr()
{
    ODX_LOGI("Enter.");
}

PublicBufMgr::~PublicBufMgr()
{
    ODX_LOGI("Destroy.");
}

// Returns the first buffer of the frame whose state is 0, without marking it, so several readers
// can share it. If the frame is unknown or all its buffers are busy, another one is created while
// the pool is below its limit, without the overwritten flag because a reader may look at it before
// anything is written.
std::shared_ptr<ShareImageBuf> PublicBufMgr::GetValidBuf(const FrameInfo& info)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = bufMap_.find(info);
    if (it == bufMap_.end()) {
        ODX_LOGW("Cannot find frame info. Frame width is %u, height is %u, pixfromat = %u.", info.width, info.height,
                 static_cast<uint32_t>(info.format));
    } else if (it->second.empty()) {
        ODX_LOGE("Buffer is empty, frame's width is %u, height is %u, pixfromat = %u.", info.width, info.height,
                 static_cast<uint32_t>(info.format));
    } else {
        for (const auto& buf : it->second) {
            if (buf->state == 0) {
                return buf;
            }
        }
    }
    if (BufferCount() < static_cast<size_t>(maxBufNum_)) {
        auto buf = CreateBuf(info);
        if (buf != nullptr) {
            return buf;
        }
    }
    ODX_LOGE("No valid buffer.");
    return nullptr;
}

std::shared_ptr<ShareImageBuf> PublicBufMgr::PrepareFrameBuf(const FrameInfo& info)
{
    const uint64_t bytes = FrameBytes(info);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = bufMap_.find(info);
    if (it != bufMap_.end()) {
        // The loop variable has to be a reference: a copied shared_ptr would raise the count to 2,
        // and HeldOnlyByPool would turn down every buffer.
        for (const auto& buf : it->second) {
            // A plain pointer: a counted copy would make the tensor look held.
            const auto* tensor = dynamic_cast<const AISimpleTensor*>(buf->tensor.get());
            if (buf->state == 0 && HeldOnlyByPool(buf) && tensor != nullptr && tensor->GetSize() == bytes) {
                buf->state = 1;
                return buf;
            }
        }
        // Held by a reader, or of another size: the frame gets a buffer of its own.
        bufMap_.erase(it);
    }
    // Runs before the count is checked, so that leftovers of a former size do not use up places.
    // Buffers of the same size stay, so a new frame number is refused once 75 of them are pooled.
    ReleaseOtherSizes(bytes);
    if (BufferCount() >= static_cast<size_t>(maxBufNum_)) {
        ODX_LOGE("No valid buffer.");
        return nullptr;
    }
    auto buf = CreateBuf(info, true);
    if (buf != nullptr) {
        // Set before the lock is released: CreateBuf leaves state 0, and a reader could otherwise
        // be given a buffer that is still being filled.
        buf->state = 1;
    }
    return buf;
}

void PublicBufMgr::PublishFrameBuf(const std::shared_ptr<ShareImageBuf>& buf)
{
    // The lock does more than guard the flag: a reader that later finds state 0 under it also sees
    // the pixels written before this call.
    std::lock_guard<std::mutex> lock(mutex_);
    if (buf != nullptr) {
        buf->state = 0;
    }
}

void PublicBufMgr::DiscardFrameBuf(const FrameInfo& info, const std::shared_ptr<ShareImageBuf>& buf)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = bufMap_.find(info);
    if (it == bufMap_.end()) {
        return;
    }
    auto& bufs = it->second;
    // Compares pointers, so other buffers of the same frame stay.
    bufs.erase(std::remove(bufs.begin(), bufs.end(), buf), bufs.end());
    if (bufs.empty()) {
        bufMap_.erase(it);
    }
}

std::optional<FrameInfo> PublicBufMgr::PooledFrameInfo(uint32_t frameNumber)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the number is filled in, so the lookup relies on the map telling frames apart by number
    // alone; the size comes from the stored key.
    auto it = bufMap_.find(FrameInfo{frameNumber, 0, 0, 0});
    if (it == bufMap_.end() || it->second.empty()) {
        return std::nullopt;
    }
    return it->first;
}

uint64_t PublicBufMgr::PooledBytes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Needs 64 bits: 75 BGR frames of 5000 x 4000 take 75 * 60,000,000 = 4,500,000,000 bytes, more
    // than 32 bits can hold.
    uint64_t total = 0;
    for (const auto& entry : bufMap_) {
        for (const auto& buf : entry.second) {
            // The cast makes a counted copy, but it is gone before the lock is released, so
            // HeldOnlyByPool never counts it.
            auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor);
            total += tensor == nullptr ? 0 : tensor->GetSize();
        }
    }
    return total;
}

bool PublicBufMgr::HeldOnlyByPool(const std::shared_ptr<ShareImageBuf>& buf)
{
    // Called under the pool's lock, which every reader takes to get hold of a buffer: no
    // new holder can appear meanwhile.
    return buf.use_count() == 1 && buf->tensor.use_count() == 1;
}

void PublicBufMgr::ReleaseOtherSizes(uint64_t bytes)
{
    for (auto it = bufMap_.begin(); it != bufMap_.end();) {
        auto& bufs = it->second;
        bufs.erase(std::remove_if(bufs.begin(), bufs.end(),
                                  [bytes](const std::shared_ptr<ShareImageBuf>& buf) {
                                      auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor);
                                      return tensor == nullptr || tensor->GetSize() != bytes;
                                  }),
                   bufs.end());
        it = bufs.empty() ? bufMap_.erase(it) : std::next(it);
    }
}

void PublicBufMgr::ClearBufCache()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : bufMap_) {
        entry.second.clear();
    }
    bufMap_.clear();
}

uint64_t PublicBufMgr::FrameBytes(const FrameInfo& info)
{
    // Unsigned 32-bit arithmetic as the device computes it; the side limit keeps every
    // product far below the wrap-around.
    switch (info.format) {
        case ODX_IMAGE_FORMAT_YUV420_NV21:
            // Three bytes for every two pixels: 4000 x 3000 gives 36,000,000 / 2 = 18,000,000
            // bytes, against 36,000,000 for BGR.
            return static_cast<uint32_t>(info.width * info.height * 3U) / 2U;
        case ODX_IMAGE_FORMAT_BGR888:
            return static_cast<uint32_t>(info.width * info.height * 3U);
        default:
            return 0;
    }
}

std::shared_ptr<ShareImageBuf> PublicBufMgr::CreateBuf(const FrameInfo& info, bool overwritten)
{
    auto buf = std::shared_ptr<ShareImageBuf>(new (std::nothrow) ShareImageBuf());
    if (buf == nullptr) {
        ODX_LOGE("%s is nullptr.", "tmpCameraBuf");
        return nullptr;
    }
    auto tensor = CreateAITensor(info, overwritten);
    if (tensor == nullptr) {
        ODX_LOGE("%s is nullptr.", "AITensor buffer");
        return nullptr;
    }
    buf->tensor = tensor;
    buf->state = 0;
    // Filed only once the tensor exists, so a failed creation leaves no empty entry in the map.
    bufMap_[info].push_back(buf);
    return buf;
}

std::shared_ptr<IAITensor> PublicBufMgr::CreateAITensor(const FrameInfo& info, bool overwritten)
{
    if (info.format != ODX_IMAGE_FORMAT_YUV420_NV21 && info.format != ODX_IMAGE_FORMAT_BGR888) {
        ODX_LOGE(
            "Create AITensor failed. Frame ODX_IMAGE_FORMAT is not supported."
            "ODX_IMAGE_FORMAT is %d.",
            info.format);
        return nullptr;
    }
    // The size comes from frame keys the host sends: refuse sides that are zero, negative
    // (huge once unsigned) or larger than any camera frame before multiplying them.
    if (info.width == 0 || info.height == 0 || info.width > kMaxFrameSide || info.height > kMaxFrameSide) {
        ODX_LOGE("Create AITensor failed. Frame size %ux%u is outside 1..%u.", info.width, info.height, kMaxFrameSide);
        return nullptr;
    }
    const uint32_t size = static_cast<uint32_t>(FrameBytes(info));
    auto tensor = AITensorFactory::GetInstance()->CreateTensor("AINeuralNetworkIonBuffer");
    if (tensor == nullptr) {
        return nullptr;
    }
    auto* simple = dynamic_cast<AISimpleTensor*>(tensor.get());
    // Has to come before Init, which is where the tensor gets its memory.
    if (overwritten && simple != nullptr) {
        simple->SkipZeroFill();
    }
    // The byte count is passed separately because the dimensions do not yield it for NV21: at 4000
    // x 3000 they multiply to 36,000,000, while the buffer takes 18,000,000.
    auto description = AINeuralNetworkBuffer::GetDescription(std::to_string(size), "0", "1", "3",
                                                             std::to_string(info.height), std::to_string(info.width));
    // A tensor whose memory could not be had would sit in the pool for good as an empty
    // buffer of that frame: treat it as a failed creation instead.
    if (!tensor->Init(description)) {
        ODX_LOGE("Init tensor failed.");
        return nullptr;
    }
    ODX_LOGI("n[%d], c[%d], h[%d], w[%d], size[%d].", 1, 3, static_cast<int>(info.height), static_cast<int>(info.width),
             static_cast<int>(size));
    return tensor;
}

size_t PublicBufMgr::BufferCount() const
{
    size_t count = 0;
    for (const auto& entry : bufMap_) {
        count += entry.second.size();
    }
    return count;
}

}  // namespace norvi
