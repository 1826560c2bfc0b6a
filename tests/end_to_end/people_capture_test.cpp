#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "capture_host.h"
#include "common/odx_common_proxy_mgr.h"
#include "statinfo/odx_stat_stores.h"
#include "support/worker_gate.h"

namespace norvi {
namespace {

using testing::Capture;
using testing::HostDelivery;
using testing::kSharpnessPerEdge;

// Every model service answers as the fixture sets it up: in every frame one face of area
// 0.0008 and one person 0.12 tall, both too small to count (a face needs an area above
// 0.001, a person a height above 0.14), no key points, no action, a sky. Nobody is seen,
// so a capture is rated by sharpness alone: the sharpest frame, then the sharpest outside
// two frames either side of it, then once more.
class PeopleCaptureTest : public testing::CaptureHostTest {};

// A full capture of 75 frames ended by its number: frame 74 has "isLastFrame" 0.
// Sharpness: uniform grey everywhere (0) but frame 30 (four edges), 31 (three), 50 (two)
// and 10 (one).
//   pick 1: 30, which blanks 28..32, 31 among them
//   pick 2: 50 (31 is sharper but blanked), which blanks 48..52
//   pick 3: 10
// Display frames: 9 - 3 = 6 slots over frames 0..74, step (74 + 1) / 6 = 12; the cover
// frame 40 goes into slot min(5, 40 / 12) = 3, the others are 0, 12, 24, 48, 60.
TEST_F(PeopleCaptureTest, FullCaptureDeliversTheThreeSharpestFramesApart)
{
    Capture capture;
    capture.cover = 40;
    capture.edges = {{30, 4}, {31, 3}, {50, 2}, {10, 1}};
    FeedCapture(capture);
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());

    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    testing::ExpectBestMoment(deliveries[0], {30, 50, 10, 0, 12, 24, 40, 48, 60}, 3, 6);
    EXPECT_NE(deliveries[0].thread, std::this_thread::get_id()) << "rated and delivered on the bus worker";

    // The library measured the frames as drawn.
    std::map<uint32_t, float> measured;
    for (const SharpnessInfo& info : SharpnessStore::GetInstance().GetInfo(75)) {
        measured[info.frameNumber] = info.result.globalSharpness;
    }
    ASSERT_EQ(measured.size(), 75u);
    EXPECT_EQ(measured[30], 4 * kSharpnessPerEdge);
    EXPECT_EQ(measured[31], 3 * kSharpnessPerEdge);
    EXPECT_EQ(measured[50], 2 * kSharpnessPerEdge);
    EXPECT_EQ(measured[10], kSharpnessPerEdge);
    EXPECT_EQ(measured[11], 0.0f);

    EXPECT_EQ(faces_->Script().Requests().size(), 25u) << "faces of frames 0, 3, ..., 72";
    EXPECT_EQ(objects_->Script().Requests().size(), 75u);
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "LastFrame 74 triggered."));
    EXPECT_EQ(log_->Count(0, kBestMomentTag, "Check condition success."), 1u);
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "Enter non support mode."));
    const auto stored = BestMomentStore::GetInstance().GetInfo(75);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].result.bestFrames, (std::vector<int32_t>{30, 50, 10}));
}

// Frames 0..40, the last one flagged: the capture ends at 40. Its sampled frames are
// 0, 3, ..., 39, and the rating waits for the faces and actions of 39 (within 3 of 40).
// Sharpness: 40 (four edges), 39 (three), 20 (two), 7 (one).
//   pick 1: 40, blanking 38..40
//   pick 2: 20, blanking 18..22
//   pick 3: 7
// Display frames: step (40 + 1) / 6 = 6, the cover frame 25 in slot min(5, 25 / 6) = 4,
// the others 0, 6, 12, 18, 30.
TEST_F(PeopleCaptureTest, CaptureEndedByTheLastFrameFlagAtForty)
{
    Capture capture;
    capture.lastFrame = 40;
    capture.flagLast = true;
    capture.cover = 25;
    capture.edges = {{40, 4}, {39, 3}, {20, 2}, {7, 1}};
    FeedCapture(capture);
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());

    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    testing::ExpectBestMoment(deliveries[0], {40, 20, 7, 0, 6, 12, 18, 25, 30}, 3, 6);
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "LastFrame 40 triggered."));
    EXPECT_EQ(log_->Count(0, kBestMomentTag, "Check condition success."), 1u);
    EXPECT_EQ(faces_->Script().Requests().size(), 14u) << "faces of frames 0, 3, ..., 39";
}

// The host holds the delivery of a capture: the rating runs on the client's bus worker,
// which now waits inside the host's listener with the node still rating. Frames the host
// sends meanwhile (the start of its next capture) are refused by the best-moment node; the
// service still gives them to its other nodes and accepts them. Once the delivery returns,
// the node takes frames again.
// The held capture, frames 0..10 with the last flagged: sharpness 5 (two edges) and 1
// (one edge); picks 5 (blanking 3..7), 1 (blanking 0..3), then every frame measures 0 and
// the first, 0, is taken. Display frames: step 11 / 6 = 1, the cover frame 0 is already
// recommended, so each slot takes the next frame not yet used: 2, 3, 4, 6, 7, 8.
TEST_F(PeopleCaptureTest, FramesAreRefusedWhileACaptureIsRated)
{
    Capture held;
    held.lastFrame = 10;
    held.flagLast = true;
    held.edges = {{5, 2}, {1, 1}};
    host_->Hold();
    FeedCapture(held);
    ASSERT_TRUE(host_->WaitForDeliveries(1));

    Capture next;
    next.tag = 2;
    constexpr uint32_t kFramesWhileRating = 6;
    for (uint32_t frame = 0; frame < kFramesWhileRating; ++frame) {
        EXPECT_EQ(FeedFrame(next, frame), 0) << frame;
    }
    EXPECT_EQ(log_->Count(3, kBestMomentTag, "Algo is not ready."), kFramesWhileRating);
    EXPECT_EQ(log_->Count(2, kServiceTag, "Algo process failed, name is OdxBestMomentAlgo."), kFramesWhileRating);
    EXPECT_EQ(objects_->Script().Requests().size(), 11u + kFramesWhileRating) << "the other nodes ran";

    host_->Release();
    ASSERT_TRUE(Quiesce());
    EXPECT_EQ(FeedFrame(next, kFramesWhileRating), 0);
    EXPECT_EQ(log_->Count(3, kBestMomentTag, "Algo is not ready."), kFramesWhileRating) << "ready again";

    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    testing::ExpectBestMoment(deliveries[0], {5, 1, 0, 2, 3, 4, 6, 7, 8}, 3, 6);
}

// A host that starts its next capture from inside the callback that brings it the result
// of the one before: every frame of the next capture is taken by every node, and the
// capture gets its own result. The rating of the first capture is over once it is
// handed to the host; only frames given from elsewhere while the host still holds the
// delivery are refused (FramesAreRefusedWhileACaptureIsRated).
class NextCaptureFromCallback : public testing::HostListener {
public:
    explicit NextCaptureFromCallback(std::function<void()> startNext) : startNext_(std::move(startNext)) {}

    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override
    {
        HostListener::OnProcessDone(context, result, outputs);
        if (!started_.exchange(true)) {
            startNext_();
        }
    }

private:
    std::function<void()> startNext_;
    std::atomic<bool> started_{false};
};

TEST_F(PeopleCaptureTest, NextCaptureStartedInsideTheResultCallbackIsTakenWhole)
{
    const Capture next = testing::PeopleCaptureEndedAtForty();
    std::thread::id fedOn;
    auto host = std::make_shared<NextCaptureFromCallback>([&] {
        fedOn = std::this_thread::get_id();
        FeedCapture(next);
    });
    ASSERT_EQ(service_->SetListener(host), 0);
    FeedCapture(testing::FullPeopleCapture());
    ASSERT_TRUE(host->WaitForDeliveries(2));
    ASSERT_TRUE(Quiesce());

    const std::vector<HostDelivery> deliveries = host->Deliveries();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(fedOn, deliveries[0].thread) << "fed inside the first delivery";
    testing::ExpectBestMoment(deliveries[0], testing::kFullPeopleCaptureSlots, 3, 6);
    testing::ExpectBestMoment(deliveries[1], testing::kPeopleCaptureEndedAtFortySlots, 3, 6);
    EXPECT_EQ(log_->Count(3, kBestMomentTag, "Algo is not ready."), 0u);
    EXPECT_EQ(log_->Count(2, kServiceTag, "Algo process failed, name is OdxBestMomentAlgo."), 0u);
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "LastFrame 40 triggered."));
}

// The person stands on the left in frames 0 .. 4 and on the right from frame 5 on. The
// worker is held in frame 1's announcement until the boxes of frames 0 .. 5 are all filed,
// as on a busy machine: frame 3's pose request still crops the person where frame 3 shows
// them, not where the newest boxes (frame 5's) do.
TEST_F(PeopleCaptureTest, PoseCropComesFromTheFramesOwnBoxesWhenLaterOnesCameFirst)
{
    ShowPersonLeftOrRight({0.15f, 0.2f, 0.45f, 0.9f}, {0.55f, 0.1f, 0.85f, 0.8f},
                          [](uint32_t frame, uint8_t) { return frame >= 5; });
    const Capture capture = testing::FullPeopleCapture();
    FeedFramesTo(*service_, kClientId, capture, 0, 0);
    auto proxy = OdxCommonProxyMgr::GetInstance().GetCommonProxy(kClientId);
    ASSERT_NE(proxy, nullptr);
    auto gate = std::make_shared<testing::WorkerGate>(1);
    ASSERT_EQ(proxy->GetOdxEventManager()->RegisterEventListener("ODProcessDone", gate), 0);
    FeedFramesTo(*service_, kClientId, capture, 1, 5);
    ASSERT_TRUE(objects_->Script().WaitForDeliveries(6));
    gate->Open();
    FeedFramesTo(*service_, kClientId, capture, 6, 6);
    ASSERT_TRUE(Quiesce());

    std::map<std::pair<uint8_t, uint32_t>, std::string> crops = PoseCrops();
    const auto crop = [&crops, &capture](uint32_t frame) { return crops[std::make_pair(capture.tag, frame)]; };
    ASSERT_EQ(crops.size(), 3u) << "frames 0, 3 and 6 are sampled";
    ASSERT_NE(crop(0), crop(6)) << "the person moved between the two crops";
    EXPECT_EQ(crop(3), crop(0));
}

}  // namespace
}  // namespace norvi
