#include <gtest/gtest.h>

#include <thread>

#include "statinfo/odx_stat_stores.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

using StatInfoTest = testing::OndrixTest;

std::vector<uint32_t> FramesOf(const std::vector<ActionDetectionInfo>& infos)
{
    std::vector<uint32_t> frames;
    for (const auto& info : infos) {
        frames.push_back(info.frameNumber);
    }
    return frames;
}

TEST_F(StatInfoTest, KeepsTheSeventyFiveMostRecentOldestFirst)
{
    auto& store = ActionDetectionStore::GetInstance();
    for (uint32_t frame = 0; frame <= 75; ++frame) {
        store.SetInfo(ActionDetectionResult{static_cast<int32_t>(frame), 0.5f}, frame);
    }
    auto all = store.GetInfo(75);
    ASSERT_EQ(all.size(), 75u);
    EXPECT_EQ(all.front().frameNumber, 1u);
    EXPECT_EQ(all.back().frameNumber, 75u);
    EXPECT_EQ(all.back().result.actionType, 75);
    EXPECT_EQ(store.GetInfo(1000).size(), 75u);
}

TEST_F(StatInfoTest, GetInfoWindows)
{
    auto& store = ActionDetectionStore::GetInstance();
    EXPECT_TRUE(store.GetInfo(75).empty());
    for (uint32_t frame = 4; frame <= 8; ++frame) {
        store.SetInfo(ActionDetectionResult{0, 0.0f}, frame);
    }
    struct Case {
        uint32_t count;
        std::vector<uint32_t> frames;
    } cases[] = {{3, {6, 7, 8}}, {0, {}}, {5, {4, 5, 6, 7, 8}}, {9, {4, 5, 6, 7, 8}}};
    for (const auto& c : cases) {
        EXPECT_EQ(FramesOf(store.GetInfo(c.count)), c.frames) << "count " << c.count;
    }
}

TEST_F(StatInfoTest, SameFrameTwiceIsKeptTwice)
{
    auto& store = ActionDetectionStore::GetInstance();
    store.SetInfo(ActionDetectionResult{1, 0.1f}, 9);
    store.SetInfo(ActionDetectionResult{2, 0.2f}, 9);
    auto infos = store.GetInfo(75);
    ASSERT_EQ(infos.size(), 2u);
    EXPECT_EQ(infos[0].result.actionType, 1);
    EXPECT_EQ(infos[1].result.actionType, 2);
}

TEST_F(StatInfoTest, ElementsWithOtherFieldNamesAndOrders)
{
    SharpnessStore::GetInstance().SetInfo(SharpnessResult{3.5f, 0.0f}, 12);
    SobelSharpnessStore::GetInstance().SetInfo(3.5f, 12);
    auto sharp = SharpnessStore::GetInstance().GetInfo(75);
    auto sobel = SobelSharpnessStore::GetInstance().GetInfo(75);
    ASSERT_EQ(sharp.size(), 1u);
    ASSERT_EQ(sobel.size(), 1u);
    EXPECT_EQ(sharp[0].frameNumber, 12u);
    EXPECT_FLOAT_EQ(sharp[0].result.globalSharpness, 3.5f);
    EXPECT_EQ(sobel[0].frameNumber, 12u);
    EXPECT_FLOAT_EQ(sobel[0].sharpness, 3.5f);
}

TEST_F(StatInfoTest, SetInfoLogsTheFrameAtDebugLevel)
{
    AI_Log_SetLevel("OdxStatInfo", 0);
    ActionDetectionStore::GetInstance().SetInfo(ActionDetectionResult{0, 0.0f}, 42);
    EXPECT_TRUE(log_->Contains(0, "OdxStatInfo", "frameNumber: 42."));
}

TEST_F(StatInfoTest, ConcurrentWritersNeverExceedTheCapacity)
{
    auto& store = ActionDetectionStore::GetInstance();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&store, t] {
            for (uint32_t i = 0; i < 500; ++i) {
                store.SetInfo(ActionDetectionResult{t, 0.0f}, i);
                (void)store.GetInfo(10);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(store.GetInfo(1000).size(), 75u);
}

}  // namespace
}  // namespace norvi

namespace norvi {
namespace {

using CaptureScopeTest = testing::OndrixTest;

// Entries filed for captures 1 and 2 and for none: a reader inside a capture's scope sees
// that capture's and the unfiled ones, outside any scope everything.
TEST_F(CaptureScopeTest, ScopedReadersSeeTheirCaptureOnly)
{
    auto& store = ActionDetectionStore::GetInstance();
    store.SetInfo({}, 0, 1);
    store.SetInfo({}, 3, 1);
    store.SetInfo({}, 0, 2);
    store.SetInfo({}, 100, kNoCapture);
    store.SetInfo({}, 3, 2);
    struct Case {
        OdxCaptureId scope;
        uint32_t count;
        std::vector<uint32_t> frames;
    } cases[] = {{kNoCapture, 75, {0, 3, 0, 100, 3}}, {1, 75, {0, 3, 100}}, {2, 75, {0, 100, 3}}, {2, 2, {100, 3}},
                 {7, 75, {100}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scope);
        OdxCaptureScope scope(c.scope);
        EXPECT_EQ(FramesOf(store.GetInfo(c.count)), c.frames);
    }
}

// The capture before the newest keeps its entries past the 75 while the newest files its
// first; a third capture lets them go.
TEST_F(CaptureScopeTest, EndedCaptureKeepsItsEntriesWhileTheNextBegins)
{
    auto& store = ActionDetectionStore::GetInstance();
    for (uint32_t frame = 0; frame < 75; ++frame) {
        store.SetInfo({}, frame, 1);
    }
    for (uint32_t frame = 0; frame < 10; ++frame) {
        store.SetInfo({}, frame, 2);
    }
    {
        OdxCaptureScope scope(1);
        EXPECT_EQ(store.GetInfo(75).size(), 75u);
    }
    EXPECT_EQ(store.GetInfo(75).size(), 75u) << "unscoped readers still see the 75 newest";
    store.SetInfo({}, 0, 3);
    OdxCaptureScope scope(1);
    EXPECT_EQ(store.GetInfo(75).size(), 64u) << "pushed out once two newer captures came";
}

}  // namespace
}  // namespace norvi
