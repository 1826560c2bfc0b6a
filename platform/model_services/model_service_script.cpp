#include "model_services/model_service_script.h"

#include <utility>

#include "ai_tensor.h"

namespace norvi {
namespace model_services {
namespace {

// Gives an empty vector for a null tensor, for one that is not an AISimpleTensor and for one
// without a buffer, so an input that cannot be read still keeps its position in the request.
std::vector<uint8_t> CopyBytes(const std::shared_ptr<IAITensor>& tensor)
{
    auto simple = std::dynamic_pointer_cast<AISimpleTensor>(tensor);
    if (simple == nullptr || simple->GetBuffer() == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const uint8_t*>(simple->GetBuffer());
    return std::vector<uint8_t>(bytes, bytes + simple->GetSize());
}

void CopyInputs(const AITensorVec& inputs, ModelRequest& request)
{
    // Decide has already sized this list with empty placeholders; without the clear, two inputs
    // would give four entries.
    request.inputs.clear();
    for (const auto& input : inputs) {
        request.inputs.push_back(CopyBytes(input));
    }
}

}  // namespace

ModelReply ModelReply::Answer(OutputWriter writer, std::chrono::milliseconds delay)
{
    ModelReply reply;
    reply.action = Action::kAnswer;
    reply.writer = std::move(writer);
    reply.delay = delay;
    return reply;
}

// A failure is still an accepted answer: it keeps the kAnswer action and its delay, and with no
// writer set the outputs stay untouched.
ModelReply ModelReply::Fail(int32_t result, std::chrono::milliseconds delay)
{
    ModelReply reply;
    reply.action = Action::kAnswer;
    reply.result = result;
    reply.delay = delay;
    return reply;
}

ModelReply ModelReply::Refuse(int32_t code)
{
    ModelReply reply;
    reply.action = Action::kRefuse;
    reply.result = code;
    return reply;
}

ModelReply ModelReply::NeverAnswer()
{
    ModelReply reply;
    reply.action = Action::kNeverAnswer;
    return reply;
}

// Each queued reply serves one request and is then gone, unlike the responder and the default,
// which stay in force.
void ModelServiceScript::Queue(ModelReply reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(std::move(reply));
}

void ModelServiceScript::SetResponder(Responder responder)
{
    std::lock_guard<std::mutex> lock(mutex_);
    responder_ = std::move(responder);
}

void ModelServiceScript::SetDefaultReply(ModelReply reply)
{
    std::lock_guard<std::mutex> lock(mutex_);
    defaultReply_ = std::move(reply);
}

void ModelServiceScript::SetInitResult(int32_t result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    initResult_ = result;
}

void ModelServiceScript::SetSetListenerResult(int32_t result)
{
    std::lock_guard<std::mutex> lock(mutex_);
    setListenerResult_ = result;
}

void ModelServiceScript::SetRecordInputs(bool record)
{
    std::lock_guard<std::mutex> lock(mutex_);
    recordInputs_ = record;
}

void ModelServiceScript::SetAnswerThreads(size_t threads)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answerThreads_ = threads == 0 ? 1 : threads;
}

size_t ModelServiceScript::AnswerThreads() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return answerThreads_;
}

bool ModelServiceScript::RecordsInputs() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return recordInputs_;
}

void ModelServiceScript::SetAnswersAfterRelease(bool answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answersAfterRelease_ = answer;
}

bool ModelServiceScript::AnswersAfterRelease() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return answersAfterRelease_;
}

void ModelServiceScript::HoldAnswers()
{
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
}

void ModelServiceScript::ReleaseAnswers()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    // Notifying after the inner scope has unlocked lets a woken thread take the mutex at once.
    changed_.notify_all();
}

std::vector<ModelRequest> ModelServiceScript::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a snapshot by value, so the caller can read it while further requests are being
    // logged.
    return requests_;
}

std::vector<ModelDelivery> ModelServiceScript::Deliveries() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return deliveries_;
}

bool ModelServiceScript::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is tested before sleeping, so a count already reached (or 0) returns true at
    // once; false means the timeout passed first. The count is a total since the script was
    // created, not since this call.
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool ModelServiceScript::WaitForDeliveries(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return deliveries_.size() >= count; });
}

int32_t ModelServiceScript::InitResult() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return initResult_;
}

int32_t ModelServiceScript::SetListenerResult() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return setListenerResult_;
}

ModelReply ModelServiceScript::Decide(ModelRequest& request, const AITensorVec& inputs)
{
    Responder responder;
    ModelReply reply;
    bool copied = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        request.sequence = nextSequence_++;
        // A device service reads the caller's shared buffers in place: the bytes are copied
        // only for the record and for a responder, so a run that needs neither costs the
        // calling thread no copy of each frame.
        request.inputs.assign(inputs.size(), std::vector<uint8_t>());
        copied = recordInputs_;
        if (copied) {
            CopyInputs(inputs, request);
        }
        requests_.push_back(request);
        if (!queued_.empty()) {
            reply = std::move(queued_.front());
            queued_.pop_front();
        } else if (responder_) {
            responder = responder_;
        } else {
            reply = defaultReply_;
        }
    }
    changed_.notify_all();
    if (responder) {
        // Outside the lock: a responder may use the script itself.
        if (!copied) {
            CopyInputs(inputs, request);
        }
        reply = responder(request);
    }
    NoteDecided(reply);
    return reply;
}

void ModelServiceScript::NoteDecided(const ModelReply& reply)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++decided_;
        if (reply.action == ModelReply::Action::kAnswer) {
            ++answersDue_;
        }
    }
    changed_.notify_all();
}

bool ModelServiceScript::WaitForAnswersDue(std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return decided_ == requests_.size() && deliveries_.size() >= answersDue_; });
}

void ModelServiceScript::RecordDelivery(uint64_t sequence, int32_t result)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The thread id is the caller's, so this has to be called on the thread that makes the
        // delivery.
        deliveries_.push_back(ModelDelivery{sequence, result, std::this_thread::get_id()});
    }
    changed_.notify_all();
}

void ModelServiceScript::WaitWhileHeld(const std::atomic<bool>& stopping) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Returning does not say whether answers were released or the instance is stopping; the caller
    // has to check its flag to tell them apart.
    changed_.wait(lock, [&] { return !held_ || stopping.load(); });
}

void ModelServiceScript::WakeHeldWaiters() const
{
    // Taking the lock orders the wake-up after a waiter's check of its stop flag.
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
}

}  // namespace model_services
}  // namespace norvi
