/*
 * Sets up the client context and scripted service around a node, then sends frames through it and
 * converts tensors to bytes and back for comparison. SetUp has to run before CreateNode, and
 * SetPath needs the context that SetUp creates. SendAnswered ties the helpers together: it scripts
 * the answer, sends a frame and waits on the script for one more delivery.
 */
#include "scene_recognition_test_support.h"

#include <cstring>

#include "common/odx_common_proxy_mgr.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace testing {

std::vector<SceneRecognitionInfo> StoredScenes()
{
    return SceneRecognitionStore::GetInstance().GetInfo(SceneRecognitionStore::kCapacity);
}

std::shared_ptr<AINeuralNetworkIonBuffer> TensorOf(const std::vector<uint8_t>& bytes)
{
    auto tensor = MakeTensor(static_cast<uint32_t>(bytes.size()), 1, 1, 1, static_cast<int>(bytes.size()));
    // The copy is skipped for an empty vector, whose data pointer may be null.
    if (tensor != nullptr && !bytes.empty()) {
        std::memcpy(tensor->GetBuffer(), bytes.data(), bytes.size());
    }
    return tensor;
}

std::vector<uint8_t> BytesOf(const std::shared_ptr<IAITensor>& tensor)
{
    // A null tensor, one of another type and one without a buffer all give an empty vector, so
    // callers cannot tell these apart.
    auto simple = std::dynamic_pointer_cast<AISimpleTensor>(tensor);
    if (simple == nullptr || simple->GetBuffer() == nullptr) {
        return {};
    }
    const auto* data = static_cast<const uint8_t*>(simple->GetBuffer());
    return std::vector<uint8_t>(data, data + simple->GetSize());
}

std::string SceneFixturePath(const std::string& name)
{
    return std::string(ONDRIX_TEST_DATA_DIR) + "/scene_recognition/" + name;
}

void SceneRecognitionTest::SetUp()
{
    OndrixTest::SetUp();
    host_ = std::make_shared<RecordingListener>();
    proxy_ = OdxCommonProxyMgr::GetInstance().CreateCommonProxy(kClientId);
    // Stops SetUp here on failure, since SetPath dereferences proxy_.
    ASSERT_NE(proxy_, nullptr);
    SetPath(0);
    scenes_ = std::make_unique<model_services::ScriptedSceneRecognitionService>();
}

void SceneRecognitionTest::TearDown()
{
    // Must cope with members that are already gone: tests reset proxy_ or scenes_ themselves and
    // then call TearDown to start afresh.
    proxy_.reset();
    OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
    scenes_.reset();
    raw_.reset();
    OndrixTest::TearDown();
}

std::shared_ptr<OdxSceneRecognitionAlgo> SceneRecognitionTest::CreateNode()
{
    auto node = std::dynamic_pointer_cast<OdxSceneRecognitionAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxSceneRecognitionAlgo"));
    // An ASSERT cannot be used in a function that returns a value, so a failed creation is
    // recorded and null is returned.
    EXPECT_NE(node, nullptr);
    if (node != nullptr) {
        EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
        EXPECT_EQ(node->SetListener(host_), 0);
    }
    return node;
}

void SceneRecognitionTest::SetPath(int32_t processType, int32_t isSaving)
{
    // Changes the context's own metadata through a reference, so the path can also be switched
    // under a node that already exists.
    OdxMetadata& metadata = *proxy_->GetOdxMetadata();
    metadata.processType = processType;
    metadata.isSaving = isSaving;
}

int32_t SceneRecognitionTest::SendFrame(OdxSceneRecognitionAlgo& node, uint32_t imageFrameNum, const Params& keys)
{
    AIContext context;
    for (const auto& key : keys) {
        context.AddPara(key.first, key.second);
    }
    context.AddPara("imageFrameNum", std::to_string(imageFrameNum));
    AITensorVec inputs{MakeTensor(48, 1, 3, 4, 8, 7)};
    AITensorVec outputs;
    return node.Process(context, inputs, outputs, 500);
}

void SceneRecognitionTest::SendAnswered(OdxSceneRecognitionAlgo& node, uint32_t imageFrameNum,
                                        const model_services::SceneRecognitionAnswer& answer)
{
    // Counted before sending, so that earlier deliveries are not taken for this frame's answer.
    const size_t delivered = Script().Deliveries().size();
    scenes_->Answer(answer);
    ASSERT_EQ(SendFrame(node, imageFrameNum), 0);
    ASSERT_TRUE(Script().WaitForDeliveries(delivered + 1));
}

model_services::ModelServiceScript& SceneRecognitionTest::Script()
{
    // With raw_ unset, scenes_ must exist; a test that has reset it cannot call this.
    return raw_ != nullptr ? raw_->Script() : scenes_->Script();
}

}  // namespace testing
}  // namespace norvi
