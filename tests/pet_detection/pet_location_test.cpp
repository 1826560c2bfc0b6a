/*
 * Tests the node that asks a face service where the pets' faces are, and the listener that turns
 * the answers into stored results. A frame needs its parameters, a pooled image and an object
 * result before its event can lead to a request. The request carries a search region derived from
 * the pet boxes, and the answer is matched to its outstanding frame, filed in PetLocationStore and
 * announced as "PETLocationDone". Tests drive the node by posting "ODProcessDone" or by calling
 * HandleFrameEvent directly. Since answers and announcements arrive asynchronously, they wait for
 * events or drain the bus before checking.
 */
#include <gtest/gtest.h>

#include <map>

#include "algos/pet_detection/odx_pet_location_listener.h"
#include "fixtures/facestory/hex_fixture.h"
#include "pet_test_support.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

using model_services::PetLocationAnswer;
using Params = std::map<std::string, std::string>;
using testing::Box;
using testing::FaceSlot;

// Asks for kCapacity entries, so the sizes asserted on the result cover as much as the store can
// return, not just its latest entry.
std::vector<PetLocationInfo> StoredLocations()
{
    return PetLocationStore::GetInstance().GetInfo(PetLocationStore::kCapacity);
}

// Adds one location node to the shared pet fixture. The node is created after the base set-up and
// released before the base tear-down, so it does not outlive what the base fixture provides for
// it.
class PetLocationTest : public testing::PetNodeTest {
protected:
    void SetUp() override
    {
        PetNodeTest::SetUp();
        node_ = CreateLocationNode();
        ASSERT_NE(node_, nullptr);
    }
    void TearDown() override
    {
        node_.reset();
        PetNodeTest::TearDown();
    }

    // A frame the node can send: its parameters, its image and its object result.
    std::vector<uint8_t> ReadyFrame(uint32_t frameNumber, const std::vector<DetectionBox>& boxes, int width = 8,
                                    int height = 4)
    {
        // EXPECT is used here because gtest's ASSERT macros return without a value and so cannot
        // stand in a function that returns the image.
        EXPECT_EQ(SendFrameParameters(*node_, frameNumber, width, height), 0);
        ObjectDetectionStore::GetInstance().SetInfo(boxes, frameNumber);
        return PoolFrame(frameNumber, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                         static_cast<uint8_t>(frameNumber));
    }
    model_services::ModelServiceScript& Script() { return locations_->Script(); }

    std::shared_ptr<OdxPetLocationAlgo> node_;
};

// ---- Search region ----

struct RegionCase {
    const char* what;
    int width;
    int height;
    std::vector<DetectionBox> pets;
    uint32_t resultFrame;  // the frame the object result belongs to; the region is asked for frame 6
    // Left, top, width and height in pixels. Edges are halved, cut to whole numbers and doubled
    // again, so the values come out even: a left edge at 712.5 gives 356 and then 712.
    std::vector<int32_t> region;
};

// Calls UpdateBbox directly, so the region is checked apart from the request. With a pet, the
// union of the pet boxes is widened to 1.3 times its size about its centre and clipped to the
// frame. Without a pet, or with a result of another frame, the region is the frame less 60 pixels
// on each side: 1920 by 1080 gives 1800 by 960.
TEST_F(PetLocationTest, SearchRegion)
{
    const RegionCase cases[] = {
        {"result of another frame", 1920, 1080, {Box(0.4f, 0.4f, 0.6f, 0.6f, 2)}, 5, {60, 60, 1800, 960}},
        {"no pet in the result", 1920, 1080, {}, 6, {60, 60, 1800, 960}},
        // halfW = halfH = 0.13: 0.37 .. 0.63, x0 = y0 = 185, x1 = y1 = 315.
        {"one pet", 1000, 1000, {Box(0.4f, 0.4f, 0.6f, 0.6f, 2)}, 6, {370, 370, 260, 260}},
        {"union of two pets", 1000, 1000, {Box(0.4f, 0.4f, 0.5f, 0.5f, 2), Box(0.5f, 0.5f, 0.6f, 0.6f, 3)}, 6,
         {370, 370, 260, 260}},
        // 0.7125 .. 1.0375, clipped at the right and bottom border: x0 = 356, x1 = 500.
        {"clipped at the far border", 1000, 1000, {Box(0.75f, 0.75f, 1.0f, 1.0f, 2)}, 6, {712, 712, 288, 288}},
        // -0.075 .. 0.575, clipped at the left and top border: x0 = 0, x1 = 287.
        {"clipped at the near border", 1000, 1000, {Box(0.0f, 0.0f, 0.5f, 0.5f, 3)}, 6, {0, 0, 574, 574}},
    };
    EXPECT_TRUE(node_->GetProBbox().empty()) << "no region before the first request";
    for (const auto& c : cases) {
        // The frame number stays 6 while the image size changes between cases, so the parameters
        // are sent again before each region is computed.
        ASSERT_EQ(SendFrameParameters(*node_, 6, c.width, c.height), 0);
        node_->UpdateBbox(OdxObjectDetectionInfo{c.resultFrame, c.pets}, 6);
        EXPECT_EQ(node_->GetProBbox(), c.region) << c.what;
    }
}

TEST_F(PetLocationTest, MarginRegionIsLogged)
{
    // The message expected below is a level 0 record, so the tag's level is lowered before the
    // region is computed.
    AI_Log_SetLevel(kLocationTag, 0);
    ASSERT_EQ(SendFrameParameters(*node_, 6, 1920, 1080), 0);
    node_->UpdateBbox(OdxObjectDetectionInfo{6, {}}, 6);
    EXPECT_TRUE(log_->Contains(0, kLocationTag, "Without pet oddet result."));
}

// ---- Requests ----

TEST_F(PetLocationTest, RequestCarriesTheWholeFrameAndTheRegion)
{
    ASSERT_EQ(SendFrameParameters(*node_, 0, 1000, 1000, "7"), 0);
    ObjectDetectionStore::GetInstance().SetInfo(
        {Box(0.0f, 0.0f, 1.0f, 1.0f, 1), Box(0.4f, 0.4f, 0.6f, 0.6f, 2), Box(0.45f, 0.45f, 0.55f, 0.55f, 3)}, 0);
    // Kept so that the request's input tensor can be compared with the exact bytes that were
    // pooled.
    const auto image = PoolFrame(0, 1000, 1000);
    AI_Log_SetLevel(kLocationTag, 0);
    Post("ODProcessDone", 0);
    ASSERT_TRUE(Script().WaitForRequests(1));
    const auto request = Script().Requests()[0];
    // The whole parameter map is compared, so an extra parameter fails the test as well as a
    // missing one. The label 3 box lies inside the label 2 box, which leaves the union at 0.4 to
    // 0.6 and the region at 370 to 630.
    EXPECT_EQ(request.context.GetParas(), (Params{{"imageWidth", "1000"},
                                                  {"imageHeight", "1000"},
                                                  {"imageFormat", "7"},
                                                  {"modelFreq", "High"},
                                                  {"objectBbox", "370,370,260,260"},
                                                  {"objectBboxLeft", "370"},
                                                  {"objectBboxTop", "370"},
                                                  {"objectBboxWidth", "260"},
                                                  {"objectBboxHeight", "260"}}))
        << "the person box does not widen the region";
    ASSERT_EQ(request.inputs.size(), 1u);
    EXPECT_TRUE(request.inputs[0] == image) << "the pooled frame, byte for byte";
    EXPECT_EQ(request.outputSizes, std::vector<uint32_t>{320});
    EXPECT_EQ(request.timeout, 300);
    EXPECT_TRUE(log_->Contains(0, kLocationTag, "Create input tensor end."));
}

// The object result of the frame itself is used even when results of later frames were
// filed while its event waited; a result with the same number from an earlier capture is not.
TEST_F(PetLocationTest, SearchUsesTheObjectResultOfItsOwnFrame)
{
    // Calling the handler by hand lets the results of frames 4 and 5 be filed first, as if the
    // event of frame 3 had been delayed.
    ReadyFrame(3, {Box(0.4f, 0.4f, 0.6f, 0.6f, 2)}, 1000, 1000);
    ObjectDetectionStore::GetInstance().SetInfo({}, 4);
    ObjectDetectionStore::GetInstance().SetInfo({}, 5);
    EXPECT_EQ(node_->HandleFrameEvent(3), 0);
    EXPECT_EQ(node_->GetProBbox(), (std::vector<int32_t>{370, 370, 260, 260}));

    // A second capture: frames 0 to 2 and 4 filed, frame 3 lost; the first capture's frame 3 stays older.
    for (uint32_t frame : {0u, 1u, 2u, 4u}) {
        // This box makes a wrong choice visible: 0.1 to 0.2 widens to 0.085 to 0.215, a region of
        // 84,84,130,130. Neither that nor the first capture's 370,370,260,260 may appear below,
        // only the margin region.
        ObjectDetectionStore::GetInstance().SetInfo({Box(0.1f, 0.1f, 0.2f, 0.2f, 2)}, frame);
    }
    EXPECT_EQ(node_->HandleFrameEvent(3), 0);
    EXPECT_EQ(node_->GetProBbox(), (std::vector<int32_t>{60, 60, 880, 880}));
}

// A frame that cannot be sent still gets its "PETLocationDone", but leaves no outstanding entry
// and no stored result. The announcement has to carry the failing frame's number even though an
// older frame is still waiting for its answer.
TEST_F(PetLocationTest, FrameWithoutInputIsAnnouncedUnderItsOwnNumber)
{
    struct Case {
        const char* what;
        bool objectResult;
        bool pooledImage;
        const char* debugLine;  // logged at level 0 before "Get input tensor fail."
    } cases[] = {
        {"no object result at all", false, true, "Object result is empty."},
        {"no pooled image", true, false, nullptr},
    };
    AI_Log_SetLevel(kLocationTag, 0);
    // Frame 0 is outstanding while the others fail: their announcements name themselves.
    ReadyFrame(0, {Box(0.4f, 0.4f, 0.6f, 0.6f, 2)});
    // Answers are held before frame 0 is sent; otherwise its answer could clear the outstanding
    // entry that the checks in the loop rely on.
    Script().HoldAnswers();
    ASSERT_EQ(node_->HandleFrameEvent(0), 0);
    uint32_t frame = 3;
    for (const auto& c : cases) {
        log_->Clear();
        // The first case needs a completely empty store. A result left over from another frame
        // would lead to the margin region and not to a failure.
        ObjectDetectionStore::GetInstance().Clear();
        if (c.objectResult) {
            ObjectDetectionStore::GetInstance().SetInfo({Box(0.4f, 0.4f, 0.6f, 0.6f, 2)}, frame);
        }
        if (c.pooledImage) {
            PoolFrame(frame, 8, 4);
        }
        EXPECT_EQ(node_->HandleFrameEvent(frame), 1) << c.what;
        EXPECT_TRUE(log_->Contains(2, kLocationTag, "Get input tensor fail.")) << c.what;
        if (c.debugLine != nullptr) {
            EXPECT_TRUE(log_->Contains(0, kLocationTag, c.debugLine)) << c.what;
        }
        EXPECT_EQ(node_->OutstandingFrameNumbers(), std::vector<uint32_t>{0}) << c.what;
        // The cases use frames 3 and 6, because the node works on every third frame of a capture.
        frame += 3;
    }
    ASSERT_TRUE(events_->WaitFor("PETLocationDone", 2));
    EXPECT_EQ(events_->Frames("PETLocationDone"), (std::vector<std::string>{"3", "6"}));
    EXPECT_EQ(Script().Requests().size(), 1u) << "nothing sent for them";

    Script().ReleaseAnswers();
    ASSERT_TRUE(events_->WaitFor("PETLocationDone", 3));
    EXPECT_EQ(events_->Frames("PETLocationDone").back(), "0");
    ASSERT_EQ(StoredLocations().size(), 1u);
    EXPECT_EQ(StoredLocations()[0].frameNumber, 0u) << "the answer stays with frame 0";
}

// Return code 1 from the service counts as a refusal: the handler returns 1 and removes the entry
// of that frame. Code 2 is treated like a successful send, so frame 6 stays outstanding.
TEST_F(PetLocationTest, OnlyARefusalWithdrawsTheRequest)
{
    ReadyFrame(0, {});
    ReadyFrame(3, {});
    ReadyFrame(6, {});
    Script().HoldAnswers();
    ASSERT_EQ(node_->HandleFrameEvent(0), 0);
    locations_->Refuse(1);
    EXPECT_EQ(node_->HandleFrameEvent(3), 1);
    EXPECT_TRUE(log_->Contains(3, kLocationTag, "Process fail."));
    EXPECT_EQ(node_->OutstandingFrameNumbers(), std::vector<uint32_t>{0}) << "its own entry, not the oldest";
    locations_->Refuse(2);
    EXPECT_EQ(node_->HandleFrameEvent(6), 0) << "any other result counts as sent";
    EXPECT_EQ(node_->OutstandingFrameNumbers(), (std::vector<uint32_t>{0, 6}));
    EXPECT_EQ(log_->Count(3, kLocationTag, "Process fail."), 1u);
    // Draining first gives a wrongly posted announcement time to arrive, so the empty list means
    // that none was sent. Frames 0 and 6 are still unanswered and add none either.
    DrainBus();
    EXPECT_TRUE(events_->Frames("PETLocationDone").empty()) << "a refused frame is not announced";
}

// ---- Answers ----

TEST_F(PetLocationTest, AnswerFilesTheScoredSlotsAndAnnounces)
{
    ReadyFrame(0, {});
    // Only slots with a score above zero are kept, in slot order. The second slot has a valid box
    // but score 0, and the last has score -1, so both are dropped and the third slot becomes
    // result[1].
    locations_->Answer({FaceSlot(0.1f, 0.2f, 0.3f, 0.4f, 0.8f), FaceSlot(0.5f, 0.5f, 0.6f, 0.6f, 0.0f),
                        FaceSlot(0.6f, 0.1f, 0.9f, 0.5f, 0.6f), FaceSlot(0.0f, 0.0f, 0.0f, 0.0f, 0.0f),
                        FaceSlot(0.2f, 0.2f, 0.4f, 0.4f, -1.0f)});
    Post("ODProcessDone", 0);
    ASSERT_TRUE(events_->WaitFor("PETLocationDone", 1));
    EXPECT_EQ(events_->Frames("PETLocationDone"), std::vector<std::string>{"0"});
    // The store is read as soon as the announcement is seen, so the listener must file the faces
    // before it announces the frame.
    const auto stored = StoredLocations();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].frameNumber, 0u);
    ASSERT_EQ(stored[0].result.size(), 2u) << "the first and the third slot";
    EXPECT_FLOAT_EQ(stored[0].result[0].score, 0.8f);
    EXPECT_FLOAT_EQ(stored[0].result[0].top, 0.2f);
    EXPECT_FLOAT_EQ(stored[0].result[1].score, 0.6f);
    EXPECT_FLOAT_EQ(stored[0].result[1].left, 0.6f);
    EXPECT_TRUE(log_->Contains(1, kLocationListenerTag, "Pet num 2."));
    EXPECT_TRUE(node_->OutstandingFrameNumbers().empty());
}

// Unlike a refusal at sending time, a failure reported in the answer is announced. No entry is
// filed for it, which keeps it distinct from a successful answer without faces.
TEST_F(PetLocationTest, FailedAnswerStoresNothingButAnnounces)
{
    ReadyFrame(3, {});
    locations_->Fail(3);
    Post("ODProcessDone", 3);
    ASSERT_TRUE(events_->WaitFor("PETLocationDone", 1));
    EXPECT_EQ(events_->Frames("PETLocationDone"), std::vector<std::string>{"3"});
    EXPECT_TRUE(log_->Contains(3, kLocationListenerTag, "Frame 3 process not success."));
    EXPECT_TRUE(StoredLocations().empty());
}

TEST_F(PetLocationTest, AnswersStayWithTheirFrames)
{
    Script().HoldAnswers();
    for (uint32_t frame : {0u, 3u, 6u}) {
        ReadyFrame(frame, {});
        // One face whose score marks the frame it answers.
        locations_->Answer({FaceSlot(0.1f, 0.1f, 0.2f, 0.2f, 0.1f + static_cast<float>(frame))});
        ASSERT_EQ(node_->HandleFrameEvent(frame), 0);
    }
    EXPECT_EQ(node_->OutstandingFrameNumbers(), (std::vector<uint32_t>{0, 3, 6}));
    Script().ReleaseAnswers();
    ASSERT_TRUE(events_->WaitFor("PETLocationDone", 3));
    EXPECT_EQ(events_->Frames("PETLocationDone"), (std::vector<std::string>{"0", "3", "6"}));
    const auto stored = StoredLocations();
    ASSERT_EQ(stored.size(), 3u);
    for (const auto& entry : stored) {
        ASSERT_EQ(entry.result.size(), 1u);
        EXPECT_FLOAT_EQ(entry.result[0].score, 0.1f + static_cast<float>(entry.frameNumber));
    }
}

TEST_F(PetLocationTest, AnswerWithoutRequestIsIgnored)
{
    OdxPetLocationListener listener(node_.get());
    // Status 0 and a full 320-byte output leave the missing outstanding frame as the reason for
    // ignoring this answer.
    listener.OnProcessDone(AIContext(), 0, {testing::MakeTensor(320, 1, 1, 1, 320, 0)});
    EXPECT_TRUE(log_->Contains(2, kLocationListenerTag, "mFrameNumbers empty."));
    DrainBus();
    EXPECT_TRUE(StoredLocations().empty());
    EXPECT_TRUE(events_->Frames("PETLocationDone").empty());
}

TEST_F(PetLocationTest, ConvertResultReadsOnlyAWellFormedOutput)
{
    const auto fixture = testing::LoadHexFixture(testing::FixturePath("three_slots.hex"), 320);
    auto answer = testing::MakeTensor(320, 1, 1, 1, 320);
    std::copy(fixture.begin(), fixture.end(), static_cast<uint8_t*>(answer->GetBuffer()));
    struct Case {
        const char* what;
        AITensorVec outputs;
        const char* error;  // nullptr: converted
    } cases[] = {
        {"no output", {}, "Output result number error."},
        {"two outputs", {answer, answer}, "Output result number error."},
        {"empty slot", {nullptr}, "nnTensor or GetBuffer is nullptr."},
        {"short buffer", {testing::MakeTensor(319, 1, 1, 1, 319, 0x3f)},
         "Process output buffer error. GetSize: 319, resultBuffer: 0."},
        {"the hand-made answer", {answer}, nullptr},
    };
    // Conversion has to work without a node, since the listener is given a null one here.
    OdxPetLocationListener listener(nullptr);
    for (const auto& c : cases) {
        // Cleared for each case, so an earlier error cannot satisfy a later check and the good
        // answer can be shown to log nothing.
        log_->Clear();
        std::vector<PetLocationResult> faces;
        listener.ConvertResult(c.outputs, faces);
        if (c.error != nullptr) {
            EXPECT_TRUE(faces.empty()) << c.what;
            EXPECT_TRUE(log_->Contains(3, kLocationListenerTag, c.error)) << c.what;
            continue;
        }
        ASSERT_EQ(faces.size(), 2u) << "slots 0 and 2; slot 1 has no score";
        EXPECT_FLOAT_EQ(faces[0].left, 0.25f);
        EXPECT_FLOAT_EQ(faces[0].bottom, 0.5f);
        EXPECT_FLOAT_EQ(faces[0].score, 0.875f);
        EXPECT_FLOAT_EQ(faces[0].keyPoints[2].y, 0.375f);
        EXPECT_FLOAT_EQ(faces[0].keyPoints[4].x, 0.5625f);
        EXPECT_FLOAT_EQ(faces[1].left, 0.125f);
        EXPECT_FLOAT_EQ(faces[1].score, 1.0f);
        // Key points are passed on without scaling or clamping to 0 to 1, so 120.0 and 200.5 come
        // through unchanged.
        EXPECT_FLOAT_EQ(faces[1].keyPoints[0].x, 120.0f) << "key points as the service delivers them";
        EXPECT_FLOAT_EQ(faces[1].keyPoints[4].x, 200.5f);
        EXPECT_EQ(log_->Records().size(), 0u);
    }
}

TEST_F(PetLocationTest, AnswerWithoutFacesFilesAnEmptyList)
{
    ReadyFrame(0, {});
    // Unscripted, the service answers with the node's output as it was sent: all zero.
    ASSERT_EQ(node_->HandleFrameEvent(0), 0);
    ASSERT_TRUE(events_->WaitFor("PETLocationDone", 1));
    // One entry with no faces records that frame 0 was searched, whereas a failed answer leaves
    // the store without an entry.
    const auto stored = StoredLocations();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].result.empty()) << "an empty list is stored too";
    EXPECT_TRUE(log_->Contains(1, kLocationListenerTag, "Pet num 0."));
}

}  // namespace
}  // namespace norvi
