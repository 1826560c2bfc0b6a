#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "capture_host.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

using testing::Capture;
using testing::HostDelivery;

class PetCaptureTest : public testing::CaptureHostTest {
protected:
    void SetUp() override
    {
        CaptureHostTest::SetUp();
        objects_->AnswerByDefault(testing::OnePet());
    }
};

// A pet capture of 75 frames. Each sampled frame 0, 3, ..., 72 shows one pet face; the
// face of frame 36 looks at the camera, all others are side faces (see
// OnePetPerSampledFrame). Face areas are 0.12, except frame 60 (0.36) and frame 9 (0.25).
// Rating by hand:
//   largest rightConf 0.9, so not every face is a side face; the mean rightConf is
//   (24 * 0.1 + 0.9) / 25 = 0.132, not above 0.4, so the face filter lies at
//   0.132 + 0.5 * 0.9 = 0.582: only frame 36 passes it.
//   channel 0 (1 - upper asymmetry) and channel 2 (1 - mean asymmetry): 1 at frame 36,
//   0 elsewhere; channel 1: 10 * 0.9 * (1 - 0) = 9 at frame 36 (oConf above 0.7), 0
//   elsewhere (oConf 0.2, rightConf below the filter).
//   channel 0 picks 36; channels 1 and 2 only find 36 again, already taken, and add
//   nothing. The two missing picks come by face area: 60, then 9.
//   Each pick moves to the sharpest of itself and its neighbours (the first of equals).
//   The frames are uniform grey (0) except 37 (two edges), 59 (one) and 9 (one):
//   36 -> 37 (0, 0, 2 edges), 60 -> 59 (1 edge, 0, 0), 9 stays (0, 1 edge, 0).
// Display frames: step 75 / 6 = 12; the cover frame 37 is recommended already, so its
// slot min(5, 37 / 12) = 3 takes 3 * 12 = 36: 0, 12, 24, 36, 48, 60.
TEST_F(PetCaptureTest, PetCaptureDeliversTheFrontalFaceAndTheLargestFaces)
{
    Capture capture;
    capture.scene = 1;
    capture.cover = 37;
    capture.tag = 1;
    capture.edges = {{37, 2}, {59, 1}, {9, 1}};
    SetPets(capture.tag, testing::OnePetPerSampledFrame(capture.lastFrame, 36, {{60, 0.6f}, {9, 0.5f}}));
    FeedCapture(capture);
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());

    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    testing::ExpectBestMoment(deliveries[0], {37, 59, 9, 0, 12, 24, 36, 48, 60}, 3, 6);

    // The pet path as derived above.
    EXPECT_TRUE(log_->Contains(0, kPetSnapsTag, "maxrightconf 0.900000."));
    EXPECT_TRUE(log_->Contains(0, kPetSnapsTag, "facefilter thresh 0.582000."));
    EXPECT_TRUE(log_->Contains(0, kPetSnapsTag, "Add frames according area."));
    EXPECT_TRUE(log_->Contains(0, kPetSnapsTag, "Start: 35, end: 37."));
    EXPECT_TRUE(log_->Contains(0, kPetSnapsTag, "Start: 59, end: 61."));
    EXPECT_TRUE(log_->Contains(0, kPetSnapsTag, "Start: 8, end: 10."));
    EXPECT_EQ(log_->Count(0, kBestMomentTag, "Check condition success."), 1u);
    EXPECT_FALSE(log_->Contains(1, kBestMomentTag, "Frame chosen failed, use sharpness."));

    // One face request per sampled frame and one attribute request per face; no people
    // analysis runs in a pet capture.
    EXPECT_EQ(petFaces_->Script().Requests().size(), 25u);
    EXPECT_EQ(petAttributes_->Script().Requests().size(), 25u);
    EXPECT_TRUE(faces_->Script().Requests().empty());
    EXPECT_TRUE(poses_->Script().Requests().empty());
    const auto attributes = PetAttributeStore::GetInstance().GetInfo(75);
    ASSERT_EQ(attributes.size(), 25u);
    EXPECT_EQ(attributes[12].frameNumber, 36u);
    ASSERT_EQ(attributes[12].result.size(), 1u);
    EXPECT_EQ(attributes[12].result[0].rightConf, 0.9f);
}

// A pet capture of three frames (ended by "isLastFrame" at frame 2) is too short for the
// pet rating, which fails. The host still hears of the capture, once: result 1 with the
// task key and the keys naming the capture, no recommendation and no tensor; nothing is
// stored. The next capture is rated as usual.
TEST_F(PetCaptureTest, FailedPetRatingReachesTheHostOnceAsAFailure)
{
    Capture tooShort;
    tooShort.scene = 1;
    tooShort.lastFrame = 2;
    tooShort.flagLast = true;
    tooShort.tag = 2;
    SetPets(tooShort.tag, testing::OnePetPerSampledFrame(tooShort.lastFrame, 0, {}));
    FeedCapture(tooShort);
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());
    std::vector<HostDelivery> deliveries = host_->Deliveries();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].result, 1);
    EXPECT_EQ(deliveries[0].tensorCount, 0u);
    EXPECT_EQ(deliveries[0].context.GetPara("BESTMOMENT_TASK"), "9");
    EXPECT_EQ(deliveries[0].context.GetPara("CaptureLastFrame"), "2") << "the keys naming the capture";
    EXPECT_EQ(deliveries[0].context.GetParas().count("BestMomentFrameCount"), 0u) << "no recommendation";
    EXPECT_EQ(deliveries[0].context.GetParas().count("DisplayFrameCount"), 0u);
    EXPECT_EQ(log_->Count(3, kBestMomentTag, "Process fail."), 1u);
    EXPECT_TRUE(BestMomentStore::GetInstance().GetInfo(75).empty()) << "a failed rating stores nothing";

    FeedCapture(FirstPetCapture(1));
    ASSERT_TRUE(host_->WaitForDeliveries(2));
    ASSERT_TRUE(Quiesce());
    deliveries = host_->Deliveries();
    ASSERT_EQ(deliveries.size(), 2u);
    testing::ExpectBestMoment(deliveries[1], kFirstPetCaptureSlots, 3, 6);
    EXPECT_EQ(BestMomentStore::GetInstance().GetInfo(75).size(), 1u);
}

}  // namespace
}  // namespace norvi
