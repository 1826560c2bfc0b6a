#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "algos/sharpness_estimation_v2/odx_sharpness_estimation_global.h"
#include "common/odx_common_proxy_mgr.h"
#include "statinfo/odx_stat_stores.h"
#include "support/ondrix_test_env.h"
#include "support/saturated_scharr.h"

namespace norvi {
namespace {

constexpr const char* kTag = "OdxSharpnessEstimationGlobal";

class GlobalSharpnessTest : public testing::OndrixTest {
protected:
    void SetUp() override
    {
        OndrixTest::SetUp();
        proxy_ = OdxCommonProxyMgr::GetInstance().CreateCommonProxy("sharp");
        node_ = std::dynamic_pointer_cast<OdxSharpnessEstimationGlobal>(
            AINNNodeFactory::GetInstance()->CreateNNNode("OdxSharpnessEstimationGlobal"));
        ASSERT_NE(node_, nullptr);
        ASSERT_EQ(node_->Init(AIConfig(), {}), 0);
    }
    void TearDown() override
    {
        node_.reset();
        proxy_.reset();
        OdxCommonProxyMgr::GetInstance().RemoveCommonProxy("sharp");
        OndrixTest::TearDown();
    }

    // Pools a 4:2:0 frame whose luma comes from fn(row, col); chroma is 128.
    void PoolFrame(uint32_t frame, int width, int height, const std::function<uint8_t(int, int)>& fn)
    {
        auto buf = proxy_->GetPublicBufMgr()->GetValidBuf(
            FrameInfo{frame, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0});
        ASSERT_NE(buf, nullptr);
        auto* data = static_cast<uint8_t*>(std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor)->GetBuffer());
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                data[r * width + c] = fn(r, c);
            }
        }
        std::memset(data + width * height, 128, static_cast<size_t>(width * height / 2));
    }

    int32_t Process(uint32_t frame, int width, int height)
    {
        AIContext context;
        context.AddPara("frameNumber", std::to_string(frame));
        context.AddPara("imageWidth", std::to_string(width));
        context.AddPara("imageHeight", std::to_string(height));
        AITensorVec inputs{testing::MakeTensor(4)};
        AITensorVec outputs;
        return node_->Process(context, inputs, outputs, 0);
    }

    float Stored(uint32_t frame)
    {
        for (const auto& info : SharpnessStore::GetInstance().GetInfo(75)) {
            if (info.frameNumber == frame) {
                return info.result.globalSharpness;
            }
        }
        return -1.0f;
    }

    std::shared_ptr<OdxCommonProxy> proxy_;
    std::shared_ptr<OdxSharpnessEstimationGlobal> node_;
};

// (A one-pixel checkerboard would read 0: the 3x3 blur removes that frequency entirely.)
TEST_F(GlobalSharpnessTest, UniformFrameIsZeroAndEdgesStayBelowTheMaximum)
{
    PoolFrame(0, 16, 8, [](int, int) { return 100; });
    PoolFrame(1, 16, 8, [](int r, int c) { return ((r / 2 + c / 2) % 2) ? 255 : 0; });
    PoolFrame(2, 16, 8, [](int, int c) { return c < 8 ? 0 : 255; });
    for (uint32_t frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(Process(frame, 16, 8), 0);
    }
    EXPECT_EQ(Stored(0), 0.0f);
    EXPECT_GT(Stored(1), 0.0f);
    EXPECT_LE(Stored(1), 510.0f);
    EXPECT_GT(Stored(2), 0.0f);
}

// A vertical step from 0 to 255 between columns 7 and 8: after the 3x3 blur the columns
// 6..9 read 0, 64, 191, 255 (rounded), and the horizontal Scharr (3, 10, 3 by rows) of
// each row is 16 * (right - left) at columns 6..9, saturated at 255, zero elsewhere and
// the vertical response is zero.
TEST_F(GlobalSharpnessTest, StepEdgeMatchesAHandComputedValue)
{
    PoolFrame(0, 16, 8, [](int, int c) { return c < 8 ? 0 : 255; });
    ASSERT_EQ(Process(0, 16, 8), 0);
    // Per row: col 6: 16*(64-0)=1024->255, col 7: 16*(191-0)=255, col 8: 16*(255-64)=255,
    // col 9: 16*(255-191)=1024->255. Four saturated pixels per row of 16.
    EXPECT_FLOAT_EQ(Stored(0), 4.0f * 255.0f / 16.0f);
}

// A step of 4 (100 to 104) saturates nowhere, so the measure shows the gradient's scale:
// blurred, the columns 6..9 read 100, 101, 103, 104, and the horizontal Scharr gives
// 16 * (right - left) = 16, 48, 48, 16 there: 128 per row of 16 pixels.
TEST_F(GlobalSharpnessTest, SmallStepShowsTheGradientScale)
{
    PoolFrame(0, 16, 8, [](int, int c) { return c < 8 ? 100 : 104; });
    ASSERT_EQ(Process(0, 16, 8), 0);
    EXPECT_FLOAT_EQ(Stored(0), 128.0f / 16.0f);
}

TEST_F(GlobalSharpnessTest, OddOrZeroSizesStoreZeroWithoutALog)
{
    PoolFrame(0, 16, 8, [](int, int c) { return c < 8 ? 0 : 255; });
    struct Case {
        int width;
        int height;
    } cases[] = {{15, 8}, {16, 7}, {0, 8}, {16, 0}};
    uint32_t frame = 0;
    for (const auto& c : cases) {
        log_->Clear();
        ASSERT_EQ(Process(frame, c.width, c.height), 0);
        EXPECT_EQ(Stored(frame), 0.0f);
        EXPECT_TRUE(log_->Records().empty());
    }
}

TEST_F(GlobalSharpnessTest, FrameMissingFromThePoolStoresZero)
{
    ASSERT_EQ(Process(9, 16, 8), 0);
    EXPECT_TRUE(log_->Contains(3, kTag, "Image buf is null."));
    EXPECT_EQ(Stored(9), 0.0f);
}

TEST_F(GlobalSharpnessTest, PooledBufferSmallerThanTheFrameStoresZero)
{
    PoolFrame(4, 4, 4, [](int, int c) { return c < 2 ? 0 : 255; });
    ASSERT_EQ(Process(4, 64, 64), 0);
    EXPECT_EQ(Stored(4), 0.0f);
    EXPECT_TRUE(log_->Contains(3, kTag, "Image buf is smaller than the frame. size: 24, width: 64, height: 64."));
}

// Frames are pooled by number alone: a later frame under the same number may name a
// height whose 4:2:0 row count is past the int range (found by fuzzing the service with
// two frames numbered 0, the second with "imageHeight" = "2000000000").
TEST_F(GlobalSharpnessTest, HeightKeyPastTheIntRangeStoresZero)
{
    PoolFrame(0, 8, 8, [](int, int c) { return c < 4 ? 0 : 255; });
    for (int height : {2000000000, 2147483646}) {
        ASSERT_EQ(Process(0, 8, height), 0);
        EXPECT_EQ(Stored(0), 0.0f);
        EXPECT_TRUE(log_->Contains(3, kTag,
                                   "Image buf is smaller than the frame. size: 96, width: 8, height: " +
                                       std::to_string(height) + "."));
    }
    SharpnessStore::GetInstance().Clear();
    ASSERT_EQ(Process(0, 8, 8), 0);
    EXPECT_GT(Stored(0), 0.0f) << "the pooled frame itself is still measured";
}

TEST_F(GlobalSharpnessTest, EmptyInputStoresNothing)
{
    AIContext context;
    AITensorVec inputs;
    AITensorVec outputs;
    EXPECT_EQ(node_->Process(context, inputs, outputs, 0), 1);
    EXPECT_TRUE(log_->Contains(3, kTag, "Input buffer empty."));
    EXPECT_TRUE(SharpnessStore::GetInstance().GetInfo(75).empty());
    EXPECT_TRUE(SobelSharpnessStore::GetInstance().GetInfo(75).empty());
}

TEST_F(GlobalSharpnessTest, BothStoresGetTheSameValueAndKeepTheLast75)
{
    PoolFrame(0, 16, 8, [](int r, int c) { return static_cast<uint8_t>(r * 30 + c * 7); });
    for (uint32_t frame = 0; frame < 80; ++frame) {
        ASSERT_EQ(Process(frame == 79 ? 0 : frame + 100, 16, 8), 0);
    }
    auto sharp = SharpnessStore::GetInstance().GetInfo(75);
    auto sobel = SobelSharpnessStore::GetInstance().GetInfo(75);
    ASSERT_EQ(sharp.size(), 75u);
    ASSERT_EQ(sobel.size(), 75u);
    EXPECT_EQ(sharp.front().frameNumber, 105u);
    for (size_t i = 0; i < sharp.size(); ++i) {
        EXPECT_EQ(sharp[i].frameNumber, sobel[i].frameNumber);
        EXPECT_EQ(sharp[i].result.globalSharpness, sobel[i].sharpness);
        EXPECT_EQ(sharp[i].result.localSharpness, 0.0f);
    }
    EXPECT_GT(sharp.back().result.globalSharpness, 0.0f);
}

TEST_F(GlobalSharpnessTest, InitWithoutAClientFails)
{
    proxy_.reset();
    OdxCommonProxyMgr::GetInstance().RemoveCommonProxy("sharp");
    OdxSharpnessEstimationGlobal node;
    EXPECT_EQ(node.Init(AIConfig(), {}), 1);
    EXPECT_TRUE(log_->Contains(3, kTag, "commonProxy_ is nullptr."));
    EXPECT_EQ(OdxSharpnessEstimationGlobal::GetDescription().name(), "OdxSharpnessEstimationGlobal");
}

}  // namespace
}  // namespace norvi

namespace norvi {
namespace {

// The measure as defined, over the whole frame at once: grey from the 4:2:0 frame, blur, the
// two saturated float Scharr gradients, their sums.
float WholeFrameSharpness(const std::vector<uint8_t>& frame, int width, int height)
{
    const cv::Mat yuv(height * 3 / 2, width, CV_8UC1, const_cast<uint8_t*>(frame.data()));
    cv::Mat grey;
    cv::cvtColor(yuv, grey, cv::COLOR_YUV2GRAY_420, 0);
    return static_cast<float>(testing::SaturatedScharrSum(grey) / static_cast<double>(width * height));
}

// Random frames of many even sizes, one after the other through the same node (whose rows are
// reused from frame to frame), sharp noise and smooth content: the stored value equals the
// whole-frame computation.
TEST_F(GlobalSharpnessTest, OnePassMeasureEqualsTheWholeFrameComputation)
{
    std::mt19937 rng(41);
    for (int trial = 0; trial < 40; ++trial) {
        const int width = 2 * (1 + static_cast<int>(rng() % 160));
        const int height = trial < 6 ? 2 * (31 + trial) : 2 * (1 + static_cast<int>(rng() % 200));
        cv::Mat luma(height, width, CV_8UC1);
        cv::randu(luma, 0, 256);
        if (trial % 2 == 1) {
            cv::GaussianBlur(luma, luma, cv::Size(7, 7), 2.0);
        }
        std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2, 128);
        std::memcpy(frame.data(), luma.data, luma.total());
        const uint32_t number = static_cast<uint32_t>(trial);
        PoolFrame(number, width, height, [&](int r, int c) { return luma.at<uint8_t>(r, c); });
        ASSERT_EQ(Process(number, width, height), 0);
        ASSERT_EQ(Stored(number), WholeFrameSharpness(frame, width, height)) << width << " x " << height;
    }
}

}  // namespace
}  // namespace norvi

namespace norvi {
namespace {

// Threads measuring frames of different sizes on one node at once: whichever of them gets
// the node's rows and whichever measures with rows of its own, each value equals the
// whole-frame computation.
TEST_F(GlobalSharpnessTest, ConcurrentMeasuresOnOneNodeEqualTheWholeFrameComputation)
{
    constexpr int kThreads = 3;
    constexpr int kFramesPerThread = 4;
    std::mt19937 rng(5);
    std::vector<float> expected;
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < kThreads * kFramesPerThread; ++i) {
        const int width = 2 * (8 + static_cast<int>(rng() % 120));
        const int height = 2 * (8 + static_cast<int>(rng() % 90));
        cv::Mat luma(height, width, CV_8UC1);
        cv::randu(luma, 0, 256);
        std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2, 128);
        std::memcpy(frame.data(), luma.data, luma.total());
        PoolFrame(static_cast<uint32_t>(i), width, height, [&](int r, int c) { return luma.at<uint8_t>(r, c); });
        expected.push_back(WholeFrameSharpness(frame, width, height));
        sizes.emplace_back(width, height);
    }
    std::vector<float> measured(expected.size(), -1.0f);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                for (int k = 0; k < kFramesPerThread; ++k) {
                    const int i = t * kFramesPerThread + k;
                    const float value = node_->CalculateSharpness(i, sizes[i].first, sizes[i].second);
                    if (round == 0 || value != measured[i]) {
                        measured[i] = round == 0 ? value : -2.0f;  // a later round that differs marks it
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(measured[i], expected[i]) << "frame " << i << ", " << sizes[i].first << " x " << sizes[i].second;
    }
}

}  // namespace
}  // namespace norvi
