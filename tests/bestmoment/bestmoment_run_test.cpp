#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "bestmoment_test_support.h"
#include "support/bus_event_recorder.h"

namespace norvi {
namespace {

using testing::BestMomentTest;

// A listener that records what the node delivers and may hold the worker inside the
// delivery until released.
class DeliveryListener : public IAIListener {
public:
    // Runs on the thread that delivers. The call is recorded and announced before it blocks, so a
    // test can see the delivery while the node is still inside it. The wait gives up the mutex,
    // which lets WaitFor, Count and Release get in while the worker is held.
    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        contexts_.push_back(context);
        results_.push_back(result);
        outputs_.push_back(outputs);
        changed_.notify_all();
        changed_.wait(lock, [this] { return !hold_; });
    }
    void OnServiceDied() override {}

    void Hold()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return contexts_.size() >= count; });
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return contexts_.size();
    }
    AIContext Context(size_t i)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return contexts_.at(i);
    }
    int32_t Result(size_t i)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return results_.at(i);
    }
    std::vector<int32_t> Slots(size_t i)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(outputs_.at(i).at(0));
        const auto* data = static_cast<const int32_t*>(tensor->GetBuffer());
        return std::vector<int32_t>(data, data + tensor->GetSize() / 4);
    }

private:
    // Guards the hold flag and the three records, which the worker writes and the test thread
    // reads.
    std::mutex mutex_;
    // Serves two kinds of waiter, the test waiting for a delivery and the worker waiting for its
    // release, hence notify_all on either change.
    std::condition_variable changed_;
    bool hold_ = false;
    // Grows together with results_ and outputs_ under one lock, so index i means the same delivery
    // in all three.
    std::vector<AIContext> contexts_;
    std::vector<int32_t> results_;
    std::vector<AITensorVec> outputs_;
};

// Base for cases that drive a single node with a recording listener attached. They set and read
// the node's own state directly to start from a chosen point of a capture.
class BestMomentRunTest : public BestMomentTest {
protected:
    void SetUp() override
    {
        BestMomentTest::SetUp();
        // The cases look for level 0 lines in the log, so the level is lowered before any frame is
        // passed.
        AI_Log_SetLevel(kTag, 0);
        ASSERT_EQ(algo_->SetListener(delivery_), 0);
    }

    // Passes one frame without tensors and returns the node's answer: 0 when the frame is taken, 1
    // when it is refused. Keys such as isLastFrame go into extra.
    int32_t Frame(int32_t number, std::map<std::string, std::string> extra = {})
    {
        AIContext context;
        context.AddPara("frameNumber", std::to_string(number));
        for (const auto& entry : extra) {
            context.AddPara(entry.first, entry.second);
        }
        AITensorVec inputs;
        AITensorVec outputs;
        return algo_->Process(context, inputs, outputs, 0);
    }

    // Waits until the worker has handled what the node posted: a last frame's event reads
    // the capture state, which the next case must not reset under it.
    void DrainBus() { ASSERT_TRUE(testing::DrainBus(*proxy_->GetOdxEventManager())); }

    // Reports an analysis as done up to the given frame, without naming a capture. The assertion
    // leaves this helper but not the calling test.
    void Post(const char* event, int32_t frame)
    {
        AIContext payload;
        payload.AddPara("frameNumber", std::to_string(frame));
        ASSERT_EQ(proxy_->GetOdxEventManager()->PostEvent(event, payload), 0);
    }

    // Sharpness per frame, so that the sharpness fallback has a clear answer.
    void FillSharpness(int32_t lastFrame, const std::map<int32_t, float>& sharp)
    {
        for (int32_t frame = 0; frame <= lastFrame; ++frame) {
            auto it = sharp.find(frame);
            const float value = it == sharp.end() ? 1.0f : it->second;
            SharpnessStore::GetInstance().SetInfo(SharpnessResult{value, 0.0f}, static_cast<uint32_t>(frame));
        }
    }

    std::shared_ptr<DeliveryListener> delivery_ = std::make_shared<DeliveryListener>();
};

TEST_F(BestMomentRunTest, LastFrameIsSeventyFourOrFlagged)
{
    // Frame 74 ends a capture even when isLastFrame is "0", while an earlier frame such as 40
    // needs the flag set to "1".
    struct Case {
        int32_t frame;
        std::map<std::string, std::string> keys;
        bool last;
    } cases[] = {{73, {}, false}, {74, {}, true}, {40, {{"isLastFrame", "1"}}, true}, {40, {}, false},
                 {74, {{"isLastFrame", "0"}}, true}};
    for (const auto& c : cases) {
        // The received flag outlives an iteration, so without this reset the case of frame 40
        // without keys would still see the flag of the case before it.
        algo_->ClearData();
        log_->Clear();
        EXPECT_EQ(Frame(c.frame, c.keys), 0);
        DrainBus();
        EXPECT_EQ(algo_->lastFrameReceived_.load(), c.last) << c.frame;
        EXPECT_EQ(log_->Contains(0, kTag, "LastFrame " + std::to_string(c.frame) + " triggered."), c.last);
        EXPECT_TRUE(log_->Contains(0, kTag, "FrameNumber: " + std::to_string(c.frame) + "."));
    }
}

TEST_F(BestMomentRunTest, LastFrameSetsTheWindowsAndTheCover)
{
    ASSERT_EQ(Frame(74, {{"usingLowerFreq", "1"}, {"coverFrameNumber", "33"}, {"imageWidth", "640"}}), 0);
    EXPECT_EQ(algo_->frameInterval_.load(), 4);
    EXPECT_EQ(algo_->actionLookBack_.load(), 5);
    EXPECT_EQ(algo_->actionLookAhead_.load(), 2);
    EXPECT_EQ(algo_->lastFrameNumber_.Get(), 74);
    EXPECT_EQ(algo_->imageWidth_.load(), 640);
    DrainBus();
    algo_->ClearData();
    // The same frame without usingLowerFreq must bring back the values 3, 7 and 3, which shows
    // that the settings of the previous capture do not linger.
    ASSERT_EQ(Frame(74), 0);
    EXPECT_EQ(algo_->frameInterval_.load(), 3);
    EXPECT_EQ(algo_->actionLookBack_.load(), 7);
    EXPECT_EQ(algo_->actionLookAhead_.load(), 3);
}

TEST_F(BestMomentRunTest, HostileFrameNumbersAreRefused)
{
    // One number below zero, one that fits 32 bits but is still too large, and one beyond the 32
    // bit range. All three carry isLastFrame, so a refused frame must not end the capture either.
    for (const char* number : {"-1", "70000", "99999999999"}) {
        AIContext context;
        context.AddPara("frameNumber", number);
        context.AddPara("isLastFrame", "1");
        AITensorVec none;
        EXPECT_EQ(algo_->Process(context, none, none, 0), 1) << number;
        EXPECT_FALSE(algo_->lastFrameReceived_.load());
    }
}

TEST_F(BestMomentRunTest, RunCondition)
{
    // With the last frame at 30, an analysis has caught up when it is less than one interval away
    // on either side. At interval 3, face 28 passes and 27 fails, and action 32 passes and 33
    // fails; at interval 4, action 27 passes and 26 fails. A pet frame can stand in for a late
    // face frame (27 with pet 28 holds) but not for a late action frame.
    struct Case {
        int32_t interval;
        int32_t action;
        int32_t face;
        int32_t pet;
        bool holds;
    } cases[] = {
        {3, 30, 30, 0, true},  {3, 30, 27, 0, false}, {3, 30, 28, 0, true}, {3, 30, 27, 28, true},
        {3, 30, 27, 32, true}, {3, 30, 27, 33, false}, {3, 27, 30, 27, false}, {4, 27, 30, 0, true},
        {4, 26, 30, 0, false}, {3, 32, 31, 0, true}, {3, 33, 31, 0, false},
    };
    for (const auto& c : cases) {
        algo_->lastFrameNumber_.Set(30);
        algo_->lastFrameReceived_ = true;
        algo_->frameInterval_ = c.interval;
        algo_->lastActionFrame_.Set(c.action);
        algo_->lastFaceFrame_.Set(c.face);
        algo_->lastPetFrame_.Set(c.pet);
        EXPECT_EQ(algo_->CheckRunCondition(), c.holds)
            << c.interval << " " << c.action << " " << c.face << " " << c.pet;
    }
    algo_->lastFrameReceived_ = false;
    EXPECT_FALSE(algo_->CheckRunCondition()) << "nothing runs before the last frame";
}

TEST_F(BestMomentRunTest, DisplayFramesAreSpreadWithTheCover)
{
    // The first three slots hold the recommended frames and the rest are display frames at
    // multiples of the step. For last frame 74 the step is 75 / 6 = 12, giving 0, 12, 24, 36, 48,
    // 60. Cover 40 replaces slot 40 / 12 = 3, so 36 becomes 40, unless 40 is already recommended.
    // A multiple that is recommended moves on by one, as 12 to 13 and 24 to 25 in the third case.
    struct Case {
        int32_t last;
        std::vector<int32_t> best;
        int32_t cover;
        std::vector<int32_t> slots;  // the slots written
        int32_t displayCount;
    } cases[] = {
        {74, {20, 35, 50}, 40, {20, 35, 50, 0, 12, 24, 40, 48, 60}, 6},
        {74, {20, 40, 50}, 40, {20, 40, 50, 0, 12, 24, 36, 48, 60}, 6},
        {74, {0, 12, 24}, 5, {0, 12, 24, 5, 13, 25, 36, 48, 60}, 6},
        // The step is (last + 1) / 6 = 12, not 71 / 6 = 11.
        {71, {1, 2, 3}, 30, {1, 2, 3, 0, 12, 30, 36, 48, 60}, 6},
        // A cover past the last slot's reach takes the last slot: min(5, 74 / 12).
        {74, {20, 35, 50}, 74, {20, 35, 50, 0, 12, 24, 36, 48, 74}, 6},
        // Step 1: display frames move past the recommended ones up to the last frame, which
        // may be shown itself; past it the slots stay empty.
        {5, {0, 2, 4}, 1, {0, 2, 4, 1, 3, 5}, 3},
    };
    for (const auto& c : cases) {
        algo_->lastFrameNumber_.Set(c.last);
        algo_->coverFrameNumber_ = c.cover;
        // Goes in as the number of display slots wanted, here 9 - 3 = 6, and comes back as the
        // number filled.
        int32_t displayCount = 9 - static_cast<int32_t>(c.best.size());
        AITensorVec outputs = algo_->CreateOutputTensorVec(c.best, displayCount);
        ASSERT_EQ(outputs.size(), 1u);
        auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(outputs[0]);
        ASSERT_EQ(tensor->GetSize(), 36u);
        const auto* slots = static_cast<const int32_t*>(tensor->GetBuffer());
        EXPECT_EQ(std::vector<int32_t>(slots, slots + c.slots.size()), c.slots) << c.last << " " << c.cover;
        EXPECT_EQ(displayCount, c.displayCount) << c.last << " " << c.cover;
    }
}

TEST_F(BestMomentRunTest, ShortCaptureLeavesDisplaySlotsOpen)
{
    // With last frame 4 the division 5 / 6 gives 0, so the spacing cannot come from the division
    // alone.
    algo_->lastFrameNumber_.Set(4);
    algo_->coverFrameNumber_ = 0;
    int32_t displayCount = 6;
    AITensorVec outputs = algo_->CreateOutputTensorVec({2, 3, 4}, displayCount);
    const auto* slots = static_cast<const int32_t*>(std::dynamic_pointer_cast<AISimpleTensor>(outputs[0])->GetBuffer());
    EXPECT_EQ(std::vector<int32_t>(slots, slots + 5), (std::vector<int32_t>{2, 3, 4, 0, 1}));
    EXPECT_EQ(displayCount, 2) << "frames 0 to 4 hold only two frames that are not recommended";
}

TEST_F(BestMomentRunTest, OutputBufferFailureStillDeliversTheKeys)
{
    // Makes tensor creation fail whatever name is asked for. The result is then a vector with one
    // null entry, not an empty one, so its size says nothing about whether there is a buffer to
    // read.
    AITensorFactory::GetInstance()->SetFailureHook([](const std::string&) { return true; });
    algo_->lastFrameNumber_.Set(74);
    int32_t displayCount = 6;
    AITensorVec outputs = algo_->CreateOutputTensorVec({1, 2, 3}, displayCount);
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0], nullptr);
    EXPECT_TRUE(log_->Contains(3, kTag, "tensor addr is nullptr."));
}

// A people capture without any person: the three sharpest frames are delivered, and the
// capture state is reset for the next one.
TEST_F(BestMomentRunTest, CaptureEndsOnTheWorkerWithTheSharpestFrames)
{
    FillSharpness(74, {{10, 9.0f}, {40, 8.0f}, {70, 7.0f}});
    // Both analyses stand 2 frames before the last one, within the interval of 3, so the capture
    // can be rated without any further event.
    algo_->lastActionFrame_.Set(72);
    algo_->lastFaceFrame_.Set(72);
    ASSERT_EQ(Frame(74, {{"coverFrameNumber", "33"}}), 0);
    ASSERT_TRUE(delivery_->WaitFor(1));
    AIContext context = delivery_->Context(0);
    EXPECT_EQ(context.GetPara("BestMomentFrameCount"), "3");
    EXPECT_EQ(context.GetPara("DisplayFrameCount"), "6");
    EXPECT_EQ(context.GetPara("BESTMOMENT_TASK"), "9");
    auto slots = delivery_->Slots(0);
    ASSERT_EQ(slots.size(), 9u);
    EXPECT_EQ(std::vector<int32_t>(slots.begin(), slots.begin() + 3), (std::vector<int32_t>{10, 40, 70}));
    EXPECT_TRUE(log_->Contains(0, kTag, "Frame chosen: 10."));
    // The delivery comes before the reset, so the cleared fields below may be read once the node
    // is ready again and not as soon as the listener was called.
    ASSERT_TRUE(testing::WaitUntil([&] { return algo_->GetStatus() == BM_ALGO_READY; }));
    EXPECT_FALSE(algo_->lastFrameReceived_.load());
    EXPECT_EQ(algo_->lastFrameNumber_.Get(), 0);
    auto stored = BestMomentStore::GetInstance().GetInfo(75);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].frameNumber, 0u);
    EXPECT_EQ(stored[0].result.bestFrames, (std::vector<int32_t>{10, 40, 70}));
}

TEST_F(BestMomentRunTest, RatingWaitsForTheSlowestAnalysis)
{
    FillSharpness(40, {{5, 9.0f}});
    ASSERT_EQ(Frame(40, {{"isLastFrame", "1"}}), 0);
    // The action analysis is 1 frame behind and passes, so the face analysis alone holds the
    // rating back: 40 - 36 = 4 is too far, 40 - 39 = 1 is close enough.
    Post("ADProcessDone", 39);
    Post("FSProcessDone", 36);  // 4 frames behind: not yet
    Post("FSProcessDone", 39);
    ASSERT_TRUE(delivery_->WaitFor(1));
    EXPECT_EQ(delivery_->Count(), 1u);
    EXPECT_TRUE(log_->Contains(0, kTag, "Check condition success."));
}

TEST_F(BestMomentRunTest, FramesAreRefusedWhileACaptureIsRated)
{
    FillSharpness(74, {});
    algo_->lastActionFrame_.Set(74);
    algo_->lastFaceFrame_.Set(74);
    // Must precede the last frame, since both analyses are already at 74 and the rating can start
    // at once.
    delivery_->Hold();
    ASSERT_EQ(Frame(74), 0);
    ASSERT_TRUE(delivery_->WaitFor(1));  // the worker is inside the delivery
    EXPECT_EQ(algo_->GetStatus(), BM_ALGO_RUNNING);
    EXPECT_EQ(Frame(3), 1);
    EXPECT_TRUE(log_->Contains(3, kTag, "Algo is not ready."));
    delivery_->Release();
    ASSERT_TRUE(testing::WaitUntil([&] { return algo_->GetStatus() == BM_ALGO_READY; }));
    EXPECT_EQ(Frame(3), 0);
}

// OnProcessDone on its own, without a listener: it stores, delivers nothing and leaves the
// capture state to its caller (the run control, see NoListenerThroughTheTriggerIsDoneWith).
TEST_F(BestMomentRunTest, NoListenerStoresButDoesNotDeliver)
{
    // A second node that never gets a listener. OnProcessDone is called on the test thread, so its
    // effects can be checked without waiting.
    auto bare = std::make_shared<testing::BestMomentAlgoUnderTest>();
    ASSERT_EQ(bare->Init(AIConfig(), {}), 0);
    FillSharpness(10, {{4, 5.0f}});
    bare->lastFrameNumber_.Set(10);
    bare->frameInterval_ = 3;
    EXPECT_EQ(bare->OnProcessDone(), 1);
    EXPECT_TRUE(log_->Contains(3, kTag, "mListener_ is nullptr."));
    // The result is stored before the listener is looked up, so it survives a delivery that cannot
    // take place.
    EXPECT_EQ(BestMomentStore::GetInstance().GetInfo(75).size(), 1u);
    EXPECT_EQ(bare->lastFrameNumber_.Get(), 10) << "the capture state stays as it was";
}

// OnProcessDone on its own, for a pet capture too short to rate: it fails before it stores
// or delivers anything; the run control then tells the host (see
// FailedPetRatingThroughTheTriggerIsDeliveredAsAFailure).
TEST_F(BestMomentRunTest, FailedPetRatingDeliversAndStoresNothing)
{
    // Selects the pet rating, which fails here as nothing was stored to rate. A failure returns
    // before both the store and the listener, unlike a people capture without persons, which falls
    // back to the sharpest frames.
    algo_->captureScene_ = 1;
    algo_->lastFrameNumber_.Set(2);
    algo_->lastFrameReceived_ = true;
    EXPECT_EQ(algo_->OnProcessDone(), 1);
    EXPECT_TRUE(log_->Contains(3, kTag, "Process fail."));
    EXPECT_EQ(delivery_->Count(), 0u);
    EXPECT_TRUE(BestMomentStore::GetInstance().GetInfo(75).empty());
    EXPECT_TRUE(algo_->lastFrameReceived_.load()) << "the capture state stays as it was";
}

// The same through the real trigger: the last frame and the completion events. The
// capture is rated and stored, nothing is delivered, and the node is done with the capture:
// the next one is rated too.
TEST_F(BestMomentRunTest, NoListenerThroughTheTriggerIsDoneWith)
{
    auto bare = std::make_shared<testing::BestMomentAlgoUnderTest>();
    ASSERT_EQ(bare->Init(AIConfig(), {}), 0);
    FillSharpness(10, {{4, 5.0f}});
    for (size_t capture = 1; capture <= 2; ++capture) {
        AIContext context;
        context.AddPara("frameNumber", "10");
        context.AddPara("isLastFrame", "1");
        AITensorVec none;
        ASSERT_EQ(bare->Process(context, none, none, 0), 0);
        Post("FSProcessDone", 9);
        Post("ADProcessDone", 9);
        ASSERT_TRUE(testing::WaitUntil([&] { return BestMomentStore::GetInstance().GetInfo(75).size() == capture; }));
        DrainBus();
        EXPECT_EQ(log_->Count(3, kTag, "mListener_ is nullptr."), capture);
        EXPECT_FALSE(bare->lastFrameReceived_.load());
    }
    EXPECT_EQ(delivery_->Count(), 0u) << "the other node had no capture of its own";
}

// A pet capture ending at frame 2 cannot be rated: through the real trigger the host hears
// of it once, as result 1 with the task key and no recommendation; nothing is stored, and the node is ready
// for the next capture.
TEST_F(BestMomentRunTest, FailedPetRatingThroughTheTriggerIsDeliveredAsAFailure)
{
    ASSERT_EQ(Frame(2, {{"isLastFrame", "1"}, {"BestMomentScene", "1"}}), 0);
    Post("PETAttributeDone", 0);
    ASSERT_TRUE(delivery_->WaitFor(1));
    DrainBus();
    EXPECT_EQ(delivery_->Count(), 1u);
    EXPECT_EQ(delivery_->Result(0), 1);
    const AIContext context = delivery_->Context(0);
    EXPECT_EQ(context.GetPara("BESTMOMENT_TASK"), "9");
    EXPECT_EQ(context.GetPara("CaptureLastFrame"), "2");
    EXPECT_EQ(context.GetParas().count("BestMomentFrameCount"), 0u) << "no recommendation";
    EXPECT_EQ(context.GetParas().count("DisplayFrameCount"), 0u);
    EXPECT_EQ(log_->Count(3, kTag, "Process fail."), 1u);
    EXPECT_TRUE(BestMomentStore::GetInstance().GetInfo(75).empty());
    EXPECT_FALSE(algo_->lastFrameReceived_.load()) << "done with the capture";
    EXPECT_EQ(algo_->GetStatus(), BM_ALGO_READY);
}

TEST_F(BestMomentRunTest, SecondInitIsRefused)
{
    // The fixture has already initialised this node, so a second call returns 1 and logs a
    // warning.
    EXPECT_EQ(algo_->Init(AIConfig(), {}), 1);
    EXPECT_TRUE(log_->Contains(2, kTag, "Algo has been inited before."));
}

}  // namespace
}  // namespace norvi

namespace norvi {
namespace {

class BestMomentCaptureQueueTest : public BestMomentRunTest {
protected:
    void PostFor(const char* event, int32_t frame, OdxCaptureId capture)
    {
        AIContext payload;
        payload.AddPara("frameNumber", std::to_string(frame));
        payload.AddPara("captureId", std::to_string(capture));
        ASSERT_EQ(proxy_->GetOdxEventManager()->PostEvent(event, payload), 0);
    }
    // Files frames 0 .. last as the service does and passes them through the node; the
    // last one ends the capture unless `ends` is false (the capture is still under way).
    OdxCaptureId CaptureFrames(int32_t last, bool ends = true)
    {
        OdxCaptureId capture = kNoCapture;
        for (int32_t frame = 0; frame <= last; ++frame) {
            const bool isLast = ends && frame == last;
            capture = proxy_->GetCaptureTracker()->OnPooledFrame(frame, isLast).capture;
            EXPECT_EQ(Frame(frame, isLast ? std::map<std::string, std::string>{{"isLastFrame", "1"}}
                                          : std::map<std::string, std::string>{}),
                      0);
        }
        return capture;
    }
};

// An action request that is never answered: the capture is rated at its deadline on what
// came, and the next capture is rated as soon as its own analyses are in.
TEST_F(BestMomentCaptureQueueTest, MissingAnalysisIsWaitedForUntilTheDeadline)
{
    FillSharpness(10, {{4, 5.0f}});
    // The face analysis reaches frame 9 before the capture ends, so that the short deadline
    // cannot pass before the node has heard of it, however slow the bus is.
    ASSERT_EQ(Frame(9), 0);
    Post("FSProcessDone", 9);
    DrainBus();
    algo_->SetCaptureDeadline(std::chrono::milliseconds(20));
    ASSERT_EQ(Frame(10, {{"isLastFrame", "1"}}), 0);
    ASSERT_TRUE(delivery_->WaitFor(1));
    EXPECT_TRUE(log_->Contains(2, kTag,
                               "Capture ending at frame 10 rated before its analyses caught up: face 9, action 0, pet 0."));
    algo_->SetCaptureDeadline(std::chrono::seconds(60));
    ASSERT_EQ(Frame(5, {{"isLastFrame", "1"}}), 0);
    Post("FSProcessDone", 3);
    Post("ADProcessDone", 3);
    ASSERT_TRUE(delivery_->WaitFor(2));
    DrainBus();
    EXPECT_EQ(delivery_->Count(), 2u);
}

// The last frame of a capture that arrives while the one before is being rated is kept,
// and each of the two gets its own result.
TEST_F(BestMomentCaptureQueueTest, LastFrameDuringARatingIsKept)
{
    FillSharpness(10, {});
    delivery_->Hold();
    ASSERT_EQ(Frame(6, {{"isLastFrame", "1"}}), 0);
    Post("FSProcessDone", 6);
    Post("ADProcessDone", 6);
    ASSERT_TRUE(delivery_->WaitFor(1));  // the worker is inside the first delivery
    EXPECT_EQ(Frame(3), 1) << "other frames are still refused while a capture is rated";
    EXPECT_EQ(Frame(9, {{"isLastFrame", "1"}}), 0);
    // The worker is still held, so these answers for the second capture wait behind the first
    // delivery until Release.
    Post("FSProcessDone", 9);
    Post("ADProcessDone", 9);
    delivery_->Release();
    ASSERT_TRUE(delivery_->WaitFor(2));
    DrainBus();
    EXPECT_EQ(delivery_->Count(), 2u);
}

// An ended capture keeps what its analyses announced while the next capture's analyses
// report: once its last face comes it is rated at once, not at its deadline.
TEST_F(BestMomentCaptureQueueTest, WaitingCaptureKeepsItsProgressWhileTheNextOneReports)
{
    algo_->SetCaptureDeadline(std::chrono::seconds(60));
    FillSharpness(9, {});
    const OdxCaptureId first = CaptureFrames(9);
    PostFor("ADProcessDone", 9, first);
    const OdxCaptureId second = CaptureFrames(6, false);
    ASSERT_NE(second, first);
    PostFor("FSProcessDone", 3, second);
    PostFor("ADProcessDone", 3, second);
    PostFor("FSProcessDone", 6, second);
    PostFor("ADProcessDone", 6, second);
    DrainBus();
    EXPECT_EQ(delivery_->Count(), 0u) << "the first still waits for its last face";
    PostFor("FSProcessDone", 9, first);
    ASSERT_TRUE(delivery_->WaitFor(1));
    EXPECT_FALSE(log_->Contains(2, kTag,
                                "Capture ending at frame 9 rated before its analyses caught up: face 9, action 0, pet 0."));
}

// A waiting capture is rated on what came as soon as a second capture has ended behind it
// (not only when a third has, nor at its deadline); the second then waits for its own.
TEST_F(BestMomentCaptureQueueTest, WaitingCaptureIsRatedOnceASecondHasEnded)
{
    algo_->SetCaptureDeadline(std::chrono::seconds(60));
    FillSharpness(9, {});
    const OdxCaptureId first = CaptureFrames(9);
    DrainBus();
    EXPECT_EQ(delivery_->Count(), 0u);
    const OdxCaptureId second = CaptureFrames(9);
    ASSERT_NE(second, first);
    ASSERT_TRUE(delivery_->WaitFor(1));
    EXPECT_TRUE(log_->Contains(2, kTag,
                               "Capture ending at frame 9 rated before its analyses caught up: face 0, action 0, pet 0."));
    DrainBus();
    EXPECT_EQ(delivery_->Count(), 1u) << "the second waits for its analyses";
    PostFor("FSProcessDone", 9, second);
    PostFor("ADProcessDone", 9, second);
    ASSERT_TRUE(delivery_->WaitFor(2));
}

// An ended capture of which no analysis has reported is not caught up, whatever the next
// capture's analyses announce: it is not rated on their frames.
TEST_F(BestMomentCaptureQueueTest, CaptureWithoutProgressIsNotCaughtUpOnAnothersFrames)
{
    algo_->SetCaptureDeadline(std::chrono::seconds(60));
    FillSharpness(9, {});
    const OdxCaptureId first = CaptureFrames(9);
    const OdxCaptureId second = CaptureFrames(9, false);
    ASSERT_NE(second, first);
    PostFor("FSProcessDone", 9, second);
    PostFor("ADProcessDone", 9, second);
    DrainBus();
    EXPECT_EQ(delivery_->Count(), 0u) << "the first capture's own analyses have not come";
    PostFor("FSProcessDone", 9, first);
    PostFor("ADProcessDone", 9, first);
    ASSERT_TRUE(delivery_->WaitFor(1));
}

// The sampled frames 0, 3, ..., 72 in the order their answers are filed: `late` after
// `filedAfter` (a late answer), or in frame order when `late` is `filedAfter`.
std::vector<uint32_t> FilingOrder(uint32_t late, uint32_t filedAfter)
{
    std::vector<uint32_t> order;
    for (uint32_t frame = 0; frame <= 72; frame += 3) {
        if (frame != late || late == filedAfter) {
            order.push_back(frame);
        }
        if (frame == filedAfter && late != filedAfter) {
            order.push_back(late);
        }
    }
    return order;
}

// Each analysis files its answers as they come, so a late answer is filed behind those of
// later frames. The capture is rated on all of its own entries, exactly as it is when the
// same answers come in frame order.
TEST_F(BestMomentCaptureQueueTest, LateAnswerKeepsEveryEntryOfTheCapture)
{
    struct Case {
        const char* what;
        uint32_t late;
        uint32_t filedAfter;
    } cases[] = {
        {"in frame order", 0, 0},
        {"frame 30 filed after 42", 30, 42},
        {"frame 30 filed after 45", 30, 45},
        {"frame 3 filed after 63", 3, 63},
    };
    FillSharpness(74, {{20, 4.0f}, {50, 3.0f}});
    for (size_t k = 0; k < sizeof(cases) / sizeof(cases[0]); ++k) {
        const Case& c = cases[k];
        log_->Clear();
        const OdxCaptureId capture = CaptureFrames(74);
        for (uint32_t frame : FilingOrder(c.late, c.filedAfter)) {
            // Large faces whose smile grows and shrinks over the capture, one person each.
            const float smile = 0.01f * static_cast<float>((frame / 3) % 7);
            const vq::aiFSResult face =
                testing::ShapedFace({0.2f, 0.05f, 0.05f, 0.2f, smile}, 0.2f, 0.1f, 0.7f, 0.6f);
            FaceStoryStore::GetInstance().SetInfo({face}, frame, capture);
            ActionDetectionStore::GetInstance().SetInfo(ActionDetectionResult{0, 0.0f}, frame, capture);
            ObjectDetectionStore::GetInstance().SetInfo({testing::Box(0.1f, 0.1f, 0.8f, 0.9f)}, frame, capture);
        }
        PostFor("FSProcessDone", 72, capture);
        PostFor("ADProcessDone", 72, capture);
        ASSERT_TRUE(delivery_->WaitFor(k + 1)) << c.what;
        DrainBus();
        EXPECT_TRUE(log_->Contains(0, kTag, "Face algo cnt 25.")) << c.what;
        EXPECT_TRUE(log_->Contains(0, kTag, "Action algo cnt 25.")) << c.what;
        EXPECT_TRUE(log_->Contains(0, kTag, "Object algo cnt 25.")) << c.what;
        EXPECT_EQ(delivery_->Slots(k), delivery_->Slots(0)) << c.what;
    }
}

// A late answer of an earlier capture is recognised by its capture and does not let the
// next capture be rated before its own analyses came.
TEST_F(BestMomentCaptureQueueTest, LateAnswersOfAnEarlierCaptureAreDropped)
{
    FillSharpness(9, {});
    const OdxCaptureId first = CaptureFrames(9);
    PostFor("FSProcessDone", 9, first);
    PostFor("ADProcessDone", 9, first);
    ASSERT_TRUE(delivery_->WaitFor(1));
    DrainBus();  // the node takes frames again once the rating has finished, not at delivery
    // Uses the same frame numbers 0 to 9 as the first capture, so a late answer can be told apart
    // by its capture id and not by its frame.
    const OdxCaptureId second = CaptureFrames(9);
    ASSERT_NE(second, first);
    PostFor("FSProcessDone", 9, second);
    PostFor("ADProcessDone", 9, first);  // late
    // The count below proves something only after the late answer has been handled; read earlier,
    // it would be 1 in any case.
    DrainBus();
    EXPECT_EQ(delivery_->Count(), 1u);
    EXPECT_TRUE(log_->Contains(2, kTag, "Late ADProcessDone of frame 9 of an earlier capture dropped."));
    PostFor("ADProcessDone", 9, second);
    ASSERT_TRUE(delivery_->WaitFor(2));
    DrainBus();
    EXPECT_EQ(delivery_->Count(), 2u);
}

}  // namespace
}  // namespace norvi
