/*
 * Builds the surroundings the pet node tests run in and the small values they feed to the nodes.
 * SetUp creates the client context, registers one recorder for both done events and a barrier
 * event, and then creates the scripted services; nodes are made only after that, because their
 * Init needs the context. Events posted by a test or a node reach the recorder through the bus,
 * and DrainBus uses the barrier to tell when earlier ones have been delivered.
 */
#include "pet_test_support.h"

#include <cstring>

#include "ai_host.h"
#include "common/odx_common_proxy_mgr.h"

namespace norvi {
namespace testing {
namespace {

constexpr const char* kBarrierEvent = "PetTestBarrier";

}  // namespace

void FrameEventRecorder::HandleEvent(std::shared_ptr<OdxEventContext> context)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_[context->GetPara(kEventTypeKey)].push_back(context->GetPara("frameNumber"));
    }
    // Notified after the lock is released, so a woken waiter doesn't run straight into a held
    // mutex.
    changed_.notify_all();
}

std::vector<std::string> FrameEventRecorder::Frames(const std::string& eventType) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = frames_.find(eventType);
    // An event name not seen yet gives an empty list. The result is a copy, so it can be read
    // while more events arrive.
    return it == frames_.end() ? std::vector<std::string>{} : it->second;
}

bool FrameEventRecorder::WaitFor(const std::string& eventType, size_t count) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The count runs from the recorder's creation, not from this call, so events already delivered
    // satisfy it at once. After ten seconds without enough of them the result is false.
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
        auto it = frames_.find(eventType);
        return it != frames_.end() && it->second.size() >= count;
    });
}

std::string FixturePath(const std::string& name)
{
    return std::string(ONDRIX_TEST_DATA_DIR) + "/pet_detection/" + name;
}

DetectionBox Box(float left, float top, float right, float bottom, int32_t label, float score)
{
    // The struct takes the score before the label, the reverse of the parameter order.
    return DetectionBox{left, top, right, bottom, score, label};
}

PetLocationResult Face(float left, float top, float right, float bottom, float score)
{
    PetLocationResult face{};
    face.left = left;
    face.top = top;
    face.right = right;
    face.bottom = bottom;
    face.score = score;
    return face;
}

model_services::PetFaceDescription FaceSlot(float left, float top, float right, float bottom, float score)
{
    model_services::PetFaceDescription face;
    face.left = left;
    face.top = top;
    face.right = right;
    face.bottom = bottom;
    face.score = score;
    return face;
}

void PetNodeTest::SetUp()
{
    OndrixTest::SetUp();
    proxy_ = OdxCommonProxyMgr::GetInstance().CreateCommonProxy(kClientId);
    ASSERT_NE(proxy_, nullptr);
    proxy_->GetOdxMetadata()->processType = 1;
    for (const char* name : {"PETLocationDone", "PETAttributeDone", kBarrierEvent}) {
        // A failed ASSERT leaves SetUp here, before the scripted services exist.
        ASSERT_EQ(proxy_->GetOdxEventManager()->RegisterEventListener(name, events_), 0);
    }
    locations_ = std::make_unique<model_services::ScriptedPetLocationService>();
    attributes_ = std::make_unique<model_services::ScriptedPetAttributeService>();
}

void PetNodeTest::TearDown()
{
    // Does nothing when a test has already let go of the context itself.
    proxy_.reset();
    OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
    locations_.reset();
    attributes_.reset();
    OndrixTest::TearDown();
}

std::shared_ptr<OdxPetLocationAlgo> PetNodeTest::CreateLocationNode()
{
    auto node = std::dynamic_pointer_cast<OdxPetLocationAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxPetLocationAlgo"));
    EXPECT_NE(node, nullptr);
    if (node != nullptr) {
        EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
        // Has to follow Init, as a node that isn't inited refuses a listener.
        EXPECT_EQ(node->SetListener(std::make_shared<RecordingListener>()), 0);
    }
    return node;
}

std::shared_ptr<OdxPetAttributeAlgo> PetNodeTest::CreateAttributeNode()
{
    auto node = std::dynamic_pointer_cast<OdxPetAttributeAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxPetAttributeAlgo"));
    EXPECT_NE(node, nullptr);
    if (node != nullptr) {
        EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
        EXPECT_EQ(node->SetListener(std::make_shared<RecordingListener>()), 0);
    }
    return node;
}

int32_t PetNodeTest::SendFrameParameters(IAINNNode& node, uint32_t frameNumber, int width, int height,
                                         const std::string& format)
{
    AIContext context;
    // Parameters travel as text, so numbers are converted here. The tensor lists stay empty: the
    // image comes from the pool, not from this call.
    context.AddPara("frameNumber", std::to_string(frameNumber));
    context.AddPara("imageWidth", std::to_string(width));
    context.AddPara("imageHeight", std::to_string(height));
    context.AddPara("imageFormat", format);
    AITensorVec inputs;
    AITensorVec outputs;
    return node.Process(context, inputs, outputs, 100);
}

std::vector<uint8_t> PetNodeTest::PoolFrame(uint32_t frameNumber, uint32_t width, uint32_t height, uint8_t seed)
{
    auto buffer = proxy_->GetPublicBufMgr()->GetValidBuf(FrameInfo{frameNumber, width, height, 0});
    EXPECT_NE(buffer, nullptr);
    if (buffer == nullptr) {
        return {};
    }
    auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(buffer->tensor);
    auto* bytes = static_cast<uint8_t*>(tensor->GetBuffer());
    for (uint32_t i = 0; i < tensor->GetSize(); ++i) {
        // The cast wraps at 256: with seed 1, byte 254 is 255 and byte 255 is 0.
        bytes[i] = static_cast<uint8_t>(seed + i);
    }
    return std::vector<uint8_t>(bytes, bytes + tensor->GetSize());
}

void PetNodeTest::Post(const std::string& eventType, uint32_t frameNumber)
{
    AIContext payload;
    payload.AddPara("frameNumber", std::to_string(frameNumber));
    // A failed ASSERT only leaves this function; the calling test runs on.
    ASSERT_EQ(proxy_->GetOdxEventManager()->PostEvent(eventType, payload), 0);
}

void PetNodeTest::DrainBus()
{
    Post(kBarrierEvent, 0);
    // The recorder never forgets barriers, so the third drain must wait for three. This relies on
    // delivery in posting order, and it covers delivery only: requests a node sends later need
    // WaitForRequests.
    ASSERT_TRUE(events_->WaitFor(kBarrierEvent, static_cast<size_t>(++barriers_)));
}

}  // namespace testing
}  // namespace norvi
