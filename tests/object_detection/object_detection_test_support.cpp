/*
 * Drives an object detection node for the tests: SetUp opens the client context and puts two
 * recorders on its bus, then a test makes a node, scripts an answer and sends frames. SendAnswered
 * and FlushBus both note a count, act, and wait for one more, so they can be repeated within a
 * test. SetUp has to come first, because the metadata and the bus are reached through proxy_.
 */
#include "object_detection_test_support.h"

#include <cstring>

#include "common/odx_common_proxy_mgr.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace testing {
namespace {

// Only markers_ is registered under this name, so a flush adds nothing to events_.
constexpr const char* kFlushEvent = "ObjectDetectionTestFlush";

}  // namespace

model_services::ObjectDescription Object(float score, int32_t label, float left, float top, float right, float bottom)
{
    model_services::ObjectDescription object;
    object.left = left;
    object.top = top;
    object.right = right;
    object.bottom = bottom;
    object.score = score;
    object.label = label;
    return object;
}

model_services::ObjectDetectionAnswer ObjectsLabelled(std::initializer_list<int32_t> labels)
{
    model_services::ObjectDetectionAnswer answer;
    for (int32_t label : labels) {
        // The box is left at the defaults of Object(), so labels {2, 3} give two objects that
        // differ in label alone.
        answer.push_back(Object(0.8f, label));
    }
    return answer;
}

std::vector<OdxObjectDetectionInfo> StoredBoxes()
{
    return ObjectDetectionStore::GetInstance().GetInfo(ObjectDetectionStore::kCapacity);
}

std::vector<float> Scores(const std::vector<DetectionBox>& boxes)
{
    std::vector<float> scores;
    for (const auto& box : boxes) {
        scores.push_back(box.score);
    }
    return scores;
}

AITensorVec TensorOf(const std::vector<uint8_t>& bytes)
{
    auto tensor = MakeTensor(static_cast<uint32_t>(bytes.size()), 1, 1, 1, static_cast<int>(bytes.size()));
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!bytes.empty()) {
        std::memcpy(tensor->GetBuffer(), bytes.data(), bytes.size());
    }
    return {tensor};
}

std::string ObjectFixturePath(const std::string& name)
{
    return std::string(ONDRIX_TEST_DATA_DIR) + "/object_detection/" + name;
}

void ObjectDetectionTest::SetUp()
{
    OndrixTest::SetUp();
    // Fresh recorders, so that a test may run SetUp again for each of its cases.
    host_ = std::make_shared<RecordingListener>();
    events_ = std::make_shared<BusEventRecorder>();
    markers_ = std::make_shared<BusEventRecorder>();
    proxy_ = OdxCommonProxyMgr::GetInstance().CreateCommonProxy(kClientId);
    // Ends SetUp here on failure, since the steps below dereference proxy_.
    ASSERT_NE(proxy_, nullptr);
    SetPath(1, false);
    ASSERT_EQ(proxy_->GetOdxEventManager()->RegisterEventListener("ODProcessDone", events_), 0);
    ASSERT_EQ(proxy_->GetOdxEventManager()->RegisterEventListener(kFlushEvent, markers_), 0);
    objects_ = std::make_unique<model_services::ScriptedObjectDetectionService>();
}

void ObjectDetectionTest::TearDown()
{
    proxy_.reset();
    OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
    objects_.reset();
    raw_.reset();
    OndrixTest::TearDown();
}

std::shared_ptr<OdxObjectDetectionAlgo> ObjectDetectionTest::CreateNode()
{
    auto node = std::dynamic_pointer_cast<OdxObjectDetectionAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxObjectDetectionAlgo"));
    // EXPECT rather than ASSERT, as a fatal gtest assertion needs a void function and this one
    // returns a value. A failed cast therefore reaches the caller as null.
    EXPECT_NE(node, nullptr);
    if (node != nullptr) {
        EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
        EXPECT_EQ(node->SetListener(host_), 0);
    }
    return node;
}

void ObjectDetectionTest::SetPath(int32_t processType, bool isCoverImage, int32_t isSaving)
{
    OdxMetadata& metadata = *proxy_->GetOdxMetadata();
    metadata.processType = processType;
    metadata.isCoverImage = isCoverImage;
    metadata.isSaving = isSaving;
}

int32_t ObjectDetectionTest::SendFrame(OdxObjectDetectionAlgo& node, uint32_t frameNumber,
                                       const std::map<std::string, std::string>& keys)
{
    AIContext context;
    for (const auto& key : keys) {
        context.AddPara(key.first, key.second);
    }
    context.AddPara("frameNumber", std::to_string(frameNumber));
    // 48 bytes hold an 8 x 4 frame in 4:2:0: 32 of luma and 16 of chroma.
    AITensorVec inputs{MakeTensor(48, 1, 3, 4, 8, 7)};
    AITensorVec outputs;
    return node.Process(context, inputs, outputs, 500);
}

void ObjectDetectionTest::SendAnswered(OdxObjectDetectionAlgo& node, uint32_t frameNumber,
                                       const model_services::ObjectDetectionAnswer& answer)
{
    // Counted before the frame goes out: with 2 deliveries so far, the wait is for the third.
    // Counting afterwards could already include a quick answer and wait for one that never comes.
    // raw_ must be null here, since the answer is queued on objects_ while Script() would count on
    // raw_.
    const size_t delivered = Script().Deliveries().size();
    objects_->Answer(answer);
    ASSERT_EQ(SendFrame(node, frameNumber), 0);
    ASSERT_TRUE(Script().WaitForDeliveries(delivered + 1));
}

model_services::ModelServiceScript& ObjectDetectionTest::Script()
{
    return raw_ != nullptr ? raw_->Script() : objects_->Script();
}

void ObjectDetectionTest::FlushBus()
{
    const size_t handled = markers_->Events().size();
    ASSERT_EQ(proxy_->GetOdxEventManager()->PostEvent(kFlushEvent, AIContext()), 0);
    ASSERT_TRUE(markers_->WaitFor(handled + 1));
}

}  // namespace testing
}  // namespace norvi
