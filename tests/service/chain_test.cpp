/*
 * Checks how the service continues after a node reports a result. The nodes are fakes: a photo is
 * processed first, then the tests take the listener the service gave to the scene recognition fake
 * and call it with contexts of their own. The number in onSingleImageProcessDone names the stage
 * just finished, and a second key for that stage says how to go on. The service then starts
 * another node on the kept image, passes the result to the host, or ends without either. The
 * journal shows which nodes ran, and the host listener shows what was reported.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ondrix_constants.h"
#include "service_test_support.h"

namespace norvi {
namespace {

using testing::kServiceTag;
using Names = std::vector<std::string>;

class ChainTest : public testing::HostedServiceTest {
protected:
    void SetUp() override
    {
        // The base fixture must be set up first, since it makes the service, the fakes and the
        // journal used below.
        HostedServiceTest::SetUp();
        // A photo: scene recognition and face story run and the image is kept.
        ASSERT_EQ(ProcessFrame(*service_, {{"ClientId", "chain"},
                                           {"processType", "0"},
                                           {"inputType", "1"},
                                           {"imageWidth", "4"},
                                           {"imageHeight", "4"},
                                           {"imageStride", "8"},
                                           {"frameNumber", "3"},
                                           {"IsSaving", "1"},
                                           {"LivephotoVersion", "2"}}),
                  0);
        // The photo itself has already run nodes. Clearing their entries leaves the journal with
        // chain steps alone.
        journal_.Clear();
        listener_ = fakes_->Latest(ODX_SCENE_RECOGNITION_ALGO)->listener;
        ASSERT_NE(listener_, nullptr);
    }
    std::shared_ptr<IAIListener> listener_;
};

TEST_F(ChainTest, FailedResultIsForwardedAtOnceAndClearsTheImage)
{
    // With result 0 these same keys start horizon detection, so here it is the result 4 alone that
    // stops the chain.
    AIContext result =
        testing::FrameContext({{"onSingleImageProcessDone", "1"}, {"onSceneRecognitionProcessDone", "1"}});
    listener_->OnProcessDone(result, 4, outputs_);
    ASSERT_EQ(host_->Calls().size(), 1u);
    EXPECT_EQ(host_->Calls()[0].result, 4);
    EXPECT_TRUE(journal_.Entries().empty()) << "no chain step after a failure";
    // The kept image is gone: a chained node now receives no inputs.
    ASSERT_EQ(service_->SingleAlgoProcess(ODX_HORIZON_DETECTION_ALGO), 0);
    EXPECT_TRUE(fakes_->Latest(ODX_HORIZON_DETECTION_ALGO)->lastInputs.empty());
}

TEST_F(ChainTest, SceneResultStartsHorizonDetectionOnTheKeptImage)
{
    AIContext result =
        testing::FrameContext({{"onSingleImageProcessDone", "1"}, {"onSceneRecognitionProcessDone", "1"}});
    listener_->OnProcessDone(result, 0, outputs_);
    EXPECT_TRUE(host_->Calls().empty()) << "the chain continues, the host waits";
    EXPECT_EQ(journal_.Entries(), Names{"OdxHorizonDetectionAlgo"});
    auto horizon = fakes_->Latest(ODX_HORIZON_DETECTION_ALGO);
    ASSERT_EQ(horizon->lastInputs.size(), 1u);
    // Compares pointers, so the chained node must receive the very tensor the photo gave to scene
    // recognition, not a copy.
    EXPECT_EQ(horizon->lastInputs[0], fakes_->Latest(ODX_SCENE_RECOGNITION_ALGO)->lastInputs[0]);
    EXPECT_EQ(horizon->lastTimeout, 100u) << "the timeout the photo came with";
    const auto& paras = horizon->lastContext.GetParas();
    // The context is built for the new node and not copied from the scene result: neither chain
    // key is in it, nor are ClientId, processType and frameNumber. Sizes the photo did not give
    // arrive as 0, and the stride is 4 although the photo said 8. IsSaving and LivephotoVersion
    // keep the photo's values.
    EXPECT_EQ(paras, (std::map<std::string, std::string>{{"inputType", "1"},
                                                         {"imageWidth", "4"},
                                                         {"imageHeight", "4"},
                                                         {"imageAngle", "0"},
                                                         {"imageFormat", "0"},
                                                         {"imageStride", "4"},
                                                         {"videoWidth", "0"},
                                                         {"videoHeight", "0"},
                                                         {"videoAngle", "0"},
                                                         {"refRemoveInputWidth", "0"},
                                                         {"refRemoveInputHeight", "0"},
                                                         {"refRemoveInputFormat", "0"},
                                                         {"PasserbyRemoveProcessStage", "1"},
                                                         {"InputFrameIndex", "0"},
                                                         {"IsSaving", "1"},
                                                         {"LivephotoVersion", "2"}}));
}

TEST_F(ChainTest, ChainOutcomes)
{
    // One row for each way a result can end. The field ran lists the nodes started afterwards, and
    // hostResult is compared only when hostCalls is 1, so its value means nothing in rows with 0
    // calls. The row past the int range uses 4294967297, which is 2^32 + 1: cut to 32 bits it
    // would become stage 1 and, with its scene key at 1, start horizon detection. The cover image
    // without persons ends quietly, with no node and no host call.
    struct Case {
        const char* what;
        std::map<std::string, std::string> keys;
        Names ran;
        int hostCalls;
        int hostResult;
    } cases[] = {
        {"scene says stop", {{"onSingleImageProcessDone", "1"}, {"onSceneRecognitionProcessDone", "0"}}, {}, 1, 0},
        {"no chain keys", {}, {}, 1, 0},
        {"unknown stage", {{"onSingleImageProcessDone", "5"}}, {}, 1, 0},
        // The stage is a signed number: below 0 is no stage, and nothing wraps into one.
        {"negative stage", {{"onSingleImageProcessDone", "-1"}, {"onReflectionRemovalProcessDone", "1"}}, {}, 1, 0},
        {"stage past the int range",
         {{"onSingleImageProcessDone", "4294967297"}, {"onSceneRecognitionProcessDone", "1"}},
         {},
         1,
         0},
        {"reflection removal without its flag", {{"onSingleImageProcessDone", "0"}}, {}, 1, 1},
        {"reflection removal done",
         {{"onSingleImageProcessDone", "0"}, {"onReflectionRemovalProcessDone", "1"}},
         {"OdxSceneRecognitionAlgo"},
         0,
         0},
        {"cover image without persons",
         {{"onSingleImageProcessDone", "2"}, {"onObjectDetectionProcessDone", "0"}},
         {},
         0,
         0},
        {"best-moment cover report",
         {{"onSingleImageProcessDone", "1"}, {"onSceneRecognitionProcessDone", "1"}, {"BestMomentScene", "1"}},
         {},
         1,
         0},
    };
    for (const auto& c : cases) {
        // Each row gets its own host and service, so calls and the kept image of an earlier row
        // cannot leak into the next.
        host_ = std::make_shared<testing::RecordingListener>();
        service_ = testing::CreateService();
        service_->SetListener(host_);
        ASSERT_EQ(ProcessFrame(*service_, {{"ClientId", "chain"}, {"processType", "0"}, {"inputType", "1"}}), 0);
        // Cleared after the photo, so that only what the result below sets off is compared.
        journal_.Clear();
        log_->Clear();
        // Looked up again for each row, because listener_ belongs to the service made in SetUp.
        auto listener = fakes_->Latest(ODX_SCENE_RECOGNITION_ALGO)->listener;
        listener->OnProcessDone(testing::FrameContext(c.keys), 0, outputs_);
        EXPECT_EQ(journal_.Entries(), c.ran) << c.what;
        // A wrong count ends the test here, before Calls()[0] could be read from an empty list.
        ASSERT_EQ(host_->Calls().size(), static_cast<size_t>(c.hostCalls)) << c.what;
        if (c.hostCalls == 1) {
            EXPECT_EQ(host_->Calls()[0].result, c.hostResult) << c.what;
        }
    }
}

TEST_F(ChainTest, MissingFlagAndMissingPersonRemovalAreLogged)
{
    // Stage 0 needs its own flag, onReflectionRemovalProcessDone. Without it the service logs and
    // stops.
    listener_->OnProcessDone(testing::FrameContext({{"onSingleImageProcessDone", "0"}}), 0, outputs_);
    EXPECT_TRUE(log_->Contains(2, kServiceTag, "param is empty. Process cancelled."));
    // For a cover image the value 3 leads to person removal, which is not registered here, so the
    // lookup fails and is logged.
    listener_->OnProcessDone(
        testing::FrameContext({{"onSingleImageProcessDone", "2"}, {"onObjectDetectionProcessDone", "3"}}), 0, outputs_);
    EXPECT_TRUE(log_->Contains(2, kServiceTag, "Cannot find algo, name is OdxRemovePersonAlgo."));
}

// A cover image that shows persons goes on to reflection removal, a node of another
// library: without it the step fails and the host hears the failure.
TEST_F(ChainTest, CoverImageWithPersonsGoesOnToReflectionRemoval)
{
    listener_->OnProcessDone(
        testing::FrameContext({{"onSingleImageProcessDone", "2"}, {"onObjectDetectionProcessDone", "1"}}), 0, outputs_);
    EXPECT_TRUE(log_->Contains(2, kServiceTag, "Cannot find algo, name is OdxReflectionRemovalAlgo."));
    // The value 1 must not take the person removal branch that 3 takes.
    EXPECT_FALSE(log_->Contains(2, kServiceTag, "Cannot find algo, name is OdxRemovePersonAlgo."));
    ASSERT_EQ(host_->Calls().size(), 1u);
    EXPECT_EQ(host_->Calls()[0].result, 1);
}

TEST_F(ChainTest, FailingChainedNodeIsReportedToTheHost)
{
    // Set on the fake before the scene result arrives, since that result starts the node within
    // the same call.
    fakes_->Latest(ODX_HORIZON_DETECTION_ALGO)->processResult = 1;
    listener_->OnProcessDone(
        testing::FrameContext({{"onSingleImageProcessDone", "1"}, {"onSceneRecognitionProcessDone", "1"}}), 0,
        outputs_);
    // One failed step writes this line twice, yet the host is called just once.
    EXPECT_EQ(log_->Count(2, kServiceTag, "Algo process failed, name is OdxHorizonDetectionAlgo."), 2u);
    ASSERT_EQ(host_->Calls().size(), 1u);
    EXPECT_EQ(host_->Calls()[0].result, 1) << "the failed step's result reaches the host";
}

// Scene recognition answers on a thread of its own; horizon detection reports from another
// thread once it is started; the host hears exactly one result, the horizon's.
TEST_F(ChainTest, ChainAcrossAnswerThreads)
{
    auto horizon = fakes_->Latest(ODX_HORIZON_DETECTION_ALGO);
    std::thread horizonThread;
    // Runs on the scene thread, inside the service's call to the node. It only starts the
    // reporting thread and returns, so the horizon result may arrive before or after the scene
    // callback has ended.
    horizon->onProcess = [&](testing::FakeNode& node) {
        // The listener and outputs are copied into the new thread, because the locals of this
        // callback are gone once it returns.
        auto reporter = node.listener;
        AITensorVec outputs = outputs_;
        horizonThread = std::thread([reporter, outputs] {
            reporter->OnProcessDone(testing::FrameContext({{"HorizonAdjustResult", "1.5"}}), 0, outputs);
        });
    };
    std::thread sceneThread([this] {
        listener_->OnProcessDone(
            testing::FrameContext({{"onSingleImageProcessDone", "1"}, {"onSceneRecognitionProcessDone", "1"}}), 0,
            outputs_);
    });
    // After this join the callback has run and horizonThread is set, so it can be joined below.
    sceneThread.join();
    // The host is called from the horizon thread, so the test waits for that call instead of
    // reading the list at once.
    ASSERT_TRUE(host_->WaitForCalls(1));
    horizonThread.join();
    auto calls = host_->Calls();
    // Two results were reported but one reaches the host. The scene result was used up by starting
    // the next step, and the horizon result has no chain keys, so it is passed on.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].context.GetPara("HorizonAdjustResult"), "1.5");
    EXPECT_EQ(calls[0].result, 0);
}

}  // namespace
}  // namespace norvi
