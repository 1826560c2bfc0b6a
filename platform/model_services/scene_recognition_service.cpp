/*
 * Encodes scene labels and confidences into the first of two output buffers, and makes the
 * service's clients log their Init configurations. The constructor registers a provider that wraps
 * each scripted client in a ConfigRecordingClient. All those clients append to one log shared with
 * the service, which InitConfigs reads under the log's mutex.
 */
#include "model_services/scene_recognition_service.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "ai_client.h"
#include "model_services/answer_buffer.h"
#include "model_services/scripted_model_service.h"

namespace norvi {
namespace model_services {

// The Init configurations seen by the clients of one scene service.
struct SceneInitConfigLog {
    mutable std::mutex mutex;
    std::vector<AIConfig> configs;
};

namespace {

// Needs a label shorter than its field and a record already zeroed: only the characters are
// copied, so the closing zero is one left by the clear.
void PutScene(uint8_t* record, const SceneDescription& scene)
{
    std::memcpy(record, scene.label.data(), scene.label.size());
    PutFloat(record, kSceneLabelBytes, scene.confidence);
}

// A scripted scene client that notes each Init configuration before passing it on.
class ConfigRecordingClient : public IAIServiceClient {
public:
    ConfigRecordingClient(std::shared_ptr<ScriptedModelService> service,
                          std::shared_ptr<SceneInitConfigLog> log)
        : service_(std::move(service)), log_(std::move(log))
    {
    }

    int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) override
    {
        {
            // The lock covers only the append and is released before the call is forwarded, so a
            // slow Init does not block other clients or InitConfigs.
            std::lock_guard<std::mutex> lock(log_->mutex);
            // Logged before the outcome is known, so configurations of failed Init calls appear
            // too.
            log_->configs.push_back(config);
        }
        return service_->Init(config, models);
    }
    int32_t SetListener(std::shared_ptr<IAIListener> listener) override
    {
        return service_->SetListener(std::move(listener));
    }
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, int32_t timeout) override
    {
        return service_->Process(context, inputs, outputs, timeout);
    }

private:
    std::shared_ptr<ScriptedModelService> service_;
    std::shared_ptr<SceneInitConfigLog> log_;
};

}  // namespace

int32_t EncodeSceneRecognitionAnswer(const SceneRecognitionAnswer& answer, const AITensorVec& outputs)
{
    uint8_t* buffers[kSceneBufferCount] = {};
    // Both buffers are obtained before either is written, so a missing second output leaves the
    // first untouched.
    for (uint32_t i = 0; i < kSceneBufferCount; ++i) {
        uint32_t size = 0;
        buffers[i] = AnswerBuffer(outputs, i, kSceneBufferBytes, size);
        if (buffers[i] == nullptr) {
            return 1;
        }
    }
    const size_t records = std::min<size_t>(answer.size(), kSceneRecords);
    for (size_t i = 0; i < records; ++i) {
        // A label of 31 characters fits with its closing zero; one of 32 would fill the field and
        // is rejected. Entries past the fifth are neither checked nor written.
        if (answer[i].label.size() >= kSceneLabelBytes) {
            return 1;
        }
    }
    for (uint8_t* buffer : buffers) {
        std::memset(buffer, 0, kSceneBufferBytes);
    }
    for (size_t i = 0; i < records; ++i) {
        // Record 4 starts at 36 * 4 = 144, with its confidence at 176, and ends at 180.
        PutScene(buffers[0] + kSceneRecordBytes * i, answer[i]);
    }
    return 0;
}

ScriptedSceneRecognitionService::ScriptedSceneRecognitionService()
    : ScriptedService<SceneRecognitionAnswer>(kSceneRecognitionServiceType, EncodeSceneRecognitionAnswer),
      configs_(std::make_shared<SceneInitConfigLog>())
{
    // Serve the type through recording clients in place of the plain scripted ones.
    auto script = SharedScript();
    // The provider captures shared pointers instead of this, so the script and log stay alive for
    // as long as the provider or a client holds them.
    auto configs = configs_;
    AIClientFactory::Instance()->RegisterServiceProvider(
        ServiceType(), [script, configs]() -> std::shared_ptr<IAIServiceClient> {
            auto service = ScriptedModelService::Create(script);
            if (service == nullptr) {
                return nullptr;
            }
            // If the allocation fails, new gives null here and the caller receives an empty
            // pointer instead of an exception.
            return std::shared_ptr<IAIServiceClient>(new (std::nothrow) ConfigRecordingClient(service, configs));
        });
}

std::vector<AIConfig> ScriptedSceneRecognitionService::InitConfigs() const
{
    std::lock_guard<std::mutex> lock(configs_->mutex);
    return configs_->configs;
}

}  // namespace model_services
}  // namespace norvi
