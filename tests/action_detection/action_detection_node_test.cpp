/*
 * Drives OdxActionDetectionAlgo from stored poses to a stored action. A test stores poses by frame
 * number, queues what the scripted service replies, then posts the pose event or calls the node
 * directly, and checks the tensor sent, the action stored and the done events. Much of it is about
 * the frame numbers still outstanding, because answers are paired with them. Expected answers and
 * events are waited for, and the bus is drained before a test claims that nothing came.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "action_detection_test_support.h"
#include "algos/action_detection/odx_action_detection_listener.h"
#include "common/odx_common_proxy_mgr.h"
#include "statinfo/odx_stat_stores.h"
#include "support/node_contract_test.h"

namespace norvi {
namespace {

using model_services::ActionCandidate;
using testing::PersonWithTrunk;
using testing::PosedataPose;
using testing::StoredActions;
using Params = std::map<std::string, std::string>;

constexpr size_t kHead = PoseEstimationResult::head;

// The second argument of PersonWithTrunk comes back as the x of the head. Giving each person
// another value there lets these twelve numbers tell who fills which place of the sequence.
std::vector<float> HeadMarks(const std::vector<uint8_t>& posedata)
{
    std::vector<float> marks;
    for (size_t i = 0; i < 12; ++i) {
        marks.push_back(PosedataPose(posedata, i)[kHead].x);
    }
    return marks;
}

class ActionDetectionNodeTest : public testing::ActionDetectionTest {
protected:
    // Calls the node directly instead of posting to the bus, so that the test sees the return
    // value.
    int32_t HandleFrame(OdxActionDetectionAlgo& node, uint32_t frameNumber)
    {
        AIContext event;
        event.AddPara("frameNumber", std::to_string(frameNumber));
        return node.HandleEvent(event);
    }
};

// Tells the shared typed suites which node they test and how to take away what it works with. The
// members are public because the suites use them from outside.
class ActionDetectionContract : public testing::ActionDetectionTest {
public:
    using Node = OdxActionDetectionAlgo;
    static constexpr const char* kName = "OdxActionDetectionAlgo";
    static constexpr const char* kCreationLine = nullptr;
    static constexpr bool kSecondInitSucceeds = true;

    using testing::ActionDetectionTest::Script;

    void RemoveClientContext()
    {
        // The fixture's own handle goes as well as the manager's entry, so that the fixture is not
        // what keeps the proxy alive.
        proxy_.reset();
        OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
    }
    void RemoveService() { service_.reset(); }
    std::vector<testing::NodeInitCase> InitCases() { return testing::ModelClientInitCases(this, 4); }
};

TEST_F(ActionDetectionNodeTest, ProcessAndSetListenerOnlyCheckTheClient)
{
    // The node comes straight from the factory because the first half needs one on which Init has
    // not run: both calls must then return 1 and log the same error.
    auto node = std::dynamic_pointer_cast<OdxActionDetectionAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxActionDetectionAlgo"));
    AIContext context;
    AITensorVec inputs{testing::MakeTensor(8)};
    AITensorVec outputs;
    EXPECT_EQ(node->SetListener(std::make_shared<testing::RecordingListener>()), 1);
    EXPECT_EQ(node->Process(context, inputs, outputs, 100), 1);
    EXPECT_EQ(log_->Count(3, kTag, "Algo is not inited."), 2u);

    ASSERT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
    // With poses stored, the empty request list below shows that Process itself sends nothing, not
    // that there was nothing to send.
    StorePoses(3, {PersonWithTrunk(0.25f, 0.5f)});
    EXPECT_EQ(node->SetListener(nullptr), 0);
    EXPECT_EQ(node->Process(context, inputs, outputs, 100), 0);
    EXPECT_TRUE(Script().Requests().empty()) << "requests only start on \"PEProcessDone\"";
}

// Five analysed frames so far: the oldest one's tallest person fills the seven places
// missing before the tallest person of each of the five.
TEST_F(ActionDetectionNodeTest, ShortHistoryIsPaddedWithTheTallestPersonOfTheOldestFrame)
{
    // In frame 0 the second person has the longer trunk (0.3 against 0.2), so its mark 0.02 fills
    // the 12 - 5 = 7 missing places and then the frame's own, eight in all. In frame 12 both
    // trunks are 0.1 and the first person, 0.07, is taken.
    auto node = CreateNode();
    StorePoses(0, {PersonWithTrunk(0.2f, 0.01f), PersonWithTrunk(0.3f, 0.02f)});
    StorePoses(3, {PersonWithTrunk(0.1f, 0.03f)});
    StorePoses(6, {PersonWithTrunk(0.15f, 0.04f), PersonWithTrunk(0.35f, 0.05f)});
    StorePoses(9, {PersonWithTrunk(0.2f, 0.06f)});
    StorePoses(12, {PersonWithTrunk(0.1f, 0.07f), PersonWithTrunk(0.1f, 0.08f)});
    PostPoseDone(12);
    ASSERT_TRUE(Script().WaitForRequests(1));
    const auto posedata = PosedataOf(0);
    ASSERT_EQ(posedata.size(), 2880u);
    EXPECT_EQ(HeadMarks(posedata),
              (std::vector<float>{0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.02f, 0.03f, 0.05f, 0.06f, 0.07f}))
        << "7 padding copies of 0.3, then one person per frame (the first of equals)";
}

TEST_F(ActionDetectionNodeTest, RequestCarriesTheSequenceAsPosedata)
{
    auto node = CreateNode();
    PoseEstimationResult pose = PersonWithTrunk(0.25f, 0.5f);
    // These coordinates are exact in binary, and so are the midpoints made of them, which is why
    // the checks below can ask for equality.
    pose.points[PoseEstimationResult::rightHip] = {0.25f, 0.5f};
    pose.points[PoseEstimationResult::leftHip] = {0.75f, 0.625f};
    pose.points[PoseEstimationResult::rightShoulder] = {0.375f, 0.25f};
    StorePoses(3, {pose});
    PostPoseDone(3);
    ASSERT_TRUE(Script().WaitForRequests(1));
    const auto request = Script().Requests()[0];
    EXPECT_EQ(request.context.GetParas(), (Params{{"imageWidth", "15"}, {"imageHeight", "12"}, {"modelFreq", "High"}}));
    EXPECT_EQ(request.outputSizes, std::vector<uint32_t>{120});
    EXPECT_EQ(request.timeout, 300);

    const auto posedata = PosedataOf(0);
    ASSERT_EQ(posedata.size(), 2880u);
    // A pose takes 15 points of two floats, 120 bytes, so the twelve poses end at byte 1440.
    EXPECT_EQ(std::vector<uint8_t>(posedata.begin() + 1440, posedata.end()), std::vector<uint8_t>(1440, 0))
        << "the second half stays zero";
    // The only frame stored supplies both the eleven padding poses and the last one, so all twelve
    // must be alike.
    for (size_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const auto points = PosedataPose(posedata, i);
        for (int k = 0; k < kPoseKeyPointCount; ++k) {
            EXPECT_EQ(points[static_cast<size_t>(k)].x, pose.points[k].x);
            EXPECT_EQ(points[static_cast<size_t>(k)].y, pose.points[k].y);
        }
        // This point is not among the stored ones but worked out from the hips: (0.25 + 0.75) / 2
        // = 0.5 and (0.5 + 0.625) / 2 = 0.5625.
        EXPECT_EQ(points[14].x, 0.5f) << "floats 28 and 29: the middle of the hips";
        EXPECT_EQ(points[14].y, 0.5625f);
    }
}

// The twelve most recent frames; a frame without persons, and key points lost in a pose,
// take what the pose before had.
TEST_F(ActionDetectionNodeTest, LongHistoryTakesTheLatestTwelveAndFillsBlanks)
{
    auto node = CreateNode();
    // The head's x, the right wrist's y and the right hip's x depend on k, so a value found in the
    // tensor names its frame: a wrist y of 5/64 belongs to k = 4.
    auto poseOf = [](int k) {
        PoseEstimationResult pose = PersonWithTrunk(0.25f, static_cast<float>(k + 1) / 64.0f);
        pose.points[PoseEstimationResult::rightWrist] = {0.125f, static_cast<float>(k + 1) / 64.0f};
        pose.points[PoseEstimationResult::leftElbow] = {0.25f, 0.75f};
        pose.points[PoseEstimationResult::leftAnkle] = {0.5f, 0.875f};
        pose.points[PoseEstimationResult::rightHip] = {0.25f + static_cast<float>(k) / 64.0f, 0.5f};
        return pose;
    };
    // Fourteen frames, numbered 0 to 39 in steps of 3, are two more than the sequence holds, so k
    // = 0 and k = 1 must drop out.
    for (int k = 0; k < 14; ++k) {
        std::vector<PoseEstimationResult> persons{poseOf(k)};
        if (k == 9) {
            persons.clear();  // nobody found in frame 27
        }
        if (k == 5) {
            persons[0].points[PoseEstimationResult::rightWrist] = {0.0f, 0.0f};
        }
        if (k == 6) {
            persons[0].points[PoseEstimationResult::leftElbow] = {0.0f, 0.6875f};  // only x lost: kept
        }
        // These are the two oldest frames that stay in the sequence. The frame before them, k = 1,
        // has the ankle but is dropped.
        if (k == 2 || k == 3) {
            persons[0].points[PoseEstimationResult::leftAnkle] = {0.0f, 0.0f};
        }
        StorePoses(static_cast<uint32_t>(3 * k), persons);
    }
    PostPoseDone(39);
    ASSERT_TRUE(Script().WaitForRequests(1));
    const auto posedata = PosedataOf(0);
    ASSERT_EQ(posedata.size(), 2880u);
    // Pose i is frame element k = i + 2.
    EXPECT_EQ(HeadMarks(posedata),
              (std::vector<float>{3 / 64.0f, 4 / 64.0f, 5 / 64.0f, 6 / 64.0f, 7 / 64.0f, 8 / 64.0f, 9 / 64.0f,
                                  9 / 64.0f, 11 / 64.0f, 12 / 64.0f, 13 / 64.0f, 14 / 64.0f}));
    // Pose 7 is the frame without persons (k = 9) and pose 6 the one before it (k = 8), which is
    // why 9/64 appears twice among the marks.
    const auto empty = PosedataPose(posedata, 7);
    const auto before = PosedataPose(posedata, 6);
    for (size_t k = 0; k < 15; ++k) {
        EXPECT_EQ(empty[k].x, before[k].x) << "the empty frame is the pose before, point " << k;
        EXPECT_EQ(empty[k].y, before[k].y) << "the empty frame is the pose before, point " << k;
    }
    // The midpoint has to be taken after the blanks are filled, or a frame without persons would
    // have no hips to take it from. Here it is (0.375 + 0.625) / 2 = 0.5, with the right hip of k
    // = 8.
    EXPECT_EQ(PosedataPose(posedata, 7)[14].x, (0.25f + 8 / 64.0f + 0.625f) * 0.5f) << "midpoint of the filled hips";

    EXPECT_EQ(PosedataPose(posedata, 3)[PoseEstimationResult::rightWrist].y, 5 / 64.0f) << "lost in 3, from 2";
    // A point counts as lost here only when both coordinates are 0. With y at 0.6875 the pair
    // stays as it is, and the 0.25 of the pose before is not copied into x.
    EXPECT_EQ(PosedataPose(posedata, 4)[PoseEstimationResult::leftElbow].x, 0.0f);
    EXPECT_EQ(PosedataPose(posedata, 4)[PoseEstimationResult::leftElbow].y, 0.6875f);
    // Filling looks only at the twelve poses chosen, so the ankle seen in the dropped frame k = 1
    // is not carried in.
    for (size_t i : {0u, 1u}) {
        EXPECT_EQ(PosedataPose(posedata, i)[PoseEstimationResult::leftAnkle].x, 0.0f) << "nothing before pose 0";
        EXPECT_EQ(PosedataPose(posedata, i)[PoseEstimationResult::leftAnkle].y, 0.0f);
    }
    EXPECT_EQ(PosedataPose(posedata, 2)[PoseEstimationResult::leftAnkle].y, 0.875f);
}

TEST_F(ActionDetectionNodeTest, SequenceHelpers)
{
    struct HeightCase {
        const char* what;
        PoseEstimationResult pose;
        float height;
    };
    // The hips have their middle at (0.5, 0.5), which lies 0.3 across and 0.4 down from the neck,
    // so the height is 0.5.
    PoseEstimationResult pose{};
    pose.points[PoseEstimationResult::neck] = {0.2f, 0.1f};
    pose.points[PoseEstimationResult::rightHip] = {0.4f, 0.5f};
    pose.points[PoseEstimationResult::leftHip] = {0.6f, 0.5f};
    // `pose` is captured by value and copied again for each call, so a case differs from the first
    // in just one point.
    auto without = [pose](int k, PosePoint point) {
        PoseEstimationResult changed = pose;
        changed.points[k] = point;
        return changed;
    };
    const HeightCase heights[] = {
        {"3-4-5", pose, 0.5f},
        {"no neck", without(PoseEstimationResult::neck, {0.0f, 0.0f}), 0.0f},
        {"neck x lost", without(PoseEstimationResult::neck, {0.0f, 0.1f}), 0.0f},
        {"right hip y lost", without(PoseEstimationResult::rightHip, {0.4f, 0.0f}), 0.0f},
        {"no left hip", without(PoseEstimationResult::leftHip, {0.0f, 0.0f}), 0.0f},
    };
    // For the height a single coordinate of 0 is enough to lose a point and give 0, unlike the
    // filling of blanks, where both must be 0.
    for (const auto& c : heights) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(OdxActionDetectionAlgo::GetPoseHeight(c.pose), c.height);
    }

    // Both failing calls share this vector, so the check that it is empty covers them together.
    std::vector<PoseEstimationResult> sequence;
    EXPECT_EQ(OdxActionDetectionAlgo::FillUpPoseShortage(sequence, {}), 1);
    EXPECT_TRUE(log_->Contains(2, kTag, "poseEstimationInfoVec is empty."));
    EXPECT_EQ(OdxActionDetectionAlgo::FillUpPoseShortage(sequence, {PoseEstimationInfo{0, {}}}), 1);
    EXPECT_TRUE(log_->Contains(2, kTag, "poseFront.result is empty."));
    EXPECT_TRUE(sequence.empty());
    // A trunk of 0 loses against any real one.
    const PoseEstimationResult first = PersonWithTrunk(0.0f, 0.25f);
    ASSERT_EQ(OdxActionDetectionAlgo::FillUpPoseShortage(sequence, {PoseEstimationInfo{0, {first, pose}}}), 0);
    // One frame leaves 12 - 1 = 11 places to pad. The helper adds only the padding, not the
    // frame's own person.
    ASSERT_EQ(sequence.size(), 11u);
    EXPECT_EQ(sequence[10].points[PoseEstimationResult::neck].x, 0.2f) << "the one with a trunk is taller";
}

// A key point lost for several poses in a row carries the last one seen.
TEST_F(ActionDetectionNodeTest, BlanksCarryThePointAcrossSeveralPoses)
{
    std::vector<PoseEstimationResult> sequence(4);
    sequence[0].points[PoseEstimationResult::leftWrist] = {0.25f, 0.75f};
    sequence[3].points[PoseEstimationResult::leftWrist] = {0.5f, 0.5f};
    sequence[0].points[PoseEstimationResult::head] = {0.0f, 0.0f};
    // One coordinate other than 0 makes the point count as seen, so it is kept here and carried
    // into pose 3 with its y of 0.
    sequence[2].points[PoseEstimationResult::head] = {0.125f, 0.0f};
    OdxActionDetectionAlgo::FillUpPoseBlank(sequence);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(sequence[i].points[PoseEstimationResult::leftWrist].x, 0.25f) << i;
        EXPECT_EQ(sequence[i].points[PoseEstimationResult::leftWrist].y, 0.75f) << i;
    }
    EXPECT_EQ(sequence[3].points[PoseEstimationResult::leftWrist].x, 0.5f) << "found again: its own";
    EXPECT_EQ(sequence[1].points[PoseEstimationResult::head].x, 0.0f) << "nothing seen yet";
    EXPECT_EQ(sequence[2].points[PoseEstimationResult::head].x, 0.125f);
    EXPECT_EQ(sequence[3].points[PoseEstimationResult::head].x, 0.125f);
}

TEST_F(ActionDetectionNodeTest, FirstPairIsStoredAndAnnounced)
{
    // The lines with the pairs are logged at level 0, so the tag's level is lowered for the checks
    // on them.
    AI_Log_SetLevel(kTag, 0);
    auto node = CreateNode();
    StorePoses(6, {PersonWithTrunk(0.25f, 0.5f)});
    service_->Answer({ActionCandidate{1, 0.8f}, ActionCandidate{3, 0.125f}});
    PostPoseDone(6);
    ASSERT_TRUE(done_->WaitFor(1));
    const auto stored = StoredActions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].frameNumber, 6u);
    EXPECT_EQ(stored[0].result.actionType, 1);
    EXPECT_EQ(stored[0].result.confidence, 0.8f);
    EXPECT_EQ(done_->FrameNumbers(), std::vector<std::string>{"6"});
    EXPECT_TRUE(log_->Contains(0, kTag, "Action type: 1, confidence: 0.800000."));
    EXPECT_TRUE(log_->Contains(0, kTag, "Action type: 3, confidence: 0.125000."));
    // The answer of 120 bytes holds 15 pairs of 8 bytes. Two were given, which leaves 13 that read
    // as zero; only the first pair is stored.
    EXPECT_EQ(log_->Count(0, kTag, "Action type: 0, confidence: 0.000000."), 13u) << "all fifteen pairs are logged";
}

TEST_F(ActionDetectionNodeTest, MalformedAnswerStoresClassZero)
{
    auto node = CreateNode();
    StorePoses(3, {PersonWithTrunk(0.25f, 0.5f)});
    // The reply writes a type of 4 with a confidence that is not a number and still returns 0, so
    // the fault can be noticed only while decoding.
    Script().Queue(model_services::ModelReply::Answer([](const AITensorVec& outputs) {
        auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(outputs.at(0));
        const int32_t actionType = 4;
        const float confidence = std::numeric_limits<float>::quiet_NaN();
        std::memcpy(tensor->GetBuffer(), &actionType, 4);
        std::memcpy(static_cast<uint8_t*>(tensor->GetBuffer()) + 4, &confidence, 4);
        return 0;
    }));
    PostPoseDone(3);
    ASSERT_TRUE(done_->WaitFor(1));
    const auto stored = StoredActions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].frameNumber, 3u);
    // The listener leaves the result untouched when the confidence is not finite, so the zeros it
    // started from are stored and not the 4. The frame is stored and announced all the same.
    EXPECT_EQ(stored[0].result.actionType, 0);
    EXPECT_EQ(stored[0].result.confidence, 0.0f);
    EXPECT_EQ(done_->FrameNumbers(), std::vector<std::string>{"3"});
}

TEST_F(ActionDetectionNodeTest, AnswerWithoutARequestIsIgnored)
{
    AI_Log_SetLevel(kTag, 0);
    auto node = CreateNode();
    // A second listener on the same node delivers an answer for which no request was sent, so
    // there is no frame number to pair it with.
    ActionDetectionListener listener(node.get());
    listener.OnProcessDone(AIContext(), 0, {testing::MakeTensor(120)});
    EXPECT_TRUE(log_->Contains(0, kTag, "mFrameNumbers_ empty."));
    // An event still on its way would escape the check that there is none, so the bus is emptied
    // first.
    DrainBus();
    EXPECT_TRUE(done_->Events().empty());
    EXPECT_TRUE(StoredActions().empty());
}

TEST_F(ActionDetectionNodeTest, FailedAnswerIsStillAnnounced)
{
    auto node = CreateNode();
    StorePoses(3, {PersonWithTrunk(0.25f, 0.5f)});
    // A failed answer still uses up its frame number: the done event goes out for frame 3, but no
    // action is stored.
    service_->Fail(4);
    PostPoseDone(3);
    ASSERT_TRUE(done_->WaitFor(1));
    EXPECT_TRUE(log_->Contains(3, kTag, "Frame 3 process not success."));
    EXPECT_EQ(done_->FrameNumbers(), std::vector<std::string>{"3"});
    EXPECT_TRUE(StoredActions().empty());
}

TEST_F(ActionDetectionNodeTest, FramesWithoutAnInputAreAnnouncedWithoutARequest)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        int level;
        const char* message;
    } cases[] = {
        {"no pose yet", [] {}, 2, "Pose Info is empty."},
        {"short history, nobody in its oldest frame",
         [this] {
             StorePoses(0, {});
             StorePoses(3, {PersonWithTrunk(0.25f, 0.5f)});
         },
         2, "poseFront.result is empty."},
        {"no tensor",
         [this] {
             StorePoses(3, {PersonWithTrunk(0.25f, 0.5f)});
             // The hook refuses tensors of whatever name, so the poses are fine and only the input
             // cannot be made.
             AITensorFactory::GetInstance()->SetFailureHook([](const std::string&) { return true; });
         },
         3, "posedata is nullptr."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a store and a log without traces of the one before, so the fixture is
        // taken down and set up again by hand. The node of the previous round is already gone by
        // then, as it lives inside the loop body.
        TearDown();
        SetUp();
        auto node = CreateNode();
        c.arrange();
        EXPECT_EQ(HandleFrame(*node, 3), 1);
        // The factory is shared by the whole process. The hook is removed before the ASSERT below,
        // which could leave the test early and pass the failure on to later tests.
        AITensorFactory::GetInstance()->SetFailureHook(nullptr);
        EXPECT_TRUE(log_->Contains(c.level, kTag, c.message));
        EXPECT_TRUE(log_->Contains(2, kTag, "Get input tensor fail."));
        ASSERT_TRUE(done_->WaitFor(1));
        EXPECT_EQ(done_->FrameNumbers(), std::vector<std::string>{"3"});
        EXPECT_TRUE(Script().Requests().empty());
        EXPECT_TRUE(node->OutstandingFrameNumbers().empty());
    }
}

TEST_F(ActionDetectionNodeTest, RefusalWithOneIsNotAnnounced)
{
    // A refusal with 1 takes the frame number back and returns 1, but unlike a missing input or a
    // failed answer it sends no done event.
    auto node = CreateNode();
    StorePoses(3, {PersonWithTrunk(0.25f, 0.5f)});
    service_->Refuse(1);
    PostPoseDone(3);
    ASSERT_TRUE(Script().WaitForRequests(1));
    DrainBus();
    EXPECT_TRUE(log_->Contains(3, kTag, "Process fail."));
    EXPECT_TRUE(node->OutstandingFrameNumbers().empty());
    EXPECT_TRUE(done_->Events().empty());

    service_->Refuse(1);
    EXPECT_EQ(HandleFrame(*node, 3), 1);
    // Only the code 1 is treated as a refusal. With 2 the node returns 0, logs nothing and keeps
    // frame 6 outstanding, so the two error lines counted below come from the two refusals with 1.
    service_->Refuse(2);
    EXPECT_EQ(HandleFrame(*node, 6), 0) << "any other code counts as sent";
    EXPECT_EQ(node->OutstandingFrameNumbers(), std::vector<uint32_t>{6}) << "and waits for an answer";
    EXPECT_EQ(log_->Count(3, kTag, "Process fail."), 2u);
}

// With requests outstanding, a refused request and one without input remove only their
// own frame numbers: the answers still land on the frames they belong to.
TEST_F(ActionDetectionNodeTest, RefusalsKeepThePairingOfOutstandingAnswers)
{
    auto node = CreateNode();
    // Holding the answers back keeps frame 3 outstanding while frames 6 and 9 come and go, which
    // is the situation the pairing must survive.
    Script().HoldAnswers();
    // The replies are used up in the order of the requests: frame 3 gets the first answer, frame 6
    // the refusal and frame 12 the second answer. Frame 9 sends no request and so takes none.
    service_->Answer({ActionCandidate{1, 0.8f}});
    service_->Refuse(1);
    service_->Answer({ActionCandidate{2, 0.625f}});
    // The poses of frame 0 serve the requests for frames 3 and 6, since the node works on the
    // stored history and needs no poses under the number it is called with.
    StorePoses(0, {PersonWithTrunk(0.25f, 0.5f)});
    EXPECT_EQ(HandleFrame(*node, 3), 0);
    EXPECT_EQ(HandleFrame(*node, 6), 1);
    // An empty store leaves frame 9 without an input, so it is announced at once, ahead of the
    // older frame 3.
    PoseEstimationStore::GetInstance().Clear();
    EXPECT_EQ(HandleFrame(*node, 9), 1);
    StorePoses(9, {PersonWithTrunk(0.25f, 0.5f)});
    EXPECT_EQ(HandleFrame(*node, 12), 0);
    EXPECT_EQ(node->OutstandingFrameNumbers(), (std::vector<uint32_t>{3, 12}));
    ASSERT_TRUE(done_->WaitFor(1));
    EXPECT_EQ(done_->FrameNumbers(), std::vector<std::string>{"9"}) << "the frame without input, at once";

    Script().ReleaseAnswers();
    ASSERT_TRUE(done_->WaitFor(3));
    EXPECT_EQ(done_->FrameNumbers(), (std::vector<std::string>{"9", "3", "12"}));
    // Had the number 6 or 9 stayed in the list, the second answer would have been stored under it
    // instead of under 12.
    const auto stored = StoredActions();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].frameNumber, 3u);
    EXPECT_EQ(stored[0].result.actionType, 1);
    EXPECT_EQ(stored[0].result.confidence, 0.8f);
    EXPECT_EQ(stored[1].frameNumber, 12u);
    EXPECT_EQ(stored[1].result.actionType, 2);
    EXPECT_EQ(stored[1].result.confidence, 0.625f);
}

TEST_F(ActionDetectionNodeTest, EventsAfterTheNodeIsGoneAreDropped)
{
    auto node = CreateNode();
    StorePoses(3, {PersonWithTrunk(0.25f, 0.5f)});
    // The poses are already stored, so a node that still received the event would send a request.
    // The checks below therefore show that the event no longer reaches one.
    node.reset();
    PostPoseDone(3);
    DrainBus();
    EXPECT_TRUE(Script().Requests().empty());
    EXPECT_TRUE(done_->Events().empty());
}

}  // namespace

// The shared suites live in norvi::testing, where their instantiations must be.
namespace testing {
INSTANTIATE_TYPED_TEST_SUITE_P(ActionDetection, NodeRegistrationTest, ActionDetectionContract);
INSTANTIATE_TYPED_TEST_SUITE_P(ActionDetection, NodeInitTest, ActionDetectionContract);
}  // namespace testing
}  // namespace norvi
