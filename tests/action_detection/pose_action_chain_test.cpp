#include <gtest/gtest.h>

#include <cstring>

#include "action_detection_test_support.h"
#include "algos/pose_estimation/odx_pose_estimation_algo.h"
#include "model_services/pose_estimation_service.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

using model_services::ActionCandidate;
using model_services::PersonPose;
using model_services::PoseKeyPoint;
using testing::PosedataPose;

// Object result to pose answer to action answer, each step started by the event of the
// one before on the client's bus, each answer on its service's own thread.
class PoseActionChainTest : public testing::ActionDetectionTest {
protected:
    void SetUp() override
    {
        ActionDetectionTest::SetUp();
        poses_ = std::make_unique<model_services::ScriptedPoseEstimationService>();
    }
    void TearDown() override
    {
        poses_.reset();
        ActionDetectionTest::TearDown();
    }

    std::unique_ptr<model_services::ScriptedPoseEstimationService> poses_;
};

TEST_F(PoseActionChainTest, ObjectResultEndsInAnActionRecord)
{
    auto pose = std::dynamic_pointer_cast<OdxPoseEstimationAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxPoseEstimationAlgo"));
    ASSERT_EQ(pose->Init(AIConfig::default_instance(), {}), 0);
    auto action = CreateNode();

    // The frame as the service hands it over: its keys to the pose node, its image to the pool.
    AIContext frame;
    frame.AddPara("frameNumber", "3");
    frame.AddPara("imageWidth", "200");
    frame.AddPara("imageHeight", "100");
    frame.AddPara("imageFormat", "0");
    AITensorVec none;
    ASSERT_EQ(pose->Process(frame, none, none, 100), 0);
    auto pooled = proxy_->GetPublicBufMgr()->GetValidBuf(FrameInfo{3, 200, 100, 0});
    ASSERT_NE(pooled, nullptr);

    PersonPose person;
    person.points[PoseEstimationResult::rightHip] = PoseKeyPoint{49.0f, 147.0f};
    person.points[PoseEstimationResult::leftHip] = PoseKeyPoint{147.0f, 147.0f};
    person.points[PoseEstimationResult::neck] = PoseKeyPoint{98.0f, 49.0f};
    poses_->Answer({person});
    service_->Answer({ActionCandidate{2, 0.75f}, ActionCandidate{1, 0.5f}});

    // Frame 200 x 100, a person in the middle: crop 74,24,50,50.
    ObjectDetectionStore::GetInstance().SetInfo({DetectionBox{0.4375f, 0.375f, 0.5625f, 0.625f, 0.9f, 1}}, 3);
    AIContext objectsDone;
    objectsDone.AddPara("frameNumber", "3");
    ASSERT_EQ(proxy_->GetOdxEventManager()->PostEvent("ODProcessDone", objectsDone), 0);

    ASSERT_TRUE(done_->WaitFor(1));
    EXPECT_EQ(done_->FrameNumbers(), std::vector<std::string>{"3"});
    const auto actions = testing::StoredActions();
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].frameNumber, 3u);
    EXPECT_EQ(actions[0].result.actionType, 2);
    EXPECT_EQ(actions[0].result.confidence, 0.75f);

    // The action request carries the pose as filed: twelve copies of the one person.
    const auto posedata = PosedataOf(0);
    ASSERT_EQ(posedata.size(), 2880u);
    for (size_t i = 0; i < 12; ++i) {
        const auto points = PosedataPose(posedata, i);
        EXPECT_EQ(points[PoseEstimationResult::neck].x, (0.5f * 50.0f + 74.0f) / 200.0f);
        EXPECT_EQ(points[PoseEstimationResult::neck].y, (0.25f * 50.0f + 24.0f) / 100.0f);
        EXPECT_EQ(points[14].x, (0.5f * 50.0f + 74.0f) / 200.0f) << "middle of the hips";
        EXPECT_EQ(points[14].y, (0.75f * 50.0f + 24.0f) / 100.0f);
    }
    // A delivery is recorded once the listener has returned, which may be after the bus
    // has already announced its result.
    ASSERT_TRUE(poses_->Script().WaitForDeliveries(1));
    ASSERT_TRUE(Script().WaitForDeliveries(1));
    EXPECT_NE(poses_->Script().Deliveries().at(0).thread, Script().Deliveries().at(0).thread);
}

}  // namespace
}  // namespace norvi
