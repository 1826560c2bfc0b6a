// A host that unloads libondrix.so right after releasing its service inside the result
// callback, without waiting for the library's own teardown threads first: the unload
// has to wait for them, so that no thread of the library runs when its code goes away.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai_host.h"
#include "model_services/face_story_service.h"
#include "model_services/scene_recognition_service.h"

namespace norvi {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr uint32_t kPhotoBytes = kWidth * kHeight * 3 / 2;
constexpr auto kWait = std::chrono::seconds(30);

std::shared_ptr<IAITensor> MakeTensor(uint32_t bytes, int height, int width)
{
    std::shared_ptr<IAITensor> tensor = AITensorFactory::GetInstance()->CreateTensor("AINeuralNetworkIonBuffer");
    auto buffer = std::dynamic_pointer_cast<AISimpleTensor>(tensor);
    if (buffer == nullptr || !buffer->Init(AINeuralNetworkBuffer::GetDescription(std::to_string(bytes), "0", "1", "1",
                                                                                 std::to_string(height),
                                                                                 std::to_string(width)))) {
        return nullptr;
    }
    std::memset(buffer->GetBuffer(), 128, bytes);
    return tensor;
}

// Lets the service go inside the first result callback (once the host thread has handed
// it over: the callback may come while Process still runs) and says when it has.
class ReleaseInCallback : public IAIListener {
public:
    void OnProcessDone(const AIContext& /*context*/, int32_t result, const AITensorVec& /*outputs*/) override
    {
        std::shared_ptr<IAINNNode> last;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait_for(lock, kWait, [this] { return handedOver_; });
            last = std::move(service_);
            result_ = result;
        }
        last.reset();  // the service's destructor runs here, on the delivering thread
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    void OnServiceDied() override {}

    // The service to let go in the callback.
    void HandOver(std::shared_ptr<IAINNNode> service)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        service_ = std::move(service);
        handedOver_ = true;
        changed_.notify_all();
    }
    bool WaitForRelease()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWait, [this] { return released_; });
    }
    int32_t Result()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return result_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::shared_ptr<IAINNNode> service_;
    bool handedOver_ = false;
    bool released_ = false;
    int32_t result_ = -1;
};

// One photo whose scene is "OVERCAST": the scene answer is the photo's result, delivered
// on the scene service's answer thread.
int32_t ProcessOvercastPhoto(IAINNNode& service)
{
    AIContext context;
    context.AddPara("ClientId", "unload");
    context.AddPara("processType", "0");
    context.AddPara("inputType", "1");
    context.AddPara("imageWidth", std::to_string(kWidth));
    context.AddPara("imageHeight", std::to_string(kHeight));
    context.AddPara("imageFormat", "0");
    AITensorVec inputs{MakeTensor(kPhotoBytes, kHeight, kWidth)};
    AITensorVec outputs{MakeTensor(16, 1, 16)};
    if (inputs[0] == nullptr || outputs[0] == nullptr) {
        return -1;
    }
    return service.Process(context, inputs, outputs, 1000);
}

class UnloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetParameter("vendor.engine.cie.log.level", "3");
        SetDefaultLogLevel(3);
        // Most nodes find no model service here and say so; only the library's own
        // teardown lines matter.
        SetLogSink([this](const LogRecord& record) {
            if (record.tag == "OdxDeferredTeardowns") {
                std::lock_guard<std::mutex> lock(mutex_);
                teardownLines_.push_back(record.message);
            }
        });
    }
    void TearDown() override { SetLogSink(nullptr); }

    std::vector<std::string> TeardownLines()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return teardownLines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> teardownLines_;
};

TEST_F(UnloadTest, UnloadRightAfterAReleaseInsideTheCallback)
{
    model_services::ScriptedSceneRecognitionService scenes;
    model_services::ScriptedFaceStoryService faces;
    scenes.AnswerByDefault({{"OVERCAST", 900.0f}});
    for (int cycle = 0; cycle < 5; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        void* library = dlopen(ONDRIX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        {
            std::shared_ptr<IAINNNode> service = AINNNodeFactory::GetInstance()->CreateNNNode("OndrixService");
            ASSERT_NE(service, nullptr);
            auto listener = std::make_shared<ReleaseInCallback>();
            ASSERT_EQ(service->Init(AIConfig::default_instance(), {}), 0);
            ASSERT_EQ(service->SetListener(listener), 0);
            ASSERT_EQ(ProcessOvercastPhoto(*service), 0);
            listener->HandOver(std::move(service));
            ASSERT_TRUE(listener->WaitForRelease());
            EXPECT_EQ(listener->Result(), 0);
        }
        // No OndrixWaitForDeferredTeardowns: the host forgot it.
        ASSERT_EQ(dlclose(library), 0);
        EXPECT_EQ(dlopen(ONDRIX_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was unloaded";
        EXPECT_EQ(AINNNodeFactory::GetInstance()->CreateNNNode("OndrixService"), nullptr)
            << "its nodes left the factory";
    }
    EXPECT_TRUE(TeardownLines().empty()) << "no unload found a removal still running";
}

}  // namespace
}  // namespace norvi
