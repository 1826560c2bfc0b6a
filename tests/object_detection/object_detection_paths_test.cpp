/*
 * Follows an answer from the model service through the node's listener to its possible ends: boxes
 * in the store, an event on the bus and a report to the host. The process type and cover flag
 * given to SetPath decide which of them happen, together with whether the answer failed or could
 * be read. Tests script an answer, send a frame, wait for the delivery and then look at the ends.
 * Events travel on the bus worker, so a check that none came follows FlushBus. On the single-photo
 * path boxes also carry over from a preview to the photo being saved, which makes the order of
 * frames matter.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "algos/object_detection/odx_object_detection_listener.h"
#include "object_detection_test_support.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

using model_services::ObjectDetectionAnswer;
using Params = std::map<std::string, std::string>;
using testing::Object;
using testing::ObjectsLabelled;
using testing::StoredBoxes;

// The whole context expected on the single-photo path. The flag is "0" when a person was found and
// "1" when none was.
Params PersonReport(const char* flag)
{
    return {{"onObjectDetectionProcessDone", flag}, {"onSingleImageProcessDone", "2"}};
}

// The whole context expected on the cover path: "1" when only pets were found, "0" otherwise, also
// for an answer that failed or had no boxes.
Params SceneReport(const char* flag)
{
    return {{"BestMomentScene", flag}};
}

class ObjectDetectionPathsTest : public testing::ObjectDetectionTest {
protected:
    // The one report the host got, with result 0 and no outputs.
    Params OnlyReport()
    {
        const auto calls = host_->Calls();
        EXPECT_EQ(calls.size(), 1u);
        // Returns early because ASSERT cannot be used in a function that returns a value, and
        // calls[0] must not be read when there is none. The empty result also fails the caller's
        // comparison.
        if (calls.size() != 1) {
            return {};
        }
        EXPECT_EQ(calls[0].result, 0);
        EXPECT_TRUE(calls[0].outputs.empty());
        return calls[0].context.GetParas();
    }
};

TEST_F(ObjectDetectionPathsTest, CaptureFrameStoresItsBoxesAndStartsTheDependentNodes)
{
    AI_Log_SetLevel(kListenerTag, 0);
    auto node = CreateNode();
    // Slots scored 0.9, 0, 0.5, 0: two boxes.
    SendAnswered(*node, 4, {Object(0.9f, 1), Object(0.0f, 1), Object(0.5f, 3), Object(0.0f, 2)});
    const auto stored = StoredBoxes();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].frameNumber, 4u);
    EXPECT_EQ(testing::Scores(stored[0].result), (std::vector<float>{0.9f, 0.5f}));
    // A slot scored 0 is skipped but does not end the list: the third slot is still read and
    // becomes the second stored box.
    EXPECT_EQ(stored[0].result[1].label, 3);
    EXPECT_TRUE(log_->Contains(0, kListenerTag, "Object Cnt: 2, Frame Number: 4."));

    ASSERT_TRUE(events_->WaitFor(1));
    const auto event = events_->Events()[0];
    // The event names the kind of capture the frame was sent in (0: people).
    EXPECT_EQ(event.params, (Params{{"BestMomentScene", "0"}, {"EventType", "ODProcessDone"}, {"frameNumber", "4"}}));
    EXPECT_NE(event.thread, std::this_thread::get_id()) << "on the bus worker";
    EXPECT_NE(event.thread, Script().Deliveries()[0].thread) << "not on the answer thread";
    EXPECT_TRUE(host_->Calls().empty());
}

// A failure costs the boxes but not the event, so whatever is started by it still hears of frame
// 4. The store gets no entry at all, unlike for a successful answer without boxes, which is filed
// with an empty result.
TEST_F(ObjectDetectionPathsTest, FailedCaptureAnswerIsAnnouncedWithoutBoxes)
{
    AI_Log_SetLevel(kListenerTag, 0);
    auto node = CreateNode();
    objects_->Fail(3);
    ASSERT_EQ(SendFrame(*node, 4), 0);
    ASSERT_TRUE(events_->WaitFor(1));
    EXPECT_EQ(events_->Events()[0].params.at("frameNumber"), "4");
    EXPECT_TRUE(log_->Contains(0, kListenerTag, "Frame 4 process isn't success, status: 3."));
    EXPECT_TRUE(StoredBoxes().empty());
    EXPECT_TRUE(host_->Calls().empty());
}

TEST_F(ObjectDetectionPathsTest, EachPathReportsStoresAndAnnouncesAsItShould)
{
    // In these cases type 0 neither announces nor stores, types 2 and 3 announce even a failure,
    // and no failed answer is stored. Type 1 announces and stores without the cover flag and only
    // reports with it. For a failed answer with the flag, types 0 and 2 report "1" as no person,
    // while type 1 reports scene "0".
    struct Case {
        int32_t processType;
        bool cover;
        bool fails;
        Params report;  // empty: the host is not called
        bool announced;
        bool stored;
    } cases[] = {
        {1, false, false, {}, true, true},
        {1, false, true, {}, true, false},
        {1, true, false, SceneReport("0"), false, false},
        {1, true, true, SceneReport("0"), false, false},
        {0, false, false, PersonReport("0"), false, false},
        {0, false, true, {}, false, false},
        {0, true, false, PersonReport("0"), false, false},
        {0, true, true, PersonReport("1"), false, false},
        {2, false, false, {}, true, true},
        {2, true, false, {}, true, true},
        {2, true, true, PersonReport("1"), true, false},
        {3, false, true, {}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("processType " + std::to_string(c.processType) + (c.cover ? ", cover" : "") +
                     (c.fails ? ", failed answer" : ""));
        // gtest runs these only around the whole test, but each case expects counts of 0 or 1 and
        // so needs empty stores and recorders. The first round tears down gtest's own set-up, and
        // gtest's final TearDown matches the last SetUp. The node is local to the loop body and is
        // gone before the next round.
        TearDown();
        SetUp();
        SetPath(c.processType, c.cover);
        auto node = CreateNode();
        if (c.fails) {
            objects_->Fail(5);
        } else {
            objects_->Answer({Object(0.9f, 1)});
        }
        ASSERT_EQ(SendFrame(*node, 7), 0);
        ASSERT_TRUE(Script().WaitForDeliveries(1));
        // An event may still be queued when the delivery is recorded; without the flush, a count
        // of 0 could be read too early.
        FlushBus();
        if (c.report.empty()) {
            EXPECT_TRUE(host_->Calls().empty());
        } else {
            EXPECT_EQ(OnlyReport(), c.report);
        }
        EXPECT_EQ(events_->Events().size(), c.announced ? 1u : 0u);
        EXPECT_EQ(StoredBoxes().size(), c.stored ? 1u : 0u);
    }
}

TEST_F(ObjectDetectionPathsTest, CoverImageTellsWhetherOnlyPetsAreShown)
{
    AI_Log_SetLevel(kListenerTag, 0);
    SetPath(1, true);
    // "1" needs at least one scored box and no label other than 2 and 3: {2, 3, 3} gives "1", {2,
    // 4} gives "0", and so does an empty answer.
    struct Case {
        ObjectDetectionAnswer answer;
        const char* flag;
    } cases[] = {
        {ObjectsLabelled({2, 3, 3}), "1"},
        {ObjectsLabelled({2, 1}), "0"},
        {{}, "0"},
        {ObjectsLabelled({3}), "1"},
        {ObjectsLabelled({2, 4}), "0"},
        // A pet slot without a score is no detection: only the person counts.
        {{Object(0.0f, 2), Object(0.6f, 1)}, "0"},
        {{Object(0.6f, 3), Object(0.0f, 1)}, "1"},
    };
    auto node = CreateNode();
    uint32_t frame = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(frame) + ": " + c.flag);
        // A new host listener for each frame lets OnlyReport expect exactly one call, while the
        // node stays the same throughout.
        host_ = std::make_shared<testing::RecordingListener>();
        ASSERT_EQ(node->SetListener(host_), 0);
        // Otherwise the flag line of an earlier case could satisfy the check for this one.
        log_->Clear();
        SendAnswered(*node, frame++, c.answer);
        EXPECT_EQ(OnlyReport(), SceneReport(c.flag));
        EXPECT_TRUE(log_->Contains(0, kListenerTag, std::string("BestMomentScene: ") + c.flag + "."));
    }
    FlushBus();
    EXPECT_TRUE(events_->Events().empty()) << "the cover path announces nothing";
    EXPECT_TRUE(StoredBoxes().empty());
}

TEST_F(ObjectDetectionPathsTest, SinglePhotoUsesThePreviewBoxesWhileSaving)
{
    SetPath(0, false);
    // The steps build on each other and cannot be reordered. Step 3 answers with two persons but
    // is saving, so it reports "1" from step 2's pet. Step 4 has isSaving 2 and counts as a
    // preview, so its person is what step 5 reports after an empty answer.
    struct Step {
        int32_t isSaving;
        ObjectDetectionAnswer answer;
        const char* flag;  // "0": a person is in the picture
    } steps[] = {
        {0, ObjectsLabelled({1}), "0"},
        {1, {}, "0"},                       // the preview's person stands in
        {0, ObjectsLabelled({2}), "1"},     // a new preview replaces it
        {1, ObjectsLabelled({1, 1}), "1"},  // the saved boxes win over the answer
        {2, ObjectsLabelled({3, 1}), "0"},  // only 1 means saving
        {1, {}, "0"},
    };
    auto node = CreateNode();
    uint32_t frame = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE("step " + std::to_string(frame));
        host_ = std::make_shared<testing::RecordingListener>();
        ASSERT_EQ(node->SetListener(host_), 0);
        SetPath(0, false, step.isSaving);
        SendAnswered(*node, frame++, step.answer);
        EXPECT_EQ(OnlyReport(), PersonReport(step.flag));
    }
    // Brings any event still on the bus to the recorder before it is expected to be empty.
    FlushBus();
    EXPECT_TRUE(events_->Events().empty()) << "the single-photo path announces nothing";
    EXPECT_TRUE(StoredBoxes().empty()) << "and stores nothing";
}

// The bytes of one answer slot holding a box with this label.
std::vector<uint8_t> SlotWithLabel(int32_t label)
{
    // The score must not be 0, or the slot would be read as unused whatever its label.
    const DetectionBox box{0.1f, 0.2f, 0.3f, 0.4f, 0.75f, label};
    std::vector<uint8_t> slot(sizeof(box));
    std::memcpy(slot.data(), &box, sizeof(box));
    return slot;
}

// A single-photo answer that cannot be read (the node could not make its answer buffer) is
// told apart from one without boxes: it is logged, reads as no person for its own photo and
// leaves the last readable preview's boxes for the photo being saved.
TEST_F(ObjectDetectionPathsTest, UnreadablePreviewKeepsThePreviewBoxesForSaving)
{
    // Answers are scripted as raw slot bytes from here on. It is created before the node, so that
    // the node's client is served by it.
    raw_ = std::make_unique<model_services::ScriptedRawBytesService>("OdxObjectDetectionServiceV1");
    struct Step {
        const char* what;
        int32_t isSaving;
        // False makes tensor creation fail for this frame, so the request goes out without an
        // output buffer. An empty answer with a buffer is different: it leaves all slots zero and
        // reads as no boxes.
        bool bufferMade;
        model_services::RawBytesAnswer answer;
        const char* flag;  // "0": a person is in the picture
    } steps[] = {
        {"preview with a person", 0, true, {SlotWithLabel(1)}, "0"},
        {"unreadable preview", 0, false, {}, "1"},
        {"saving: the readable preview's person stands in", 1, true, {}, "0"},
        {"unreadable answer while saving: still the preview's person", 1, false, {}, "0"},
        {"a readable preview without a person replaces it", 0, true, {SlotWithLabel(2)}, "1"},
        {"saving", 1, true, {}, "1"},
    };
    SetPath(0, false);
    auto node = CreateNode();
    uint32_t frame = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        host_ = std::make_shared<testing::RecordingListener>();
        ASSERT_EQ(node->SetListener(host_), 0);
        SetPath(0, false, step.isSaving);
        raw_->Answer(step.answer);
        if (!step.bufferMade) {
            // Returns true for whatever is being made, so it is cleared right after the send,
            // before the next frame needs its buffer.
            AITensorFactory::GetInstance()->SetFailureHook([](const std::string&) { return true; });
        }
        ASSERT_EQ(SendFrame(*node, frame), 0);
        AITensorFactory::GetInstance()->SetFailureHook(nullptr);
        ++frame;
        // Already raised, so it equals the number of deliveries expected: 1 after frame 0.
        ASSERT_TRUE(Script().WaitForDeliveries(frame));
        EXPECT_EQ(OnlyReport(), PersonReport(step.flag));
    }
    // Frames 1 and 3 are the two steps without a buffer, one a preview and one while saving. Each
    // logs its own line once and the shared line once, which makes two. Frames 2 and 5 have empty
    // but readable answers and add nothing.
    EXPECT_EQ(log_->Count(3, kListenerTag, "Answer of frame 1 could not be read: taken as no boxes."), 1u);
    EXPECT_EQ(log_->Count(3, kListenerTag, "Answer of frame 3 could not be read: taken as no boxes."), 1u);
    EXPECT_EQ(log_->Count(3, kListenerTag, "nnTensor or GetBuffer is nullptr."), 2u);
}

// On the capture path an unreadable answer is filed as a frame without boxes, as one with
// nothing found is, but only the unreadable one says so.
TEST_F(ObjectDetectionPathsTest, UnreadableCaptureAnswerIsLoggedAndFiledAsNoBoxes)
{
    raw_ = std::make_unique<model_services::ScriptedRawBytesService>("OdxObjectDetectionServiceV1");
    SetPath(1, false);
    auto node = CreateNode();
    // Frames 4 and 5 get the same empty answer; the only difference is that frame 5 has no buffer
    // to read it from.
    raw_->Answer({});
    ASSERT_EQ(SendFrame(*node, 4), 0);
    ASSERT_TRUE(Script().WaitForDeliveries(1));
    raw_->Answer({});
    AITensorFactory::GetInstance()->SetFailureHook([](const std::string&) { return true; });
    ASSERT_EQ(SendFrame(*node, 5), 0);
    AITensorFactory::GetInstance()->SetFailureHook(nullptr);
    ASSERT_TRUE(Script().WaitForDeliveries(2));
    const auto stored = StoredBoxes();
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& entry : stored) {
        EXPECT_TRUE(entry.result.empty()) << entry.frameNumber;
    }
    EXPECT_EQ(log_->CountMessage("Answer of frame 4 could not be read: taken as no boxes."), 0u);
    EXPECT_EQ(log_->Count(3, kListenerTag, "Answer of frame 5 could not be read: taken as no boxes."), 1u);
    ASSERT_TRUE(events_->WaitFor(2)) << "both frames announced";
}

// The node comes from the factory and is never given a listener. Cover and single-photo are both
// paths that report, so each is tried once. The report is lost, but the frame number must still be
// taken off the outstanding list.
TEST_F(ObjectDetectionPathsTest, ReportWithoutHostListenerIsDropped)
{
    SetPath(1, true);
    auto node = std::dynamic_pointer_cast<OdxObjectDetectionAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxObjectDetectionAlgo"));
    ASSERT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
    SendAnswered(*node, 1, ObjectsLabelled({2}));
    SetPath(0, false);
    SendAnswered(*node, 2, ObjectsLabelled({1}));
    EXPECT_TRUE(node->OutstandingFrameNumbers().empty());
    EXPECT_TRUE(StoredBoxes().empty());
}

TEST_F(ObjectDetectionPathsTest, MalformedAnswerReportsTheBoxesFoundSoFar)
{
    raw_ = std::make_unique<model_services::ScriptedRawBytesService>("OdxObjectDetectionServiceV1");
    auto node = CreateNode();
    // The node's output buffer is 240 bytes; a 24-byte answer fills slot 0 and zeroes the rest.
    DetectionBox person{0.1f, 0.2f, 0.3f, 0.4f, 0.75f, 1};
    // Five floats and an int32_t make 24 bytes. The nine slots behind it read as score 0, so one
    // box is stored.
    std::vector<uint8_t> slot(sizeof(person));
    std::memcpy(slot.data(), &person, sizeof(person));
    raw_->Answer({slot});
    ASSERT_EQ(SendFrame(*node, 8), 0);
    ASSERT_TRUE(Script().WaitForDeliveries(1));
    ASSERT_EQ(StoredBoxes().size(), 1u);
    EXPECT_EQ(testing::Scores(StoredBoxes()[0].result), std::vector<float>{0.75f});

    // No output buffer at all (the factory could not make one): no boxes, still announced.
    AITensorFactory::GetInstance()->SetFailureHook([](const std::string&) { return true; });
    raw_->Answer({});
    // The node logs the missing tensor but still sends the frame, so number 9 stays paired with
    // its answer and is filed with an empty result.
    ASSERT_EQ(SendFrame(*node, 9), 0);
    AITensorFactory::GetInstance()->SetFailureHook(nullptr);
    ASSERT_TRUE(Script().WaitForDeliveries(2));
    EXPECT_TRUE(log_->Contains(3, kNodeTag, "tensor is nullptr."));
    EXPECT_TRUE(log_->Contains(3, kListenerTag, "nnTensor or GetBuffer is nullptr."));
    ASSERT_EQ(StoredBoxes().size(), 2u);
    EXPECT_EQ(StoredBoxes()[1].frameNumber, 9u);
    EXPECT_TRUE(StoredBoxes()[1].result.empty());
    ASSERT_TRUE(events_->WaitFor(2));
}

// Calls the listener directly, with no frame sent. The 240 zero bytes are a readable answer of ten
// unused slots, so the missing frame number is the only reason left for dropping it.
TEST_F(ObjectDetectionPathsTest, AnswerWithoutOutstandingRequestIsDropped)
{
    AI_Log_SetLevel(kListenerTag, 0);
    auto node = CreateNode();
    OdxObjectDetectionListener listener(node.get());
    listener.OnProcessDone(AIContext(), 0, testing::TensorOf(std::vector<uint8_t>(240, 0)));
    EXPECT_TRUE(log_->Contains(0, kListenerTag, "mFrameNumbers empty."));
    FlushBus();
    EXPECT_TRUE(events_->Events().empty());
    EXPECT_TRUE(StoredBoxes().empty());

    // A listener without a node takes the same way out as one whose node has nothing outstanding,
    // so the count of the log line goes from 1 to 2.
    OdxObjectDetectionListener detached(nullptr);
    detached.OnProcessDone(AIContext(), 0, testing::TensorOf(std::vector<uint8_t>(240, 0)));
    EXPECT_EQ(log_->Count(0, kListenerTag, "mFrameNumbers empty."), 2u);
}

}  // namespace
}  // namespace norvi
