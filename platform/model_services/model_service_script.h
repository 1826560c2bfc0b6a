// The script of a development model service: how each request is answered (or refused,
// or left unanswered), and a record of the requests seen and the answers delivered.
// One script is shared by every instance of a service type, so a test can script a
// service before the node under test has even created its client.
#ifndef AI_HOST_MODEL_SERVICES_MODEL_SERVICE_SCRIPT_H
#define AI_HOST_MODEL_SERVICES_MODEL_SERVICE_SCRIPT_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ai_context.h"
#include "ai_nn_node.h"
#include "ai_tensor.h"

namespace norvi {
namespace model_services {

// Writes an answer into the output tensors a request carries; 0 on success. Writers are
// built by the encoder of a service type (the answer layout lives there).
using OutputWriter = std::function<int32_t(const AITensorVec& outputs)>;

// How one request is handled.
struct ModelReply {
    enum class Action {
        kAnswer,       // accepted; answered later on the service's thread
        kRefuse,       // refused: Process returns `result`, nothing is answered
        kNeverAnswer,  // accepted (Process returns 0), never answered
    };

    Action action = Action::kAnswer;
    // kAnswer: the result handed to the listener; kRefuse: what Process returns.
    int32_t result = 0;
    // kAnswer: earliest delivery, counted from the request. On a service with one answer
    // thread answers keep request order, so a short delay never overtakes an earlier,
    // longer one (see ModelServiceScript::SetAnswerThreads).
    std::chrono::milliseconds delay{0};
    // kAnswer: fills the outputs before the delivery; when empty the outputs stay as the
    // node sent them. A failing writer turns the answer into a failure with its code.
    OutputWriter writer;

    static ModelReply Answer(OutputWriter writer = nullptr, std::chrono::milliseconds delay = {});
    static ModelReply Fail(int32_t result, std::chrono::milliseconds delay = {});
    static ModelReply Refuse(int32_t code);
    static ModelReply NeverAnswer();
};

// What a service saw of one request.
struct ModelRequest {
    uint64_t sequence = 0;  // 0-based, in arrival order over all instances of the script
    AIContext context;
    // Bytes of each input; empty for an empty slot, and for all when inputs are not recorded.
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<uint32_t> outputSizes;  // byte size of each output; 0 for an empty slot
    int32_t timeout = 0;
};

// One answer handed to a listener.
struct ModelDelivery {
    uint64_t sequence = 0;  // the request it answers
    int32_t result = 0;
    std::thread::id thread;  // the thread it was delivered on
};

class ModelServiceScript {
public:
    using Responder = std::function<ModelReply(const ModelRequest& request)>;

    ModelServiceScript() = default;
    ModelServiceScript(const ModelServiceScript&) = delete;
    ModelServiceScript& operator=(const ModelServiceScript&) = delete;

    // ---- Scripting ----
    // Replies for the next requests, in order. When none is queued, the responder decides,
    // and without one the default reply (an answer that leaves the outputs as they are).
    void Queue(ModelReply reply);
    void SetResponder(Responder responder);
    void SetDefaultReply(ModelReply reply);
    // Results of the clients' Init and SetListener (0 unless set).
    void SetInitResult(int32_t result);
    void SetSetListenerResult(int32_t result);
    // Whether requests keep a copy of their input bytes (on unless switched off, e.g. for
    // long runs with full frames).
    void SetRecordInputs(bool record);
    // Threads each instance answers on (1 unless set, at least 1), read when an instance is
    // made. With one, answers keep request order; with more, an answer that takes long (a
    // long delay, a writer that waits) is overtaken by the answers of later requests, as
    // with a device service that answers on several threads.
    void SetAnswerThreads(size_t threads);
    size_t AnswerThreads() const;
    // While held, no answer is delivered; they wait, in order, until released.
    void HoldAnswers();
    void ReleaseAnswers();
    // Whether an instance that its client lets go still answers what it accepted, later,
    // on its own thread, as a remote service may: it keeps the listener until then.
    // Off unless set: letting an instance go drops what is still pending.
    void SetAnswersAfterRelease(bool answer);

    // ---- Inspection ----
    std::vector<ModelRequest> Requests() const;
    std::vector<ModelDelivery> Deliveries() const;
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    bool WaitForDeliveries(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits until every request seen so far has its reply decided and every one that is to
    // be answered has been delivered; refused requests and those never answered are not
    // waited for.
    bool WaitForAnswersDue(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // ---- Used by the service instances ----
    int32_t InitResult() const;
    int32_t SetListenerResult() const;
    bool RecordsInputs() const;
    bool AnswersAfterRelease() const;
    // Records the request (its sequence number is assigned here) and decides its reply;
    // the request's input bytes are copied from `inputs` for the record and for a responder.
    ModelReply Decide(ModelRequest& request, const AITensorVec& inputs);
    void RecordDelivery(uint64_t sequence, int32_t result);
    // Blocks while answers are held, until released or `stopping` becomes true; a
    // stopping instance calls WakeHeldWaiters() after setting its flag.
    void WaitWhileHeld(const std::atomic<bool>& stopping) const;
    void WakeHeldWaiters() const;

private:
    // Counts a decided reply (after a responder, which runs outside the lock, has chosen it).
    void NoteDecided(const ModelReply& reply);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<ModelReply> queued_;
    Responder responder_;
    ModelReply defaultReply_;
    int32_t initResult_ = 0;
    int32_t setListenerResult_ = 0;
    bool held_ = false;
    bool recordInputs_ = true;
    size_t answerThreads_ = 1;
    bool answersAfterRelease_ = false;
    uint64_t nextSequence_ = 0;
    std::vector<ModelRequest> requests_;
    std::vector<ModelDelivery> deliveries_;
    size_t decided_ = 0;     // requests whose reply has been chosen
    size_t answersDue_ = 0;  // of those, the ones to be answered
};

}  // namespace model_services
}  // namespace norvi

#endif
