/*
 * Tests how the pet attribute node turns one frame with several faces into one request per face
 * and then gathers the answers into one stored entry and one "PETAttributeDone" event. A frame is
 * prepared with ReadyFrame and started either over the bus with "PETLocationDone" or by calling
 * HandleFrameEvent directly. Its number stays in the node's queue until the frame is complete, and
 * frames finish in queue order. The scripted answers are computed from the frame number and face
 * index in the request, so a record filed in the wrong place shows up by its values.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <functional>
#include <map>

#include "algos/pet_detection/odx_pet_attribute_listener.h"
#include "fixtures/facestory/hex_fixture.h"
#include "pet_test_support.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

using model_services::ModelReply;
using model_services::ModelRequest;
using model_services::PetAttributeAnswer;
using Params = std::map<std::string, std::string>;
using testing::Face;

std::vector<PetAttributeInfo> StoredAttributes()
{
    // Asks for as many entries as the history can hold, which yields whatever has been filed so
    // far.
    return PetAttributeStore::GetInstance().GetInfo(PetAttributeStore::kCapacity);
}

// The answer the scripted service gives a request: it names the frame and the face.
PetAttributeAnswer AnswerFor(uint32_t frameNumber, int32_t face)
{
    // Values differ by frame and face, so mixed-up records cannot pass. Frame 3 with face 1 gives
    // label 302, oConf 0.6 and rightConf 0.03. The label starts at 1, which keeps even frame 0
    // with face 0 away from the default of -1.
    return PetAttributeAnswer{static_cast<int32_t>(100 * frameNumber) + face + 1, 0.5f + 0.1f * static_cast<float>(face),
                              0.01f * static_cast<float>(frameNumber)};
}

PetAttributeAnswer AnswerFor(const ModelRequest& request)
{
    // Both numbers are read back from what the node wrote into the request. A request without them
    // makes the conversion throw.
    return AnswerFor(static_cast<uint32_t>(std::stoul(request.context.GetPara("frameNumber"))),
                     std::stoi(request.context.GetPara("curIndex")));
}

int32_t FaceOf(const ModelRequest& request)
{
    return std::stoi(request.context.GetPara("curIndex"));
}

void ExpectRecord(const PetAttributeResult& record, const PetAttributeAnswer& answer, const std::string& what)
{
    EXPECT_EQ(record.label, answer.label) << what;
    // Compared with a tolerance of a few units in the last place, since the expected values are
    // themselves results of float arithmetic.
    EXPECT_FLOAT_EQ(record.oConf, answer.oConf) << what;
    EXPECT_FLOAT_EQ(record.rightConf, answer.rightConf) << what;
}

void ExpectDefault(const PetAttributeResult& record, const std::string& what)
{
    // Label -1 with both confidences 0 is what a face keeps when no usable answer arrived for it.
    ExpectRecord(record, PetAttributeAnswer{-1, 0.0f, 0.0f}, what);
}

// Adds an attribute node to the common pet fixture. The node is made after the base is set up and
// dropped before the base is torn down, so it does not outlive what the base provides.
class PetAttributeTest : public testing::PetNodeTest {
protected:
    void SetUp() override
    {
        PetNodeTest::SetUp();
        node_ = CreateAttributeNode();
        ASSERT_NE(node_, nullptr);
    }
    void TearDown() override
    {
        // Released first, while the surroundings set up by the base class are still there.
        node_.reset();
        PetNodeTest::TearDown();
    }

    // A frame the node can rate: its parameters, its image and its pet faces.
    std::vector<uint8_t> ReadyFrame(uint32_t frameNumber, const std::vector<PetLocationResult>& faces, int width = 8,
                                    int height = 4)
    {
        // Only prepares the frame: parameters, filed faces and pooled image have to be in place
        // before the frame event, which the caller sends. The image is filled with the frame
        // number as its byte value, and its bytes are returned for comparison with the request.
        EXPECT_EQ(SendFrameParameters(*node_, frameNumber, width, height), 0);
        PetLocationStore::GetInstance().SetInfo(faces, frameNumber);
        return PoolFrame(frameNumber, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                         static_cast<uint8_t>(frameNumber));
    }
    // Every request answered with AnswerFor, unless `reply` decides otherwise for it.
    void RespondByContent(std::function<bool(const ModelRequest&, ModelReply&)> reply = nullptr)
    {
        // The responder decides per request, which suits frames with several faces better than a
        // fixed sequence of replies. The hook `reply` returns true when it has filled in a reply
        // of its own; on false, or without a hook, the computed answer is used.
        Script().SetResponder([this, reply](const ModelRequest& request) {
            ModelReply custom;
            if (reply && reply(request, custom)) {
                return custom;
            }
            return attributes_->AnswerReply(AnswerFor(request));
        });
    }
    std::shared_ptr<AINeuralNetworkIonBuffer> AnswerTensor(const PetAttributeAnswer& answer)
    {
        // Twelve bytes hold one answer: a label and two floats of four bytes each.
        auto tensor = testing::MakeTensor(12, 1, 1, 1, 12);
        EXPECT_EQ(model_services::EncodePetAttributeAnswer(answer, {tensor}), 0);
        return tensor;
    }
    model_services::ModelServiceScript& Script() { return attributes_->Script(); }

    std::shared_ptr<OdxPetAttributeAlgo> node_;
};

// ---- Crop regions ----

TEST_F(PetAttributeTest, CropRegionOfTheWorkedExample)
{
    // halfW = 0.16, l = 0.34: in single precision l * 1000 * 0.5 is just below 170, so
    // x0 = 169, and x1 = 330.
    const auto image = ReadyFrame(0, {Face(0.4f, 0.4f, 0.6f, 0.6f)}, 1000, 1000);
    // The responder has to be in place before the event, since the request is made on its account.
    RespondByContent();
    Post("PETLocationDone", 0);
    ASSERT_TRUE(events_->WaitFor("PETAttributeDone", 1));
    const auto requests = Script().Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The corners of the half-size grid are doubled: 169 * 2 = 338 for left and top, and (330 -
    // 169) * 2 = 322 for width and height. The region appears twice, once as a joined string and
    // once as four separate keys, and the two must agree.
    EXPECT_EQ(requests[0].context.GetParas(), (Params{{"petNum", "1"},
                                                      {"curIndex", "0"},
                                                      {"imageWidth", "1000"},
                                                      {"imageHeight", "1000"},
                                                      {"imageFormat", "0"},
                                                      {"modelFreq", "High"},
                                                      {"frameNumber", "0"},
                                                      {"objectBbox", "338,338,322,322"},
                                                      {"objectBboxLeft", "338"},
                                                      {"objectBboxTop", "338"},
                                                      {"objectBboxWidth", "322"},
                                                      {"objectBboxHeight", "322"}}));
    ASSERT_EQ(requests[0].inputs.size(), 1u);
    // The image is not cut on this side. The service gets the full frame and finds the region in
    // the parameters.
    EXPECT_TRUE(requests[0].inputs[0] == image) << "the whole pooled frame";
    EXPECT_EQ(requests[0].outputSizes, std::vector<uint32_t>{12});
    EXPECT_EQ(requests[0].timeout, 300);
    EXPECT_EQ(node_->GetCropBbox(), (std::vector<std::vector<int32_t>>{{338, 338, 322, 322}}));
}

TEST_F(PetAttributeTest, CropRegionsAreClippedToTheImage)
{
    // Each region reaches 0.8 of the face's size to either side of its middle and is then clipped
    // to 0 .. 1. A face from 0.75 to 1.0 has its middle at 0.875 and reaches 0.2 each way, hence
    // 0.675 .. 1.075. Corners are cut to whole numbers at half size and doubled, so 337 and 500
    // become left 674 and width 326. Doubling keeps the values even, which is why a width of 999
    // ends at 998.
    struct Case {
        const char* what;
        PetLocationResult face;
        int width;
        int height;
        std::vector<int32_t> region;
    } cases[] = {
        {"worked example", Face(0.4f, 0.4f, 0.6f, 0.6f), 1000, 1000, {338, 338, 322, 322}},
        // 0.675 .. 1.075: x0 = trunc(337.5) = 337, x1 = 500.
        {"right and bottom border", Face(0.75f, 0.75f, 1.0f, 1.0f), 1000, 1000, {674, 674, 326, 326}},
        // -0.3 .. 1.3 on an odd width: x1 = trunc(499.5) = 499, every value even.
        {"whole image", Face(0.0f, 0.0f, 1.0f, 1.0f), 999, 1000, {0, 0, 998, 1000}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OdxPetAttributeAlgo::CropRegionOf(c.face, c.width, c.height), c.region) << c.what;
    }
}

// ---- Requests and answers ----

TEST_F(PetAttributeTest, EveryFaceIsRatedAndTheFrameFiledOnce)
{
    const auto image = ReadyFrame(0, {Face(0.4f, 0.4f, 0.6f, 0.6f), Face(0.75f, 0.75f, 1.0f, 1.0f)}, 1000, 1000);
    RespondByContent();
    Post("PETLocationDone", 0);
    ASSERT_TRUE(events_->WaitFor("PETAttributeDone", 1));
    // Waiting for one event would not notice a second one; draining the bus first makes the single
    // entry below conclusive.
    DrainBus();
    EXPECT_EQ(events_->Frames("PETAttributeDone"), std::vector<std::string>{"0"});

    const auto requests = Script().Requests();
    ASSERT_EQ(requests.size(), 2u);
    // One region for each face in filing order, so a swap of index and region would be noticed.
    const char* regions[] = {"338,338,322,322", "674,674,326,326"};
    for (int i = 0; i < 2; ++i) {
        const Params& context = requests[static_cast<size_t>(i)].context.GetParas();
        EXPECT_EQ(context.at("petNum"), "2");
        EXPECT_EQ(context.at("curIndex"), std::to_string(i));
        EXPECT_EQ(context.at("frameNumber"), "0");
        EXPECT_EQ(context.at("objectBbox"), regions[i]) << "region " << i << " goes with face " << i;
        EXPECT_TRUE(requests[static_cast<size_t>(i)].inputs[0] == image) << "the same frame for every face";
    }

    const auto stored = StoredAttributes();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].frameNumber, 0u);
    ASSERT_EQ(stored[0].result.size(), 2u);
    // Records stand in the order of the faces, whatever else the frame contains, so a reader can
    // match them by index.
    ExpectRecord(stored[0].result[0], AnswerFor(0, 0), "face 0");
    ExpectRecord(stored[0].result[1], AnswerFor(0, 1), "face 1");
    // The last answer must also remove the frame from the queue, or the next frame's answers would
    // be taken for this one's.
    EXPECT_TRUE(node_->OutstandingFrameNumbers().empty());
}

TEST_F(PetAttributeTest, FailedAnswerLeavesItsFaceAtTheDefault)
{
    ReadyFrame(3, {Face(0.1f, 0.1f, 0.2f, 0.2f), Face(0.5f, 0.5f, 0.6f, 0.6f)});
    RespondByContent([](const ModelRequest& request, ModelReply& reply) {
        // Only face 0 fails. Its answer still arrives, with status 3, so the frame can be
        // completed by face 1.
        if (FaceOf(request) != 0) {
            return false;
        }
        reply = ModelReply::Fail(3);
        return true;
    });
    Post("PETLocationDone", 3);
    ASSERT_TRUE(events_->WaitFor("PETAttributeDone", 1));
    EXPECT_TRUE(log_->Contains(3, kAttributeListenerTag, "Process not success."));
    const auto stored = StoredAttributes();
    ASSERT_EQ(stored.size(), 1u);
    // The entry keeps one record per face even after a failure; leaving the failed one out would
    // shift face 1 to index 0.
    ASSERT_EQ(stored[0].result.size(), 2u);
    ExpectDefault(stored[0].result[0], "failed face");
    ExpectRecord(stored[0].result[1], AnswerFor(3, 1), "answered face");
}

// A frame without faces ends at once under its own number; while an earlier frame awaits
// its answers it is announced after that one, in frame order.
TEST_F(PetAttributeTest, FrameWithoutFacesEndsAtOnceUnderItsOwnNumber)
{
    AI_Log_SetLevel(kAttributeTag, 0);
    ReadyFrame(0, {Face(0.1f, 0.1f, 0.2f, 0.2f)});
    RespondByContent();
    // With its answers held, frame 0 stays open while the frames without faces come in behind it.
    Script().HoldAnswers();
    ASSERT_EQ(node_->HandleFrameEvent(0), 0);

    ReadyFrame(3, {});                     // the location answer found no face
    // ReadyFrame is not used here because it would file an empty face list. Having no entry at all
    // is a separate case that must end in the same way.
    EXPECT_EQ(SendFrameParameters(*node_, 6, 8, 4), 0);  // frame 6: no location result at all
    PoolFrame(6, 8, 4);
    for (uint32_t frame : {3u, 6u}) {
        log_->Clear();
        // The result is 1 because nothing was sent, although the frame is still announced later
        // on.
        EXPECT_EQ(node_->HandleFrameEvent(frame), 1);
        EXPECT_TRUE(log_->Contains(0, kAttributeTag, "petLoc is empty.")) << frame;
        EXPECT_TRUE(log_->Contains(2, kAttributeTag, "Get input tensor fail.")) << frame;
        // Frames 3 and 6 must not appear among the frames that wait for answers, nor may they push
        // out frame 0.
        EXPECT_EQ(node_->OutstandingFrameNumbers(), std::vector<uint32_t>{0}) << "frame 0 keeps its place";
    }
    // After the drain an early event for frame 3 or 6 would have been recorded.
    DrainBus();
    EXPECT_TRUE(events_->Frames("PETAttributeDone").empty()) << "not before frame 0";
    EXPECT_TRUE(StoredAttributes().empty());

    Script().ReleaseAnswers();
    // One answer releases three events: finishing frame 0 also lets the two frames behind it go,
    // in the order 0, 3, 6.
    ASSERT_TRUE(events_->WaitFor("PETAttributeDone", 3));
    EXPECT_EQ(events_->Frames("PETAttributeDone"), (std::vector<std::string>{"0", "3", "6"}));
    const auto stored = StoredAttributes();
    // Frames without faces are announced but file no entry, so the history holds frame 0 alone.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].frameNumber, 0u);
    ExpectRecord(stored[0].result.at(0), AnswerFor(0, 0), "frame 0 keeps its own answer");

    // With no frame open, a frame without faces is announced at once.
    ReadyFrame(9, {});
    EXPECT_EQ(node_->HandleFrameEvent(9), 1);
    ASSERT_TRUE(events_->WaitFor("PETAttributeDone", 4));
    EXPECT_EQ(events_->Frames("PETAttributeDone").back(), "9");
}

// Only a result of exactly 1 refuses a face's request: a frame whose requests all return
// 2 (or 3) counts as sent and stays queued for its answers.
TEST_F(PetAttributeTest, OnlyResultOneRefusesAFaceRequest)
{
    for (const int32_t code : {2, 3}) {
        SCOPED_TRACE(code);
        // The codes 2 and 3 give the frames 6 and 9.
        const uint32_t frame = static_cast<uint32_t>(3 * code);
        ReadyFrame(frame, {Face(0.1f, 0.1f, 0.2f, 0.2f), Face(0.5f, 0.5f, 0.6f, 0.6f)});
        RespondByContent([code](const ModelRequest&, ModelReply& reply) {
            reply = ModelReply::Refuse(code);
            return true;
        });
        EXPECT_EQ(node_->HandleFrameEvent(frame), 0);
        // These codes must not be logged as refusals either.
        EXPECT_EQ(log_->Count(3, kAttributeTag, "Process fail."), 0u);
        const std::vector<uint32_t> outstanding = node_->OutstandingFrameNumbers();
        // Searches for the frame instead of comparing the whole queue, because frame 6 from the
        // first round is still waiting when frame 9 is checked.
        EXPECT_NE(std::find(outstanding.begin(), outstanding.end(), frame), outstanding.end());
    }
}

TEST_F(PetAttributeTest, FrameWhoseRequestsAreAllRefusedIsWithdrawn)
{
    ReadyFrame(0, {Face(0.1f, 0.1f, 0.2f, 0.2f)});
    ReadyFrame(3, {Face(0.1f, 0.1f, 0.2f, 0.2f), Face(0.5f, 0.5f, 0.6f, 0.6f)});
    RespondByContent([](const ModelRequest& request, ModelReply& reply) {
        // Frame 0 gets its normal answer, and both faces of frame 3 are refused with 1, the one
        // code that counts as a refusal.
        if (request.context.GetPara("frameNumber") != "3") {
            return false;
        }
        reply = ModelReply::Refuse(1);
        return true;
    });
    // Frame 0 has to be open when frame 3 is withdrawn. Only then does the queue tell whether the
    // right entry was removed.
    Script().HoldAnswers();
    ASSERT_EQ(node_->HandleFrameEvent(0), 0);
    EXPECT_EQ(node_->HandleFrameEvent(3), 1);
    // The frame has two faces but the line is expected once.
    EXPECT_EQ(log_->Count(3, kAttributeTag, "Process fail."), 1u);
    EXPECT_EQ(node_->OutstandingFrameNumbers(), std::vector<uint32_t>{0}) << "its own entry, not the oldest";

    Script().ReleaseAnswers();
    ASSERT_TRUE(events_->WaitFor("PETAttributeDone", 1));
    // The drain proves that no event for frame 3 follows: a withdrawn frame is neither stored nor
    // announced.
    DrainBus();
    EXPECT_EQ(events_->Frames("PETAttributeDone"), std::vector<std::string>{"0"}) << "no event for frame 3";
    const auto stored = StoredAttributes();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].frameNumber, 0u);
    ExpectRecord(stored[0].result.at(0), AnswerFor(0, 0), "frame 0");
}

// When the request of the last face is refused, no answer carries the last face index:
// the frame is filed by whichever comes last, its other answers or the end of sending.
TEST_F(PetAttributeTest, FrameWithItsLastRequestRefusedIsFiledOnce)
{
    struct Case {
        const char* what;
        bool answerBeforeSendingEnds;
        uint32_t frame;
    } cases[] = {{"answer in before the refusal", true, 0}, {"answer in after sending", false, 6}};
    // The rounds use the frames 0 and 3, then 6 and 9, all on one node, so anything left behind by
    // the first round would disturb the second.
    for (const auto& c : cases) {
        ReadyFrame(c.frame, {Face(0.1f, 0.1f, 0.2f, 0.2f), Face(0.5f, 0.5f, 0.6f, 0.6f)});
        const size_t delivered = Script().Deliveries().size();
        // The values are captured by copy because the responder stays installed after this round's
        // `delivered` has gone out of scope.
        RespondByContent([this, c, delivered](const ModelRequest& request, ModelReply& reply) {
            if (request.context.GetPara("frameNumber") != std::to_string(c.frame) || FaceOf(request) != 1) {
                return false;
            }
            if (c.answerBeforeSendingEnds) {
                // The responder is asked about face 1 while the node is still sending. Waiting
                // here lets the answer for face 0 be handled before the refusal is returned, so
                // the end of sending has to file the frame.
                EXPECT_TRUE(Script().WaitForDeliveries(delivered + 1)) << c.what;
            }
            reply = ModelReply::Refuse(1);
            return true;
        });
        if (!c.answerBeforeSendingEnds) {
            // The opposite order: the answer for face 0 is kept back until sending is over, so
            // that answer has to file the frame.
            Script().HoldAnswers();
        }
        // The result is 0, since one of the two requests was accepted and the frame counts as
        // sent.
        EXPECT_EQ(node_->HandleFrameEvent(c.frame), 0) << c.what;
        Script().ReleaseAnswers();
        // The recorder counts over both rounds: this is the first event in round one and the third
        // in round two.
        ASSERT_TRUE(events_->WaitFor("PETAttributeDone", c.frame == 0 ? 1 : 3)) << c.what;

        // The next frame pairs with its own answer.
        const uint32_t next = c.frame + 3;
        // If the frame before were still queued, this answer would be filed under it and the event
        // for the next frame would not come.
        ReadyFrame(next, {Face(0.3f, 0.3f, 0.4f, 0.4f)});
        EXPECT_EQ(node_->HandleFrameEvent(next), 0) << c.what;
        ASSERT_TRUE(events_->WaitFor("PETAttributeDone", c.frame == 0 ? 2 : 4)) << c.what;
    }
    DrainBus();
    // Four events in sending order, each once: a frame filed both by its answer and by the end of
    // sending would appear twice.
    EXPECT_EQ(events_->Frames("PETAttributeDone"), (std::vector<std::string>{"0", "3", "6", "9"}));
    const auto stored = StoredAttributes();
    ASSERT_EQ(stored.size(), 4u);
    // Entries 0 and 2 are the frames 0 and 6 with the refused second face; 1 and 3 are the frames
    // that followed them.
    for (size_t i : {0u, 2u}) {
        ASSERT_EQ(stored[i].result.size(), 2u);
        ExpectRecord(stored[i].result[0], AnswerFor(stored[i].frameNumber, 0), "answered face");
        ExpectDefault(stored[i].result[1], "refused face");
    }
    for (size_t i : {1u, 3u}) {
        ASSERT_EQ(stored[i].result.size(), 1u);
        ExpectRecord(stored[i].result[0], AnswerFor(stored[i].frameNumber, 0), "next frame");
    }
    EXPECT_TRUE(node_->OutstandingFrameNumbers().empty());
}

TEST_F(PetAttributeTest, RefusedFirstRequestLeavesNoRecordOfTheFrameBefore)
{
    // Frame 0 has more faces than frame 3, so records carried over from it would show in the
    // number of records as well as in their values.
    ReadyFrame(0, {Face(0.1f, 0.1f, 0.2f, 0.2f), Face(0.3f, 0.3f, 0.4f, 0.4f), Face(0.5f, 0.5f, 0.6f, 0.6f)});
    ReadyFrame(3, {Face(0.1f, 0.1f, 0.2f, 0.2f), Face(0.5f, 0.5f, 0.6f, 0.6f)});
    RespondByContent([](const ModelRequest& request, ModelReply& reply) {
        if (request.context.GetPara("frameNumber") != "3" || FaceOf(request) != 0) {
            return false;
        }
        reply = ModelReply::Refuse(1);
        return true;
    });
    EXPECT_EQ(node_->HandleFrameEvent(0), 0);
    // Frame 0 must be finished before frame 3 starts; the test is about what a completed frame
    // leaves in the node.
    ASSERT_TRUE(events_->WaitFor("PETAttributeDone", 1));
    EXPECT_EQ(node_->HandleFrameEvent(3), 0);
    ASSERT_TRUE(events_->WaitFor("PETAttributeDone", 2));
    const auto stored = StoredAttributes();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].frameNumber, 3u);
    ASSERT_EQ(stored[1].result.size(), 2u) << "one record per face of frame 3";
    // Face 0 had no request accepted, so a value other than the default here could only come from
    // elsewhere, such as frame 0.
    ExpectDefault(stored[1].result[0], "refused face");
    ExpectRecord(stored[1].result[1], AnswerFor(3, 1), "answered face");
}

TEST_F(PetAttributeTest, AnswersOfSeveralFramesStayWithTheirFrames)
{
    // Different face counts, 2, 1 and 3, make six answers in total. One answer counted for the
    // wrong frame would change the size of an entry.
    const std::map<uint32_t, size_t> faces = {{0, 2}, {3, 1}, {6, 3}};
    RespondByContent();
    Script().HoldAnswers();
    for (const auto& frame : faces) {
        // The faces are identical copies, so only the frame number and face index tell the
        // requests apart.
        ReadyFrame(frame.first, std::vector<PetLocationResult>(frame.second, Face(0.1f, 0.1f, 0.2f, 0.2f)));
        ASSERT_EQ(node_->HandleFrameEvent(frame.first), 0);
    }
    // The map is walked by ascending key, which makes 0, 3, 6 the order of sending as well.
    EXPECT_EQ(node_->OutstandingFrameNumbers(), (std::vector<uint32_t>{0, 3, 6}));
    Script().ReleaseAnswers();
    ASSERT_TRUE(events_->WaitFor("PETAttributeDone", 3));
    EXPECT_EQ(events_->Frames("PETAttributeDone"), (std::vector<std::string>{"0", "3", "6"}));
    const auto stored = StoredAttributes();
    ASSERT_EQ(stored.size(), 3u);
    for (const auto& entry : stored) {
        ASSERT_EQ(entry.result.size(), faces.at(entry.frameNumber)) << entry.frameNumber;
        for (size_t i = 0; i < entry.result.size(); ++i) {
            ExpectRecord(entry.result[i], AnswerFor(entry.frameNumber, static_cast<int32_t>(i)),
                         "frame " + std::to_string(entry.frameNumber) + " face " + std::to_string(i));
        }
    }
}

// The faces of the frame itself are rated even when a later frame's faces were filed
// while its event waited.
TEST_F(PetAttributeTest, FacesOfTheFrameItselfAreRated)
{
    ReadyFrame(0, {Face(0.1f, 0.1f, 0.2f, 0.2f), Face(0.5f, 0.5f, 0.6f, 0.6f)});
    // Filed after the faces of frame 0 and with one face instead of two. Taking the newest entry
    // would therefore give a petNum of 1.
    PetLocationStore::GetInstance().SetInfo({Face(0.3f, 0.3f, 0.4f, 0.4f)}, 3);
    RespondByContent();
    EXPECT_EQ(node_->HandleFrameEvent(0), 0);
    ASSERT_TRUE(Script().WaitForRequests(2));
    EXPECT_EQ(Script().Requests()[0].context.GetPara("petNum"), "2");
    EXPECT_EQ(node_->GetPetLocations().size(), 2u);
}

// ---- Answers that do not fit ----

TEST_F(PetAttributeTest, AnswerForAFaceTheFrameDoesNotHaveIsDropped)
{
    // An answer fits only if its petNum equals the number of faces of the open frame and its
    // curIndex lies within them, here 0 or 1. An absent petNum is read as 0. The large and the
    // negative petNum must be turned away by comparison with the frame's own count, which is also
    // the number the log line names.
    struct Case {
        const char* petNum;  // nullptr: absent
        const char* curIndex;
        const char* line;  // %u: the frame
    } cases[] = {
        {"2", "5", "Answer dropped: curIndex 5 is outside the 2 pet faces of frame %u."},
        {"2", "-1", "Answer dropped: curIndex -1 is outside the 2 pet faces of frame %u."},
        {"0", "0", "Answer dropped: petNum 0, frame %u has 2 pet faces."},
        {"-3", "0", "Answer dropped: petNum -3, frame %u has 2 pet faces."},
        {"1000000", "0", "Answer dropped: petNum 1000000, frame %u has 2 pet faces."},
        {nullptr, "0", "Answer dropped: petNum 0, frame %u has 2 pet faces."},
    };
    // The service takes the requests and never answers: the answers below are the only ones.
    RespondByContent([](const ModelRequest&, ModelReply& reply) {
        reply = ModelReply::NeverAnswer();
        return true;
    });
    // Built by the test on the same node, so answers with chosen parameters can be handed in
    // directly and on this thread.
    OdxPetAttributeListener listener(node_.get());
    uint32_t frame = 0;
    for (const auto& c : cases) {
        ReadyFrame(frame, {Face(0.1f, 0.1f, 0.2f, 0.2f), Face(0.5f, 0.5f, 0.6f, 0.6f)});
        ASSERT_EQ(node_->HandleFrameEvent(frame), 0);
        AIContext bad;
        if (c.petNum != nullptr) {
            bad.AddPara("petNum", c.petNum);
        }
        bad.AddPara("curIndex", c.curIndex);
        // The tensor itself is well formed with status 0; only the parameters are wrong, so the
        // drop cannot be due to the content.
        listener.OnProcessDone(bad, 0, {AnswerTensor(PetAttributeAnswer{7, 0.9f, 0.9f})});
        char line[128];
        std::snprintf(line, sizeof(line), c.line, frame);
        EXPECT_TRUE(log_->Contains(3, kAttributeTag, line)) << line;
        // A dropped answer must not close the frame, which is still waiting.
        EXPECT_EQ(node_->OutstandingFrameNumbers(), std::vector<uint32_t>{frame}) << "one answer still to come";

        AIContext good;
        good.AddPara("petNum", "2");
        // Index 1 is the last face of the frame. Its answer completes the frame although face 0
        // has received nothing usable.
        good.AddPara("curIndex", "1");
        listener.OnProcessDone(good, 0, {AnswerTensor(AnswerFor(frame, 1))});
        EXPECT_TRUE(node_->OutstandingFrameNumbers().empty()) << line;
        frame += 3;
    }
    ASSERT_TRUE(events_->WaitFor("PETAttributeDone", 6));
    DrainBus();
    EXPECT_EQ(events_->Frames("PETAttributeDone"), (std::vector<std::string>{"0", "3", "6", "9", "12", "15"}));
    const auto stored = StoredAttributes();
    ASSERT_EQ(stored.size(), 6u);
    for (const auto& entry : stored) {
        ASSERT_EQ(entry.result.size(), 2u);
        // Label 7 with 0.9 from the dropped answer must not be found in face 0, which keeps the
        // default.
        ExpectDefault(entry.result[0], "dropped answer");
        ExpectRecord(entry.result[1], AnswerFor(entry.frameNumber, 1), "answer that fits");
    }
}

TEST_F(PetAttributeTest, AnswerWithoutOpenFrameIsIgnored)
{
    OdxPetAttributeListener listener(node_.get());
    AIContext context;
    context.AddPara("petNum", "1");
    context.AddPara("curIndex", "0");
    // The answer is valid in itself, but no frame has been sent. It must end with a log line,
    // without an entry or an event.
    listener.OnProcessDone(context, 0, {AnswerTensor(PetAttributeAnswer{1, 0.5f, 0.5f})});
    EXPECT_TRUE(log_->Contains(2, kAttributeListenerTag, "mFrameNumbers empty."));
    DrainBus();
    EXPECT_TRUE(StoredAttributes().empty());
    EXPECT_TRUE(events_->Frames("PETAttributeDone").empty());
}

TEST_F(PetAttributeTest, ConvertResultReadsOnlyAWellFormedOutput)
{
    const auto fixture = testing::LoadHexFixture(testing::FixturePath("attribute.hex"), 12);
    auto answer = testing::MakeTensor(12, 1, 1, 1, 12);
    std::copy(fixture.begin(), fixture.end(), static_cast<uint8_t*>(answer->GetBuffer()));
    // The outputs must be exactly one tensor, not null and with a buffer of the full answer size;
    // 11 bytes are one too few. In the failing rows the record has to stay at its default.
    struct Case {
        const char* what;
        AITensorVec outputs;
        const char* error;  // nullptr: converted
    } cases[] = {
        {"no output", {}, "Output result number error."},
        {"two outputs", {answer, answer}, "Output result number error."},
        {"empty slot", {nullptr}, "nnTensor or GetBuffer is nullptr."},
        {"short buffer", {testing::MakeTensor(11, 1, 1, 1, 11, 0x3f)},
         "Process output buffer error. GetSize: 11, resultBuffer: 0."},
        {"the hand-made answer", {answer}, nullptr},
    };
    // Converting needs no node, so the listener is made without one.
    OdxPetAttributeListener listener(nullptr);
    for (const auto& c : cases) {
        // Lines from earlier rows would otherwise satisfy the error check, and the last row
        // expects no log line at all.
        log_->Clear();
        // A new record for each row starts at the default values, which ExpectDefault relies on
        // when nothing is converted.
        PetAttributeResult record;
        listener.ConvertResult(c.outputs, record);
        if (c.error != nullptr) {
            ExpectDefault(record, c.what);
            EXPECT_TRUE(log_->Contains(3, kAttributeListenerTag, c.error)) << c.what;
        } else {
            ExpectRecord(record, PetAttributeAnswer{258, 0.75f, 0.25f}, c.what);
            EXPECT_EQ(log_->Records().size(), 0u);
        }
    }
}

}  // namespace
}  // namespace norvi
