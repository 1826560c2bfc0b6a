/*
 * Runs one set of tests against both pet nodes, taking the node's name and its trigger and done
 * events from the test parameter. A typical test makes the node, gives it a frame size through
 * Process, stores the image and the earlier result it starts from, posts the trigger event and
 * looks at the requests that reach the scripted service. Events arrive asynchronously, so the bus
 * is drained before a test concludes that a posted event led to no request.
 */
#include <gtest/gtest.h>

#include "common/odx_common_proxy_mgr.h"
#include "pet_test_support.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

// What the two pet nodes share: registration, Init, the calls before Init, the frame
// parameters, the every-third-frame rule and the event listener's lifetime.
struct PetNodeCase {
    // Serves as factory key, log tag, selector in IsLocation() and source of the test name suffix.
    const char* name;
    const char* triggerEvent;
    const char* doneEvent;
};

// The rows form a chain: the done event of the location node is the trigger of the attribute node.
const PetNodeCase kPetNodes[] = {
    {"OdxPetLocationAlgo", "ODProcessDone", "PETLocationDone"},
    {"OdxPetAttributeAlgo", "PETLocationDone", "PETAttributeDone"},
};

// Inside norvi, plain testing means norvi::testing, so gtest's own namespace needs the leading
// colons.
class PetNodeFrameTest : public testing::PetNodeTest, public ::testing::WithParamInterface<PetNodeCase> {
protected:
    std::shared_ptr<OdxPetAlgoBase> MakeNode()
    {
        return std::dynamic_pointer_cast<OdxPetAlgoBase>(AINNNodeFactory::GetInstance()->CreateNNNode(GetParam().name));
    }
    std::shared_ptr<OdxPetAlgoBase> MakeInitedNode()
    {
        auto node = MakeNode();
        EXPECT_NE(node, nullptr);
        if (node != nullptr) {
            EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
        }
        return node;
    }
    model_services::ModelServiceScript& Script() { return IsLocation() ? locations_->Script() : attributes_->Script(); }
    // Any other name is treated as the attribute node, so a third row in kPetNodes would need its
    // own case here and in the helpers that branch on this.
    bool IsLocation() const { return std::string(GetParam().name) == "OdxPetLocationAlgo"; }
    // Everything a request for the frame needs: the image and the result it starts from.
    void PrepareFrame(uint32_t frameNumber)
    {
        PoolFrame(frameNumber, 8, 4);
        if (IsLocation()) {
            // Label 2 counts as a pet, so the location node has an object to start from.
            ObjectDetectionStore::GetInstance().SetInfo({testing::Box(0.4f, 0.4f, 0.6f, 0.6f, 2)}, frameNumber);
        } else {
            PetLocationStore::GetInstance().SetInfo({testing::Face(0.4f, 0.4f, 0.6f, 0.6f)}, frameNumber);
        }
    }
};

TEST_P(PetNodeFrameTest, RegisteredUnderItsName)
{
    auto node = MakeNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetSupportedExecMode(), 2) << "host defaults kept";
}

TEST_P(PetNodeFrameTest, CallsBeforeInitAreRefused)
{
    auto node = MakeNode();
    AIContext context;
    AITensorVec none;
    EXPECT_EQ(node->SetListener(std::make_shared<testing::RecordingListener>()), 1);
    EXPECT_EQ(node->Process(context, none, none, 100), 1);
    // One line comes from SetListener and one from Process.
    EXPECT_EQ(log_->Count(3, GetParam().name, "Algo isn't inited."), 2u);
}

TEST_P(PetNodeFrameTest, SecondInitKeepsTheFirst)
{
    auto node = MakeInitedNode();
    EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
    EXPECT_TRUE(log_->Contains(2, GetParam().name, "Algo has inited."));
    EXPECT_EQ(node->SetListener(nullptr), 0) << "the listener is not kept, so not looked at";
    // Registered once only: one event gives one request.
    ASSERT_EQ(SendFrameParameters(*node, 0, 8, 4), 0);
    PrepareFrame(0);
    Post(GetParam().triggerEvent, 0);
    // Waiting for one request would also succeed if two were coming. Draining the bus lets a
    // doubly registered listener handle the event as well before the exact count is checked.
    ASSERT_TRUE(Script().WaitForRequests(1));
    DrainBus();
    EXPECT_EQ(Script().Requests().size(), 1u);
}

TEST_P(PetNodeFrameTest, InitWithoutClientContextFails)
{
    proxy_.reset();
    OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
    auto node = MakeNode();
    EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 1);
    EXPECT_TRUE(log_->Contains(3, GetParam().name, "Client create failed."));
}

TEST_P(PetNodeFrameTest, FailedClientInitRegistersNothing)
{
    Script().SetInitResult(1);
    auto node = MakeNode();
    EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 1);
    EXPECT_TRUE(log_->Contains(3, GetParam().name, "Init failed."));
    // Process is expected to accept the frame even after a failed Init, unlike before any Init,
    // where it returns 1.
    ASSERT_EQ(SendFrameParameters(*node, 0, 8, 4), 0);
    PrepareFrame(0);
    Post(GetParam().triggerEvent, 0);
    DrainBus();
    EXPECT_TRUE(Script().Requests().empty());
}

TEST_P(PetNodeFrameTest, SetListenerFailureOfTheClientIsReturned)
{
    // 4 differs from the 1 that other Init failures give, so the check shows that the client's own
    // code is passed through.
    Script().SetSetListenerResult(4);
    auto node = MakeNode();
    EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 4);
}

TEST_P(PetNodeFrameTest, OnlyEveryThirdFrameIsAnalysed)
{
    auto node = MakeInitedNode();
    ASSERT_EQ(SendFrameParameters(*node, 6, 8, 4), 0);
    for (uint32_t frame : {4u, 5u, 6u}) {
        PrepareFrame(frame);
    }
    // Frames 4 and 5 leave remainders 1 and 2 when divided by 3, so they are skipped, which counts
    // as success and not as an error. Of the three events posted below, only frame 6 leads to a
    // request.
    EXPECT_EQ(node->HandleFrameEvent(4), 0);
    EXPECT_EQ(node->HandleFrameEvent(5), 0);
    EXPECT_TRUE(Script().Requests().empty());
    EXPECT_TRUE(node->OutstandingFrameNumbers().empty());
    for (uint32_t frame : {4u, 5u, 6u}) {
        Post(GetParam().triggerEvent, frame);
    }
    ASSERT_TRUE(Script().WaitForRequests(1));
    DrainBus();
    ASSERT_EQ(Script().Requests().size(), 1u);
    EXPECT_EQ(Script().Requests()[0].context.GetPara("imageWidth"), "8");
}

TEST_P(PetNodeFrameTest, WithoutFrameSizeNothingIsQueued)
{
    auto node = MakeInitedNode();
    PrepareFrame(6);
    // Called directly before any Process, the node has no frame size and returns 1, although the
    // image is pooled. A width of 0 is refused in the same way below.
    EXPECT_EQ(node->HandleFrameEvent(6), 1);
    ASSERT_EQ(SendFrameParameters(*node, 6, 0, 4), 0);
    EXPECT_EQ(node->HandleFrameEvent(6), 1);
    EXPECT_TRUE(node->OutstandingFrameNumbers().empty());
    DrainBus();
    EXPECT_TRUE(Script().Requests().empty());
    EXPECT_TRUE(events_->Frames(GetParam().doneEvent).empty());
}

// The service runs the pet nodes after object detection: the answers a client's first frame
// sets off can be on the bus before these nodes' Process has seen the frame. The frame is
// then taken at the size and format it was pooled with, not lost.
TEST_P(PetNodeFrameTest, EventBeforeTheFirstProcessUsesThePooledFrame)
{
    auto node = MakeInitedNode();
    PrepareFrame(0);
    Post(GetParam().triggerEvent, 0);
    ASSERT_TRUE(Script().WaitForRequests(1));
    const AIContext context = Script().Requests().at(0).context;
    EXPECT_EQ(context.GetPara("imageWidth"), "8");
    EXPECT_EQ(context.GetPara("imageHeight"), "4");
    EXPECT_EQ(context.GetPara("imageFormat"), "0");
}

TEST_P(PetNodeFrameTest, ProcessKeepsTheLatestFrameParameters)
{
    auto node = MakeInitedNode();
    // The line expected below is logged at level 0, so the level for this tag is lowered first.
    AI_Log_SetLevel(GetParam().name, 0);
    ASSERT_EQ(SendFrameParameters(*node, 3, 1920, 1080, "11"), 0);
    EXPECT_TRUE(log_->Contains(0, GetParam().name, "FrameNumber: 3."));
    ASSERT_EQ(SendFrameParameters(*node, 4, 640, 480, "0"), 0);
    const PetFrameParameters frame = node->GetFrameParameters();
    EXPECT_EQ(frame.imageWidth, 640);
    EXPECT_EQ(frame.imageHeight, 480);
    EXPECT_EQ(frame.imageFormat, "0");
}

// The bus keeps the node's listener after the node is gone; an event delivered then must
// not reach the node (AddressSanitizer would report the use of the freed node).
TEST_P(PetNodeFrameTest, EventsAfterTheNodeIsGoneDoNothing)
{
    {
        auto node = MakeInitedNode();
        ASSERT_EQ(SendFrameParameters(*node, 0, 8, 4), 0);
    }
    // The image and the earlier result are in place, so a missing request can't be put down to
    // missing input.
    PrepareFrame(0);
    Post(GetParam().triggerEvent, 0);
    DrainBus();
    EXPECT_TRUE(Script().Requests().empty());
    EXPECT_TRUE(events_->Frames(GetParam().doneEvent).empty());
}

INSTANTIATE_TEST_SUITE_P(BothPetNodes, PetNodeFrameTest, ::testing::ValuesIn(kPetNodes),
                         [](const ::testing::TestParamInfo<PetNodeCase>& info) {
                             // Drops the first three characters, so OdxPetLocationAlgo gives the
                             // suffix PetLocationAlgo. gtest requires these suffixes to be unique
                             // within the suite.
                             return std::string(info.param.name).substr(3);
                         });

}  // namespace
}  // namespace norvi
