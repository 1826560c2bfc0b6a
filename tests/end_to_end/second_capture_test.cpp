#include <gtest/gtest.h>

#include "capture_host.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

using testing::Capture;
using testing::HostDelivery;

// Two captures, one after the other, on one service. The histories are process-wide and
// only emptied when the client goes, so the second capture is rated while the first
// one's entries are still stored; what is recommended for it has to come from its own
// frames.
class SecondCaptureTest : public testing::CaptureHostTest {
protected:
    // Feeds the capture and waits until its delivery and everything it set off are done.
    void RunCapture(const Capture& capture, size_t deliveriesAfter)
    {
        FeedCapture(capture);
        ASSERT_TRUE(host_->WaitForDeliveries(deliveriesAfter));
        ASSERT_TRUE(Quiesce());
        ASSERT_EQ(host_->Deliveries().size(), deliveriesAfter);
    }

    // The same for a pet capture whose pet attributes are answered only once the whole
    // capture has been fed and its last frame has reached the best-moment node: nothing
    // may be delivered before they are in.
    void RunPetCaptureWithLateAttributes(const Capture& capture, size_t deliveriesAfter)
    {
        petAttributes_->Script().HoldAnswers();
        FeedCapture(capture);
        ASSERT_TRUE(DrainClientBus());
        EXPECT_EQ(log_->Count(0, kBestMomentTag, "LastFrame 74 triggered."), deliveriesAfter);
        EXPECT_EQ(host_->Deliveries().size(), deliveriesAfter - 1) << "rated before its pets were";
        petAttributes_->Script().ReleaseAnswers();
        ASSERT_TRUE(host_->WaitForDeliveries(deliveriesAfter));
        ASSERT_TRUE(Quiesce());
        ASSERT_EQ(host_->Deliveries().size(), deliveriesAfter);
    }
};

// Both captures show nobody (see PeopleCaptureTest): each is rated by its own frames'
// sharpness, the second one's frames replacing the first one's in the sharpness history.
TEST_F(SecondCaptureTest, PeopleCaptureAfterAPeopleCapture)
{
    RunCapture(testing::FullPeopleCapture(), 1);
    RunCapture(testing::PeopleCaptureEndedAtForty(), 2);

    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    testing::ExpectBestMoment(deliveries[0], {30, 50, 10, 0, 12, 24, 40, 48, 60}, 3, 6);
    testing::ExpectBestMoment(deliveries[1], {40, 20, 7, 0, 6, 12, 18, 25, 30}, 3, 6);
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "LastFrame 40 triggered."));
    EXPECT_EQ(log_->Count(0, kBestMomentTag, "Check condition success."), 2u);
}

// The first capture is the one of PetCaptureTest (frontal face at 36, largest faces at 60
// and 9, delivering 37, 59, 9). The second one, by hand:
//   the frontal face is at frame 51, the largest faces at 15 (0.36) and 66 (0.25), the
//   same rightConf values, so the same filter (0.582) passes only frame 51. Picks 51, then
//   by area 15 and 66.
//   Sharpness: 50 (two edges), 16 (one), 66 (one): 51 -> 50, 15 -> 16, 66 stays.
//   Display frames: step 12, the cover frame 20 in slot min(5, 20 / 12) = 1, the others
//   0, 24, 36, 48, 60.
// Rated on the first capture's pet faces it would give 36, 60, 9 moved within the second
// capture's sharpness: 35, 59, 8.
TEST_F(SecondCaptureTest, PetCaptureAfterAPetCapture)
{
    objects_->AnswerByDefault(testing::OnePet());
    const Capture first = FirstPetCapture(1);
    const Capture second = SecondPetCapture(2);

    RunCapture(first, 1);
    RunPetCaptureWithLateAttributes(second, 2);

    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    testing::ExpectBestMoment(deliveries[0], {37, 59, 9, 0, 12, 24, 36, 48, 60}, 3, 6);
    testing::ExpectBestMoment(deliveries[1], {50, 16, 66, 0, 20, 24, 36, 48, 60}, 3, 6);
    EXPECT_TRUE(log_->Contains(0, kPetSnapsTag, "Start: 50, end: 52."));
    EXPECT_EQ(petAttributes_->Script().Requests().size(), 50u);
}

// A people capture, then a pet capture. The people capture's last face and action frames
// (72) are within reach of the pet capture's last frame (74): the pet capture must still
// wait for its own pet attributes and be rated on its own pets (as in PetCaptureTest).
// The pose node knows the people capture's frame size, but the pets' frames set off no
// pose analysis (and so no action analysis): only the people capture's 25 frames are sent.
TEST_F(SecondCaptureTest, PetCaptureAfterAPeopleCapture)
{
    RunCapture(testing::FullPeopleCapture(), 1);
    const size_t actionRequests = actions_->Script().Requests().size();
    objects_->AnswerByDefault(testing::OnePet());
    const Capture pets = FirstPetCapture(2);
    RunPetCaptureWithLateAttributes(pets, 2);

    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    testing::ExpectBestMoment(deliveries[0], {30, 50, 10, 0, 12, 24, 40, 48, 60}, 3, 6);
    testing::ExpectBestMoment(deliveries[1], {37, 59, 9, 0, 12, 24, 36, 48, 60}, 3, 6);
    EXPECT_EQ(petAttributes_->Script().Requests().size(), 25u);
    EXPECT_EQ(poses_->Script().Requests().size(), 25u) << "the people capture's frames only";
    EXPECT_EQ(actions_->Script().Requests().size(), actionRequests) << "none during the pet capture";
}

// A pet capture, then a people capture (the one of PeopleCaptureTest): the pet face node
// knows the pets' frame size, but the people's frames set off no pet analysis.
TEST_F(SecondCaptureTest, PeopleCaptureAfterAPetCapture)
{
    objects_->Script().SetResponder([this](const model_services::ModelRequest& request) {
        uint32_t frame = 0;
        uint8_t capture = 0;
        const bool pets = testing::ImageTagOf(request, frame, capture) && capture == 2;
        return objects_->AnswerReply(pets ? testing::OnePet() : model_services::ObjectDetectionAnswer{});
    });
    const Capture pets = FirstPetCapture(2);
    RunCapture(pets, 1);
    RunCapture(testing::FullPeopleCapture(), 2);

    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    testing::ExpectBestMoment(deliveries[0], {37, 59, 9, 0, 12, 24, 36, 48, 60}, 3, 6);
    testing::ExpectBestMoment(deliveries[1], {30, 50, 10, 0, 12, 24, 40, 48, 60}, 3, 6);
    EXPECT_EQ(petFaces_->Script().Requests().size(), 25u) << "the pet capture's frames only";
    EXPECT_EQ(petAttributes_->Script().Requests().size(), 25u);
    EXPECT_EQ(poses_->Script().Requests().size(), 25u) << "the people capture's frames only";
}

// A capture of people with large smiling faces, then one that shows nobody (ended at 40,
// as in PeopleCaptureTest). The second one must take the non-support path and deliver its
// own three sharpest frames, 40, 20, 7: the first capture's faces of frames 0..39, still in
// the histories, must not stand in for the second capture's.
TEST_F(SecondCaptureTest, PeopleCaptureAfterACaptureWithFaces)
{
    faces_->Script().SetResponder([this](const model_services::ModelRequest& request) {
        uint32_t frame = 0;
        uint8_t capture = 0;
        const bool large = testing::ImageTagOf(request, frame, capture) && capture == 1;
        return faces_->AnswerReply(large ? model_services::FaceStoryAnswer{testing::LargeSmilingFace()}
                                         : testing::TinyFace());
    });
    RunCapture(testing::FullPeopleCapture(), 1);
    RunCapture(testing::PeopleCaptureEndedAtForty(), 2);

    testing::ExpectBestMoment(host_->Deliveries()[1], {40, 20, 7, 0, 6, 12, 18, 25, 30}, 3, 6);
    EXPECT_EQ(log_->Count(0, kBestMomentTag, "Enter non support mode."), 1u) << "the second capture";
    EXPECT_EQ(log_->Count(0, kBestMomentTag, "Enter single face mode."), 1u) << "the first capture only";
}

}  // namespace
}  // namespace norvi
