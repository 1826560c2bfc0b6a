/*
 * Runs single photos through the complete service with scripted face and scene services, and
 * checks what the host is told and on which thread. One test follows a food photo whose scene
 * result leads on to the horizon step, the other a text photo that is reported straight from the
 * scene answer. Answers arrive on other threads, so the tests wait for the host call and the
 * deliveries, then flush the bus worker before they count calls. Thread ids noted by the host
 * listener, the probe and the scripted service show which path made the report.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/odx_common_proxy_mgr.h"
#include "model_services/face_story_service.h"
#include "model_services/scene_recognition_service.h"
#include "ondrix_constants.h"
#include "statinfo/odx_stat_stores.h"
#include "support/fake_node.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

using Params = std::map<std::string, std::string>;

constexpr const char* kClientId = "scene-e2e";
constexpr const char* kFlushEvent = "SceneEndToEndFlush";
// The frame number under which the faces of a photo are stored, although the photo itself is sent
// as frame 17.
constexpr uint32_t kPhotoFaces = 23205;

// A host listener that notes the thread of each result.
class ThreadNotingListener : public IAIListener {
public:
    struct Call {
        Params context;
        int32_t result;
        std::thread::id thread;
    };
    // Runs on the thread that reports, which is why the thread id is taken here. The lock is
    // released before the notification so that a woken waiter does not run straight into it.
    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& /*outputs*/) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(Call{context.GetParas(), result, std::this_thread::get_id()});
        }
        changed_.notify_all();
    }
    void OnServiceDied() override {}
    // Returns a copy, so the caller can inspect the calls while more of them may come in.
    std::vector<Call> Calls() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    // Gives false after ten seconds. More calls than asked for also satisfy it, so a test that
    // wants exactly one must check the size of Calls() afterwards.
    bool WaitForCalls(size_t count) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
    }

private:
    // Mutable because the const readers also have to lock and wait.
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<Call> calls_;
};

// Notes the thread the bus worker runs on.
class WorkerProbe : public IOdxEventListener {
public:
    void HandleEvent(std::shared_ptr<OdxEventContext> /*context*/) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            thread_ = std::this_thread::get_id();
            ++handled_;
        }
        changed_.notify_all();
    }
    // Posts a marker and waits until the worker has handled it, and so every event
    // posted before it; returns the worker's thread.
    std::thread::id Flush(OdxEventManager& bus)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The count is taken before the marker is posted, so markers from earlier flushes do not
        // count and the probe can be used again.
        const int before = handled_;
        // HandleEvent takes the same mutex, so it must not be held while the marker is posted.
        lock.unlock();
        EXPECT_EQ(bus.PostEvent(kFlushEvent, AIContext()), 0);
        lock.lock();
        // If the worker has already handled the marker by now, the condition holds at once and no
        // notification is missed.
        EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [&] { return handled_ > before; }));
        return thread_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int handled_ = 0;
    std::thread::id thread_;
};

// Two equal faces; the horizon test looks for their number in the report's
// PHOTO_SMART_PROCESS_TASK value and does not look at their positions.
model_services::FaceStoryAnswer TwoFaces()
{
    model_services::FaceDescription face;
    face.score = 0.9f;
    return {face, face};
}

// The whole single-photo path a host drives: the service made by name, the scene and face
// services answering on their own threads, the chain into horizon detection and its
// report from the bus worker.
class SceneRecognitionEndToEndTest : public testing::OndrixTest {
protected:
    void SetUp() override
    {
        OndrixTest::SetUp();
        // Only the nodes of a single photo are real.
        std::vector<std::string> others;
        for (const char* name : {ODX_OBJECT_DETECTION_ALGO, ODX_POSE_ESTIMATION_ALGO, ODX_ACTION_DETECTION_ALGO,
                                 ODX_BEST_MOMENT_ALGO, ODX_SHARPNESS_ESTIMATION_GLOBAL, ODX_PET_LOCATION_ALGO,
                                 ODX_PET_ATTRIBUTE_ALGO}) {
            others.push_back(name);
        }
        others_ = std::make_unique<testing::ScopedFakeNodes>(others, &journal_);
    }
    // The fakes are taken out before the base class tears down the environment they were put into.
    void TearDown() override
    {
        others_.reset();
        OndrixTest::TearDown();
    }

    // Declared before others_, which is given its address: members are destroyed in reverse order,
    // so the journal outlives the fakes.
    testing::CallJournal journal_;
    std::unique_ptr<testing::ScopedFakeNodes> others_;
};

TEST_F(SceneRecognitionEndToEndTest, PhotoSceneStartsTheHorizonStepAndTheHostGetsOneResult)
{
    // The scripted services are declared before the node under test, so they still exist when it
    // is released.
    model_services::ScriptedFaceStoryService faceService;
    faceService.Answer(TwoFaces());
    model_services::ScriptedSceneRecognitionService sceneService;
    sceneService.Answer({{"FOOD", 612.9f}, {"TEXT", 20.0f}});
    // The scene answer waits until the photo's faces are filed, as the horizon step needs them.
    sceneService.Script().HoldAnswers();

    auto host = std::make_shared<ThreadNotingListener>();
    auto service = AINNNodeFactory::GetInstance()->CreateNNNode("OndrixService");
    ASSERT_NE(service, nullptr);
    ASSERT_EQ(service->Init(AIConfig::default_instance(), {}), 0);
    ASSERT_EQ(service->SetListener(host), 0);
    auto proxy = OdxCommonProxyMgr::GetInstance().CreateCommonProxy(kClientId);
    auto probe = std::make_shared<WorkerProbe>();
    ASSERT_EQ(proxy->GetOdxEventManager()->RegisterEventListener(kFlushEvent, probe), 0);

    // Kept as a map because the same keys are compared with those of the scene request further
    // down.
    const Params frameKeys = {{"ClientId", kClientId}, {"inputType", "1"},      {"processType", "0"},
                              {"IsSaving", "0"},       {"imageFrameNum", "17"}, {"imageWidth", "64"},
                              {"imageHeight", "48"},   {"imageFormat", "0"}};
    AIContext frame;
    for (const auto& key : frameKeys) {
        frame.AddPara(key.first, key.second);
    }
    // The 4:2:0 image, a spare plane and the three-bytes-per-pixel photo of the horizon step.
    AITensorVec inputs{testing::MakeTensor(64 * 48 * 3 / 2, 1, 3, 48, 64, 0x40), testing::MakeTensor(16),
                       testing::MakeTensor(64 * 48 * 3, 1, 3, 48, 64, 0x78)};
    AITensorVec outputs{testing::MakeTensor(16)};
    // The scene answer is still held at this point, so Process has to return without it.
    ASSERT_EQ(service->Process(frame, inputs, outputs, 1000), 0);

    // The faces must be in the store before the scene answer is let go, otherwise the horizon step
    // could run without them and the expected report would depend on timing.
    ASSERT_TRUE(faceService.Script().WaitForDeliveries(1));
    const auto faces = FaceStoryStore::GetInstance().GetInfo(1);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].frameNumber, kPhotoFaces);
    sceneService.Script().ReleaseAnswers();
    ASSERT_TRUE(host->WaitForCalls(1));
    // The host call alone does not show that the scene delivery has been noted, and its thread is
    // read below.
    ASSERT_TRUE(sceneService.Script().WaitForDeliveries(1));
    // Flushing after the first host call gives a second, unwanted report already queued on the bus
    // the time to arrive before the calls are counted.
    const std::thread::id worker = probe->Flush(*proxy->GetOdxEventManager());

    // The scene request carried the photo with the host's own keys.
    const auto request = sceneService.Script().Requests().at(0);
    EXPECT_EQ(request.context.GetParas(), frameKeys);
    EXPECT_EQ(request.inputs.at(0), std::vector<uint8_t>(64 * 48 * 3 / 2, 0x40));
    const auto scenes = SceneRecognitionStore::GetInstance().GetInfo(SceneRecognitionStore::kCapacity);
    ASSERT_EQ(scenes.size(), 1u);
    EXPECT_EQ(scenes[0].frameNumber, 17u);
    // 612.9 is truncated to 612, and the order of the answer is kept.
    EXPECT_EQ(scenes[0].result, (std::vector<SceneLabel>{SceneLabel{"FOOD", 4, 612}, SceneLabel{"TEXT", 9, 20}}));

    // The scene report went on to the horizon step; only the horizon step's report, made
    // on the bus worker, reached the host: no horizon, two faces.
    const auto calls = host->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].result, 0);
    EXPECT_EQ(calls[0].context, (Params{{"PHOTO_SMART_PROCESS_TASK", "7"},
                                        {"BrightnessValue", "5"},
                                        {"ContrastValue", "5"},
                                        {"SaturationValue", "2"}}));
    EXPECT_EQ(calls[0].thread, worker);
    // The report must not come from the thread that delivered the scene answer, unlike in the text
    // photo test.
    EXPECT_NE(calls[0].thread, sceneService.Script().Deliveries().at(0).thread);

    proxy.reset();
    service.reset();
    // With the test's own reference gone, releasing the service must also have removed the client
    // from the manager.
    EXPECT_EQ(OdxCommonProxyMgr::GetInstance().GetCommonProxy(kClientId), nullptr);
}

// TEXT is the only scene here, while the test above has it second after FOOD and goes on to the
// horizon step. The service is used without Init, and the frame leaves out the IsSaving and
// imageFormat keys.
TEST_F(SceneRecognitionEndToEndTest, TextPhotoIsReportedAtOnceWithItsEnhancement)
{
    model_services::ScriptedFaceStoryService faceService;
    faceService.Answer({});
    model_services::ScriptedSceneRecognitionService sceneService;
    sceneService.Answer({{"TEXT", 700.0f}});

    auto host = std::make_shared<ThreadNotingListener>();
    auto service = AINNNodeFactory::GetInstance()->CreateNNNode("OndrixService");
    ASSERT_NE(service, nullptr);
    ASSERT_EQ(service->SetListener(host), 0);
    auto proxy = OdxCommonProxyMgr::GetInstance().CreateCommonProxy(kClientId);
    auto probe = std::make_shared<WorkerProbe>();
    ASSERT_EQ(proxy->GetOdxEventManager()->RegisterEventListener(kFlushEvent, probe), 0);

    AIContext frame;
    for (const auto& key : Params{{"ClientId", kClientId}, {"inputType", "1"}, {"processType", "0"},
                                  {"imageFrameNum", "3"}, {"imageWidth", "8"}, {"imageHeight", "4"}}) {
        frame.AddPara(key.first, key.second);
    }
    // 8 * 4 * 3 / 2 = 48 bytes. The photo for the horizon step is left out, since that step must
    // not run.
    AITensorVec inputs{testing::MakeTensor(48, 1, 3, 4, 8, 1)};
    AITensorVec outputs{testing::MakeTensor(16)};
    ASSERT_EQ(service->Process(frame, inputs, outputs, 1000), 0);
    ASSERT_TRUE(host->WaitForCalls(1));
    ASSERT_TRUE(sceneService.Script().WaitForDeliveries(1));
    ASSERT_TRUE(faceService.Script().WaitForDeliveries(1));
    // Both answers have been delivered by now, so after this flush a horizon report queued by them
    // would show up as a second call.
    probe->Flush(*proxy->GetOdxEventManager());

    const auto calls = host->Calls();
    ASSERT_EQ(calls.size(), 1u) << "no horizon step for a text photo";
    // This report names the steps that made it, which the horizon report above does not, and its
    // saturation is 10 instead of 2.
    EXPECT_EQ(calls[0].context, (Params{{"onSingleImageProcessDone", "1"},
                                        {"onSceneRecognitionProcessDone", "0"},
                                        {"PHOTO_SMART_PROCESS_TASK", "4"},
                                        {"BrightnessValue", "5"},
                                        {"ContrastValue", "5"},
                                        {"SaturationValue", "10"}}));
    EXPECT_EQ(calls[0].thread, sceneService.Script().Deliveries().at(0).thread) << "reported from the answer";

    proxy.reset();
    service.reset();
}

}  // namespace
}  // namespace norvi
