/*
 * Checks the object detection node as its host sees it: Init, what Process sends to the model
 * service, and which frame each answer is matched to. The node keeps the numbers of accepted
 * frames and pairs answers with them in order, so the tests compare OutstandingFrameNumbers with
 * the frame numbers of the stored boxes. Replies and holds are scripted before the frames that use
 * them. The contract class supplies the node's names and Init cases to the shared typed suites,
 * which are instantiated at the end.
 */
#include <gtest/gtest.h>

#include "common/odx_common_proxy_mgr.h"
#include "object_detection_test_support.h"
#include "statinfo/odx_stat_stores.h"
#include "support/node_contract_test.h"

namespace norvi {
namespace {

using Params = std::map<std::string, std::string>;
using testing::Object;
using testing::StoredBoxes;

class ObjectDetectionNodeTest : public testing::ObjectDetectionTest {};

// The type parameter of the shared suites. It derives from the fixture so that the Init cases can
// change the fixture's services and proxy.
class ObjectDetectionContract : public testing::ObjectDetectionTest {
public:
    using Node = OdxObjectDetectionAlgo;
    static constexpr const char* kName = "OdxObjectDetectionAlgo";
    static constexpr const char* kTag = kNodeTag;
    static constexpr const char* kCreationLine = nullptr;
    static constexpr bool kSecondInitSucceeds = true;

    // Each case has a name, a step that breaks one thing, the expected Init result and the
    // expected log line, null for none. The steps act on the fixture's members, so they must run
    // after its set-up and before Init. A missing service and a failing client Init give the same
    // message.
    std::vector<testing::NodeInitCase> InitCases()
    {
        return {
            {"ready", [] {}, 0, nullptr},
            {"no service", [this] { objects_.reset(); }, 1, "Init failed."},
            {"client init fails", [this] { Script().SetInitResult(1); }, 1, "Init failed."},
            {"listener refused", [this] { Script().SetSetListenerResult(1); }, 1, "Set listener failed."},
            {"no client context",
             [this] {
                 // The fixture's handle goes together with the manager's entry for this client;
                 // Init is then expected to find no proxy.
                 proxy_.reset();
                 OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
             },
             1, "commonProxy_ is nullptr."},
        };
    }
};

// The listener set before Init must survive Init, and the refused null must not clear it. The
// frame sent at the end shows both: a lone box labelled 2, a pet, has to reach host_ with flag
// "1".
TEST_F(ObjectDetectionNodeTest, SetListenerRefusesOnlyAnEmptyListener)
{
    // Process type 1 with the cover flag reports to the host; without the flag the answer would
    // only be stored and announced.
    SetPath(1, true);
    auto node = std::dynamic_pointer_cast<OdxObjectDetectionAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxObjectDetectionAlgo"));
    EXPECT_EQ(node->SetListener(host_), 0) << "kept even before Init";
    EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
    EXPECT_EQ(node->SetListener(nullptr), 1);
    EXPECT_TRUE(log_->Contains(3, kNodeTag, "listener is nullptr."));

    SendAnswered(*node, 2, testing::ObjectsLabelled({2}));
    ASSERT_EQ(host_->Calls().size(), 1u) << "the first listener still gets the report";
    EXPECT_EQ(host_->Calls()[0].context.GetPara("BestMomentScene"), "1");
}

TEST_F(ObjectDetectionNodeTest, ProcessBeforeInitIsRefused)
{
    // Taken straight from the factory, so that no Init has run.
    auto node = std::dynamic_pointer_cast<OdxObjectDetectionAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxObjectDetectionAlgo"));
    EXPECT_EQ(SendFrame(*node, 3), 1);
    EXPECT_TRUE(log_->Contains(3, kNodeTag, "Algo is not inited."));
    EXPECT_TRUE(Script().Requests().empty());
}

// An empty list and a list holding a null tensor are refused alike. Frame 5 must leave no number
// behind: a leftover 5 would be the oldest entry and would be paired with the answer to frame 6.
TEST_F(ObjectDetectionNodeTest, FrameWithoutInputQueuesNothing)
{
    // Lets the lowest log level through; otherwise the check that the frame number line is absent
    // would prove nothing.
    AI_Log_SetLevel(kNodeTag, 0);
    auto node = CreateNode();
    AIContext context;
    context.AddPara("frameNumber", "5");
    AITensorVec outputs;
    for (AITensorVec inputs : {AITensorVec{}, AITensorVec{nullptr}}) {
        EXPECT_EQ(node->Process(context, inputs, outputs, 100), 1);
    }
    EXPECT_EQ(log_->Count(3, kNodeTag, "Input size is 0."), 2u);
    EXPECT_FALSE(log_->Contains(0, kNodeTag, "FrameNumber: 5.")) << "the input is checked before the frame number";
    EXPECT_TRUE(node->OutstandingFrameNumbers().empty());
    EXPECT_TRUE(Script().Requests().empty());

    SendAnswered(*node, 6, {Object(0.5f, 1)});
    ASSERT_EQ(StoredBoxes().size(), 1u);
    EXPECT_EQ(StoredBoxes()[0].frameNumber, 6u) << "the answer belongs to the frame that was sent";
}

// Two tensors go in and only the first, 48 bytes of 0x11, is sent on. The caller passes no
// outputs; the node adds its own buffer of 240 bytes, which is ten box slots of 24 bytes.
TEST_F(ObjectDetectionNodeTest, RequestCarriesTheFirstInputAndABoxBuffer)
{
    AI_Log_SetLevel(kNodeTag, 0);
    auto node = CreateNode();
    AIContext context;
    context.AddPara("frameNumber", "9");
    AITensorVec inputs{testing::MakeTensor(48, 1, 3, 4, 8, 0x11), testing::MakeTensor(4, 1, 1, 1, 4, 0x22)};
    AITensorVec outputs;
    // Keeps the frame outstanding, so that its number can still be checked after Process returns.
    objects_->NeverAnswer();
    ASSERT_EQ(node->Process(context, inputs, outputs, 321), 0);
    EXPECT_TRUE(log_->Contains(0, kNodeTag, "FrameNumber: 9."));
    EXPECT_EQ(context.GetParas(), (Params{{"frameNumber", "9"}})) << "the caller's context is left as it was";
    EXPECT_EQ(node->OutstandingFrameNumbers(), std::vector<uint32_t>{9});

    const auto request = Script().Requests().at(0);
    ASSERT_EQ(request.inputs.size(), 1u);
    EXPECT_EQ(request.inputs[0], std::vector<uint8_t>(48, 0x11));
    EXPECT_EQ(request.outputSizes, std::vector<uint32_t>{240});
    EXPECT_EQ(request.timeout, 321);
}

TEST_F(ObjectDetectionNodeTest, ModelContextHoldsTheFrameSizeAndFormat)
{
    const Params base = {{"imageWidth", "1920"}, {"imageHeight", "1080"}, {"imageFormat", "10"}, {"modelFreq", "High"}};
    const Params frame = {{"imageWidth", "1920"}, {"imageHeight", "1080"}, {"imageFormat", "10"}};
    // insert keeps keys that already exist, so more can add parameters but not override them.
    auto with = [](Params params, const Params& more) {
        params.insert(more.begin(), more.end());
        return params;
    };
    // The model's parameters are compared as a whole, so an extra key fails as well. loadModel 1
    // and 2 both arrive as "1", while 0 is left out. Size and format keys missing from the frame
    // arrive as "0".
    struct Case {
        int32_t processType;
        Params frameKeys;
        Params expected;
    } cases[] = {
        {1, frame, base},
        {1, with(frame, {{"loadModel", "1"}}), with(base, {{"loadModel", "1"}})},
        {1, with(frame, {{"loadModel", "0"}}), base},
        {0, with(frame, {{"loadModel", "2"}}), with(base, {{"loadModel", "1"}})},
        {2, frame, base},
        {1, {}, {{"imageWidth", "0"}, {"imageHeight", "0"}, {"imageFormat", "0"}, {"modelFreq", "High"}}},
    };
    auto node = CreateNode();
    // A default reply lasts for all cases, where a queued one would serve a single request. With
    // no answers, nothing but the requests needs watching.
    objects_->Script().SetDefaultReply(model_services::ModelReply::NeverAnswer());
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("processType " + std::to_string(c.processType) + ", " + std::to_string(c.frameKeys.size()) +
                     " frame keys");
        SetPath(c.processType, false);
        ASSERT_EQ(SendFrame(*node, 3, c.frameKeys), 0);
        // Waits for the running total, so that back() is this case's request and not the one
        // before.
        ASSERT_TRUE(Script().WaitForRequests(++sent));
        EXPECT_EQ(Script().Requests().back().context.GetParas(), c.expected);
    }
}

// The refused frame's number must be taken out from behind the oldest. Dropping 3 instead of 6
// would leave 6 and 12, and the box scored 0.3 would be filed under frame 6.
TEST_F(ObjectDetectionNodeTest, RefusalBetweenOutstandingRequestsKeepsPairing)
{
    auto node = CreateNode();
    // Keeps both accepted frames outstanding until the list has been checked.
    Script().HoldAnswers();
    objects_->Answer({Object(0.3f, 1)});
    objects_->Refuse(2);
    objects_->Answer({Object(0.6f, 1), Object(0.7f, 3)});
    EXPECT_EQ(SendFrame(*node, 3), 0);
    EXPECT_EQ(SendFrame(*node, 6), 2) << "the client's code";
    EXPECT_TRUE(log_->Contains(3, kNodeTag, "Failed to process."));
    EXPECT_EQ(SendFrame(*node, 12), 0);
    EXPECT_EQ(node->OutstandingFrameNumbers(), (std::vector<uint32_t>{3, 12}))
        << "the refused frame went, not the oldest";

    Script().ReleaseAnswers();
    ASSERT_TRUE(Script().WaitForDeliveries(2));
    const auto stored = StoredBoxes();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].frameNumber, 3u);
    EXPECT_EQ(testing::Scores(stored[0].result), std::vector<float>{0.3f});
    EXPECT_EQ(stored[1].frameNumber, 12u);
    EXPECT_EQ(testing::Scores(stored[1].result), (std::vector<float>{0.6f, 0.7f}));
    // Events come through the bus on its own thread, so waiting for the deliveries does not cover
    // them.
    ASSERT_TRUE(events_->WaitFor(2));
    EXPECT_EQ(events_->Events()[0].params.at("frameNumber"), "3");
    EXPECT_EQ(events_->Events()[1].params.at("frameNumber"), "12");
    EXPECT_TRUE(node->OutstandingFrameNumbers().empty());
}

// The reset has to return while the answer is still held, which is why the release comes after it.
TEST_F(ObjectDetectionNodeTest, DestroyingTheNodeDropsOutstandingAnswers)
{
    auto node = CreateNode();
    Script().HoldAnswers();
    objects_->Answer({Object(0.3f, 1)});
    ASSERT_EQ(SendFrame(*node, 4), 0);
    node.reset();  // joins the answer thread: the held answer is never delivered
    Script().ReleaseAnswers();
    EXPECT_TRUE(Script().Deliveries().empty());
    EXPECT_TRUE(StoredBoxes().empty());
}

}  // namespace

// The shared suites live in norvi::testing, where their instantiations must be.
namespace testing {
// The prefix becomes part of the test names and must differ from that of any other instantiation
// of the same suite.
INSTANTIATE_TYPED_TEST_SUITE_P(ObjectDetection, NodeRegistrationTest, ObjectDetectionContract);
INSTANTIATE_TYPED_TEST_SUITE_P(ObjectDetection, NodeInitTest, ObjectDetectionContract);
}  // namespace testing
}  // namespace norvi
