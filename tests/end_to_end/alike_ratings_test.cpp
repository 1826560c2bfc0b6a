// A capture of one person moving whose pose nobody measured: the action path rates every
// frame alike (the general rater's constants), and the capture is rated by sharpness
// instead of by frame index.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "capture_host.h"

namespace norvi {
namespace {

using testing::Capture;

class AlikeRatingsTest : public testing::CaptureHostTest {
protected:
    void SetUp() override
    {
        testing::CaptureHostTest::SetUp();
        // A face that counts (area 0.01) but is not large, and one person 0.7 tall who
        // steps 0.15 sideways between sampled frames: too much motion for a still face
        // capture, one person only, no action: the action path with the general rater.
        faces_->AnswerByDefault({testing::AdultFace(0.55f, 0.20f, 0.65f, 0.30f)});
        objects_->Script().SetResponder([this](const model_services::ModelRequest& request) {
            uint32_t frame = 0;
            uint8_t tag = 0;
            if (!testing::ImageTagOf(request, frame, tag)) {
                return objects_->AnswerReply({});
            }
            const float left = (frame / 3) % 2 == 0 ? 0.25f : 0.40f;
            return objects_->AnswerReply({model_services::ObjectDescription{left, 0.2f, left + 0.2f, 0.9f, 0.9f, 1}});
        });
    }

    testing::HostDelivery Run(const Capture& capture)
    {
        FeedCapture(capture);
        EXPECT_TRUE(host_->WaitForDeliveries(1));
        EXPECT_TRUE(Quiesce());
        const std::vector<testing::HostDelivery> deliveries = host_->Deliveries();
        return deliveries.empty() ? testing::HostDelivery{} : deliveries.front();
    }
    // The capture rated by sharpness: the three sharpest frames, one log line for the
    // alike ratings and the fallback's own.
    void ExpectRatedBySharpness(const std::map<uint32_t, uint32_t>& edges, const std::vector<int32_t>& slots)
    {
        Capture capture;
        capture.cover = 40;
        capture.edges = edges;
        testing::ExpectBestMoment(Run(capture), slots, 3, 6);
        EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "Enter Action Mode."));
        EXPECT_EQ(log_->Count(1, kBestMomentTag, "Every frame rated alike, no recommendation from the ratings."), 1u);
        EXPECT_EQ(log_->Count(1, kBestMomentTag, "Frame chosen failed, use sharpness."), 1u);
    }
};

// The burst and the same burst reversed: the picks follow the sharp frames (frame f of
// one is frame 74 - f of the other), not their position. Rated by index they were 0, 3
// and 6 both times. Display frames: step 12, cover 40 in slot 3; a taken frame moves its
// slot on by one.
TEST_F(AlikeRatingsTest, APathThatRatesEveryFrameAlikeFallsBackToSharpness)
{
    ExpectRatedBySharpness({{50, 4}, {20, 3}, {65, 2}}, {50, 20, 65, 0, 12, 24, 40, 48, 60});
}

TEST_F(AlikeRatingsTest, TheSameBurstReversedGivesTheSameFrames)
{
    ExpectRatedBySharpness({{24, 4}, {54, 3}, {9, 2}}, {24, 54, 9, 0, 12, 25, 40, 48, 60});
}

}  // namespace
}  // namespace norvi
