/*
 * Builds poses with a known trunk length, turns request bytes back into points, and wires the
 * fixture that drives the action node over the client's event bus. The proxy must exist before the
 * recorder is registered, because it owns the way to that bus. A test stores poses, announces
 * their frame, then reads the requests or the stored actions.
 */
#include "action_detection_test_support.h"

#include <cstring>

#include "common/odx_common_proxy_mgr.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace testing {
PoseEstimationResult PersonWithTrunk(float trunk, float headX)
{
    PoseEstimationResult pose{};
    pose.points[PoseEstimationResult::rightHip] = {0.375f, 0.5f};
    pose.points[PoseEstimationResult::leftHip] = {0.625f, 0.5f};
    // The hips average to x 0.5, right below the neck, so a trunk of 0.25 puts the neck at y 0.25,
    // exactly that far away.
    pose.points[PoseEstimationResult::neck] = {0.5f, 0.5f - trunk};
    pose.points[PoseEstimationResult::head] = {headX, 0.125f};
    return pose;
}

std::vector<PosePoint> PosedataPose(const std::vector<uint8_t>& posedata, size_t i)
{
    std::vector<PosePoint> points(15);
    // A pose takes 120 bytes, 15 points of two floats; the caller must make sure that posedata
    // holds at least 120 * (i + 1) bytes.
    std::memcpy(points.data(), posedata.data() + 120 * i, 120);
    return points;
}

std::vector<ActionDetectionInfo> StoredActions()
{
    return ActionDetectionStore::GetInstance().GetInfo(ActionDetectionStore::kCapacity);
}

void ActionDetectionTest::SetUp()
{
    OndrixTest::SetUp();
    done_ = std::make_shared<BusEventRecorder>();
    proxy_ = OdxCommonProxyMgr::GetInstance().CreateCommonProxy(kClientId);
    ASSERT_NE(proxy_, nullptr);
    ASSERT_EQ(proxy_->GetOdxEventManager()->RegisterEventListener("ADProcessDone", done_), 0);
    service_ = std::make_unique<model_services::ScriptedActionDetectionService>();
}

void ActionDetectionTest::TearDown()
{
    proxy_.reset();
    OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
    service_.reset();
    OndrixTest::TearDown();
}

std::shared_ptr<OdxActionDetectionAlgo> ActionDetectionTest::CreateNode()
{
    auto node = std::dynamic_pointer_cast<OdxActionDetectionAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxActionDetectionAlgo"));
    EXPECT_NE(node, nullptr);
    if (node != nullptr) {
        EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
    }
    return node;
}

void ActionDetectionTest::StorePoses(uint32_t frameNumber, const std::vector<PoseEstimationResult>& persons)
{
    PoseEstimationStore::GetInstance().SetInfo(persons, frameNumber);
}

void ActionDetectionTest::PostPoseDone(uint32_t frameNumber)
{
    AIContext payload;
    payload.AddPara("frameNumber", std::to_string(frameNumber));
    ASSERT_EQ(proxy_->GetOdxEventManager()->PostEvent("PEProcessDone", payload), 0);
}

void ActionDetectionTest::DrainBus()
{
    // The qualifier picks the free function; the bare name would find this method itself.
    ASSERT_TRUE(testing::DrainBus(*proxy_->GetOdxEventManager()));
}

std::vector<uint8_t> ActionDetectionTest::PosedataOf(size_t request)
{
    const auto requests = Script().Requests();
    // Empty stands for a missing request or one without exactly one input, so callers check the
    // size before unpacking.
    if (request >= requests.size() || requests[request].inputs.size() != 1) {
        return {};
    }
    return requests[request].inputs[0];
}

}  // namespace testing
}  // namespace norvi
