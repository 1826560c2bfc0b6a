/*
 * Checks what a frame buffer pool hands out on request: which sizes and formats it accepts, when
 * it returns an existing buffer again and when it refuses. The tests go through GetValidBuf and
 * judge the outcome by the returned pointer, the tensor's byte size and the records in log_. A
 * frame is looked up by its number alone, so a test that wants a newly created buffer has to use a
 * number its pool does not know yet.
 */
#include <gtest/gtest.h>

#include "common/odx_publicbuf_mgr.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

constexpr const char* kFrameInfoTag = "FrameInfo";

class PublicBufMgrTest : public testing::OndrixTest {
protected:
    uint32_t SizeOf(const std::shared_ptr<ShareImageBuf>& buf)
    {
        return std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor)->GetSize();
    }

    PublicBufMgr pool_;
};

TEST_F(PublicBufMgrTest, FirstRequestCreatesLaterRequestsReuse)
{
    FrameInfo info{5, 640, 480, 0};
    auto first = pool_.GetValidBuf(info);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SizeOf(first), 460800u);
    EXPECT_TRUE(
        log_->Contains(2, kFrameInfoTag, "Cannot find frame info. Frame width is 640, height is 480, pixfromat = 0."));
    EXPECT_TRUE(log_->Contains(1, kFrameInfoTag, "n[1], c[3], h[480], w[640], size[460800]."));
    // The same tensor is read through a second type. Its shape gives 3 channels at full height, so
    // the product of the shape is not the byte size, which is 640 * 480 * 3 / 2 = 460800.
    auto description = std::dynamic_pointer_cast<AINeuralNetworkBuffer>(first->tensor);
    EXPECT_EQ(description->GetChannel(), 3);
    EXPECT_EQ(description->GetHeight(), 480);

    log_->Clear();
    auto again = pool_.GetValidBuf(info);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(log_->Records().empty());

    FrameInfo otherSize{5, 100, 100, 10};
    EXPECT_EQ(pool_.GetValidBuf(otherSize), first) << "frames are pooled by number alone";
}

TEST_F(PublicBufMgrTest, SizesPerFormat)
{
    struct Case {
        int32_t format;
        uint32_t width;
        uint32_t height;
        uint32_t size;
    } cases[] = {{0, 100, 100, 15000}, {10, 100, 100, 30000}, {0, 3, 3, 13}};
    // Each case takes a new number, or the second would get the first one's 15000-byte buffer
    // back. Format 0 needs width * height * 3 / 2 rounded down, so 3x3 gives 27 / 2 = 13; format
    // 10 needs three bytes a pixel.
    uint32_t frame = 0;
    for (const auto& c : cases) {
        auto buf = pool_.GetValidBuf(FrameInfo{frame++, c.width, c.height, c.format});
        ASSERT_NE(buf, nullptr) << c.format;
        EXPECT_EQ(SizeOf(buf), c.size) << c.format;
    }
}

TEST_F(PublicBufMgrTest, UnsupportedFormatIsRefused)
{
    EXPECT_EQ(pool_.GetValidBuf(FrameInfo{1, 100, 100, 8}), nullptr);
    EXPECT_TRUE(log_->Contains(
        3, kFrameInfoTag, "Create AITensor failed. Frame ODX_IMAGE_FORMAT is not supported.ODX_IMAGE_FORMAT is 8."));
    EXPECT_TRUE(log_->Contains(3, kFrameInfoTag, "AITensor buffer is nullptr."));
    EXPECT_TRUE(log_->Contains(3, kFrameInfoTag, "No valid buffer."));
}

TEST_F(PublicBufMgrTest, BadSizesAreRefusedAndThePoolIsUnchanged)
{
    // As unsigned, -640 becomes 4294966656. In 32 bits 65536 * 65536 would wrap to 0, and 16385 is
    // one past the width accepted at the end of this test.
    const uint32_t negative = static_cast<uint32_t>(-640);
    struct Case {
        uint32_t width;
        uint32_t height;
    } cases[] = {{0, 480}, {640, 0}, {negative, 480}, {16385, 16}, {65536, 65536}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    uint32_t frame = 100;
    for (const auto& c : cases) {
        log_->Clear();
        EXPECT_EQ(pool_.GetValidBuf(FrameInfo{frame, c.width, c.height, 0}), nullptr) << c.width << "x" << c.height;
        EXPECT_TRUE(log_->Contains(3, kFrameInfoTag, "No valid buffer."));
        // Nothing was registered: a valid request for the same frame creates a buffer.
        auto buf = pool_.GetValidBuf(FrameInfo{frame, 4, 4, 0});
        ASSERT_NE(buf, nullptr);
        EXPECT_EQ(SizeOf(buf), 24u);
        // The 4x4 request has just registered this number, so the next bad size asked for under it
        // would get that buffer instead of null.
        ++frame;
    }
    auto largest = pool_.GetValidBuf(FrameInfo{1, 16384, 2, 10});
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(SizeOf(largest), 16384u * 2u * 3u);
}

TEST_F(PublicBufMgrTest, SeventyFiveBuffersAtMost)
{
    // The returned pointers are dropped at once, yet the limit is still reached: known frame
    // numbers take up the places, not buffers in use.
    for (uint32_t frame = 0; frame < 75; ++frame) {
        ASSERT_NE(pool_.GetValidBuf(FrameInfo{frame, 4, 4, 0}), nullptr) << frame;
    }
    log_->Clear();
    EXPECT_EQ(pool_.GetValidBuf(FrameInfo{75, 4, 4, 0}), nullptr);
    EXPECT_TRUE(log_->Contains(3, kFrameInfoTag, "No valid buffer."));
    EXPECT_NE(pool_.GetValidBuf(FrameInfo{74, 4, 4, 0}), nullptr) << "known frames are still handed out";
}

TEST_F(PublicBufMgrTest, TensorFactoryFailureLeavesNoEntry)
{
    AITensorFactory::GetInstance()->SetFailureHook([](const std::string&) { return true; });
    EXPECT_EQ(pool_.GetValidBuf(FrameInfo{3, 4, 4, 0}), nullptr);
    AITensorFactory::GetInstance()->SetFailureHook(nullptr);
    log_->Clear();
    EXPECT_NE(pool_.GetValidBuf(FrameInfo{3, 4, 4, 0}), nullptr);
    // This record shows that the retry went through creation rather than finding an entry left by
    // the failed request.
    EXPECT_TRUE(
        log_->Contains(2, kFrameInfoTag, "Cannot find frame info. Frame width is 4, height is 4, pixfromat = 0."));
}

TEST_F(PublicBufMgrTest, ClearBufCacheStartsOverButHeldBuffersStayValid)
{
    auto held = pool_.GetValidBuf(FrameInfo{5, 4, 4, 0});
    ASSERT_NE(held, nullptr);
    static_cast<uint8_t*>(std::dynamic_pointer_cast<AISimpleTensor>(held->tensor)->GetBuffer())[0] = 9;
    pool_.ClearBufCache();
    auto fresh = pool_.GetValidBuf(FrameInfo{5, 4, 4, 0});
    ASSERT_NE(fresh, nullptr);
    // While held keeps the old buffer alive, a new one cannot share its address, so differing
    // pointers do prove a new buffer.
    EXPECT_NE(fresh, held);
    EXPECT_EQ(static_cast<uint8_t*>(std::dynamic_pointer_cast<AISimpleTensor>(held->tensor)->GetBuffer())[0], 9);
}

}  // namespace
}  // namespace norvi
