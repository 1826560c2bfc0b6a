/*
 * Checks the life of the best-moment node around its frame processing: creation through the
 * factory, Init, the resets, the host listener and the frame numbers that arrive over the client's
 * event bus. The fixture's algo_ is already initialised, so tests about the state before or during
 * Init build a node of their own. Bus events are handled on a worker, so tests that post them wait
 * with WaitUntil before they read the outcome, while direct calls are checked at once.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "algos/bestmoment/bestmoment_event_listner.h"
#include "bestmoment/bestmoment_test_support.h"

namespace norvi {
namespace testing {
namespace {

// Ignores both callbacks: the tests need only a non-null listener whose pointer they can compare.
class CountingHostListener : public IAIListener {
public:
    void OnProcessDone(const AIContext& /*context*/, int32_t /*result*/, const AITensorVec& /*outputs*/) override {}
    void OnServiceDied() override {}
};

// Records the names of the events it receives, on the event worker.
class EventRecorder : public IOdxEventListener {
public:
    void HandleEvent(std::shared_ptr<OdxEventContext> context) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        names_.push_back(context->GetPara(kEventTypeKey));
    }
    // Takes the same lock as HandleEvent, so the test thread can poll it while the worker is still
    // adding names.
    bool Received(const std::string& name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& n : names_) {
            if (n == name) {
                return true;
            }
        }
        return false;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> names_;
};

// The frame number travels as text, so FrameEvent(27) carries "27". The event type is not set
// here; it comes from the name given to PostEvent.
AIContext FrameEvent(int32_t frameNumber)
{
    AIContext context;
    context.AddPara("frameNumber", std::to_string(frameNumber));
    return context;
}

using BestMomentNodeTest = BestMomentTest;

TEST_F(BestMomentNodeTest, FactoryCreatesTheNodeByItsName)
{
    EXPECT_EQ(OdxBestMomentAlgo::GetDescription().name(), "OdxBestMomentAlgo");
    auto node = AINNNodeFactory::GetInstance()->CreateNNNode("OdxBestMomentAlgo");
    ASSERT_NE(node, nullptr);
    // The factory returns the node under a more general type; the cast proves the concrete class
    // and gives access to GetStatus.
    auto algo = std::dynamic_pointer_cast<OdxBestMomentAlgo>(node);
    ASSERT_NE(algo, nullptr);
    EXPECT_EQ(algo->GetStatus(), BM_ALGO_UNINIT);
    EXPECT_EQ(algo->Init(AIConfig(), {}), 0);
    EXPECT_EQ(algo->GetStatus(), BM_ALGO_READY);
}

TEST_F(BestMomentNodeTest, NewNodeIsUninitialisedWithEmptyTablesAndRefusesFrames)
{
    auto fresh = std::make_shared<BestMomentAlgoUnderTest>();
    EXPECT_EQ(fresh->GetStatus(), BM_ALGO_UNINIT);
    EXPECT_TRUE(fresh->validActionSet_.empty());
    EXPECT_TRUE(fresh->validLandmarks_.empty());
    EXPECT_TRUE(fresh->actionFuncMap_.empty());
    EXPECT_TRUE(fresh->emotionFuncMap_.empty());
    EXPECT_EQ(fresh->frameInterval_, 3);

    AIContext context;
    context.AddPara("frameNumber", "0");
    AITensorVec inputs;
    AITensorVec outputs;
    // The context holds a valid frame number, so the 1 comes from the missing Init and not from
    // the input.
    EXPECT_EQ(fresh->Process(context, inputs, outputs, 0), 1);
    EXPECT_TRUE(log_->Contains(3, kTag, "Algo is not ready."));
}

TEST_F(BestMomentNodeTest, InitFillsTheTablesOnceAndMakesTheNodeReady)
{
    EXPECT_EQ(algo_->GetStatus(), BM_ALGO_READY);
    EXPECT_EQ(algo_->validActionSet_, (std::set<int32_t>{1, 2, 4, 5, 6, 8, 10, 13, 14}));
    EXPECT_EQ(algo_->validLandmarks_, (std::vector<int32_t>{65, 84, 121, 127, 136, 142, 68, 74, 87, 93, 104, 105,
                                                            115, 120, 33, 41, 57, 49, 23, 9, 27, 6, 0}));

    // Clearing first ties the message checked below to the second Init.
    log_->Clear();
    EXPECT_EQ(algo_->Init(AIConfig(), {}), 1);
    EXPECT_TRUE(log_->Contains(2, kTag, "Algo has been inited before."));
    EXPECT_EQ(algo_->GetStatus(), BM_ALGO_READY);

    AIContext context;
    AITensorVec inputs;
    AITensorVec outputs;
    // The context has no frame number, yet a ready node returns 0. The refused second Init has
    // therefore not cost the node its readiness.
    EXPECT_EQ(algo_->Process(context, inputs, outputs, 0), 0);
}

TEST_F(BestMomentNodeTest, InitWithoutAClientContextFailsQuietly)
{
    // The fixture's proxy and node are let go before the client's entry is removed, so that the
    // new node's Init finds no client context.
    proxy_.reset();
    algo_.reset();
    OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
    auto orphan = std::make_shared<BestMomentAlgoUnderTest>();
    log_->Clear();
    EXPECT_EQ(orphan->Init(AIConfig(), {}), 1);
    EXPECT_EQ(orphan->GetStatus(), BM_ALGO_UNINIT);
    EXPECT_EQ(log_->Count(3, kTag, "mEventListener_ or commonProxy_ create failed."), 0u);
}

TEST_F(BestMomentNodeTest, InitResetsTheCaptureButKeepsThePetFrame)
{
    auto node = std::make_shared<BestMomentAlgoUnderTest>();
    // Every field gets a value other than its reset value; otherwise the checks after Init would
    // pass even if Init reset nothing.
    node->SetSampledCapture(30, 3);
    node->lastFrameReceived_ = true;
    node->lastActionFrame_.Set(27);
    node->lastFaceFrame_.Set(24);
    node->lastPetFrame_.Set(21);
    ASSERT_EQ(node->SetListener(std::make_shared<CountingHostListener>()), 0);
    ASSERT_EQ(node->Init(AIConfig(), {}), 0);
    EXPECT_TRUE(node->frameNumbers_.empty());
    EXPECT_EQ(node->frameCount_, 0);
    EXPECT_FALSE(node->lastFrameReceived_);
    EXPECT_EQ(node->lastFrameNumber_.Get(), 0);
    EXPECT_EQ(node->lastActionFrame_.Get(), 0);
    EXPECT_EQ(node->lastFaceFrame_.Get(), 0);
    // Init sets the action and face frames (27 and 24) back to 0 but leaves the pet frame at 21.
    EXPECT_EQ(node->lastPetFrame_.Get(), 21);
    EXPECT_EQ(node->mListener_, nullptr);  // the listener is set after Init
}

TEST_F(BestMomentNodeTest, EmptyListenerIsRefusedAndKeepsThePreviousOne)
{
    auto listener = std::make_shared<CountingHostListener>();
    EXPECT_EQ(algo_->SetListener(listener), 0);
    EXPECT_EQ(algo_->SetListener(nullptr), 1);
    EXPECT_TRUE(log_->Contains(3, kTag, "listener is nullptr."));
    EXPECT_EQ(algo_->mListener_, listener);
}

TEST_F(BestMomentNodeTest, ClearDataResetsTheCaptureOnly)
{
    algo_->SetSampledCapture(74, 3);
    algo_->lastFrameReceived_ = true;
    algo_->lastActionFrame_.Set(72);
    algo_->lastFaceFrame_.Set(69);
    algo_->lastPetFrame_.Set(66);
    algo_->ClearData();
    EXPECT_TRUE(algo_->frameNumbers_.empty());
    EXPECT_EQ(algo_->frameCount_, 0);
    EXPECT_FALSE(algo_->lastFrameReceived_);
    EXPECT_EQ(algo_->lastFrameNumber_.Get(), 0);
    // Unlike Init, ClearData leaves the action and face frames alone: 72 and 69 survive while the
    // sampled frames and their count go.
    EXPECT_EQ(algo_->lastActionFrame_.Get(), 72);
    EXPECT_EQ(algo_->lastFaceFrame_.Get(), 69);
    EXPECT_EQ(algo_->lastPetFrame_.Get(), 66);
}

TEST_F(BestMomentNodeTest, CompletionEventsOnTheClientBusRecordTheirFrames)
{
    OdxEventManager* bus = proxy_->GetOdxEventManager();
    ASSERT_EQ(bus->PostEvent("ADProcessDone", FrameEvent(27)), 0);
    ASSERT_EQ(bus->PostEvent("FSProcessDone", FrameEvent(30)), 0);
    ASSERT_EQ(bus->PostEvent("PETAttributeDone", FrameEvent(33)), 0);
    ASSERT_EQ(bus->PostEvent("BMLastFrame", FrameEvent(40)), 0);
    // The pet event was posted third and one worker handles events in posting order, so once 33
    // shows, the action and face events are done too.
    EXPECT_TRUE(WaitUntil([&] { return algo_->lastPetFrame_.Get() == 33; }));
    // "BMLastFrame" changes no field that could be waited for, so the emptied queue serves as the
    // sign.
    EXPECT_TRUE(WaitUntil([&] { return bus->PendingEventCount() == 0; }));
    EXPECT_EQ(algo_->lastActionFrame_.Get(), 27);
    EXPECT_EQ(algo_->lastFaceFrame_.Get(), 30);
    EXPECT_EQ(algo_->lastFrameNumber_.Get(), 0);  // "BMLastFrame" records nothing
}

// The bus keeps the node's listener after the node is gone: a late event must not reach it.
TEST_F(BestMomentNodeTest, EventsAfterTheNodeIsGoneAreDropped)
{
    OdxEventManager* bus = proxy_->GetOdxEventManager();
    auto recorder = std::make_shared<EventRecorder>();
    ASSERT_EQ(bus->RegisterEventListener("Sentinel", recorder), 0);
    // An expired weak pointer proves that algo_ was the last owner, so the listener left on the
    // bus does not keep the node alive.
    std::weak_ptr<BestMomentAlgoUnderTest> gone = algo_;
    algo_.reset();
    ASSERT_TRUE(gone.expired());
    ASSERT_EQ(bus->PostEvent("ADProcessDone", FrameEvent(12)), 0);
    ASSERT_EQ(bus->PostEvent("BMLastFrame", FrameEvent(12)), 0);
    ASSERT_EQ(bus->PostEvent("Sentinel", FrameEvent(0)), 0);
    // One worker, posting order: once the sentinel arrived both events were handled.
    EXPECT_TRUE(WaitUntil([&] { return recorder->Received("Sentinel"); }));
}

TEST_F(BestMomentNodeTest, ListenerIgnoresAnEmptyContext)
{
    // Called directly on the test thread, so no wait is needed, but the event type has to be put
    // into the context by hand.
    BestMomentEventListner listener(algo_);
    listener.HandleEvent(nullptr);
    auto context = std::make_shared<OdxEventContext>();
    context->AddPara(kEventTypeKey, "FSProcessDone");
    context->AddPara("frameNumber", "18");
    // A valid event after the null one shows that the listener still works and passes frame 18 to
    // the node.
    listener.HandleEvent(context);
    EXPECT_EQ(algo_->lastFaceFrame_.Get(), 18);
}

}  // namespace
}  // namespace testing
}  // namespace norvi
