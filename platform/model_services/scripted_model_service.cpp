#include "model_services/scripted_model_service.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "ai_tensor.h"

namespace norvi {
namespace model_services {
namespace {

using Clock = std::chrono::steady_clock;

// A null tensor, or one that is not an AISimpleTensor, counts as 0 bytes, so the request still
// gets one size per output.
uint32_t ByteSize(const std::shared_ptr<IAITensor>& tensor)
{
    auto simple = std::dynamic_pointer_cast<AISimpleTensor>(tensor);
    return simple == nullptr ? 0 : simple->GetSize();
}

// The request without its input bytes: the script copies those when it needs them.
ModelRequest RecordOf(const AIContext& context, const AITensorVec& outputs, int32_t timeout)
{
    ModelRequest request;
    request.context = context;
    for (const auto& output : outputs) {
        request.outputSizes.push_back(ByteSize(output));
    }
    request.timeout = timeout;
    return request;
}

}  // namespace

struct ScriptedModelService::Core {
    struct Job {
        uint64_t sequence;
        AIContext context;
        AITensorVec outputs;
        ModelReply reply;
        Clock::time_point due;
    };

    explicit Core(std::shared_ptr<ModelServiceScript> s) : script(std::move(s)) {}

    // An answer thread: one job at a time, the oldest queued first, each once it is due.
    void Run()
    {
        // Lives across rounds, so the last job's outputs stay referenced until the next job is
        // moved in or the thread ends.
        Job job;
        while (NextDueJob(job)) {
            script->WaitWhileHeld(stopping);
            // This job has already left the queue, so the clear in Stop cannot drop it; this check
            // does.
            if (stopping) {
                return;
            }
            Deliver(job);
        }
    }

    bool NextDueJob(Job& job)
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return stopping || released || !jobs.empty(); });
            if (stopping || jobs.empty()) {
                return false;  // stopped, or let go with everything answered
            }
            // Another answer thread may take the job while this one waits for it to be due.
            const Clock::time_point due = jobs.front().due;
            if (Clock::now() >= due) {
                job = std::move(jobs.front());
                jobs.pop_front();
                return true;
            }
            changed.wait_until(lock, due);
        }
    }

    void Deliver(Job& job)
    {
        int32_t result = job.reply.result;
        if (job.reply.writer) {
            // A non-zero result from the writer replaces the scripted one: with a scripted 0 and a
            // writer returning 5, the listener gets 5.
            const int32_t written = job.reply.writer(job.outputs);
            if (written != 0) {
                result = written;
            }
        }
        // The copy keeps the listener alive during the call, and calling it unlocked lets it use
        // Process or SetListener without deadlock.
        std::shared_ptr<IAIListener> target;
        {
            std::lock_guard<std::mutex> lock(mutex);
            target = listener;
        }
        if (target == nullptr) {
            return;  // nobody to answer to: the answer is dropped, as a real service would
        }
        target->OnProcessDone(job.context, result, job.outputs);
        // Recorded after the listener returns; dropped answers are not recorded.
        script->RecordDelivery(job.sequence, result);
    }

    // The client let go of the instance: what is queued is still answered, then the
    // thread ends.
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
        }
        changed.notify_all();
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Set under the mutex so that the worker cannot miss it between testing its condition
            // and going to sleep.
            stopping = true;
            jobs.clear();
        }
        changed.notify_all();
        script->WakeHeldWaiters();
    }

    std::shared_ptr<ModelServiceScript> script;
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<bool> stopping{false};
    bool released = false;
    std::deque<Job> jobs;
    std::shared_ptr<IAIListener> listener;
};

std::shared_ptr<ScriptedModelService> ScriptedModelService::Create(std::shared_ptr<ModelServiceScript> script)
{
    if (script == nullptr) {
        return nullptr;
    }
    auto core = std::shared_ptr<Core>(new (std::nothrow) Core(std::move(script)));
    if (core == nullptr) {
        return nullptr;
    }
    auto service = std::shared_ptr<ScriptedModelService>(new (std::nothrow) ScriptedModelService(core));
    if (service == nullptr) {
        return nullptr;
    }
    const size_t threads = service->core_->script->AnswerThreads();
    try {
        for (size_t i = 0; i < threads; ++i) {
            service->workers_.emplace_back([core] { core->Run(); });
        }
    } catch (const std::system_error&) {
        return nullptr;
    }
    return service;
}

ScriptedModelService::ScriptedModelService(std::shared_ptr<Core> core) : core_(std::move(core)) {}

ScriptedModelService::~ScriptedModelService()
{
    if (core_->script->AnswersAfterRelease()) {
        // The answer threads outlive the instance, holding the core (and the listener)
        // until they have delivered what was accepted.
        core_->Release();
        for (std::thread& worker : workers_) {
            if (worker.joinable()) {
                worker.detach();
            }
        }
        return;
    }
    core_->Stop();
    for (std::thread& worker : workers_) {
        if (!worker.joinable()) {
            continue;
        }
        if (worker.get_id() == std::this_thread::get_id()) {
            // Let go from inside one of our own answers: the thread ends when that answer
            // returns, holding the core alive until then.
            worker.detach();
        } else {
            worker.join();
        }
    }
}

int32_t ScriptedModelService::Init(const AIConfig& /*config*/, const std::vector<AIModelDescription>& /*models*/)
{
    return core_->script->InitResult();
}

int32_t ScriptedModelService::SetListener(std::shared_ptr<IAIListener> listener)
{
    const int32_t result = core_->script->SetListenerResult();
    // When the script reports a failure, the previous listener stays in place.
    if (result == 0) {
        std::lock_guard<std::mutex> lock(core_->mutex);
        core_->listener = std::move(listener);
    }
    return result;
}

int32_t ScriptedModelService::Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs,
                                      int32_t timeout)
{
    // The responder always sees the input bytes; the script keeps them only when recording.
    ModelRequest request = RecordOf(context, outputs, timeout);
    ModelReply reply = core_->script->Decide(request, inputs);
    switch (reply.action) {
        case ModelReply::Action::kRefuse:
            return reply.result;
        case ModelReply::Action::kNeverAnswer:
            return 0;
        case ModelReply::Action::kAnswer:
            break;
    }
    // The delay counts from acceptance, not from the end of the previous answer.
    const Clock::time_point due = Clock::now() + reply.delay;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        if (core_->stopping) {
            return 1;
        }
        core_->jobs.push_back(Core::Job{request.sequence, context, outputs, std::move(reply), due});
    }
    core_->changed.notify_all();
    return 0;
}

}  // namespace model_services
}  // namespace norvi
