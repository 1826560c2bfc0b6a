/*
 * Sends frames to a pose node and gives tests the means to read back what came of them. SendFrame
 * pools an image, stores the boxes under the same frame number and only then posts the event, so
 * both are in place before a listener can react. DrainBus lets the bus finish before a test looks
 * at the stored poses, the recorder or the scripted requests. The frame and event helpers work
 * through proxy_, so SetUp must have made it.
 */
#include "pose_estimation_test_support.h"

#include <cstdio>
#include <cstring>

#include "common/odx_common_proxy_mgr.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace testing {
DetectionBox PersonBox(float left, float top, float right, float bottom)
{
    return DetectionBox{left, top, right, bottom, 0.9f, kObjectLabelPerson};
}

// A later pair overwrites an earlier one with the same index. The index is used as given and must
// lie inside the points array.
model_services::PersonPose PoseWith(std::initializer_list<std::pair<int, model_services::PoseKeyPoint>> points)
{
    model_services::PersonPose pose;
    for (const auto& point : points) {
        pose.points[static_cast<size_t>(point.first)] = point.second;
    }
    return pose;
}

std::vector<PoseEstimationInfo> StoredPoses()
{
    return PoseEstimationStore::GetInstance().GetInfo(PoseEstimationStore::kCapacity);
}

// Six decimals, as %f writes them, so 0.5 becomes 0.500000. Text longer than 31 characters is cut.
std::string FormatFloat(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
    return text;
}

// A failed ASSERT leaves this function at once, so service_ stays null when the proxy or the
// listener could not be set up.
void PoseEstimationTest::SetUp()
{
    OndrixTest::SetUp();
    done_ = std::make_shared<BusEventRecorder>();
    proxy_ = OdxCommonProxyMgr::GetInstance().CreateCommonProxy(kClientId);
    ASSERT_NE(proxy_, nullptr);
    ASSERT_EQ(proxy_->GetOdxEventManager()->RegisterEventListener("PEProcessDone", done_), 0);
    service_ = std::make_unique<model_services::ScriptedPoseEstimationService>();
}

// The test lets go of its own proxy reference before the manager drops the client, and the
// scripted service goes after both.
void PoseEstimationTest::TearDown()
{
    proxy_.reset();
    OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
    service_.reset();
    OndrixTest::TearDown();
}

std::shared_ptr<OdxPoseEstimationAlgo> PoseEstimationTest::CreateNode(int32_t width, int32_t height)
{
    auto node = std::dynamic_pointer_cast<OdxPoseEstimationAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxPoseEstimationAlgo"));
    // ASSERT cannot be used in a function that returns a value, so a missing node is recorded as a
    // failure and handed back as null.
    EXPECT_NE(node, nullptr);
    if (node != nullptr) {
        EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
        EXPECT_EQ(SetFrame(*node, width, height), 0);
    }
    return node;
}

int32_t PoseEstimationTest::SetFrame(OdxPoseEstimationAlgo& node, int32_t width, int32_t height,
                                     const std::string& format)
{
    AIContext context;
    context.AddPara("frameNumber", "0");
    context.AddPara("imageWidth", std::to_string(width));
    context.AddPara("imageHeight", std::to_string(height));
    context.AddPara("imageFormat", format);
    AITensorVec inputs;
    AITensorVec outputs;
    return node.Process(context, inputs, outputs, 100);
}

std::vector<uint8_t> PoseEstimationTest::PoolFrame(uint32_t frameNumber, uint32_t width, uint32_t height,
                                                   uint8_t fill)
{
    auto buf = proxy_->GetPublicBufMgr()->GetValidBuf(FrameInfo{frameNumber, width, height, 0});
    EXPECT_NE(buf, nullptr);
    if (buf == nullptr) {
        return {};
    }
    auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor);
    auto* bytes = static_cast<uint8_t*>(tensor->GetBuffer());
    std::memset(bytes, fill, tensor->GetSize());
    // Only the low eight bits are kept, so frames 1 and 257 would start with the same byte.
    bytes[0] = static_cast<uint8_t>(frameNumber);  // tells the frames apart
    return std::vector<uint8_t>(bytes, bytes + tensor->GetSize());
}

void PoseEstimationTest::StoreObjects(uint32_t frameNumber, const std::vector<DetectionBox>& boxes)
{
    ObjectDetectionStore::GetInstance().SetInfo(boxes, frameNumber);
}

void PoseEstimationTest::PostObjectDetectionDone(uint32_t frameNumber)
{
    AIContext payload;
    payload.AddPara("frameNumber", std::to_string(frameNumber));
    ASSERT_EQ(proxy_->GetOdxEventManager()->PostEvent("ODProcessDone", payload), 0);
}

void PoseEstimationTest::SendFrame(uint32_t frameNumber, const std::vector<DetectionBox>& boxes)
{
    PoolFrame(frameNumber);
    StoreObjects(frameNumber, boxes);
    PostObjectDetectionDone(frameNumber);
}

void PoseEstimationTest::DrainBus()
{
    ASSERT_TRUE(testing::DrainBus(*proxy_->GetOdxEventManager()));
}

std::string PoseEstimationTest::ObjectBboxOf(size_t request)
{
    const auto requests = Script().Requests();
    return request < requests.size() ? requests[request].context.GetPara("objectBbox") : std::string("<none>");
}

}  // namespace testing
}  // namespace norvi
