#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/odx_publicbuf_mgr.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

class PoolOwnershipTest : public testing::OndrixTest {
protected:
    // The raw pointer does not keep the memory alive, so the caller has to hold buf for as long as
    // it uses the bytes.
    static uint8_t* BytesOf(const std::shared_ptr<ShareImageBuf>& buf)
    {
        return static_cast<uint8_t*>(std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor)->GetBuffer());
    }
    static uint32_t SizeOf(const std::shared_ptr<ShareImageBuf>& buf)
    {
        return std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor)->GetSize();
    }
    // Writes frame `info` filled with `value` the way the service does.
    std::shared_ptr<ShareImageBuf> WriteFrame(const FrameInfo& info, uint8_t value)
    {
        auto buf = pool_.PrepareFrameBuf(info);
        if (buf != nullptr) {
            // The fill must come before PublishFrameBuf, because until then the pool does not hand
            // the frame to readers.
            std::memset(BytesOf(buf), value, SizeOf(buf));
            pool_.PublishFrameBuf(buf);
        }
        return buf;
    }

    PublicBufMgr pool_;
};

TEST_F(PoolOwnershipTest, BufferStillReadIsNotOverwritten)
{
    const FrameInfo frame{7, 64, 48, 0};
    ASSERT_NE(WriteFrame(frame, 1), nullptr);
    auto reading = pool_.GetValidBuf(frame);  // a worker holds the first capture's frame 7
    ASSERT_NE(reading, nullptr);
    auto next = WriteFrame(frame, 2);  // the next capture's frame 7 arrives meanwhile
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, reading);
    EXPECT_EQ(BytesOf(reading)[0], 1) << "the reader's frame is left as it was";
    EXPECT_EQ(pool_.GetValidBuf(frame), next) << "later readers get the new frame";
    // A raw pointer, so that remembering the address does not itself count as holding the buffer;
    // it is only compared, not read through.
    const ShareImageBuf* pooled = next.get();
    const uint32_t bytes = SizeOf(next);
    reading.reset();
    next.reset();
    EXPECT_EQ(pool_.PooledBytes(), bytes);
    EXPECT_EQ(WriteFrame(frame, 3).get(), pooled) << "a buffer nobody holds is written again in place";
}

// The host thread rewrites frame 3 over and over while a worker reads it: every read sees
// one whole frame, never a mix of two.
TEST_F(PoolOwnershipTest, ConcurrentReaderSeesWholeFrames)
{
    const FrameInfo frame{3, 64, 48, 0};
    ASSERT_NE(WriteFrame(frame, 0), nullptr);
    constexpr int kWrites = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done) {
            auto buf = pool_.GetValidBuf(frame);
            if (buf == nullptr) {
                continue;  // being written: not handed out
            }
            const uint8_t* bytes = BytesOf(buf);
            const uint32_t size = SizeOf(buf);
            // Each write fills the frame with a single value, so a byte that differs from the
            // first one means that two writes were mixed.
            for (uint32_t i = 1; i < size; ++i) {
                if (bytes[i] != bytes[0]) {
                    ++torn;
                    break;
                }
            }
            ++reads;
        }
    });
    for (int i = 1; i <= kWrites; ++i) {
        // The value wraps after 255, but two successive writes still differ.
        ASSERT_NE(WriteFrame(frame, static_cast<uint8_t>(i)), nullptr);
    }
    // The reader loops until this is set, so it has to come before the join.
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // One frame takes 64 * 48 * 3 / 2 = 4608 bytes; the bound allows two such buffers.
    EXPECT_LE(pool_.PooledBytes(), 2u * 64 * 48 * 3 / 2);
}

// A frame being written is never handed to a reader: a reader that asks meanwhile gets
// another buffer, and the written one once it is published.
TEST_F(PoolOwnershipTest, FrameBeingWrittenIsNotHandedOut)
{
    const FrameInfo frame{5, 64, 48, 0};
    auto writing = pool_.PrepareFrameBuf(frame);
    ASSERT_NE(writing, nullptr);
    std::memset(BytesOf(writing), 9, SizeOf(writing) / 2);  // half written
    auto early = pool_.GetValidBuf(frame);
    EXPECT_NE(early, writing) << "a reader never sees a half-written frame";
    early.reset();
    std::memset(BytesOf(writing), 9, SizeOf(writing));
    pool_.PublishFrameBuf(writing);
    EXPECT_EQ(pool_.GetValidBuf(frame), writing);
}

// Frames written the way the service writes them: 75 buffers at most, and the 76th frame
// number gets none ("No valid buffer.").
TEST_F(PoolOwnershipTest, WrittenFramesStopAtSeventyFiveBuffers)
{
    constexpr uint32_t kBytes = 64 * 48 * 3 / 2;
    for (uint32_t number = 0; number < 75; ++number) {
        ASSERT_NE(WriteFrame(FrameInfo{number, 64, 48, 0}, 1), nullptr) << number;
    }
    log_->Clear();
    EXPECT_EQ(pool_.PrepareFrameBuf(FrameInfo{75, 64, 48, 0}), nullptr);
    EXPECT_TRUE(log_->Contains(3, PublicBufMgr::kLogTag, "No valid buffer."));
    EXPECT_EQ(pool_.PooledBytes(), 75u * kBytes);
}

TEST_F(PoolOwnershipTest, FrameOfAnotherSizeGetsItsOwnBufferAndOtherSizesGo)
{
    for (uint32_t n = 0; n < 75; ++n) {
        ASSERT_NE(WriteFrame(FrameInfo{n, 64, 48, 0}, 1), nullptr);
    }
    EXPECT_EQ(pool_.PooledBytes(), 75u * 4608);
    // 128 * 96 * 3 / 2 = 18432 bytes. This one frame of a new size sends all 75 smaller buffers
    // away, not just that of frame 0.
    auto bigger = WriteFrame(FrameInfo{0, 128, 96, 0}, 2);
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(SizeOf(bigger), 18432u);
    EXPECT_EQ(pool_.PooledBytes(), 18432u) << "at most 75 frames of the current size";
}

TEST_F(PoolOwnershipTest, DiscardedFrameLeavesNoBuffer)
{
    const FrameInfo huge{1, 8192, 8192, 0};
    // Three rounds would show buffers piling up if a discarded one stayed in the pool.
    for (int i = 0; i < 3; ++i) {
        auto buf = pool_.PrepareFrameBuf(huge);
        ASSERT_NE(buf, nullptr);
        pool_.DiscardFrameBuf(huge, buf);
    }
    EXPECT_EQ(pool_.PooledBytes(), 0u);
    // A size of 0 by 0 can't create a buffer, so a result here could only be a leftover entry for
    // frame 1.
    EXPECT_EQ(pool_.GetValidBuf(FrameInfo{1, 0, 0, 0}), nullptr);
}

}  // namespace
}  // namespace norvi
