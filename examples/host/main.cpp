// A minimal host of libondrix.so. It serves the seven model-service types with a scripted
// provider that finds nothing in any frame, feeds a capture of twelve small frames of
// which three show vertical edges, waits for the best-moment result and prints it. With
// nothing found by the models, the library recommends the sharpest frames.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ai_host.h"
#include "ondrix.h"

namespace {

using namespace norvi;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
// 4608 bytes: 3072 of luma and 1536 of chroma.
constexpr uint32_t kFrameBytes = kWidth * kHeight * 3 / 2;  // 4:2:0, luma plane first
// Frames are numbered from 0, so this makes twelve.
constexpr uint32_t kLastFrame = 11;

const char* const kServiceTypes[] = {
    "AIEngineFaceStoryV2",      "OdxObjectDetectionServiceV1", "AiPoseEstimationService",
    "AiActionDetectionService", "AIEngineSceneRecognitionV2",  "AiPetFaceLocationService",
    "AiPetFaceAttributeService",
};

// A model service that answers every request on a thread of its own, in request order,
// with the output buffers as the library made them: zero-filled, which every service's
// answer layout reads as "nothing found".
class NothingFoundService : public IAIServiceClient {
public:
    NothingFoundService() : worker_([this] { Answer(); }) {}
    ~NothingFoundService() override
    {
        {
            // The flag changes under the lock, so the worker cannot miss it between testing its
            // condition and going to sleep. The join must finish before the members the worker
            // uses are destroyed.
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    int32_t Init(const AIConfig&, const std::vector<AIModelDescription>&) override { return 0; }
    int32_t SetListener(std::shared_ptr<IAIListener> listener) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        listener_ = std::move(listener);
        return 0;
    }
    int32_t Process(AIContext& context, AITensorVec&, AITensorVec& outputs, int32_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The tensors are shared pointers, so the copied vector keeps the output buffers alive
        // until the worker answers. Returning 0 only says that the request was queued.
        requests_.push_back({context, outputs});
        wake_.notify_all();
        return 0;
    }

private:
    struct Request {
        AIContext context;
        AITensorVec outputs;
    };

    void Answer()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            // The condition is tested before sleeping and after each wake-up, so an early
            // notification or a spurious wake-up does no harm.
            wake_.wait(lock, [this] { return stopping_ || !requests_.empty(); });
            // Stopping is tested before the queue, so requests still waiting are dropped
            // unanswered.
            if (stopping_) {
                return;
            }
            Request request = std::move(requests_.front());
            requests_.pop_front();
            // The copy keeps the listener alive through the callback, even if SetListener replaces
            // it meanwhile.
            std::shared_ptr<IAIListener> listener = listener_;
            // The callback runs without the lock: a listener that calls Process from it would
            // otherwise wait for a mutex its own thread holds.
            lock.unlock();
            if (listener != nullptr) {
                listener->OnProcessDone(request.context, 0, request.outputs);
            }
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::shared_ptr<IAIListener> listener_;
    std::deque<Request> requests_;
    // Declared last, because members are initialised in this order: the thread starts at once and
    // uses the mutex, the condition and the queue.
    std::thread worker_;
};

// Keeps what the library delivers; the delivery arrives on one of the library's threads.
class ResultListener : public IAIListener {
public:
    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override
    {
        std::vector<int32_t> slots;
        auto tensor = outputs.empty() ? nullptr : std::dynamic_pointer_cast<AISimpleTensor>(outputs[0]);
        if (tensor != nullptr && tensor->GetBuffer() != nullptr) {
            const auto* values = static_cast<const int32_t*>(tensor->GetBuffer());
            // The values are copied out, so nothing here depends on the tensor after the callback
            // returns. Bytes that do not fill a whole slot are ignored: 10 bytes give 2 slots.
            slots.assign(values, values + tensor->GetSize() / sizeof(int32_t));
        }
        // Only the hand-over is locked. A later delivery would replace the earlier one.
        std::lock_guard<std::mutex> lock(mutex_);
        context_ = context;
        result_ = result;
        slots_ = std::move(slots);
        delivered_ = true;
        done_.notify_all();
    }
    void OnServiceDied() override {}

    bool WaitForResult(std::chrono::seconds timeout)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Returns true at once if the result came before the wait began, and false when the time
        // runs out.
        return done_.wait_for(lock, timeout, [this] { return delivered_; });
    }

    void Print()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A missing or non-numeric count reads as 0, and its list is then printed empty.
        const int recommended = std::atoi(context_.GetPara("BestMomentFrameCount").c_str());
        const int display = std::atoi(context_.GetPara("DisplayFrameCount").c_str());
        std::printf("result %d, BESTMOMENT_TASK %s\n", result_, context_.GetPara("BESTMOMENT_TASK").c_str());
        PrintSlots("recommended frames:", 0, recommended);
        // The display frames follow the recommended ones in the same array: with counts of 2 and 3
        // they are slots 2 to 4.
        PrintSlots("display frames:", recommended, recommended + display);
    }

private:
    // Takes no lock itself, since Print already holds the mutex and it cannot be locked twice by
    // one thread. The size check stops the loop when the counts promise more slots than arrived.
    void PrintSlots(const char* title, int from, int to)
    {
        std::printf("%s", title);
        for (int slot = from; slot < to && slot < static_cast<int>(slots_.size()); ++slot) {
            std::printf(" %d", slots_[slot]);
        }
        std::printf("\n");
    }

    std::mutex mutex_;
    std::condition_variable done_;
    bool delivered_ = false;
    AIContext context_;
    int32_t result_ = -1;
    std::vector<int32_t> slots_;
};

// A grey frame; `edges` vertical steps between dark and bright make it sharper.
std::shared_ptr<IAITensor> DrawFrame(int edges)
{
    std::shared_ptr<IAITensor> tensor = AITensorFactory::GetInstance()->CreateTensor("AINeuralNetworkIonBuffer");
    auto frame = std::dynamic_pointer_cast<AISimpleTensor>(tensor);
    // A tensor of another type or a failed Init ends in a null result, which FeedFrame turns into
    // -1.
    if (frame == nullptr || !frame->Init(AINeuralNetworkBuffer::GetDescription(std::to_string(kFrameBytes), "0", "1",
                                                                               "3", std::to_string(kHeight),
                                                                               std::to_string(kWidth)))) {
        return nullptr;
    }
    auto* pixels = static_cast<uint8_t*>(frame->GetBuffer());
    // Covers luma and chroma alike: 128 is mid grey in the first and no colour in the second. With
    // no edges the frame stays like this.
    std::memset(pixels, 128, kFrameBytes);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t level = 16;
        for (int x = 0; x < kWidth; ++x) {
            if (x % 8 == 0 && x / 8 >= 1 && x / 8 <= edges) {
                // Each row starts dark and flips at columns 8, 16 and so on, once per edge. With 2
                // edges, columns 0 to 7 are dark, 8 to 15 bright and the rest dark. At most 7
                // edges fit into 64 columns.
                level = level == 16 ? 240 : 16;
            }
            if (edges > 0) {
                pixels[y * kWidth + x] = level;
            }
        }
    }
    return tensor;
}

// Submits one frame with its description as text parameters. A non-zero result means it was not
// taken; the best-moment result itself comes later through the listener.
int32_t FeedFrame(IAINNNode& service, uint32_t frameNumber, int edges)
{
    AIContext context;
    context.AddPara("ClientId", "example-host");
    context.AddPara("frameNumber", std::to_string(frameNumber));
    context.AddPara("imageWidth", std::to_string(kWidth));
    context.AddPara("imageHeight", std::to_string(kHeight));
    context.AddPara("imageFormat", "0");
    context.AddPara("processType", "1");
    context.AddPara("inputType", "1");
    context.AddPara("BestMomentScene", "0");
    // Set to 1 for frame 11 alone, which marks the end of the capture.
    context.AddPara("isLastFrame", frameNumber == kLastFrame ? "1" : "0");
    context.AddPara("coverFrameNumber", "0");
    AITensorVec inputs{DrawFrame(edges)};
    AITensorVec outputs{AITensorFactory::GetInstance()->CreateTensor("AINeuralNetworkIonBuffer")};
    if (inputs[0] == nullptr || outputs[0] == nullptr) {
        return -1;
    }
    return service.Process(context, inputs, outputs, 1000);
}

}  // namespace

int main()
{
    // Only errors on stderr; GetProperty reads the parameter the way the library does.
    SetParameter("vendor.engine.cie.log.level", "3");
    SetDefaultLogLevel(3);
    char level[kOndrixPropertyLength] = {};
    std::printf("log level %s\n", GetProperty("vendor.engine.cie.log.level", level) > 0 ? level : "unset");

    for (const char* type : kServiceTypes) {
        // Registered before the node is created, so that a provider is there whenever the library
        // asks for a client. Each request gets a service with its own thread and queue.
        AIClientFactory::Instance()->RegisterServiceProvider(type, [] { return std::make_shared<NothingFoundService>(); });
    }
    std::shared_ptr<IAINNNode> service = AINNNodeFactory::GetInstance()->CreateNNNode(kOndrixServiceNode);
    auto listener = std::make_shared<ResultListener>();
    // The order matters: a null service ends the test before it is used, and the listener is set
    // only after Init has succeeded.
    if (service == nullptr || service->Init(AIConfig::default_instance(), {}) != 0 ||
        service->SetListener(listener) != 0) {
        std::fprintf(stderr, "cannot create %s\n", kOndrixServiceNode);
        return 1;
    }

    // Frames 3, 7 and 10 show 1, 4 and 2 edges; the others are flat grey.
    const int edgesOf[kLastFrame + 1] = {0, 0, 0, 1, 0, 0, 0, 4, 0, 0, 2, 0};
    for (uint32_t frame = 0; frame <= kLastFrame; ++frame) {
        if (FeedFrame(*service, frame, edgesOf[frame]) != 0) {
            std::fprintf(stderr, "frame %u refused\n", frame);
            return 1;
        }
    }
    // Frames are only submitted above, so main has to wait here; the limit keeps a lost answer
    // from blocking the program for good.
    const bool delivered = listener->WaitForResult(std::chrono::seconds(30));
    if (delivered) {
        listener->Print();
    } else {
        std::fprintf(stderr, "no result within 30 s\n");
    }

    service.reset();  // stops the client: nothing reaches the listener after this
    // The providers are withdrawn only after this function has let go of the service that relies
    // on them.
    for (const char* type : kServiceTypes) {
        AIClientFactory::Instance()->UnRegisterServiceProvider(type);
    }
    return delivered ? 0 : 1;
}
