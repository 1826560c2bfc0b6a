#include <gtest/gtest.h>

#include <cstring>

#include "ondrix_constants.h"
#include "service_test_support.h"

namespace norvi {
namespace {

using testing::kServiceTag;
using Names = std::vector<std::string>;

using DispatchTest = testing::HostedServiceTest;

TEST_F(DispatchTest, NodeListsByFrame)
{
    const Names full = {"OdxSceneRecognitionAlgo", "OdxObjectDetectionAlgo", "OdxPoseEstimationAlgo",
                        "OdxActionDetectionAlgo",  "OdxFaceStoryAlgo",       "OdxSharpnessEstimationGlobal",
                        "OdxBestMomentAlgo"};
    const Names reduced = {"OdxObjectDetectionAlgo", "OdxSharpnessEstimationGlobal", "OdxBestMomentAlgo"};
    struct Case {
        const char* what;
        std::map<std::string, std::string> keys;
        Names expected;
    } cases[] = {
        {"people frame 6", {{"processType", "1"}, {"inputType", "1"}, {"frameNumber", "6"}}, full},
        {"people frame 0", {{"processType", "1"}, {"inputType", "1"}, {"frameNumber", "0"}}, full},
        {"people frame 4", {{"processType", "1"}, {"inputType", "1"}, {"frameNumber", "4"}}, reduced},
        {"pet frame 9",
         {{"processType", "1"}, {"inputType", "1"}, {"frameNumber", "9"}, {"BestMomentScene", "1"}},
         {"OdxObjectDetectionAlgo", "OdxPetLocationAlgo", "OdxPetAttributeAlgo", "OdxSharpnessEstimationGlobal",
          "OdxBestMomentAlgo"}},
        {"pet frame 10",
         {{"processType", "1"}, {"inputType", "1"}, {"frameNumber", "10"}, {"BestMomentScene", "1"}},
         reduced},
        // At the lower frequency the analyses of people sample every fourth frame; a pet
        // capture keeps every third.
        {"lower-frequency people frame 8",
         {{"processType", "1"}, {"inputType", "1"}, {"frameNumber", "8"}, {"usingLowerFreq", "1"}},
         full},
        {"lower-frequency people frame 6",
         {{"processType", "1"}, {"inputType", "1"}, {"frameNumber", "6"}, {"usingLowerFreq", "1"}},
         reduced},
        {"lower-frequency pet frame 9",
         {{"processType", "1"},
          {"inputType", "1"},
          {"frameNumber", "9"},
          {"BestMomentScene", "1"},
          {"usingLowerFreq", "1"}},
         {"OdxObjectDetectionAlgo", "OdxPetLocationAlgo", "OdxPetAttributeAlgo", "OdxSharpnessEstimationGlobal",
          "OdxBestMomentAlgo"}},
        {"cover image", {{"processType", "1"}, {"inputType", "1"}, {"isCoverImage", "1"}}, {"OdxObjectDetectionAlgo"}},
        {"photo", {{"processType", "0"}, {"inputType", "1"}}, {"OdxSceneRecognitionAlgo", "OdxFaceStoryAlgo"}},
        {"no inputType", {{"processType", "1"}, {"frameNumber", "4"}}, {"OdxFaceStoryAlgo", "OdxSceneRecognitionAlgo"}},
        // inputType is tested before processType: a photo with inputType 0 runs faces first.
        {"photo with inputType 0",
         {{"processType", "0"}, {"inputType", "0"}},
         {"OdxFaceStoryAlgo", "OdxSceneRecognitionAlgo"}},
        {"reflection removal", {{"processType", "2"}, {"inputType", "1"}}, {"OdxFaceStoryAlgo"}},
        {"other type", {{"processType", "7"}, {"inputType", "1"}}, {}},
    };
    for (const auto& c : cases) {
        journal_.Clear();
        auto keys = c.keys;
        keys["ClientId"] = "dispatch";
        keys["imageWidth"] = "4";
        keys["imageHeight"] = "4";
        EXPECT_EQ(ProcessFrame(*service_, keys), 0) << c.what;
        EXPECT_EQ(journal_.Entries(), c.expected) << c.what;
    }
}

TEST_F(DispatchTest, NegativeProcessTypesAreRefused)
{
    struct Case {
        const char* processType;
        const char* inputType;  // 0 would run faces and scenes whatever the process type
    } cases[] = {{"-1", "1"}, {"-1", "0"}, {"-2147483648", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.processType) + ", inputType " + c.inputType);
        journal_.Clear();
        log_->Clear();
        EXPECT_EQ(ProcessFrame(*service_,
                               {{"ClientId", "dispatch"}, {"processType", c.processType}, {"inputType", c.inputType}}),
                  1);
        EXPECT_TRUE(journal_.Entries().empty());
        EXPECT_EQ(log_->Count(3, kServiceTag,
                              std::string("processType ") + c.processType + " is not a process type, frame refused."),
                  1u);
    }
    // Other unknown types keep running nothing, and are taken.
    EXPECT_EQ(ProcessFrame(*service_, {{"ClientId", "dispatch"}, {"processType", "7"}, {"inputType", "1"}}), 0);
}

TEST_F(DispatchTest, NodesOutsideTheLibraryAreReportedMissing)
{
    ASSERT_EQ(ProcessFrame(*service_, {{"ClientId", "x"}, {"processType", "2"}, {"inputType", "1"}}), 0);
    EXPECT_TRUE(log_->Contains(2, "OndrixService", "Algo create failed, name is OdxReflectionRemovalAlgo."));
    EXPECT_TRUE(log_->Contains(2, kServiceTag, "Cannot find algo, name is OdxReflectionRemovalAlgo."));
    EXPECT_EQ(journal_.Entries(), Names{"OdxFaceStoryAlgo"});

    testing::CallJournal journal;
    testing::ScopedFakeNodes removal({ODX_REMOVE_PERSON_ALGO}, &journal);
    ASSERT_EQ(ProcessFrame(*service_, {{"ClientId", "x"}, {"processType", "3"}, {"inputType", "1"}}), 0);
    EXPECT_EQ(journal.Entries(), Names{"OdxRemovePersonAlgo"}) << "created on demand by name";
}

TEST_F(DispatchTest, FailingNodeDoesNotStopTheOthers)
{
    testing::ScopedFakeNodes failing({ODX_SCENE_RECOGNITION_ALGO}, &journal_,
                                     [](testing::FakeNode& node) { node.processResult = 1; });
    ASSERT_EQ(ProcessFrame(*service_, {{"ClientId", "x"}, {"processType", "0"}, {"inputType", "1"}}), 0);
    EXPECT_TRUE(log_->Contains(2, kServiceTag, "Algo process failed, name is OdxSceneRecognitionAlgo."));
    EXPECT_EQ(journal_.Entries(), (Names{"OdxSceneRecognitionAlgo", "OdxFaceStoryAlgo"}));
}

// The dispatch reports whether every node of the path took the frame; the host is told 0
// either way, since the frame is taken for the others.
TEST_F(DispatchTest, DispatchReportsANodeThatDidNotTakeTheFrame)
{
    const std::string notEvery = "Not every analysis took the frame, the others go on.";
    struct Case {
        const char* what;
        int32_t sceneResult;
        bool allTook;
    } cases[] = {
        {"every node takes it", 0, true},
        {"scene recognition refuses it", 1, false},
        {"scene recognition answers another code", 7, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        const int32_t sceneResult = c.sceneResult;
        testing::ScopedFakeNodes scene({ODX_SCENE_RECOGNITION_ALGO}, &journal_,
                                       [sceneResult](testing::FakeNode& node) { node.processResult = sceneResult; });
        const std::map<std::string, std::string> keys = {{"ClientId", "x"}, {"processType", "0"}, {"inputType", "1"}};
        ASSERT_EQ(ProcessFrame(*service_, keys), 0);  // the first frame sets the log levels
        AI_Log_SetLevel(kServiceTag, 0);
        log_->Clear();
        ASSERT_EQ(ProcessFrame(*service_, keys), 0);
        EXPECT_EQ(log_->Count(0, kServiceTag, notEvery), c.allTook ? 0u : 1u);
        AIContext context = testing::FrameContext(keys);
        AITensorVec inputs{testing::MakeTensor(24)};
        EXPECT_EQ(service_->AlgoProcess(context, inputs, outputs_, 0).IsOk(), c.allTook);
    }
}

TEST_F(DispatchTest, EmptyTensorsAndStoppedServiceAreRefused)
{
    AIContext context = testing::FrameContext({{"ClientId", "x"}});
    AITensorVec none;
    AITensorVec inputs{testing::MakeTensor(24)};
    EXPECT_EQ(service_->Process(context, none, outputs_, 0), 1);
    EXPECT_EQ(service_->Process(context, inputs, none, 0), 1);
    EXPECT_EQ(log_->Count(3, kServiceTag, "Input or output data is empty."), 2u);
    EXPECT_FALSE(service_->IsInited());
}

TEST_F(DispatchTest, PooledFrameIsCopiedUnderItsNumber)
{
    std::map<std::string, std::string> keys = {{"ClientId", "pool"}, {"processType", "1"}, {"inputType", "1"},
                                               {"frameNumber", "3"}, {"imageWidth", "4"},  {"imageHeight", "4"},
                                               {"imageFormat", "0"}};
    ASSERT_EQ(ProcessFrame(*service_, keys, 4, 4, 0x5A), 0);
    auto object = fakes_->Latest(ODX_OBJECT_DETECTION_ALGO);
    ASSERT_EQ(object->lastInputs.size(), 1u);
    auto pooled = service_->GetCommonProxy()->GetPublicBufMgr()->GetValidBuf(FrameInfo{3, 0, 0, 10});
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(object->lastInputs[0], pooled->tensor) << "nodes receive the pooled copy";
    auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(pooled->tensor);
    ASSERT_EQ(tensor->GetSize(), 24u);
    for (uint32_t i = 0; i < 24; ++i) {
        ASSERT_EQ(static_cast<uint8_t*>(tensor->GetBuffer())[i], 0x5A);
    }
}

TEST_F(DispatchTest, PooledFrameOfTheWrongSizeIsRefused)
{
    std::map<std::string, std::string> keys = {{"ClientId", "pool"}, {"processType", "1"}, {"inputType", "1"},
                                               {"imageWidth", "4"},  {"imageHeight", "4"}, {"imageFormat", "0"}};
    struct Case {
        const char* frame;
        uint32_t inputBytes;
        const char* tag;
        const char* message;
    } cases[] = {{"1", 23, "OndrixService", "Tensor param is invalid."}, {"2", 25, "CV", "memcpy_s failed!"}};
    for (const auto& c : cases) {
        keys["frameNumber"] = c.frame;
        AIContext context = testing::FrameContext(keys);
        AITensorVec inputs{testing::MakeTensor(c.inputBytes)};
        journal_.Clear();
        EXPECT_EQ(service_->Process(context, inputs, outputs_, 0), 1) << c.inputBytes;
        EXPECT_TRUE(log_->Contains(3, c.tag, c.message)) << c.inputBytes;
        EXPECT_TRUE(journal_.Entries().empty());
    }
}

TEST_F(DispatchTest, PooledFrameWithHostileSizeIsRefused)
{
    ASSERT_EQ(ProcessFrame(*service_, {{"ClientId", "pool"},
                                       {"processType", "1"},
                                       {"inputType", "1"},
                                       {"frameNumber", "0"},
                                       {"imageWidth", "-2"},
                                       {"imageHeight", "4"}}),
              1);
    EXPECT_TRUE(log_->Contains(3, kServiceTag, "ShareImageBuf create failed."));
}

TEST_F(DispatchTest, SingleImageIsCopiedIntoIndependentTensors)
{
    AIContext context = testing::FrameContext({{"ClientId", "single"}, {"processType", "0"}, {"inputType", "1"}});
    auto original = testing::MakeTensor(12, 1, 3, 2, 2, 7);
    AITensorVec inputs{original, testing::MakeTensor(6, 1, 1, 2, 3, 8)};
    ASSERT_EQ(service_->Process(context, inputs, outputs_, 0), 0);
    EXPECT_TRUE(log_->Contains(1, kServiceTag, "-----------enter single processing-----------"));
    auto scene = fakes_->Latest(ODX_SCENE_RECOGNITION_ALGO);
    ASSERT_EQ(scene->lastInputs.size(), 2u);
    auto copy = std::dynamic_pointer_cast<AINeuralNetworkBuffer>(scene->lastInputs[0]);
    ASSERT_NE(copy, original);
    EXPECT_EQ(copy->GetSize(), 12u);
    EXPECT_EQ(copy->GetChannel(), 3);
    EXPECT_EQ(copy->GetHeight(), 2);
    std::memset(original->GetBuffer(), 0, 12);
    EXPECT_EQ(static_cast<uint8_t*>(copy->GetBuffer())[11], 7) << "the copy outlives changes to the host tensor";
    EXPECT_EQ(std::dynamic_pointer_cast<AISimpleTensor>(scene->lastInputs[1])->GetSize(), 6u);
}

TEST_F(DispatchTest, SingleImageCopyFailureRefusesTheFrame)
{
    AITensorFactory::GetInstance()->SetFailureHook([](const std::string&) { return true; });
    AIContext context = testing::FrameContext({{"ClientId", "single"}, {"processType", "0"}, {"inputType", "1"}});
    AITensorVec inputs{testing::MakeTensor(12)};
    EXPECT_EQ(service_->Process(context, inputs, outputs_, 0), 1);
    EXPECT_TRUE(log_->Contains(3, kServiceTag, "tensor is nullptr."));
    EXPECT_TRUE(journal_.Entries().empty());
}

TEST_F(DispatchTest, CopyInputDataNeedsEqualSizes)
{
    auto a = testing::MakeTensor(8, 1, 1, 1, 8, 3);
    auto b = testing::MakeTensor(8);
    EXPECT_EQ(service_->CopyInputData(a, b), 0);
    EXPECT_EQ(static_cast<uint8_t*>(b->GetBuffer())[7], 3);
    EXPECT_EQ(service_->CopyInputData(nullptr, b), 1);
    EXPECT_TRUE(log_->Contains(3, kServiceTag, "Input or output tensor is null."));
    EXPECT_EQ(service_->CopyInputData(a, std::make_shared<AINeuralNetworkIonBuffer>()), 1);
    EXPECT_TRUE(log_->Contains(3, kServiceTag, "Tensor param is invalid.")) << "a tensor without memory";
}

}  // namespace
}  // namespace norvi
