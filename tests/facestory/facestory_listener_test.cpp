/*
 * Checks how the listener turns an answer buffer into face records, files them in the face history
 * and announces them on the client's bus. Some tests call ConvertResult or OnProcessDone directly
 * with hand-built tensors; the others send frames through a node whose service is scripted, then
 * read the history and the recorded events. Answers arrive asynchronously, so those tests wait for
 * an event or a delivery before they look at the history. Records are compared as raw bytes, which
 * ties the result struct to the layout of the answer.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "algos/facestory/odx_facestory_listener.h"
#include "facestory_test_support.h"
#include "fixtures/facestory/hex_fixture.h"

namespace norvi {
namespace {

// A 4-byte count followed by ten records of 6004 bytes: 4 + 10 * 6004 = 60044. The buffer has this
// size however many faces the count names.
constexpr uint32_t kAnswerBytes = 60044;
constexpr uint32_t kRecordBytes = 6004;

std::vector<uint8_t> TwoFacesFixture()
{
    return testing::LoadHexFixture(testing::FaceFixturePath("two_faces.hex"), kAnswerBytes);
}

// An answer buffer of `size` bytes whose count is `count` and whose record i is filled
// with the byte i + 1.
std::vector<uint8_t> PatternAnswer(int32_t count, uint32_t size = kAnswerBytes)
{
    std::vector<uint8_t> bytes(size, 0);
    std::memcpy(bytes.data(), &count, sizeof(count));
    // The bound keeps a record from being written past a shortened buffer. At 60043 bytes the
    // tenth record would end at 60044, so it is left zero and only nine are filled.
    for (uint32_t i = 0; i < 10 && 4 + kRecordBytes * (i + 1) <= size; ++i) {
        std::memset(bytes.data() + 4 + kRecordBytes * i, static_cast<int>(i + 1), kRecordBytes);
    }
    return bytes;
}

// Wraps the bytes as the single output of a request. The tensor is made exactly as large as the
// bytes, so a short vector reaches the listener as a short buffer.
AITensorVec TensorOf(const std::vector<uint8_t>& bytes)
{
    auto tensor = testing::MakeTensor(static_cast<uint32_t>(bytes.size()), 1, 1, 1, static_cast<int>(bytes.size()));
    std::memcpy(tensor->GetBuffer(), bytes.data(), bytes.size());
    return {tensor};
}

// Takes the struct as it lies in memory, padding included. Vectors compare by length too, so a
// match with Slot also requires sizeof(vq::aiFSResult) to be 6004.
std::vector<uint8_t> BytesOf(const vq::aiFSResult& face)
{
    const auto* data = reinterpret_cast<const uint8_t*>(&face);
    return std::vector<uint8_t>(data, data + sizeof(face));
}

// Records start after the 4-byte count: record 0 at offset 4, record 1 at 6008. The answer must be
// long enough for record i, as no bound is checked here.
std::vector<uint8_t> Slot(const std::vector<uint8_t>& answer, uint32_t i)
{
    const auto begin = answer.begin() + 4 + kRecordBytes * i;
    return std::vector<uint8_t>(begin, begin + kRecordBytes);
}

// Tests that need raw bytes call UseRawAnswers before CreateNode, because the node obtains its
// service client while it is initialised.
class FaceStoryListenerTest : public testing::FaceStoryTest {
protected:
    // Routes the answers through the raw-bytes service, for buffers no encoder would write.
    void UseRawAnswers() { raw_ = std::make_unique<model_services::ScriptedRawBytesService>("AIEngineFaceStoryV2"); }
};

TEST_F(FaceStoryListenerTest, DecodesTheHandMadeAnswer)
{
    // Converting uses only the arguments, so a listener without a node will do.
    FaceStoryListener listener(nullptr);
    std::vector<vq::aiFSResult> faces;
    const auto answer = TwoFacesFixture();
    listener.ConvertResult(TensorOf(answer), faces);
    ASSERT_EQ(faces.size(), 2u);

    // Landmarks and scores are read at the first, a middle and the last index, so a wrong array
    // length or offset shows up. The expected values are exact binary fractions, which allows
    // comparing floats with EXPECT_EQ.
    const vq::aiFSResult& first = faces[0];
    EXPECT_EQ(first.score, 0.875f);
    EXPECT_EQ(first.left, 0.25f);
    EXPECT_EQ(first.top, 0.125f);
    EXPECT_EQ(first.right, 0.75f);
    EXPECT_EQ(first.bottom, 0.5f);
    EXPECT_EQ(first.landmarks[0].x, 0.5f);
    EXPECT_EQ(first.landmarks[0].y, 0.25f);
    EXPECT_EQ(first.landmarks[65].x, 0.375f);
    EXPECT_EQ(first.landmarks[65].y, 0.3125f);
    EXPECT_EQ(first.landmarks[144].x, 0.625f);
    EXPECT_EQ(first.landmarks[144].y, 0.875f);
    EXPECT_EQ(first.landmarkScores[0], 1.0f);
    EXPECT_EQ(first.landmarkScores[65], 0.75f);
    EXPECT_EQ(first.landmarkScores[144], 0.5f);
    EXPECT_EQ(first.yaw, -30.0f);
    EXPECT_EQ(first.age, 25.0f);
    EXPECT_EQ(first.smileScore, 0.5f);
    EXPECT_EQ(first.eyeCloseScore, 0.0625f);
    EXPECT_EQ(first.surpriseScore, 0.25f);
    EXPECT_EQ(first.cryScore, 0.125f);

    const vq::aiFSResult& second = faces[1];
    EXPECT_EQ(second.score, 0.5f);
    EXPECT_EQ(second.left, 0.5f);
    EXPECT_EQ(second.bottom, 1.0f);
    EXPECT_EQ(second.yaw, 15.0f);
    EXPECT_EQ(second.age, 40.0f);
    EXPECT_EQ(second.eyeCloseScore, 1.0f);
    EXPECT_EQ(second.cryScore, 0.75f);
    EXPECT_EQ(second.smileScore, 0.0f);

    // The whole-record comparison covers the fields not named above.
    EXPECT_EQ(BytesOf(first), Slot(answer, 0));
    EXPECT_EQ(BytesOf(second), Slot(answer, 1));
}

// The count is held between 0 and 10: 12 gives ten faces and -1 gives none, both without a log
// line. The size is a separate check: a buffer one byte short yields no face at all, even though
// its count of 3 and those three records are present.
TEST_F(FaceStoryListenerTest, CountAndBufferChecks)
{
    struct Case {
        const char* what;
        AITensorVec outputs;
        size_t faces;
        const char* message;  // error line expected, or null
    } cases[] = {
        {"count 12 is held at ten", TensorOf(PatternAnswer(12)), 10, nullptr},
        {"count 3", TensorOf(PatternAnswer(3)), 3, nullptr},
        {"count 0", TensorOf(PatternAnswer(0)), 0, nullptr},
        {"count -1", TensorOf(PatternAnswer(-1)), 0, nullptr},
        {"one byte short", TensorOf(PatternAnswer(3, kAnswerBytes - 1)), 0,
         "Process output buffer error. GetSize: 60043, resultBuffer: 0."},
        {"shorter than the count", TensorOf(std::vector<uint8_t>(2, 0xFF)), 0,
         "Process output buffer error. GetSize: 2, resultBuffer: 0."},
        {"two outputs",
         {TensorOf(PatternAnswer(3))[0], TensorOf(PatternAnswer(3))[0]},
         0,
         "Output result number error."},
        {"no outputs", {}, 0, "Output result number error."},
        {"empty slot", {nullptr}, 0, "nnTensor or GetBuffer is nullptr."},
    };
    FaceStoryListener listener(nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases without a message expect a completely empty log, so lines left by the case before
        // must go first.
        log_->Clear();
        std::vector<vq::aiFSResult> faces;
        listener.ConvertResult(c.outputs, faces);
        ASSERT_EQ(faces.size(), c.faces);
        for (size_t i = 0; i < faces.size(); ++i) {
            // Record i was filled with the byte i + 1, so a record that was swapped, repeated or
            // read from a shifted offset would not match.
            EXPECT_EQ(BytesOf(faces[i]), std::vector<uint8_t>(kRecordBytes, static_cast<uint8_t>(i + 1)));
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(log_->Contains(3, kListenerTag, c.message));
        } else {
            EXPECT_TRUE(log_->Records().empty());
        }
    }
}

TEST_F(FaceStoryListenerTest, CaptureFramesAreStoredUnderTheirNumberAndAnnounced)
{
    UseRawAnswers();
    auto node = CreateNode();
    const auto answer = TwoFacesFixture();
    raw_->Answer({answer});
    ASSERT_EQ(SendFrame(*node, 21), 0);
    ASSERT_TRUE(events_->WaitFor(1));

    const auto stored = testing::StoredFaces();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].frameNumber, 21u);
    ASSERT_EQ(stored[0].result.size(), 2u);
    EXPECT_EQ(BytesOf(stored[0].result[1]), Slot(answer, 1));
    const auto event = events_->Events().at(0);
    // The whole map is compared, so an additional key in the event would fail the test too.
    EXPECT_EQ(event.params,
              (std::map<std::string, std::string>{{"EventType", "FSProcessDone"}, {"frameNumber", "21"}}));
}

// An answer that cannot be read (the node could not make its answer buffer) is filed and
// announced as a frame without faces, as an answer with no face is, but is told apart in
// the log.
TEST_F(FaceStoryListenerTest, UnreadableAnswerIsLoggedApartFromNoFaces)
{
    UseRawAnswers();
    auto node = CreateNode();
    // All zero bytes make a readable answer whose count is 0, the case that must not log the
    // "could not be read" line.
    raw_->Answer({std::vector<uint8_t>(kAnswerBytes, 0)});
    ASSERT_EQ(SendFrame(*node, 3), 0);
    ASSERT_TRUE(WaitForAnswers(1));
    // This answer carries no bytes, so nothing has to be written into the buffer that is missing,
    // and the request can still succeed. With a status other than success the listener would store
    // nothing, and the unreadable path would not be reached.
    raw_->Answer({});
    AITensorFactory::GetInstance()->SetFailureHook([](const std::string&) { return true; });
    ASSERT_EQ(SendFrame(*node, 6), 0);
    // The factory is a singleton: the hook is taken off once the request is sent, or later tensors
    // would fail as well.
    AITensorFactory::GetInstance()->SetFailureHook(nullptr);
    ASSERT_TRUE(WaitForAnswers(2));
    ASSERT_TRUE(events_->WaitFor(2));

    const auto stored = testing::StoredFaces();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_TRUE(stored[0].result.empty());
    EXPECT_TRUE(stored[1].result.empty());
    EXPECT_EQ(log_->CountMessage("Answer of frame 3 could not be read: taken as no faces."), 0u);
    EXPECT_EQ(log_->Count(3, kListenerTag, "Answer of frame 6 could not be read: taken as no faces."), 1u);
    EXPECT_EQ(log_->Count(3, kListenerTag, "nnTensor or GetBuffer is nullptr."), 1u);
}

// The bytes i * 7 + 3 run through all 256 values before repeating (i = 36 gives 255, i = 37 gives
// 6), so neighbours differ and a small shift is noticed. Fields the listener does not interpret
// must survive unchanged.
TEST_F(FaceStoryListenerTest, UninterpretedBytesComeBackAsSent)
{
    UseRawAnswers();
    auto node = CreateNode();
    std::vector<uint8_t> answer(kAnswerBytes, 0);
    answer[0] = 1;
    for (uint32_t i = 0; i < kRecordBytes; ++i) {
        answer[4 + i] = static_cast<uint8_t>(i * 7 + 3);
    }
    raw_->Answer({answer});
    ASSERT_EQ(SendFrame(*node, 3), 0);
    ASSERT_TRUE(WaitForAnswers(1));
    const auto stored = testing::StoredFaces();
    ASSERT_EQ(stored.size(), 1u);
    ASSERT_EQ(stored[0].result.size(), 1u);
    EXPECT_EQ(BytesOf(stored[0].result[0]), Slot(answer, 0));
}

// Both kinds of single image are filed under 23205, whatever frame number was sent (40 here), and
// their events carry no frameNumber. The shared number does not make the second entry replace the
// first: two entries remain.
TEST_F(FaceStoryListenerTest, SingleImagesShareOneEntryNumberAndTheirOwnEvents)
{
    struct Case {
        int32_t processType;
        const char* event;
    } cases[] = {{0, "AutoOptimizeFSProcessDone"}, {2, "ReflectionRemoveFSProcessDone"}};
    auto node = CreateNode();
    size_t answered = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        SetProcessType(c.processType);
        faces_->Answer({model_services::FaceDescription{}});
        ASSERT_EQ(SendFrame(*node, 40), 0);
        // The recorder keeps the events of earlier cases, so the awaited total grows with each
        // case.
        ASSERT_TRUE(events_->WaitFor(++answered));
        EXPECT_EQ(testing::StoredFaces().back().frameNumber, 23205u);
        EXPECT_EQ(events_->Events().back().params, (std::map<std::string, std::string>{{"EventType", c.event}}));
    }
    EXPECT_EQ(testing::StoredFaces().size(), 2u);
}

// The host rewrites the metadata for every frame: an answer is filed by the path of the
// frame it answers, not by that of the frame sent last.
TEST_F(FaceStoryListenerTest, AnswerFollowsThePathItsFrameWasSentOn)
{
    auto node = CreateNode();
    // Holding the answers keeps the first request open while the process type changes from 2 to 1.
    // Otherwise its answer could be handled before the change, and reading the type too late would
    // go unnoticed.
    Script().HoldAnswers();
    SetProcessType(2);
    ASSERT_EQ(SendFrame(*node, 0), 0);
    SetProcessType(1);
    ASSERT_EQ(SendFrame(*node, 3), 0);
    Script().ReleaseAnswers();
    ASSERT_TRUE(events_->WaitFor(2));

    const auto stored = testing::StoredFaces();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].frameNumber, 23205u);
    EXPECT_EQ(stored[1].frameNumber, 3u);
    const auto events = events_->Events();
    EXPECT_EQ(events[0].params.at("EventType"), "ReflectionRemoveFSProcessDone");
    EXPECT_EQ(events[1].params.at("EventType"), "FSProcessDone");
}

// A failure differs from an answer without faces: the latter leaves an empty entry in the history,
// the former leaves none. The event with the frame's number is sent in both cases.
TEST_F(FaceStoryListenerTest, FailedAnswerStoresNothingButIsAnnounced)
{
    auto node = CreateNode();
    faces_->Fail(5);
    ASSERT_EQ(SendFrame(*node, 12), 0);
    ASSERT_TRUE(events_->WaitFor(1));
    EXPECT_TRUE(log_->Contains(2, kListenerTag, "Frame 12 process isn't success, status: 5."));
    EXPECT_TRUE(testing::StoredFaces().empty());
    EXPECT_EQ(events_->Events()[0].params.at("frameNumber"), "12");
}

TEST_F(FaceStoryListenerTest, OtherProcessTypesStoreWithoutAnnouncing)
{
    auto node = CreateNode();
    SetProcessType(3);
    faces_->Answer({model_services::FaceDescription{}});
    ASSERT_EQ(SendFrame(*node, 6), 0);
    // No event is expected, so the delivery of the answer is what the test waits for. The pending
    // count is checked along with the recorder because an event might be queued and not yet run.
    ASSERT_TRUE(WaitForAnswers(1));
    ASSERT_EQ(testing::StoredFaces().size(), 1u);
    EXPECT_EQ(testing::StoredFaces()[0].frameNumber, 6u);
    EXPECT_EQ(proxy_->GetOdxEventManager()->PendingEventCount(), 0u);
    EXPECT_TRUE(events_->Events().empty());
}

TEST_F(FaceStoryListenerTest, AnswerWithoutARequestIsIgnored)
{
    // The expected line is logged at level 0, so the tag's level is lowered to let it through.
    AI_Log_SetLevel(kListenerTag, 0);
    auto node = CreateNode();
    FaceStoryListener listener(node.get());
    listener.OnProcessDone(AIContext(), 0, TensorOf(PatternAnswer(1)));
    EXPECT_TRUE(log_->Contains(0, kListenerTag, "mFrameNumbers empty."));
    EXPECT_TRUE(testing::StoredFaces().empty());
    EXPECT_EQ(proxy_->GetOdxEventManager()->PendingEventCount(), 0u);
    EXPECT_TRUE(events_->Events().empty());

    // A listener without a node must return without touching the history.
    FaceStoryListener detached(nullptr);
    detached.OnProcessDone(AIContext(), 0, TensorOf(PatternAnswer(1)));
    EXPECT_TRUE(testing::StoredFaces().empty());
}

}  // namespace
}  // namespace norvi
