#include <gtest/gtest.h>

#include "capture_host.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

using testing::Capture;
using testing::HostDelivery;

// Before a capture the host sends its cover image, and the object answer tells whether it
// shows only pets ("BestMomentScene"), which the host then sets on the capture's frames.
// The answer may come only after the capture's first frame has been sent: it still has to
// be taken as the cover image's, by the path that image was sent on.
class CoverImageTest : public testing::CaptureHostTest {};

TEST_F(CoverImageTest, CoverReportArrivesAfterTheCaptureHasStarted)
{
    objects_->AnswerByDefault(testing::OnePet());
    objects_->Script().HoldAnswers();
    Capture cover;
    cover.scene = 1;
    cover.isCoverImage = true;
    ASSERT_EQ(FeedFrame(cover, 40), 0);
    Capture pets;
    pets.scene = 1;
    ASSERT_EQ(FeedFrame(pets, 0), 0);
    objects_->Script().ReleaseAnswers();
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());

    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].result, 0);
    EXPECT_EQ(deliveries[0].context.GetPara("BestMomentScene"), "1");
    const auto stored = ObjectDetectionStore::GetInstance().GetInfo(75);
    ASSERT_EQ(stored.size(), 1u) << "only the capture frame is filed";
    EXPECT_EQ(stored[0].frameNumber, 0u);
}

}  // namespace
}  // namespace norvi
