/*
 * Drives one scene recognition node against a scripted scene service and checks each stage of a
 * request: init, sending, refusal, answer and destruction. A frame goes in through Process, the
 * script records what the node sent, and an answer ends up in the scene history, read back with
 * StoredScenes. Most tests start from CreateNode, which inits the node and gives it a listener,
 * while the init tests use a bare node from the factory. SceneRecognitionContract hands the same
 * fixture to the shared registration and init suites, instantiated at the end.
 */
#include <gtest/gtest.h>

#include "common/odx_common_proxy_mgr.h"
#include "scene_recognition_test_support.h"
#include "support/node_contract_test.h"

namespace norvi {
namespace {

using testing::Params;
using testing::StoredScenes;

class SceneRecognitionNodeTest : public testing::SceneRecognitionTest {
protected:
    std::shared_ptr<OdxSceneRecognitionAlgo> CreateUninited()
    {
        return std::dynamic_pointer_cast<OdxSceneRecognitionAlgo>(
            AINNNodeFactory::GetInstance()->CreateNNNode("OdxSceneRecognitionAlgo"));
    }
};

TEST_F(SceneRecognitionNodeTest, ClientGetsTheSensorPositionInsteadOfTheGivenConfiguration)
{
    auto node = CreateUninited();
    AIConfig given;
    AIConfigItem* item = given.add_items();
    item->set_name("inputType");
    item->set_value("1");
    ASSERT_EQ(node->Init(given, {}), 0);
    // The script keeps one entry for each client init, so this shows what reached the service: a
    // single item, with no trace of the given inputType.
    const auto configs = scenes_->InitConfigs();
    ASSERT_EQ(configs.size(), 1u);
    ASSERT_EQ(configs[0].items_size(), 1);
    EXPECT_EQ(configs[0].items(0).name(), "SensorPosition");
    EXPECT_EQ(configs[0].items(0).value(), "0");

    // A repeated Init returns 0 but makes no second client, so the config count stays at 1.
    EXPECT_EQ(node->Init(given, {}), 0);
    EXPECT_TRUE(log_->Contains(2, kTag, "Algo has inited."));
    EXPECT_EQ(scenes_->InitConfigs().size(), 1u) << "the first client is kept";
}

// Traits for the typed suites, which read the constants and call the hooks by these names. Script
// is protected in the fixture, and the using declaration makes it public here.
class SceneRecognitionContract : public testing::SceneRecognitionTest {
public:
    using Node = OdxSceneRecognitionAlgo;
    static constexpr const char* kName = "OdxSceneRecognitionAlgo";
    static constexpr const char* kCreationLine = "Enter.";
    static constexpr bool kSecondInitSucceeds = false;

    using testing::SceneRecognitionTest::Script;

    void RemoveClientContext()
    {
        // The fixture's own reference goes too, because it would keep the proxy alive after the
        // manager lets go of it.
        proxy_.reset();
        OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
    }
    void RemoveService() { scenes_.reset(); }
    std::vector<testing::NodeInitCase> InitCases() { return testing::ModelClientInitCases(this, 4); }
};

TEST_F(SceneRecognitionNodeTest, CallsBeforeInitAreRefused)
{
    auto node = CreateUninited();
    EXPECT_EQ(node->SetListener(host_), 1);
    EXPECT_EQ(SendFrame(*node, 3), 1);
    // One line for each of the two refused calls, and neither reaches the service.
    EXPECT_EQ(log_->Count(3, kTag, "Algo isn't inited."), 2u);
    EXPECT_TRUE(Script().Requests().empty());
}

TEST_F(SceneRecognitionNodeTest, FrameWithoutInputIsRefused)
{
    auto node = CreateNode();
    AIContext context;
    AITensorVec outputs;
    // Two shapes of no input: an empty list, and a list of size 1 whose tensor is null. Both count
    // as size 0 and return 1.
    for (AITensorVec inputs : {AITensorVec{}, AITensorVec{nullptr}}) {
        EXPECT_EQ(node->Process(context, inputs, outputs, 100), 1);
    }
    EXPECT_EQ(log_->Count(3, kTag, "Input size is 0."), 2u);
    EXPECT_TRUE(Script().Requests().empty());
}

TEST_F(SceneRecognitionNodeTest, RequestCarriesTheCallersContextTheFirstInputAndTwoSceneBuffers)
{
    auto node = CreateNode();
    // With the request left unanswered, the empty OutstandingFrameNumbers below cannot come from
    // an answer that has already cleared it.
    scenes_->NeverAnswer();
    const Params keys = {{"ClientId", "c"}, {"imageFrameNum", "21"}, {"processType", "0"}, {"IsSaving", "0"}};
    AIContext context;
    for (const auto& key : keys) {
        context.AddPara(key.first, key.second);
    }
    // An 8 x 4 frame in 4:2:0 takes 8 * 4 * 3 / 2 = 48 bytes. The second tensor has another size
    // and fill, so it would show up if it were sent.
    AITensorVec inputs{testing::MakeTensor(48, 1, 3, 4, 8, 0x33), testing::MakeTensor(4, 1, 1, 1, 4, 0x44)};
    AITensorVec outputs;
    ASSERT_EQ(node->Process(context, inputs, outputs, 654), 0);
    EXPECT_EQ(context.GetParas(), keys);

    const auto request = Script().Requests().at(0);
    EXPECT_EQ(request.context.GetParas(), keys) << "the caller's context as it is";
    ASSERT_EQ(request.inputs.size(), 1u);
    EXPECT_EQ(request.inputs[0], std::vector<uint8_t>(48, 0x33));
    EXPECT_EQ(request.outputSizes, (std::vector<uint32_t>{180, 180}));
    EXPECT_EQ(request.timeout, 654);
    EXPECT_TRUE(node->OutstandingFrameNumbers().empty()) << "the frame number travels in the context";
}

TEST_F(SceneRecognitionNodeTest, RefusedRequestReturnsTheClientsCode)
{
    auto node = CreateNode();
    scenes_->Refuse(3);
    EXPECT_EQ(SendFrame(*node, 4), 3);
    // The node stays usable after a refusal. The history then holds frame 5 alone, so the refused
    // frame 4 left no entry.
    SendAnswered(*node, 5, {{"SNOW", 1.0f}});
    ASSERT_EQ(StoredScenes().size(), 1u);
    EXPECT_EQ(StoredScenes()[0].frameNumber, 5u);
}

TEST_F(SceneRecognitionNodeTest, EachAnswerIsFiledUnderTheFrameItsContextNames)
{
    SetPath(1);
    auto node = CreateNode();
    // Holding the answers keeps three requests open at once. A node that filed under the latest
    // frame sent would give all of them the same number.
    Script().HoldAnswers();
    scenes_->Answer({{"FIREWORKS", 700.0f}});
    scenes_->Answer({{"NIGHT", 20.0f}});
    ASSERT_EQ(SendFrame(*node, 30), 0);
    ASSERT_EQ(SendFrame(*node, 33), 0);
    AIContext withoutNumber;
    AITensorVec inputs{testing::MakeTensor(48, 1, 3, 4, 8, 7)};
    AITensorVec outputs;
    scenes_->Answer({{"SNOW", 1.0f}});
    ASSERT_EQ(node->Process(withoutNumber, inputs, outputs, 100), 0);
    Script().ReleaseAnswers();
    ASSERT_TRUE(Script().WaitForDeliveries(3));

    const auto stored = StoredScenes();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].frameNumber, 30u);
    EXPECT_EQ(stored[0].result, (std::vector<SceneLabel>{SceneLabel{"FIREWORKS", 13, 700}}));
    EXPECT_EQ(stored[1].frameNumber, 33u);
    EXPECT_EQ(stored[1].result, (std::vector<SceneLabel>{SceneLabel{"NIGHT", 8, 20}}));
    EXPECT_EQ(stored[2].frameNumber, 0u) << "a context without the key files under 0";
    EXPECT_EQ(stored[2].result, (std::vector<SceneLabel>{SceneLabel{"SNOW", 7, 1}}));
}

TEST_F(SceneRecognitionNodeTest, DestroyingTheNodeDropsOutstandingAnswers)
{
    auto node = CreateNode();
    Script().HoldAnswers();
    scenes_->Answer({{"FOOD", 1.0f}});
    ASSERT_EQ(SendFrame(*node, 4), 0);
    // The node must go while the answer is still held. Releasing first would let the answer arrive
    // at a live node and test nothing.
    node.reset();
    Script().ReleaseAnswers();
    EXPECT_TRUE(Script().Deliveries().empty());
    EXPECT_TRUE(StoredScenes().empty());
    EXPECT_TRUE(host_->Calls().empty());
}

}  // namespace

// The shared suites live in norvi::testing, where their instantiations must be.
namespace testing {
INSTANTIATE_TYPED_TEST_SUITE_P(SceneRecognition, NodeRegistrationTest, SceneRecognitionContract);
INSTANTIATE_TYPED_TEST_SUITE_P(SceneRecognition, NodeInitTest, SceneRecognitionContract);
}  // namespace testing
}  // namespace norvi
