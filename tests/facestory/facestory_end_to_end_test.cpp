#include <gtest/gtest.h>

#include "common/odx_common_proxy_mgr.h"
#include "facestory_test_support.h"
#include "ondrix_constants.h"
#include "ondrix_service.h"
#include "statinfo/odx_stat_stores.h"
#include "support/fake_node.h"

namespace norvi {
namespace {

constexpr const char* kClientId = "facestory-e2e";

model_services::FaceStoryAnswer TwoFaces()
{
    model_services::FaceDescription smiling;
    smiling.score = 0.9f;
    smiling.left = 0.1f;
    smiling.top = 0.2f;
    smiling.right = 0.3f;
    smiling.bottom = 0.5f;
    smiling.smileScore = 0.8f;
    smiling.landmarks[84] = {0.25f, 0.3f};
    smiling.landmarkScores[84] = 0.95f;
    model_services::FaceDescription crying;
    crying.score = 0.7f;
    crying.cryScore = 0.6f;
    crying.yaw = -12.5f;
    crying.age = 4.0f;
    return {smiling, crying};
}

// The whole path a host drives: the service node made by name, a frame of a capture,
// the face service's answer, the face history and the event on the client's bus.
class FaceStoryEndToEndTest : public testing::OndrixTest {
protected:
    void SetUp() override
    {
        OndrixTest::SetUp();
        std::vector<std::string> others;
        for (const char* name : {ODX_OBJECT_DETECTION_ALGO, ODX_POSE_ESTIMATION_ALGO, ODX_ACTION_DETECTION_ALGO,
                                 ODX_BEST_MOMENT_ALGO, ODX_SCENE_RECOGNITION_ALGO, ODX_HORIZON_DETECTION_ALGO,
                                 ODX_SHARPNESS_ESTIMATION_GLOBAL, ODX_PET_LOCATION_ALGO, ODX_PET_ATTRIBUTE_ALGO}) {
            others.push_back(name);
        }
        // The other nodes are stood in for, so that only the face path is real.
        others_ = std::make_unique<testing::ScopedFakeNodes>(others, &journal_);
    }
    void TearDown() override
    {
        others_.reset();
        OndrixTest::TearDown();
    }

    testing::CallJournal journal_;
    std::unique_ptr<testing::ScopedFakeNodes> others_;
};

TEST_F(FaceStoryEndToEndTest, CaptureFrameReachesTheFaceHistoryAndTheBus)
{
    model_services::ScriptedFaceStoryService faceService;
    faceService.Answer(TwoFaces(), std::chrono::milliseconds(20));

    auto service = AINNNodeFactory::GetInstance()->CreateNNNode("OndrixService");
    ASSERT_NE(service, nullptr);
    ASSERT_EQ(service->Init(AIConfig::default_instance(), {}), 0);
    ASSERT_EQ(service->SetListener(std::make_shared<testing::RecordingListener>()), 0);

    // The client context exists before the first frame, so that a listener can wait on its bus.
    auto proxy = OdxCommonProxyMgr::GetInstance().CreateCommonProxy(kClientId);
    auto events = std::make_shared<testing::EventRecorder>();
    ASSERT_EQ(proxy->GetOdxEventManager()->RegisterEventListener("FSProcessDone", events), 0);

    AIContext frame = testing::FrameContextOf({{"ClientId", kClientId},
                                               {"inputType", "1"},
                                               {"processType", "1"},
                                               {"frameNumber", "3"},
                                               {"imageWidth", "8"},
                                               {"imageHeight", "4"},
                                               {"imageFormat", "0"}});
    AITensorVec inputs{testing::MakeTensor(48, 1, 3, 4, 8, 0x5C)};
    AITensorVec outputs{testing::MakeTensor(16)};
    ASSERT_EQ(service->Process(frame, inputs, outputs, 1000), 0);
    ASSERT_TRUE(events->WaitFor(1));

    // The frame went out as pooled by the service, with the capture's model keys.
    const auto requests = faceService.Script().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].inputs.at(0), std::vector<uint8_t>(48, 0x5C));
    EXPECT_EQ(requests[0].context.GetPara("imageWidth"), "8");
    EXPECT_EQ(requests[0].context.GetPara("imageHeight"), "4");
    EXPECT_EQ(requests[0].context.GetPara("isFaceAttribute"), "1");

    const auto stored = FaceStoryStore::GetInstance().GetInfo(FaceStoryStore::kCapacity);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].frameNumber, 3u);
    ASSERT_EQ(stored[0].result.size(), 2u);
    EXPECT_EQ(stored[0].result[0].score, 0.9f);
    EXPECT_EQ(stored[0].result[0].bottom, 0.5f);
    EXPECT_EQ(stored[0].result[0].smileScore, 0.8f);
    EXPECT_EQ(stored[0].result[0].landmarks[84].x, 0.25f);
    EXPECT_EQ(stored[0].result[0].landmarkScores[84], 0.95f);
    EXPECT_EQ(stored[0].result[1].cryScore, 0.6f);
    EXPECT_EQ(stored[0].result[1].yaw, -12.5f);
    EXPECT_EQ(stored[0].result[1].age, 4.0f);

    const auto event = events->Events().at(0);
    EXPECT_EQ(event.params.at("frameNumber"), "3");
    // The delivery is recorded once the listener has returned, which may be after the event ran.
    ASSERT_TRUE(faceService.Script().WaitForDeliveries(1));
    const auto answerThread = faceService.Script().Deliveries().at(0).thread;
    EXPECT_NE(answerThread, std::this_thread::get_id()) << "the answer came on the service's thread";
    EXPECT_NE(event.thread, std::this_thread::get_id()) << "the event ran on the bus worker";
    EXPECT_NE(event.thread, answerThread);

    proxy.reset();
    service.reset();  // removes the client context: the bus worker is joined, the histories emptied
    EXPECT_EQ(OdxCommonProxyMgr::GetInstance().GetCommonProxy(kClientId), nullptr);
}

}  // namespace
}  // namespace norvi
