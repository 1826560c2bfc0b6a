/*
 * Checks what becomes of an answer: which parameters the host listener is told, and what is filed
 * in the scene history. On the single photo path the first named label picks the report, either a
 * photo task or the go-ahead for the next chain step. A preview answer is filed and becomes the
 * node's last scenes, while an answer that arrives during saving is not filed and is reported from
 * those last scenes. The tests therefore depend on the order of frames and replace the host
 * listener between them, so that OnlyReport sees one call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "algos/scene_recognition/odx_scene_recognition_listener.h"
#include "scene_recognition_test_support.h"

namespace norvi {
namespace {

using model_services::SceneRecognitionAnswer;
using testing::Params;
using testing::StoredScenes;

class SceneRecognitionReportTest : public testing::SceneRecognitionTest {
protected:
    // The parameters of the host's only report; result 0 expected.
    Params OnlyReport()
    {
        const auto calls = host_->Calls();
        EXPECT_EQ(calls.size(), 1u);
        // EXPECT_EQ does not leave the function, so this check keeps calls[0] from being read when
        // there is no report.
        if (calls.size() != 1) {
            return {};
        }
        EXPECT_EQ(calls[0].result, 0);
        return calls[0].context.GetParas();
    }
};

TEST_F(SceneRecognitionReportTest, SinglePhotoGetsTheEnhancementItsFirstLabelCallsFor)
{
    const Params chainOn = {{"onSingleImageProcessDone", "1"}, {"onSceneRecognitionProcessDone", "1"}};
    // TEXT asks for task 4 with three adjustment values and OVERCAST for task 6, both with the
    // scene flag at 0. Order decides, not the mere presence of a label: FOOD before TEXT leaves
    // the flag at 1. An empty label is passed over, so OVERCAST at 50 decides in the fourth case.
    struct Case {
        SceneRecognitionAnswer answer;
        Params report;
    } cases[] = {
        {{{"TEXT", 90.0f}, {"FOOD", 10.0f}},
         {{"onSingleImageProcessDone", "1"},
          {"onSceneRecognitionProcessDone", "0"},
          {"PHOTO_SMART_PROCESS_TASK", "4"},
          {"BrightnessValue", "5"},
          {"ContrastValue", "5"},
          {"SaturationValue", "10"}}},
        {{{"OVERCAST", 80.0f}},
         {{"onSingleImageProcessDone", "1"},
          {"onSceneRecognitionProcessDone", "0"},
          {"PHOTO_SMART_PROCESS_TASK", "6"}}},
        {{{"FOOD", 70.0f}, {"TEXT", 60.0f}}, chainOn},
        {{{"", 0.0f}, {"OVERCAST", 50.0f}},
         {{"onSingleImageProcessDone", "1"},
          {"onSceneRecognitionProcessDone", "0"},
          {"PHOTO_SMART_PROCESS_TASK", "6"}}},
        {{}, chainOn},  // nothing recognised: OTHER
    };
    auto node = CreateNode();
    uint32_t frame = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // A fresh listener starts with no calls. With the old one, OnlyReport would find two calls
        // in the second case and fail.
        host_ = std::make_shared<testing::RecordingListener>();
        ASSERT_EQ(node->SetListener(host_), 0);
        SendAnswered(*node, frame++, c.answer);
        EXPECT_EQ(OnlyReport(), c.report);
    }
    EXPECT_EQ(StoredScenes().size(), 5u) << "every preview answer is filed";
}

TEST_F(SceneRecognitionReportTest, HostGetsTheModelsBuffersOnTheAnswerThread)
{
    auto node = CreateNode();
    SendAnswered(*node, 2, {{"SUNSET", 12.0f}});
    const auto calls = host_->Calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].outputs.size(), 2u);
    const auto first = testing::BytesOf(calls[0].outputs[0]);
    ASSERT_EQ(first.size(), 180u);
    // The label sits at the start of the first buffer, and SUNSET fills its first 6 bytes.
    EXPECT_EQ(std::string(first.begin(), first.begin() + 6), std::string("SUNSET"));
    // The second buffer is handed on as well, still all zeros since the answer named one scene.
    EXPECT_EQ(testing::BytesOf(calls[0].outputs[1]), std::vector<uint8_t>(180, 0));
    EXPECT_NE(Script().Deliveries()[0].thread, std::this_thread::get_id());
}

TEST_F(SceneRecognitionReportTest, AnswerWithoutUsableRecordReportsOtherAndFilesAnEmptyList)
{
    // The raw service can send bytes that form no proper scene record, here five letters that
    // match no known label.
    raw_ = std::make_unique<model_services::ScriptedRawBytesService>("AIEngineSceneRecognitionV2");
    auto node = CreateNode();
    raw_->Answer({{'P', 'I', 'Z', 'Z', 'A'}});
    ASSERT_EQ(SendFrame(*node, 6), 0);
    ASSERT_TRUE(Script().WaitForDeliveries(1));
    EXPECT_TRUE(log_->Contains(3, kTag, "Cannot find SdCategory."));
    // An unknown label is reported like an empty answer: the result is still 0 and the scene flag
    // is 1.
    EXPECT_EQ(OnlyReport(), (Params{{"onSingleImageProcessDone", "1"}, {"onSceneRecognitionProcessDone", "1"}}));
    const auto stored = StoredScenes();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].frameNumber, 6u);
    EXPECT_TRUE(stored[0].result.empty());
}

// Frame 1 previews TEXT. Frames 2 and 3 are saved as FOOD but still get the TEXT report, and frame
// 4 previews FOOD, which then decides. The history ends with frames 1 and 4.
TEST_F(SceneRecognitionReportTest, WhileSavingTheLastPreviewDecides)
{
    auto node = CreateNode();
    SendAnswered(*node, 1, {{"TEXT", 30.0f}});
    ASSERT_EQ(OnlyReport().at("PHOTO_SMART_PROCESS_TASK"), "4");

    // The second argument is IsSaving. The process type stays 0, so the host is still called.
    SetPath(0, 1);
    host_ = std::make_shared<testing::RecordingListener>();
    ASSERT_EQ(node->SetListener(host_), 0);
    SendAnswered(*node, 2, {{"FOOD", 99.0f}});
    EXPECT_EQ(OnlyReport(), (Params{{"onSingleImageProcessDone", "1"},
                                    {"onSceneRecognitionProcessDone", "0"},
                                    {"PHOTO_SMART_PROCESS_TASK", "4"},
                                    {"BrightnessValue", "5"},
                                    {"ContrastValue", "5"},
                                    {"SaturationValue", "10"}}))
        << "the saved photo is the previewed text";
    ASSERT_EQ(StoredScenes().size(), 1u) << "nothing filed while saving";

    // Any value but 0 means saving; the next preview answer decides afresh.
    SetPath(0, 2);
    host_ = std::make_shared<testing::RecordingListener>();
    ASSERT_EQ(node->SetListener(host_), 0);
    SendAnswered(*node, 3, {{"FOOD", 99.0f}});
    // The flag is 0 only while TEXT decides. Had either saved FOOD answer replaced the last
    // scenes, it would be 1.
    EXPECT_EQ(OnlyReport().at("onSceneRecognitionProcessDone"), "0");
    SetPath(0, 0);
    host_ = std::make_shared<testing::RecordingListener>();
    ASSERT_EQ(node->SetListener(host_), 0);
    SendAnswered(*node, 4, {{"FOOD", 99.0f}});
    EXPECT_EQ(OnlyReport(), (Params{{"onSingleImageProcessDone", "1"}, {"onSceneRecognitionProcessDone", "1"}}));
    const auto stored = StoredScenes();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[1].frameNumber, 4u);
    EXPECT_EQ(stored[1].result, (std::vector<SceneLabel>{SceneLabel{"FOOD", 4, 99}}));
}

// A preview answer that cannot be read (the node could not make its answer buffers) is told
// apart from a preview without scenes: it is logged, reads as no scene for its own frame and
// leaves the last readable preview's scenes for the photo being saved.
TEST_F(SceneRecognitionReportTest, UnreadablePreviewKeepsTheLastScenesForSaving)
{
    raw_ = std::make_unique<model_services::ScriptedRawBytesService>("AIEngineSceneRecognitionV2");
    // One record built by hand: the label at offset 0, then the confidence as a float at
    // kLabelBytes. The zero fill ends the label after its four letters.
    std::vector<uint8_t> text(SceneRecognitionListener::kRecordBytes, 0);
    std::memcpy(text.data(), "TEXT", 4);
    const float confidence = 30.0f;
    std::memcpy(text.data() + SceneRecognitionListener::kLabelBytes, &confidence, sizeof(confidence));
    const Params textReport = {{"onSingleImageProcessDone", "1"},
                               {"onSceneRecognitionProcessDone", "0"},
                               {"PHOTO_SMART_PROCESS_TASK", "4"},
                               {"BrightnessValue", "5"},
                               {"ContrastValue", "5"},
                               {"SaturationValue", "10"}};
    const Params noSceneReport = {{"onSingleImageProcessDone", "1"}, {"onSceneRecognitionProcessDone", "1"}};
    // The fourth step saves after an unreadable preview and then a readable one without scenes, so
    // no scene is reported. The seventh saves after TEXT and then an unreadable preview, so TEXT
    // still decides. Together they show that an empty result replaces the last scenes and an
    // unreadable one does not.
    struct Step {
        const char* what;
        int32_t isSaving;
        bool buffersMade;
        model_services::RawBytesAnswer answer;
        // Held by reference, so textReport and noSceneReport must outlive the table.
        const Params& report;
    } steps[] = {
        {"preview of text", 0, true, {text}, textReport},
        {"unreadable preview", 0, false, {}, noSceneReport},
        {"preview without scenes", 0, true, {}, noSceneReport},
        {"saving: the preview without scenes decides", 1, true, {}, noSceneReport},
        {"preview of text again", 0, true, {text}, textReport},
        {"unreadable preview again", 0, false, {}, noSceneReport},
        {"saving: the text preview decides", 1, true, {}, textReport},
    };
    auto node = CreateNode();
    uint32_t frame = 1;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        SetPath(0, step.isSaving);
        host_ = std::make_shared<testing::RecordingListener>();
        ASSERT_EQ(node->SetListener(host_), 0);
        raw_->Answer(step.answer);
        if (!step.buffersMade) {
            // Returning true for every name makes each tensor creation fail while this frame is
            // sent, which leaves the node without answer buffers.
            AITensorFactory::GetInstance()->SetFailureHook([](const std::string&) { return true; });
        }
        ASSERT_EQ(SendFrame(*node, frame), 0);
        // The factory is shared by the whole process, so a hook left in place would also fail the
        // steps and tests that follow.
        AITensorFactory::GetInstance()->SetFailureHook(nullptr);
        // Each step brings one delivery and frames count from 1, so the frame number is also the
        // total number of deliveries to wait for.
        ASSERT_TRUE(Script().WaitForDeliveries(frame));
        ++frame;
        EXPECT_EQ(OnlyReport(), step.report);
    }
    const std::string unreadable = " could not be read: no scenes, the last ones kept.";
    // Frames 2 and 6 are the steps sent without buffers. Frame 3 had buffers and merely found
    // nothing, so it must not log this line.
    EXPECT_EQ(log_->Count(3, kTag, "Answer of frame 2" + unreadable), 1u);
    EXPECT_EQ(log_->Count(3, kTag, "Answer of frame 6" + unreadable), 1u);
    EXPECT_EQ(log_->CountMessage("Answer of frame 3" + unreadable), 0u) << "nothing found is no error";
    const auto stored = StoredScenes();
    // Seven steps less the two saved ones. The unreadable frame 2 still gets its entry, with an
    // empty list.
    ASSERT_EQ(stored.size(), 5u) << "every preview filed, the saved photos not";
    EXPECT_EQ(stored[1].frameNumber, 2u);
    EXPECT_TRUE(stored[1].result.empty());
}

TEST_F(SceneRecognitionReportTest, OnlyTheSinglePhotoPathCallsTheHost)
{
    for (int32_t processType : {1, 2, 3}) {
        SCOPED_TRACE("processType " + std::to_string(processType));
        // Each round rebuilds the whole fixture, so the history and the listener start empty. The
        // extra pairs stay balanced with the SetUp before the test body and the TearDown after it.
        TearDown();
        SetUp();
        SetPath(processType);
        auto node = CreateNode();
        SendAnswered(*node, 9, {{"TEXT", 640.2f}});
        EXPECT_TRUE(host_->Calls().empty());
        const auto stored = StoredScenes();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].frameNumber, 9u);
        // The confidence is kept as a whole number: 640.2 is filed as 640.
        EXPECT_EQ(stored[0].result, (std::vector<SceneLabel>{SceneLabel{"TEXT", 9, 640}}));
    }
}

TEST_F(SceneRecognitionReportTest, FailedAnswerIsDropped)
{
    auto node = CreateNode();
    // Unlike a refused request, this one is accepted and SendFrame returns 0. The error comes with
    // the delivery, and the node stops there, before filing or calling the host.
    scenes_->Fail(3);
    ASSERT_EQ(SendFrame(*node, 4), 0);
    ASSERT_TRUE(Script().WaitForDeliveries(1));
    EXPECT_TRUE(log_->Contains(1, kTag, "Enter."));
    EXPECT_TRUE(log_->Contains(2, kTag, "Return error."));
    EXPECT_TRUE(StoredScenes().empty());
    EXPECT_TRUE(host_->Calls().empty());
}

TEST_F(SceneRecognitionReportTest, NoHostListenerStillFilesTheScenes)
{
    // Made by hand because CreateNode would also set a host listener.
    auto node = std::dynamic_pointer_cast<OdxSceneRecognitionAlgo>(
        AINNNodeFactory::GetInstance()->CreateNNNode("OdxSceneRecognitionAlgo"));
    ASSERT_EQ(node->Init(AIConfig::default_instance(), {}), 0);
    SendAnswered(*node, 5, {{"DOG", 1.0f}});
    ASSERT_EQ(StoredScenes().size(), 1u);
    EXPECT_EQ(StoredScenes()[0].result, (std::vector<SceneLabel>{SceneLabel{"DOG", 12, 1}}));
}

TEST_F(SceneRecognitionReportTest, ConcurrentAnswersKeepTheLastScenesWhole)
{
    // Two service clients answer the same node at once, from two threads.
    auto node = CreateNode();
    // The listener is called directly, without the service, so that both threads really meet in
    // the same listener and node.
    SceneRecognitionListener listener(node.get());
    auto buffers = [](const char* label) {
        // A zeroed record with only the label written, so its confidence reads as 0. The second
        // buffer names no scene.
        std::vector<uint8_t> bytes(180, 0);
        std::memcpy(bytes.data(), label, std::strlen(label));
        return AITensorVec{testing::TensorOf(bytes), testing::TensorOf(std::vector<uint8_t>(180, 0))};
    };
    const AITensorVec food = buffers("FOOD");
    const AITensorVec snow = buffers("SNOW");
    std::thread other([&] {
        for (int i = 0; i < 200; ++i) {
            listener.OnProcessDone(AIContext(), 0, snow);
        }
    });
    for (int i = 0; i < 200; ++i) {
        listener.OnProcessDone(AIContext(), 0, food);
    }
    // Both loops must be over before the last scenes are read and the calls counted.
    other.join();
    const auto last = node->GetLastScenes();
    // Either thread may finish last, so both labels are accepted. What must hold is one entry with
    // a whole label, never two entries or a mix of both.
    ASSERT_EQ(last.size(), 1u);
    EXPECT_TRUE(std::get<0>(last[0]) == "FOOD" || std::get<0>(last[0]) == "SNOW");
    // 200 calls from each thread, with none lost.
    EXPECT_EQ(host_->Calls().size(), 400u);
}

}  // namespace
}  // namespace norvi
