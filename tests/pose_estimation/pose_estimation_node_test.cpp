/*
 * Drives the pose estimation node against a scripted model service, and checks which frames become
 * requests, which person each request is cropped to and how answers are turned back into frame
 * coordinates. A test usually pools a frame, stores object boxes and posts the object detection
 * announcement; the node then sends a request, and its answer is stored as a pose and announced in
 * turn. Those steps run on other threads, so results are read only after waiting for requests,
 * deliveries or announcements, or after draining the bus. The node keeps state between frames (the
 * followed person, the latest crop, crops per frame and the outstanding frame numbers), which is
 * why many cases build a fresh node. A small contract class at the end plugs the same node into
 * the shared registration and init suites.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <thread>

#include "algos/pose_estimation/odx_pose_estimation_listener.h"
#include "common/odx_common_proxy_mgr.h"
#include "pose_estimation_test_support.h"
#include "statinfo/odx_stat_stores.h"
#include "support/node_contract_test.h"

namespace norvi {
namespace {

using model_services::PoseKeyPoint;
using testing::FormatFloat;
using testing::PersonBox;
using testing::PoseWith;
using testing::StoredPoses;
using Params = std::map<std::string, std::string>;

// Binary fractions, so that the crops below are exact in single precision. Frame 200 x 100.
// Small person in the middle: crop 74,24,50,50.
const DetectionBox kSmallCentred = PersonBox(0.4375f, 0.375f, 0.5625f, 0.625f);
// Tall person at the left border (centre 0.05): its area counts as 0.
const DetectionBox kLargeAtBorder = PersonBox(0.0f, 0.0f, 0.1f, 1.0f);
// Tracking: A centred at 0.3125 (crop 12,0,100,100), B small at 0.34375 (42,24,50,50), C
// largest at 0.6875 (36,0,164,100).
const DetectionBox kPersonA = PersonBox(0.25f, 0.25f, 0.375f, 0.75f);
const DetectionBox kPersonB = PersonBox(0.28125f, 0.375f, 0.40625f, 0.625f);
// Its box is 75 x 100 pixels, so the square has side 200 around x 137.5. It would run from 37.5 to
// 237.5; the origin lands on 36 and the right edge is cut at 200, which leaves the width of 164.
const DetectionBox kPersonC = PersonBox(0.5f, 0.0f, 0.875f, 1.0f);

// Adds a way to call the event handler directly. Tests that go through the bus see only its
// effects, while these calls also see the return code.
class PoseEstimationNodeTest : public testing::PoseEstimationTest {
protected:
    // Runs HandleEvent on the calling thread, so the work up to sending or refusing the request is
    // over when it returns. The event names no kind of capture and therefore counts as one of
    // people.
    int32_t HandleFrame(OdxPoseEstimationAlgo& node, uint32_t frameNumber)
    {
        AIContext event;
        event.AddPara("frameNumber", std::to_string(frameNumber));
        return node.HandleEvent(event);
    }
};

// Type parameter for the shared node suites: the node type, its registered name and the expected
// outcomes are read from here, so a change in what a second Init returns has to be mirrored in
// these constants. The members are public because helpers such as ModelClientInitCases work on the
// fixture from outside.
class PoseEstimationContract : public testing::PoseEstimationTest {
public:
    using Node = OdxPoseEstimationAlgo;
    static constexpr const char* kName = "OdxPoseEstimationAlgo";
    static constexpr const char* kCreationLine = nullptr;
    static constexpr bool kSecondInitSucceeds = true;

    using testing::PoseEstimationTest::Script;

    // Both references go: the fixture's own handle first, then the manager's entry for the client.
    // Removing only the entry would leave the fixture still holding the proxy.
    void RemoveClientContext()
    {
        proxy_.reset();
        OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
    }
    void RemoveService() { service_.reset(); }
    std::vector<testing::NodeInitCase> InitCases() { return testing::ModelClientInitCases(this, 7); }
};

// The node comes straight from the factory because CreateNode would hand back one that is already
// initialised. Each of the three refused calls logs one error, hence the count of 3.
TEST_F(PoseEstimationNodeTest, CallsBeforeInitAreRefused)
{
    auto node = std::dynamic_pointer_cast<OdxPoseEstimationAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxPoseEstimationAlgo"));
    EXPECT_EQ(node->SetListener(std::make_shared<testing::RecordingListener>()), 1);
    EXPECT_EQ(SetFrame(*node, kWidth, kHeight), 1);
    EXPECT_EQ(HandleFrame(*node, 3), 1);
    EXPECT_EQ(log_->Count(3, kTag, "Algo isn't inited."), 3u);

    ASSERT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
    EXPECT_EQ(node->SetListener(std::make_shared<testing::RecordingListener>()), 0);
    EXPECT_EQ(node->SetListener(nullptr), 0) << "the listener is not kept, so none is needed";
}

// Process only remembers the frame keys; the request is built later, when the object detection
// announcement arrives. The odd format "007" shows that the text is not parsed and printed again,
// since that would give "7". The frame number is used for the log line but does not appear among
// the request's keys.
TEST_F(PoseEstimationNodeTest, ProcessKeepsTheFrameParametersAndSendsNothing)
{
    AI_Log_SetLevel(kTag, 0);
    auto node = CreateNode();
    AIContext frame;
    frame.AddPara("frameNumber", "6");
    frame.AddPara("imageWidth", "200");
    frame.AddPara("imageHeight", "100");
    frame.AddPara("imageFormat", "007");
    AITensorVec inputs{testing::MakeTensor(16)};
    AITensorVec outputs;
    ASSERT_EQ(node->Process(frame, inputs, outputs, 100), 0);
    EXPECT_TRUE(log_->Contains(0, kTag, "FrameNumber: 6."));
    EXPECT_TRUE(Script().Requests().empty());

    SendFrame(6, {kSmallCentred});
    ASSERT_TRUE(Script().WaitForRequests(1));
    // The crop travels twice, as one joined value and as four single ones, and both forms have to
    // agree.
    const Params expected = {{"imageWidth", "200"},     {"imageHeight", "100"},     {"imageFormat", "007"},
                             {"modelFreq", "High"},     {"poseUseObjectBbox", "1"}, {"objectBbox", "74,24,50,50"},
                             {"objectBboxLeft", "74"},  {"objectBboxTop", "24"},    {"objectBboxWidth", "50"},
                             {"objectBboxHeight", "50"}};
    EXPECT_EQ(Script().Requests()[0].context.GetParas(), expected) << "the format is passed on as given";
}

// Of 4, 5 and 6 only 6 is divisible by three. All three frames are pooled and announced, so a
// missing image cannot be the reason why 4 and 5 are skipped.
TEST_F(PoseEstimationNodeTest, OnlyEveryThirdFrameIsSent)
{
    auto node = CreateNode();
    PoolFrame(4);
    PoolFrame(5);
    const auto sixth = PoolFrame(6, kWidth, kHeight, 0x66);
    StoreObjects(6, {kSmallCentred});
    for (uint32_t frame : {4u, 5u, 6u}) {
        PostObjectDetectionDone(frame);
    }
    ASSERT_TRUE(Script().WaitForRequests(1));
    ASSERT_TRUE(Script().WaitForDeliveries(1));
    // The waits above end with the first request and its delivery. Draining the bus lets the
    // remaining events run, so a surplus request would show up in the count below.
    DrainBus();
    const auto requests = Script().Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].inputs.size(), 1u);
    EXPECT_EQ(requests[0].inputs[0], sixth) << "the whole pooled frame 6, 1.5 bytes per pixel";
    EXPECT_EQ(requests[0].inputs[0].size(), static_cast<size_t>(kWidth * kHeight * 3 / 2));
    EXPECT_EQ(requests[0].outputSizes, std::vector<uint32_t>{1124});
    EXPECT_EQ(requests[0].timeout, 2000);
    EXPECT_EQ(done_->FrameNumbers(), std::vector<std::string>{"6"});
    EXPECT_EQ(HandleFrame(*node, 4), 0) << "frames that are skipped are no failure";
}

// Which frames are sent follows the capture: every fourth one when the latest frame given
// to Process asks for the lower frequency, and none whose boxes came from a pet capture's
// frame. An announcement that names no kind of capture counts as one of people.
TEST_F(PoseEstimationNodeTest, SampledFramesFollowTheCapture)
{
    // One capture of frames 0 to 12 per case. The lower frequency reaches the node through
    // Process, while the kind of capture comes with each announcement, so the two are set in
    // different places.
    struct Case {
        const char* what;
        const char* lowerFreq;  // "usingLowerFreq" given to Process
        const char* scene;      // "BestMomentScene" of the announcement, null: absent
        std::vector<uint32_t> sent;
    };
    const Case cases[] = {
        {"people", "0", "0", {0, 3, 6, 9, 12}},
        {"people at the lower frequency", "1", "0", {0, 4, 8, 12}},
        {"pets", "0", "1", {}},
        {"pets at the lower frequency", "1", "2", {}},
        {"kind not named", "0", nullptr, {0, 3, 6, 9, 12}},
    };
    for (uint32_t frame = 0; frame <= 12; ++frame) {
        PoolFrame(frame);
        StoreObjects(frame, {kSmallCentred});
    }
    for (const Case& c : cases) {
        // A new node per case, so that neither the frequency nor the followed person carries over
        // from the case before.
        auto node = CreateNode();
        AIContext frameKeys;
        frameKeys.AddPara("imageWidth", std::to_string(kWidth));
        frameKeys.AddPara("imageHeight", std::to_string(kHeight));
        frameKeys.AddPara("imageFormat", "0");
        frameKeys.AddPara("usingLowerFreq", c.lowerFreq);
        AITensorVec none;
        ASSERT_EQ(node->Process(frameKeys, none, none, 100), 0);
        // The script collects the requests of all cases. Only those from this index on belong to
        // the current case.
        const size_t before = Script().Requests().size();
        for (uint32_t frame = 0; frame <= 12; ++frame) {
            // The payload is put together by hand because the scene key has to be set to a chosen
            // value or left out altogether.
            AIContext payload;
            payload.AddPara("frameNumber", std::to_string(frame));
            if (c.scene != nullptr) {
                payload.AddPara("BestMomentScene", c.scene);
            }
            ASSERT_EQ(proxy_->GetOdxEventManager()->PostEvent("ODProcessDone", payload), 0);
        }
        DrainBus();
        // The target is the total over all cases so far. For the pet cases no request is added, so
        // the wait is already satisfied.
        ASSERT_TRUE(Script().WaitForDeliveries(Script().Requests().size()));
        std::vector<uint32_t> sent;
        const auto requests = Script().Requests();
        for (size_t r = before; r < requests.size(); ++r) {
            ASSERT_FALSE(requests[r].inputs.empty());
            sent.push_back(requests[r].inputs[0][0]);  // the pooled frame's number
        }
        EXPECT_EQ(sent, c.sent) << c.what;
        // The old node has to go before the next case posts its events, otherwise two nodes would
        // answer the same announcements and the list of sent frames would hold duplicates.
        node.reset();
        DrainBus();
    }
}

// One side at a time is 0, so each has to be checked by itself. The size is tested before a person
// is chosen, which is why no crop exists afterwards. Unlike a frame whose image is missing, such a
// frame is not announced as done.
TEST_F(PoseEstimationNodeTest, ZeroFrameSizeSendsNothing)
{
    auto node = CreateNode();
    PoolFrame(3);
    StoreObjects(3, {kSmallCentred});
    for (auto size : {std::pair<int32_t, int32_t>{0, kHeight}, std::pair<int32_t, int32_t>{kWidth, 0}}) {
        SCOPED_TRACE(std::to_string(size.first) + "x" + std::to_string(size.second));
        ASSERT_EQ(SetFrame(*node, size.first, size.second), 0);
        EXPECT_EQ(HandleFrame(*node, 3), 1);
        EXPECT_TRUE(node->OutstandingFrameNumbers().empty());
    }
    PostObjectDetectionDone(3);  // and through the bus
    DrainBus();
    EXPECT_TRUE(Script().Requests().empty());
    EXPECT_TRUE(done_->Events().empty()) << "no request, no announcement";
    EXPECT_TRUE(node->GetObjectBbox().empty()) << "no person was looked at";
}

// The object answer of a capture's first frame can be handled before the service has
// called this node's Process for that frame (an answer that comes at once while the host
// thread is held up). The service has written the frame's metadata by then: the frame is
// sent with that size instead of being skipped for want of one.
TEST_F(PoseEstimationNodeTest, FrameAnnouncedBeforeTheNodesProcessTakesTheSizeFromTheMetadata)
{
    // Created by the factory and initialised by hand, because CreateNode also sets a frame size
    // and this test needs a node that has none.
    auto node = std::dynamic_pointer_cast<OdxPoseEstimationAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxPoseEstimationAlgo"));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
    // The snapshot is changed and written back whole, so the other metadata fields keep their
    // values.
    OdxMetadata metadata = proxy_->GetOdxMetadataSnapshot();
    metadata.imageWidth = kWidth;
    metadata.imageHeight = kHeight;
    metadata.imageFormat = 0;
    proxy_->SetOdxMetadata(metadata);
    SendFrame(0, {kSmallCentred});
    ASSERT_TRUE(done_->WaitFor(1));

    ASSERT_EQ(Script().Requests().size(), 1u);
    const AIContext context = Script().Requests().at(0).context;
    EXPECT_EQ(context.GetPara("imageWidth"), std::to_string(kWidth));
    EXPECT_EQ(context.GetPara("imageHeight"), std::to_string(kHeight));
    EXPECT_EQ(context.GetPara("imageFormat"), "0");
    EXPECT_FALSE(context.GetPara("objectBbox").empty());
}

// Without the border rule the tall person would win with an area of 0.1 against 0.03125; its
// centre at 0.05 makes it count as 0. The pet box is larger than both and drops out by its label.
TEST_F(PoseEstimationNodeTest, SmallCentredPersonWinsOverLargeOneAtTheBorder)
{
    auto node = CreateNode();
    const DetectionBox largePet{0.2f, 0.0f, 0.8f, 1.0f, 0.9f, kObjectLabelPetA};
    SendFrame(3, {kLargeAtBorder, largePet, kSmallCentred});
    ASSERT_TRUE(Script().WaitForRequests(1));
    EXPECT_EQ(ObjectBboxOf(0), "74,24,50,50") << "only persons count, and only away from the border";

    // Alone, the border person is taken: its area of 0 still beats the start value.
    node.reset();
    // Restarting the fixture gives an empty script, so index 0 below means the first request of
    // the second part. The node is released first, before the fixture it was made with is taken
    // down.
    TearDown();
    SetUp();
    node = CreateNode();
    SendFrame(3, {kLargeAtBorder});
    ASSERT_TRUE(Script().WaitForRequests(1));
    // The person is 20 x 100 pixels, so the square of side 200 around x 10 spans -90 to 110 and is
    // cut to 0 to 110.
    EXPECT_EQ(ObjectBboxOf(0), "0,0,110,100");
}

TEST_F(PoseEstimationNodeTest, FollowsThePersonUntilItLostTwice)
{
    auto node = CreateNode();
    SendFrame(0, {kPersonA});
    DrainBus();
    for (uint32_t frame : {3u, 6u, 9u, 12u}) {
        SendFrame(frame, {kPersonC, kPersonB});
        DrainBus();  // each event reads the latest object result: keep them apart
    }
    ASSERT_TRUE(Script().WaitForRequests(5));
    EXPECT_EQ(ObjectBboxOf(0), "12,0,100,100");
    EXPECT_EQ(ObjectBboxOf(1), "42,24,50,50") << "B is next to A, C is the largest: B is followed";
    EXPECT_EQ(ObjectBboxOf(2), "42,24,50,50") << "still B, C the largest a second time";
    EXPECT_EQ(ObjectBboxOf(3), "36,0,164,100") << "after two frames the largest one wins";
    EXPECT_EQ(ObjectBboxOf(4), "36,0,164,100") << "and is followed from then on";
}

// The count of frames in which the followed person was not the largest starts again once
// it is: B followed while C is larger (1), B alone and so the largest (back to 0), then B
// followed twice more while C is larger; only after those two does C win.
TEST_F(PoseEstimationNodeTest, FollowingTheLargestPersonStartsTheCountAgain)
{
    auto node = CreateNode();
    const std::vector<std::vector<DetectionBox>> frames = {
        {kPersonA}, {kPersonC, kPersonB}, {kPersonB}, {kPersonC, kPersonB}, {kPersonC, kPersonB}, {kPersonC, kPersonB},
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        // Only multiples of three are sampled, so consecutive entries of the list are three frame
        // numbers apart.
        SendFrame(static_cast<uint32_t>(3 * i), frames[i]);
        DrainBus();
    }
    ASSERT_TRUE(Script().WaitForRequests(frames.size()));
    const char* const expected[] = {"12,0,100,100", "42,24,50,50", "42,24,50,50",
                                    "42,24,50,50",  "42,24,50,50", "36,0,164,100"};
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(ObjectBboxOf(i), expected[i]) << "frame " << 3 * i;
    }
}

// Following the person chosen last (centred at 0.5): the largest one is kept while its
// centre is within 0.1 of it; otherwise the nearest box is taken, the first of two equally
// near ones.
TEST_F(PoseEstimationNodeTest, NearestPersonWithinATenthOrTheFirstOfTheNearest)
{
    const DetectionBox followed = PersonBox(0.375f, 0.25f, 0.625f, 0.75f);  // centre 0.5
    // Both numbers are indices into persons: the one passed in as the largest box, and the one the
    // node should choose.
    struct Case {
        const char* what;
        std::vector<DetectionBox> persons;
        int32_t largest;
        int32_t expected;
    };
    // In the first case the other box is centred exactly at 0.5, yet the largest one at 0.59 is
    // kept: the limit is asked before distances are compared. In the tie cases the centres are
    // 0.4375 and 0.5625, both exactly 0.0625 away in binary, so the order in the list alone
    // decides.
    const std::vector<Case> cases = {
        {"largest 0.09 away", {PersonBox(0.49f, 0.1f, 0.69f, 0.9f), PersonBox(0.45f, 0.4f, 0.55f, 0.6f)}, 0, 0},
        {"largest 0.11 away", {PersonBox(0.51f, 0.1f, 0.71f, 0.9f), PersonBox(0.45f, 0.4f, 0.55f, 0.6f)}, 0, 1},
        {"two equally near",
         {PersonBox(0.7f, 0.1f, 0.9f, 0.9f), PersonBox(0.375f, 0.4f, 0.5f, 0.6f), PersonBox(0.5f, 0.4f, 0.625f, 0.6f)},
         0,
         1},
        {"equally near, the other way round",
         {PersonBox(0.7f, 0.1f, 0.9f, 0.9f), PersonBox(0.5f, 0.4f, 0.625f, 0.6f), PersonBox(0.375f, 0.4f, 0.5f, 0.6f)},
         0,
         1},
    };
    for (const Case& c : cases) {
        auto node = CreateNode();
        // Sets the followed person directly, without a frame or an event. GetNearestBbox measures
        // from this box; with nothing followed it would just return the index it was given.
        node->UpdateBbox(OdxObjectDetectionInfo{0, {followed}}, 0, 0);
        EXPECT_EQ(node->GetNearestBbox(OdxObjectDetectionInfo{3, c.persons}, c.largest), c.expected) << c.what;
    }
}

TEST_F(PoseEstimationNodeTest, NearestBboxAndUpdateBboxRefuseIndicesOutsideTheList)
{
    auto node = CreateNode();
    const OdxObjectDetectionInfo persons{0, {kPersonA}};
    EXPECT_EQ(node->GetNearestBbox(persons, 5), 5) << "nothing followed yet: the index as given";
    EXPECT_FALSE(log_->Contains(3, kTag, "objectDetectionInfo result error."));

    node->UpdateBbox(persons, 0, 0);
    EXPECT_EQ(node->GetObjectBbox(), (std::vector<int32_t>{12, 0, 100, 100}));
    EXPECT_EQ(node->GetNearestBbox(persons, 5), 5);
    EXPECT_TRUE(log_->Contains(3, kTag, "objectDetectionInfo result error."));

    // The list has one entry, so -1 and 1 are the nearest indices outside it. With the box that is
    // not a number further down this makes three refusals, each logged once.
    for (int32_t index : {-1, 1}) {
        node->UpdateBbox(persons, index, 3);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    node->UpdateBbox(OdxObjectDetectionInfo{0, {PersonBox(nan, 0.2f, 0.5f, 0.6f)}}, 0, 3);
    EXPECT_EQ(log_->Count(3, kTag, "odInfo result error."), 3u);
    EXPECT_EQ(node->GetObjectBbox(), (std::vector<int32_t>{12, 0, 100, 100})) << "the crop is kept";
    PoseCrop crop;
    // A refused update must leave no crop for frame 3 either. The crop still reported belongs to
    // frame 0, and mapping an answer for frame 3 with it would shift the points.
    EXPECT_FALSE(node->FindFrameCrop(3, crop));
}

// The first box is 100 x 50 pixels around 350,175, so its square spans 250 to 450 and 75 to 275.
// Cut to the frame, x collapses to 200 with width 0, and y runs from 74 to 100, height 26. An
// empty crop like this is still stored. The huge box matters because converting a float that does
// not fit an int is undefined in C++, so the limits have to be applied before the conversion.
TEST_F(PoseEstimationNodeTest, BoxesOutsideTheImageGiveCropsInsideIt)
{
    auto node = CreateNode();
    struct Case {
        DetectionBox box;
        std::vector<int32_t> crop;
    } cases[] = {
        {PersonBox(1.5f, 1.5f, 2.0f, 2.0f), {200, 74, 0, 26}},
        {PersonBox(-3.0f, -3.0f, -2.0f, -2.0f), {0, 0, 0, 0}},
        {PersonBox(-1e30f, -1e30f, 1e30f, 1e30f), {0, 0, 200, 100}},
    };
    for (const auto& c : cases) {
        node->UpdateBbox(OdxObjectDetectionInfo{0, {c.box}}, 0, 3);
        EXPECT_EQ(node->GetObjectBbox(), c.crop);
    }
}

// A frame size key past the int32 range is held at INT32_MAX; doubling the half-pixel
// positions of a crop in such a frame overflowed. Sides up to the pool's limit hold a crop.
TEST_F(PoseEstimationNodeTest, FrameSidesPastThePoolLimitHoldNoCrop)
{
    // The person box of the minimised fuzz input: 0, 100/255, 237/255, 100/255, person.
    const uint8_t kMinimisedBox[] = {0x00, 0x00, 0x00, 0x00, 0xc9, 0xc8, 0xc8, 0x3e, 0xee, 0xed, 0x6d, 0x3f,
                                     0xc9, 0xc8, 0xc8, 0x3e, 0xee, 0xed, 0x6d, 0x3f, 0x01, 0x00, 0x00, 0x00};
    DetectionBox person{};
    // The copy fills the whole struct, so the byte array must match its size exactly. A field
    // added to DetectionBox stops the build here instead of leaving part of the box unset.
    static_assert(sizeof(kMinimisedBox) == sizeof(person), "one box");
    std::memcpy(&person, kMinimisedBox, sizeof(person));
    const OdxObjectDetectionInfo persons{3, {person}};

    auto node = CreateNode();
    // 16385 is one past the largest side that is accepted. SetFrame takes these sizes without
    // complaint; it is UpdateBbox that turns them down and records no crop.
    for (const auto& size : std::vector<std::pair<int32_t, int32_t>>{{INT32_MAX, 1}, {1, INT32_MAX}, {16385, 100}}) {
        ASSERT_EQ(SetFrame(*node, size.first, size.second), 0);
        node->UpdateBbox(persons, 0, 3);
        const std::string line =
            "Frame size " + std::to_string(size.first) + "x" + std::to_string(size.second) + " cannot hold a crop.";
        EXPECT_TRUE(log_->Contains(3, kTag, line)) << line;
        EXPECT_TRUE(node->GetObjectBbox().empty());
        PoseCrop crop;
        EXPECT_FALSE(node->FindFrameCrop(3, crop));
    }

    // The largest accepted frame. The box has no height, but its width of 237/255 is about 15227
    // pixels; that much to either side of its centre reaches past all four edges, so the crop is
    // the whole frame.
    ASSERT_EQ(SetFrame(*node, 16384, 16384), 0);
    node->UpdateBbox(persons, 0, 3);
    EXPECT_EQ(node->GetObjectBbox(), (std::vector<int32_t>{0, 0, 16384, 16384}));
}

// The frame size from the keys is compared with the pooled image before the input buffer is
// made: a mismatch costs no frame-sized allocation (up to 1 GiB), only the answer's buffer.
TEST_F(PoseEstimationNodeTest, FrameSizeThatDoesNotMatchThePooledImageAllocatesNoInput)
{
    // The keys claim a frame 150 times as wide as the one pooled below, so the two sizes cannot
    // match.
    auto node = CreateNode(kWidth * 150, kHeight);
    PoolFrame(3);
    StoreObjects(3, {kSmallCentred});
    std::atomic<int> buffersAsked{0};
    // Returning false lets the buffer be made, so the hook only counts. HandleFrame runs on this
    // thread, so the count is final when it returns.
    AITensorFactory::GetInstance()->SetFailureHook([&buffersAsked](const std::string&) {
        ++buffersAsked;
        return false;
    });
    EXPECT_EQ(HandleFrame(*node, 3), 1);
    // The hook refers to a local counter, while the factory is shared and outlives this test. It
    // has to be taken out before the counter goes out of scope.
    AITensorFactory::GetInstance()->SetFailureHook(nullptr);
    EXPECT_EQ(buffersAsked.load(), 1) << "the answer's buffer only";
    EXPECT_TRUE(log_->Contains(2, kTag, "Get input tensor fail."));
    EXPECT_EQ(Script().Requests().size(), 0u);
}

// The worked example: a 1920 x 1080 frame, a person 0.4, 0.3, 0.5, 0.7.
TEST_F(PoseEstimationNodeTest, CropAndNormalisationExample)
{
    auto node = CreateNode(1920, 1080);
    // The model input is 196 units wide and high, so 98 stands for 0.5 and 196 for 1.0.
    service_->Answer({PoseWith(
        {{0, PoseKeyPoint{98.0f, 196.0f}}, {1, PoseKeyPoint{200.0f, 196.0f}}, {2, PoseKeyPoint{0.0f, 98.0f}}})});
    PoolFrame(3, 1920, 1080);
    StoreObjects(3, {PersonBox(0.4f, 0.3f, 0.5f, 0.7f)});
    PostObjectDetectionDone(3);
    // The test reads the stored poses right after this wait, so the node has to store a result
    // before it announces the frame.
    ASSERT_TRUE(done_->WaitFor(1));

    EXPECT_EQ(node->GetObjectBbox(), (std::vector<int32_t>{432, 108, 862, 864}));
    const AIContext context = Script().Requests().at(0).context;
    EXPECT_EQ(context.GetPara("objectBbox"), "432,108,862,864");
    EXPECT_EQ(context.GetPara("objectBboxWidth"), "862");

    const auto stored = StoredPoses();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].frameNumber, 3u);
    ASSERT_EQ(stored[0].result.size(), 1u);
    const auto& points = stored[0].result[0].points;
    EXPECT_EQ(FormatFloat(points[0].x), "0.449479");
    EXPECT_EQ(points[0].x, 863.0f / 1920.0f) << "(0.5 * 862 + 432) / 1920 in single precision";
    // 196 / 196 is 1.0, and (1.0 * 864 + 108) / 1080 = 972 / 1080 = 0.9.
    EXPECT_EQ(points[0].y, 0.9f);
    EXPECT_EQ(points[1].x, 0.0f) << "above 196 is no key point";
    EXPECT_EQ(points[1].y, 0.9f);
    // Each coordinate is judged on its own. A 0 means no key point and must skip the mapping: sent
    // through the crop it would become 432 / 1920 = 0.225 and look like a real position.
    EXPECT_EQ(points[2].x, 0.0f) << "0 stays 0";
    EXPECT_EQ(points[2].y, 0.5f);
    EXPECT_EQ(points[3].x, 0.0f);
    EXPECT_EQ(done_->FrameNumbers(), std::vector<std::string>{"3"});
}

// The node remembers crops in two ways. The latest one goes into every request until a new person
// replaces it, while an answer is mapped only with a crop recorded for its own frame. Frame 6
// shows the difference: its request carries frame 3's crop, but its points stay relative to the
// model input.
TEST_F(PoseEstimationNodeTest, ObjectResultWithoutPersonsKeepsThePreviousCrop)
{
    auto node = CreateNode();
    const auto keyPoint = PoseWith({{13, PoseKeyPoint{98.0f, 98.0f}}});
    service_->AnswerByDefault({keyPoint});

    // No crop yet: the request has none and the points stay relative to the model input.
    SendFrame(0, {DetectionBox{0.2f, 0.2f, 0.8f, 0.8f, 0.9f, kObjectLabelPetB}});
    ASSERT_TRUE(done_->WaitFor(1));
    EXPECT_EQ(Script().Requests().at(0).context.GetPara("poseUseObjectBbox"), "");
    // Only the three image keys and modelFreq; none of the crop keys is present, not even with an
    // empty value.
    EXPECT_EQ(Script().Requests().at(0).context.GetParas().size(), 4u);

    SendFrame(3, {kSmallCentred});
    DrainBus();
    SendFrame(6, {});
    ASSERT_TRUE(done_->WaitFor(3));
    EXPECT_EQ(ObjectBboxOf(1), "74,24,50,50");
    EXPECT_EQ(ObjectBboxOf(2), "74,24,50,50") << "the previous crop stays in the model context";

    const auto stored = StoredPoses();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].result.at(0).points[13].x, 0.5f);
    EXPECT_EQ(stored[1].result.at(0).points[13].x, (0.5f * 50.0f + 74.0f) / 200.0f) << "through frame 3's crop";
    EXPECT_EQ(stored[1].result.at(0).points[13].y, (0.5f * 50.0f + 24.0f) / 100.0f);
    EXPECT_EQ(stored[2].result.at(0).points[13].x, 0.5f) << "frame 6 has no crop of its own";
    EXPECT_EQ(stored[2].result.at(0).points[13].y, 0.5f);
}

// Frame numbers start again with every capture: a frame without persons is mapped
// without a crop even when an earlier capture's frame of that number had one.
TEST_F(PoseEstimationNodeTest, CropOfAnEarlierCaptureIsNotReused)
{
    auto node = CreateNode();
    service_->AnswerByDefault({PoseWith({{13, PoseKeyPoint{98.0f, 98.0f}}})});
    SendFrame(3, {kSmallCentred});
    ASSERT_TRUE(done_->WaitFor(1));
    // The same number again, now without a person. The entry that the first frame 3 left must not
    // be found, or x would come out as 0.495 again instead of 0.5.
    SendFrame(3, {});
    ASSERT_TRUE(done_->WaitFor(2));
    const auto stored = StoredPoses();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_FLOAT_EQ(stored[0].result.at(0).points[13].x, 0.495f);
    EXPECT_EQ(stored[1].result.at(0).points[13].x, 0.5f);
    EXPECT_EQ(stored[1].result.at(0).points[13].y, 0.5f);
}

// Crops are kept per frame: an answer that arrives after later frames were sent is still
// mapped with the crop (origin and size) its own frame was sent with.
TEST_F(PoseEstimationNodeTest, LateAnswerIsMappedWithItsOwnFramesCrop)
{
    auto node = CreateNode();
    const auto keyPoint = PoseWith({{13, PoseKeyPoint{98.0f, 98.0f}}});
    service_->AnswerByDefault({keyPoint});
    // Holding the answers makes frame 6's crop the latest one before frame 3 is answered. Mapping
    // with the latest crop would give 0.59 for frame 3 instead of 0.495.
    Script().HoldAnswers();
    SendFrame(3, {kSmallCentred});
    DrainBus();
    SendFrame(6, {kPersonC});
    ASSERT_TRUE(Script().WaitForRequests(2));
    // The numbers are kept in sending order. An answer is paired with its frame by this order, so
    // the sequence matters as much as the content.
    EXPECT_EQ(node->OutstandingFrameNumbers(), (std::vector<uint32_t>{3, 6}));
    Script().ReleaseAnswers();
    ASSERT_TRUE(done_->WaitFor(2));

    const auto stored = StoredPoses();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].frameNumber, 3u);
    EXPECT_FLOAT_EQ(stored[0].result.at(0).points[13].x, 0.495f) << "(0.5 * 50 + 74) / 200";
    EXPECT_FLOAT_EQ(stored[0].result.at(0).points[13].y, 0.49f) << "(0.5 * 50 + 24) / 100";
    EXPECT_EQ(stored[1].frameNumber, 6u);
    EXPECT_FLOAT_EQ(stored[1].result.at(0).points[13].x, 0.59f) << "(0.5 * 164 + 36) / 200";
    EXPECT_FLOAT_EQ(stored[1].result.at(0).points[13].y, 0.5f);
}

// The announcement says only that the frame is finished, not that it has a pose. Listeners may be
// waiting for every sent frame, so a failure is announced too, but nothing is stored for it.
TEST_F(PoseEstimationNodeTest, FailedAnswerIsStillAnnounced)
{
    auto node = CreateNode();
    service_->Fail(3);
    SendFrame(6, {kSmallCentred});
    ASSERT_TRUE(done_->WaitFor(1));
    EXPECT_TRUE(log_->Contains(3, kTag, "Frame 6 process not success."));
    EXPECT_EQ(done_->FrameNumbers(), std::vector<std::string>{"6"});
    EXPECT_TRUE(StoredPoses().empty());
}

TEST_F(PoseEstimationNodeTest, FramesWithoutAnInputAreAnnouncedWithoutARequest)
{
    AI_Log_SetLevel(kTag, 0);
    struct Case {
        const char* what;
        // Prepares the one thing that is wrong in each case. It runs after the fixture has been
        // restarted, so nothing pooled or stored by the case before can help.
        std::function<void()> arrange;
        const char* message;
        int level;
    } cases[] = {
        {"no object result yet", [this] { PoolFrame(3); }, "Object result is empty.", 0},
        {"frame not pooled", [this] { StoreObjects(3, {kSmallCentred}); }, "Copy buffer error.", 3},
        {"pooled frame of another size",
         [this] {
             // Two extra rows make the pooled image 30600 bytes, while the frame keys ask for 200
             // * 100 * 3 / 2 = 30000.
             PoolFrame(3, kWidth, kHeight + 2);
             StoreObjects(3, {kSmallCentred});
         },
         "Copy buffer error.", 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        AI_Log_SetLevel(kTag, 0);
        auto node = CreateNode();
        c.arrange();
        EXPECT_EQ(HandleFrame(*node, 3), 1);
        EXPECT_TRUE(log_->Contains(c.level, kTag, c.message));
        EXPECT_TRUE(log_->Contains(2, kTag, "Get input tensor fail."));
        // The handler reports failure, yet the frame is announced as done, and its number must not
        // stay outstanding: no answer will come to remove it, and the next one would be paired
        // with the wrong frame.
        ASSERT_TRUE(done_->WaitFor(1));
        EXPECT_EQ(done_->FrameNumbers(), std::vector<std::string>{"3"});
        EXPECT_TRUE(Script().Requests().empty());
        EXPECT_TRUE(node->OutstandingFrameNumbers().empty());
    }
}

TEST_F(PoseEstimationNodeTest, AnswerWithoutARequestIsIgnored)
{
    AI_Log_SetLevel(kTag, 0);
    auto node = CreateNode();
    // The listener is called directly, with a successful code and a buffer of the same size the
    // node asks for in its requests. Only the empty list of outstanding numbers can make it drop
    // the answer.
    PoseEstimationListener listener(node.get());
    listener.OnProcessDone(AIContext(), 0, {testing::MakeTensor(1124)});
    EXPECT_TRUE(log_->Contains(0, kTag, "mFrameNumbers_ empty."));
    DrainBus();
    EXPECT_TRUE(done_->Events().empty());
    EXPECT_TRUE(StoredPoses().empty());
}

// With requests outstanding, a refused request and one without input remove only their
// own frame numbers: the answers still land on the frames they belong to.
TEST_F(PoseEstimationNodeTest, RefusalsKeepThePairingOfOutstandingAnswers)
{
    auto node = CreateNode();
    Script().HoldAnswers();
    // Three scripted replies for the three requests that reach the service: frame 3 is answered, 6
    // is refused and 12 is answered. Frame 9 has no image, makes no request and so uses up no
    // reply.
    service_->Answer({PoseWith({{13, PoseKeyPoint{98.0f, 98.0f}}})});
    service_->Refuse(1);
    service_->Answer({PoseWith({{13, PoseKeyPoint{49.0f, 49.0f}}})});
    // One object result serves all four frames, because the node reads the latest one whatever its
    // frame number. They all get the crop 74,24,50,50.
    StoreObjects(0, {kSmallCentred});
    for (uint32_t frame : {3u, 6u, 12u}) {
        PoolFrame(frame);
    }
    for (uint32_t frame : {3u, 6u, 9u, 12u}) {  // 9 is not pooled
        PostObjectDetectionDone(frame);
    }
    ASSERT_TRUE(Script().WaitForRequests(3));
    DrainBus();
    // If 6 or 9 were still listed, the second answer would be filed under that number instead of
    // 12.
    EXPECT_EQ(node->OutstandingFrameNumbers(), (std::vector<uint32_t>{3, 12}));
    EXPECT_EQ(log_->Count(3, kTag, "Process fail."), 1u);
    ASSERT_TRUE(done_->WaitFor(1));
    EXPECT_EQ(done_->FrameNumbers(), std::vector<std::string>{"9"}) << "the frame without input, at once";

    Script().ReleaseAnswers();
    ASSERT_TRUE(done_->WaitFor(3));
    EXPECT_EQ(done_->FrameNumbers(), (std::vector<std::string>{"9", "3", "12"})) << "none for the refused 6";
    const auto stored = StoredPoses();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].frameNumber, 3u);
    EXPECT_FLOAT_EQ(stored[0].result.at(0).points[13].x, 0.495f);
    EXPECT_EQ(stored[1].frameNumber, 12u);
    // 49 / 196 = 0.25, so x is 86.5 / 200 = 0.4325. The value differs from frame 3's 0.495, which
    // proves that the two answers were not swapped.
    EXPECT_FLOAT_EQ(stored[1].result.at(0).points[13].x, (0.25f * 50.0f + 74.0f) / 200.0f);
}

// A service code other than 1 leaves the number outstanding, since an answer is still expected for
// it.
TEST_F(PoseEstimationNodeTest, OnlyResultOneRefuses)
{
    auto node = CreateNode();
    PoolFrame(3);
    StoreObjects(3, {kSmallCentred});
    service_->Refuse(2);
    EXPECT_EQ(HandleFrame(*node, 3), 0) << "any other code counts as sent";
    EXPECT_EQ(node->OutstandingFrameNumbers(), std::vector<uint32_t>{3});
    EXPECT_FALSE(log_->Contains(3, kTag, "Process fail."));
}

TEST_F(PoseEstimationNodeTest, CopyBufferNeedsTwoBuffersOfOneSize)
{
    auto node = CreateNode();
    auto image = std::make_shared<ShareImageBuf>();
    image->tensor = testing::MakeTensor(12, 1, 1, 1, 12, 0x3C);
    auto noTensor = std::make_shared<ShareImageBuf>();
    struct Case {
        const char* what;
        std::shared_ptr<IAITensor> tensor;
        std::shared_ptr<ShareImageBuf> image;
        int32_t result;
    } cases[] = {
        {"same size", testing::MakeTensor(12), image, 0},
        {"no tensor", nullptr, image, 1},
        {"no image", testing::MakeTensor(12), nullptr, 1},
        {"image without a buffer", testing::MakeTensor(12), noTensor, 1},
        {"other size", testing::MakeTensor(13), image, 1},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(node->CopyBuffer(c.tensor, c.image), c.result);
    }
    // The table checks only return codes. Here the last of the 12 bytes is read back, which shows
    // that the copy covers the whole buffer.
    auto copy = testing::MakeTensor(12);
    ASSERT_EQ(node->CopyBuffer(copy, image), 0);
    EXPECT_EQ(static_cast<uint8_t*>(copy->GetBuffer())[11], 0x3C);
}

// Centres from 0.1 to 0.9 count, both ends included. Border boxes stay in the list with area 0
// instead of being dropped, so the index of the largest area is also the index of its box.
TEST_F(PoseEstimationNodeTest, AreasAndArgMax)
{
    const OdxObjectDetectionInfo boxes{0,
                                       {PersonBox(0.0f, 0.0f, 0.2f, 0.5f),      // centre 0.1: counts
                                        PersonBox(0.8f, 0.0f, 1.0f, 0.25f),     // centre 0.9: counts
                                        PersonBox(0.0f, 0.0f, 0.125f, 1.0f),    // centre 0.0625: 0
                                        PersonBox(0.875f, 0.0f, 1.0f, 1.0f)}};  // centre 0.9375: 0
    const auto areas = OdxPoseEstimationAlgo::GetBboxAreas(boxes);
    ASSERT_EQ(areas.size(), 4u);
    EXPECT_FLOAT_EQ(areas[0], 0.1f);
    EXPECT_FLOAT_EQ(areas[1], 0.05f);
    EXPECT_EQ(areas[2], 0.0f);
    EXPECT_EQ(areas[3], 0.0f);
    EXPECT_TRUE(OdxPoseEstimationAlgo::GetBboxAreas(OdxObjectDetectionInfo{0, {}}).empty());

    // A value has to be strictly greater to replace the best so far, so the first of two equal
    // ones wins and a value that is not a number is passed over. -1000 does not beat the start
    // value but -5 does. An empty list also gives 0, so the caller must still check the index
    // against the list.
    struct Case {
        std::vector<float> values;
        int32_t index;
    } cases[] = {
        {{}, 0},
        {{-2000.0f, -1000.0f}, 0},
        {{-2000.0f, -5.0f}, 1},
        {{0.5f, 0.75f, 0.75f}, 1},
        {{std::numeric_limits<float>::quiet_NaN(), 0.25f}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OdxPoseEstimationAlgo::GetArgMaxFloat(c.values), c.index);
    }
}

TEST_F(PoseEstimationNodeTest, ConvertAIConfigTakesTheFrameKeys)
{
    auto node = CreateNode();
    AIContext frame;
    for (const char* key : {"imageWidth", "imageHeight", "imageFormat", "imageStride", "loadModel"}) {
        // Values no image could have, to show that the keys are copied as text without being
        // interpreted. The frame number is left out of the result, and modelFreq is added.
        frame.AddPara(key, std::string(key) + "-value");
    }
    frame.AddPara("frameNumber", "3");
    const Params expected = {{"imageWidth", "imageWidth-value"},   {"imageHeight", "imageHeight-value"},
                             {"imageFormat", "imageFormat-value"}, {"imageStride", "imageStride-value"},
                             {"loadModel", "loadModel-value"},     {"modelFreq", "High"}};
    EXPECT_EQ(node->ConvertAIConfig(frame).GetParas(), expected);
}

// The bus keeps the node's listener after the node is gone: later events are dropped.
TEST_F(PoseEstimationNodeTest, EventsAfterTheNodeIsGoneAreDropped)
{
    auto node = CreateNode();
    Script().HoldAnswers();
    SendFrame(3, {kSmallCentred});
    ASSERT_TRUE(Script().WaitForRequests(1));
    // The node goes while one answer is held back. Neither that answer nor the later event for
    // frame 6 may reach it, so no delivery, announcement or second request follows.
    node.reset();
    Script().ReleaseAnswers();
    SendFrame(6, {kSmallCentred});
    DrainBus();
    EXPECT_EQ(Script().Requests().size(), 1u);
    EXPECT_TRUE(Script().Deliveries().empty());
    EXPECT_TRUE(done_->Events().empty());
}

// The host thread rewrites the frame parameters while the event worker sends frames and
// the answer thread files them: every frame is sent, answered and filed in order.
TEST_F(PoseEstimationNodeTest, ThreeThreadsShareTheNode)
{
    auto node = CreateNode();
    service_->AnswerByDefault({PoseWith({{13, PoseKeyPoint{98.0f, 98.0f}}})});
    constexpr uint32_t kFrames = 24;
    for (uint32_t i = 0; i < kFrames; ++i) {
        PoolFrame(3 * i);
    }
    std::atomic<bool> stop{false};
    std::thread host([&] {
        while (!stop) {
            SetFrame(*node, kWidth, kHeight, "0");
        }
    });
    for (uint32_t i = 0; i < kFrames; ++i) {
        // The bus is not drained between frames, so an event may already read the boxes of a later
        // frame. That is why the checks below cover numbers and order but not coordinates.
        StoreObjects(3 * i, {i % 2 == 0 ? kSmallCentred : kPersonC});
        PostObjectDetectionDone(3 * i);
    }
    // The outcome is kept and asserted only after the join. A failed assertion returns at once,
    // and destroying a thread that is still joinable would end the whole test program.
    const bool allDone = done_->WaitFor(kFrames);
    stop = true;
    host.join();
    ASSERT_TRUE(allDone);
    const auto stored = StoredPoses();
    ASSERT_EQ(stored.size(), kFrames);
    for (uint32_t i = 0; i < kFrames; ++i) {
        EXPECT_EQ(stored[i].frameNumber, 3 * i);
        EXPECT_EQ(done_->FrameNumbers()[i], std::to_string(3 * i));
        ASSERT_EQ(stored[i].result.size(), 1u);
    }
    // Neither the answers nor the announcements may run on the thread that posts the events;
    // otherwise the test would not exercise the locking between them.
    for (const auto& delivery : Script().Deliveries()) {
        EXPECT_NE(delivery.thread, std::this_thread::get_id());
    }
    EXPECT_NE(done_->Events()[0].thread, std::this_thread::get_id());
}

}  // namespace

// The shared suites live in norvi::testing, where their instantiations must be.
namespace testing {
// The contract class is the only link between the shared suites and this node; the registration
// and init tests themselves are written once for all nodes that supply such a class.
INSTANTIATE_TYPED_TEST_SUITE_P(PoseEstimation, NodeRegistrationTest, PoseEstimationContract);
INSTANTIATE_TYPED_TEST_SUITE_P(PoseEstimation, NodeInitTest, PoseEstimationContract);
}  // namespace testing
}  // namespace norvi
