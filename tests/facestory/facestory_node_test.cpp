/*
 * Checks the face node from creation to destruction: initialisation and its failures, the request
 * built for each frame, and the pairing of answers with frames. The node sends a frame to a
 * scripted service and keeps its number in a queue of outstanding frames; an answer takes its
 * frame number from that queue, so a number left behind by a refused frame would shift the answers
 * that follow. Tests hold and release answers to fix the order of events, and look at the queue,
 * the recorded requests, the log and the face history. Frames are accepted only after a successful
 * Init.
 */
#include <gtest/gtest.h>

#include "common/odx_common_proxy_mgr.h"
#include "facestory_test_support.h"
#include "model_services/scripted_model_service.h"
#include "statinfo/odx_stat_stores.h"
#include "support/node_contract_test.h"

namespace norvi {
namespace {

using model_services::FaceDescription;
using model_services::FaceStoryAnswer;
using Params = std::map<std::string, std::string>;
using testing::StoredFaces;

// One face per score, in the given order. Giving answers different numbers of faces lets a test
// tell which answer was filed under which frame.
FaceStoryAnswer FacesScored(std::initializer_list<float> scores)
{
    FaceStoryAnswer faces;
    for (float score : scores) {
        FaceDescription face;
        face.score = score;
        faces.push_back(face);
    }
    return faces;
}

std::vector<float> Scores(const FaceStoryInfo& info)
{
    std::vector<float> scores;
    for (const auto& face : info.result) {
        scores.push_back(face.score);
    }
    return scores;
}

class FaceStoryNodeTest : public testing::FaceStoryTest {};

// The type argument for the shared registration suite instantiated at the end. The name and tag
// are static, so they can be read from the type without an object.
class FaceStoryContract : public testing::FaceStoryTest {
public:
    using Node = OdxFaceStoryAlgo;
    static constexpr const char* kName = "OdxFaceStoryAlgo";
    static constexpr const char* kTag = kNodeTag;
    static constexpr const char* kCreationLine = nullptr;
};

TEST_F(FaceStoryNodeTest, SecondInitKeepsTheFirstClient)
{
    auto script = faces_->SharedScript();
    int created = 0;
    // Replaces the provider under the same service name with one that counts the clients it makes.
    // It must be in place before CreateNode, which already creates the client; the shared script
    // keeps Script() seeing the requests.
    AIClientFactory::Instance()->RegisterServiceProvider(
        "AIEngineFaceStoryV2", [&]() -> std::shared_ptr<IAIServiceClient> {
            ++created;
            return model_services::ScriptedModelService::Create(script);
        });
    auto node = CreateNode();
    EXPECT_EQ(node->GetStatus(), ALGO_READY);
    EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
    EXPECT_TRUE(log_->Contains(2, kNodeTag, "Algo has inited."));
    EXPECT_EQ(created, 1);
    EXPECT_EQ(SendFrame(*node, 3), 0);
    EXPECT_EQ(Script().Requests().size(), 1u);
}

// The log line tells the causes apart, since Init returns 1 for each of them.
TEST_F(FaceStoryNodeTest, InitFailuresLeaveTheNodeNotReady)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* message;
    } cases[] = {
        {"no service", [this] { faces_.reset(); }, "Init failed."},
        {"client init fails", [this] { Script().SetInitResult(1); }, "Init failed."},
        {"listener refused", [this] { Script().SetSetListenerResult(1); }, "Set listener failed."},
        {"no client context",
         [this] {
             // The fixture's own reference is dropped as well as the manager's entry, so that
             // nothing in the fixture keeps the client context alive.
             proxy_.reset();
             OdxCommonProxyMgr::GetInstance().RemoveCommonProxy(kClientId);
         },
         "commonProxy_ is nullptr."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a rebuilt fixture. The test framework has already called SetUp
        // once, so the loop tears down first, and the last SetUp is left for the framework's own
        // TearDown. The arrange functions capture only this, and therefore act on the rebuilt
        // members.
        TearDown();
        SetUp();
        c.arrange();
        // The node comes straight from the factory, because Init has to be called here to see its
        // result.
        auto node = std::dynamic_pointer_cast<OdxFaceStoryAlgo>(
            AINNNodeFactory::GetInstance()->CreateNNNode("OdxFaceStoryAlgo"));
        EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 1);
        EXPECT_TRUE(log_->Contains(3, kNodeTag, c.message));
        EXPECT_EQ(node->GetStatus(), ALGO_NOT_READY);
        // The client stays: a second Init reports success, frames are still refused.
        EXPECT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
        EXPECT_EQ(SendFrame(*node, 3), 1);
        EXPECT_TRUE(log_->Contains(2, kNodeTag, "Algo status is not ready, process skip. Current status: 0."));
        // A frame refused for the status must not enter the queue, where no answer would ever take
        // it out.
        EXPECT_TRUE(node->OutstandingFrameNumbers().empty());
    }
}

TEST_F(FaceStoryNodeTest, CallsBeforeInitAreRefused)
{
    auto node =
        std::dynamic_pointer_cast<OdxFaceStoryAlgo>(AINNNodeFactory::GetInstance()->CreateNNNode("OdxFaceStoryAlgo"));
    EXPECT_EQ(node->SetListener(host_), 1);
    EXPECT_EQ(SendFrame(*node, 3), 1);
    // One line for SetListener and one for the frame.
    EXPECT_EQ(log_->Count(3, kNodeTag, "Algo is not inited."), 2u);
    EXPECT_TRUE(Script().Requests().empty());
}

TEST_F(FaceStoryNodeTest, FrameWithoutInputQueuesNothing)
{
    // At the usual level a missing "FrameNumber: 5." line might only mean that it was filtered
    // out. Lowering the level makes its absence proof that the frame was turned away before that
    // step.
    AI_Log_SetLevel(kNodeTag, 0);
    auto node = CreateNode();
    AIContext context;
    context.AddPara("frameNumber", "5");
    AITensorVec outputs;
    for (AITensorVec inputs : {AITensorVec{}, AITensorVec{nullptr}}) {
        EXPECT_EQ(node->Process(context, inputs, outputs, 100), 1);
    }
    EXPECT_EQ(log_->Count(3, kNodeTag, "Input is empty."), 2u);
    EXPECT_FALSE(log_->Contains(0, kNodeTag, "FrameNumber: 5."));
    EXPECT_TRUE(node->OutstandingFrameNumbers().empty());

    // If 5 had stayed in the queue, this answer would be filed under 5 instead of 6.
    faces_->Answer(FacesScored({0.5f}));
    ASSERT_EQ(SendFrame(*node, 6), 0);
    ASSERT_TRUE(WaitForAnswers(1));
    ASSERT_EQ(StoredFaces().size(), 1u);
    EXPECT_EQ(StoredFaces()[0].frameNumber, 6u) << "the answer belongs to the frame that was sent";
}

// Only the first of the two inputs is sent on. Width 8 and height 4 come from that tensor's
// dimensions, as the context holds just a frame number, and the output buffer is sized for a full
// answer of ten records whatever the frame shows.
TEST_F(FaceStoryNodeTest, RequestCarriesTheFirstInputAndAFaceBuffer)
{
    AI_Log_SetLevel(kNodeTag, 0);
    auto node = CreateNode();
    AIContext context;
    context.AddPara("frameNumber", "9");
    AITensorVec inputs{testing::MakeTensor(48, 1, 3, 4, 8, 0x11), testing::MakeTensor(4, 1, 1, 1, 4, 0x22)};
    AITensorVec outputs;
    Script().HoldAnswers();  // the request stays outstanding until its answer is let through
    ASSERT_EQ(node->Process(context, inputs, outputs, 321), 0);
    EXPECT_TRUE(log_->Contains(0, kNodeTag, "FrameNumber: 9."));
    EXPECT_EQ(context.GetPara("imageWidth"), "8") << "the caller's context learns the input's size";
    EXPECT_EQ(context.GetPara("imageHeight"), "4");
    EXPECT_EQ(node->OutstandingFrameNumbers(), std::vector<uint32_t>{9});

    const auto request = Script().Requests().at(0);
    ASSERT_EQ(request.inputs.size(), 1u);
    EXPECT_EQ(request.inputs[0], std::vector<uint8_t>(48, 0x11));
    EXPECT_EQ(request.outputSizes, std::vector<uint32_t>{60044});
    EXPECT_EQ(request.timeout, 321);
}

// Process types 0 and 2 send the common keys and the image format, and drop loadModel. Type 1 adds
// the capture keys and passes loadModel on only when it is set: "1" appears in the request, while
// "0" and a missing key both leave it out. The format changes in one case: type 2 turns 0 into 11.
TEST_F(FaceStoryNodeTest, ModelContextFollowsTheProcessType)
{
    const Params common = {{"isFaceDetectection", "1"}, {"isFaceDirection", "0"}, {"imageWidth", "8"},
                           {"imageHeight", "4"},        {"imageStride", "8"},     {"modelFreq", "High"}};
    const Params capture = {{"imageRotation", "0"},
                            {"isFaceClassification", "0"},
                            {"isFaceLandmarkFull", "1"},
                            {"isFaceAttribute", "1"},
                            {"isFaceAngle", "1"},
                            {"isFaceAngleSmooth", "1"},
                            {"isFaceBboxSmooth", "0"},
                            {"isFaceAttrSmooth", "0"},
                            {"isFacePointSmooth", "0"},
                            {"isFaceTracking", "0"},
                            {"envLuma", "0"}};
    // Map insert keeps a key that is already there, so on a clash the base would win; the sets
    // joined here have no key in common.
    auto with = [](Params base, const Params& more) {
        base.insert(more.begin(), more.end());
        return base;
    };
    struct Case {
        int32_t processType;
        Params frameKeys;
        Params expected;
    } cases[] = {
        {2, {{"imageFormat", "0"}, {"loadModel", "1"}}, with(common, {{"imageFormat", "11"}})},
        {0, {{"imageFormat", "10"}, {"loadModel", "1"}}, with(common, {{"imageFormat", "10"}})},
        {1,
         {{"imageFormat", "0"}, {"loadModel", "1"}},
         with(with(common, capture), {{"imageFormat", "0"}, {"loadModel", "1"}})},
        {1, {{"imageFormat", "0"}, {"loadModel", "0"}}, with(with(common, capture), {{"imageFormat", "0"}})},
        {1, {{"imageFormat", "0"}}, with(with(common, capture), {{"imageFormat", "0"}})},
    };
    auto node = CreateNode();
    size_t sent = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("processType " + std::to_string(c.processType) + ", " + std::to_string(c.expected.size()) +
                     " keys");
        SetProcessType(c.processType);
        ASSERT_EQ(SendFrame(*node, 3, c.frameKeys), 0);
        ASSERT_TRUE(Script().WaitForRequests(++sent));
        // Comparing the whole map also catches keys that should not have been sent.
        EXPECT_EQ(Script().Requests().back().context.GetParas(), c.expected);
    }
}

TEST_F(FaceStoryNodeTest, ParseOdxContextReadsTheFiveKeys)
{
    auto node = CreateNode();
    struct Case {
        Params keys;
        OdxContextHolder expected;
    } cases[] = {
        {{}, {0, 0, 0, 0, false}},
        {{{"imageFrameNum", "12"},
          {"imageWidth", "1920"},
          {"imageHeight", "1080"},
          {"imageFormat", "10"},
          {"loadModel", "2"}},
         {12, 1920, 1080, 10, true}},
        {{{"imageWidth", "garbage"}, {"imageHeight", "-4"}, {"loadModel", "0"}}, {0, 0, -4, 0, false}},
        {{{"imageWidth", "99999999999"}, {"imageHeight", "-99999999999"}}, {0, INT32_MAX, INT32_MIN, 0, false}},
    };
    for (const auto& c : cases) {
        AIContext context = testing::FrameContextOf(c.keys);
        // The holder starts with values no case expects, so a field that ParseOdxContext leaves
        // unwritten shows up. Missing and unreadable numbers become 0, numbers out of range stop
        // at the int32 limits, -4 passes unchanged, and any nonzero loadModel such as "2" counts
        // as true.
        OdxContextHolder holder{7, 7, 7, 7, true};
        node->ParseOdxContext(context, holder);
        EXPECT_EQ(holder.imageFrameNum, c.expected.imageFrameNum);
        EXPECT_EQ(holder.imageWidth, c.expected.imageWidth);
        EXPECT_EQ(holder.imageHeight, c.expected.imageHeight);
        EXPECT_EQ(holder.imageFormat, c.expected.imageFormat);
        EXPECT_EQ(holder.loadModel, c.expected.loadModel);
    }
}

// The service's code comes back unchanged, and the frame's number is out of the queue by the time
// Process returns. Left there, it would be given to the answer of the next frame.
TEST_F(FaceStoryNodeTest, RefusedRequestLeavesTheQueueAsItWas)
{
    auto node = CreateNode();
    for (int32_t code : {1, 2, 9}) {
        SCOPED_TRACE(code);
        faces_->Refuse(code);
        EXPECT_EQ(SendFrame(*node, 3), code) << "the client's code comes back";
        EXPECT_TRUE(node->OutstandingFrameNumbers().empty());
    }
    EXPECT_EQ(log_->Count(3, kNodeTag, "Failed to process."), 3u);
}

// Two requests outstanding when a third is refused: each answer still lands on its own frame.
TEST_F(FaceStoryNodeTest, RefusalBetweenOutstandingRequestsKeepsPairing)
{
    auto node = CreateNode();
    Script().HoldAnswers();
    faces_->Answer(FacesScored({0.25f}));
    faces_->Answer(FacesScored({0.5f, 0.5f}));
    // The script is used up in order, so the refusal falls on the third frame, 9. Had 9 stayed in
    // the queue, the three faces meant for 12 would be stored under 9.
    faces_->Refuse(2);
    faces_->Answer(FacesScored({0.75f, 0.75f, 0.75f}));
    ASSERT_EQ(SendFrame(*node, 3), 0);
    ASSERT_EQ(SendFrame(*node, 6), 0);
    ASSERT_EQ(SendFrame(*node, 9), 2);
    ASSERT_EQ(SendFrame(*node, 12), 0);
    EXPECT_EQ(node->OutstandingFrameNumbers(), (std::vector<uint32_t>{3, 6, 12}));

    Script().ReleaseAnswers();
    ASSERT_TRUE(WaitForAnswers(3));
    const auto stored = StoredFaces();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0].frameNumber, 3u);
    EXPECT_EQ(Scores(stored[0]), (std::vector<float>{0.25f}));
    EXPECT_EQ(stored[1].frameNumber, 6u);
    EXPECT_EQ(Scores(stored[1]), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(stored[2].frameNumber, 12u);
    EXPECT_EQ(Scores(stored[2]), (std::vector<float>{0.75f, 0.75f, 0.75f}));
    EXPECT_TRUE(node->OutstandingFrameNumbers().empty());
}

TEST_F(FaceStoryNodeTest, OutputBufferThatCannotBeMadeStillSendsTheRequest)
{
    auto node = CreateNode();
    // With the factory failing, the node sends a null output slot, which the recorded request
    // shows as size 0. The missing buffer is logged but does not hold the request back.
    AITensorFactory::GetInstance()->SetFailureHook([](const std::string&) { return true; });
    faces_->Answer(FacesScored({0.5f}));
    ASSERT_EQ(SendFrame(*node, 3), 0);
    AITensorFactory::GetInstance()->SetFailureHook(nullptr);
    EXPECT_TRUE(log_->Contains(3, kNodeTag, "tensor is nullptr."));
    EXPECT_EQ(Script().Requests().at(0).outputSizes, std::vector<uint32_t>{0}) << "an empty output slot";

    // The service cannot write its answer and fails the request; the frame is still announced.
    ASSERT_TRUE(events_->WaitFor(1));
    EXPECT_TRUE(log_->Contains(2, kListenerTag, "Frame 3 process isn't success, status: 1."));
    EXPECT_EQ(events_->Events()[0].params.at("frameNumber"), "3");
    EXPECT_TRUE(StoredFaces().empty());
}

TEST_F(FaceStoryNodeTest, CreateNeuralNetworkBufferRefusesSizesOutOfReach)
{
    auto node = CreateNode();
    // The second argument divides the product of the dimensions: 1 * 3 * 4 * 8 = 96, and 96 / 2 =
    // 48 bytes. A divisor of 0 is refused below.
    auto tensor = std::dynamic_pointer_cast<AINeuralNetworkBuffer>(node->CreateNeuralNetworkBuffer({1, 3, 4, 8}, 2));
    ASSERT_NE(tensor, nullptr);
    EXPECT_EQ(tensor->GetSize(), 48u);
    EXPECT_EQ(tensor->GetChannel(), 3);
    EXPECT_EQ(tensor->GetHeight(), 4);
    EXPECT_EQ(tensor->GetWidth(), 8);

    EXPECT_EQ(node->CreateNeuralNetworkBuffer({1, 1, 1, 4}, 0), nullptr);
    // 65536^4 wraps to 0 in 64 bits: the product must be checked, not computed.
    EXPECT_EQ(node->CreateNeuralNetworkBuffer({65536, 65536, 65536, 65536}), nullptr);
    EXPECT_TRUE(log_->Contains(3, kNodeTag, "Tensor size 65536x65536x65536x65536 is too large."));
    // The product is 2^31, one more than a signed 32-bit integer holds, although it would still
    // fit in 32 unsigned bits.
    EXPECT_EQ(node->CreateNeuralNetworkBuffer({1, 1, 2, 1u << 30}), nullptr);
}

// The node goes while its request is still held, and the answer is released afterwards. The
// listener was made with a plain pointer to its node, so it must not be called any more: no
// delivery, no entry, no event.
TEST_F(FaceStoryNodeTest, DestroyingTheNodeDropsOutstandingAnswers)
{
    auto node = CreateNode();
    Script().HoldAnswers();
    faces_->Answer(FacesScored({0.5f}));
    ASSERT_EQ(SendFrame(*node, 3), 0);
    node.reset();
    Script().ReleaseAnswers();
    EXPECT_TRUE(Script().Deliveries().empty());
    EXPECT_TRUE(StoredFaces().empty());
    EXPECT_TRUE(events_->Events().empty());
}

// SetStatus takes effect on a node that was never initialised; it does not depend on Init.
TEST_F(FaceStoryNodeTest, StatusIsReadAndWritten)
{
    auto node =
        std::dynamic_pointer_cast<OdxFaceStoryAlgo>(AINNNodeFactory::GetInstance()->CreateNNNode("OdxFaceStoryAlgo"));
    EXPECT_EQ(node->GetStatus(), ALGO_NOT_READY);
    node->SetStatus(ALGO_READY);
    EXPECT_EQ(node->GetStatus(), ALGO_READY);
}

}  // namespace

// The shared suites live in norvi::testing, where their instantiations must be.
namespace testing {
INSTANTIATE_TYPED_TEST_SUITE_P(FaceStory, NodeRegistrationTest, FaceStoryContract);
// Its Init failures are checked with what they leave behind (not ready, frames refused) by
// FaceStoryNodeTest.InitFailuresLeaveTheNodeNotReady.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(NodeInitTest);
}  // namespace testing
}  // namespace norvi
