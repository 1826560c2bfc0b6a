/*
 * Decides by chance how each model request is answered and keeps count of the outcomes. The
 * constructor gives every service type a script whose responder calls Decide; that lets
 * DecideFault draw the outcome from the one random stream and, for face and object requests of the
 * host thread, wraps the writer so that the time of the answer is noted. The generator and the
 * counters share `randomMutex_`; the noted times have `answersMutex_`, because writers run after
 * the decision. SetCapture has to come before the capture's first frame, since its number is read
 * when a request is decided.
 */
#include "client_services.h"

#include <thread>
#include <utility>
#include <vector>

#include "model_services/action_detection_service.h"
#include "model_services/face_story_service.h"
#include "model_services/object_detection_service.h"
#include "model_services/pet_attribute_service.h"
#include "model_services/pet_location_service.h"
#include "model_services/pose_estimation_service.h"
#include "model_services/raw_bytes_service.h"
#include "model_services/scene_recognition_service.h"

namespace norvi {
namespace stress {
namespace {

using model_services::ModelReply;

constexpr int kLongestLatencyMs = 25;
// A late answer: more than twelve frames (400 ms at 30 fps) after its request, well within
// the library's 3 s deadline.
constexpr int kShortestLateMs = 420;
constexpr int kLongestLateMs = 700;
// Answer threads of every service with disorder: answers overtake each other.
constexpr size_t kDisorderThreads = 3;
// Drawn codes start at 1, because a result of 0 would read as a success.
constexpr int32_t kLargestErrorCode = 9;

// Binds a typed answer to its encoder. The closure holds a copy of the answer, so one reply can be
// copied and written for many requests; encoding waits until the output tensors are there.
template <typename AnswerT>
ModelReply EncodedAnswer(int32_t (*encode)(const AnswerT&, const AITensorVec&), AnswerT answer)
{
    return ModelReply::Answer([encode, answer](const AITensorVec& outputs) { return encode(answer, outputs); });
}

}  // namespace

// Must run on the thread that will feed the captures: its id is stored here and Decide compares
// requests against it. An equal seed gives the same sequence of draws, but which request gets
// which draw depends on the order in which the threads arrive.
ClientServices::ClientServices(uint64_t seed, const FaultMix& faults)
    : faults_(faults), random_(seed), hostThread_(std::this_thread::get_id())
{
    AddService(model_services::kFaceStoryServiceType,
               EncodedAnswer(model_services::EncodeFaceStoryAnswer, model_services::FaceStoryAnswer{}));
    AddService(model_services::kObjectDetectionServiceType,
               EncodedAnswer(model_services::EncodeObjectDetectionAnswer, model_services::ObjectDetectionAnswer{}));
    AddService(model_services::kSceneRecognitionServiceType,
               EncodedAnswer(model_services::EncodeSceneRecognitionAnswer, model_services::SceneRecognitionAnswer{}));
    AddService(model_services::kPoseEstimationServiceType,
               EncodedAnswer(model_services::EncodePoseEstimationAnswer, model_services::PoseEstimationAnswer{}));
    AddService(model_services::kActionDetectionServiceType,
               EncodedAnswer(model_services::EncodeActionDetectionAnswer, model_services::ActionDetectionAnswer{}));
    AddService(model_services::kPetLocationServiceType,
               EncodedAnswer(model_services::EncodePetLocationAnswer, model_services::PetLocationAnswer{}));
    AddService(model_services::kPetAttributeServiceType,
               EncodedAnswer(model_services::EncodePetAttributeAnswer, model_services::PetAttributeAnswer{}));
}

ClientServices::~ClientServices()
{
    // ScriptOf shares the scripts out, so one can outlive this object, while its responder holds
    // `this` and a bare Service pointer. The responders therefore go before the map does.
    for (auto& entry : services_) {
        entry.second->script->SetResponder(nullptr);
    }
}

void ClientServices::AddService(const std::string& serviceType, ModelReply plainAnswer)
{
    auto service = std::make_unique<Service>();
    service->script = std::make_shared<model_services::ModelServiceScript>();
    service->plainAnswer = std::move(plainAnswer);
    // Thousands of captures: the requests' image bytes are not kept.
    service->script->SetRecordInputs(false);
    if (faults_.disorder) {
        service->script->SetAnswerThreads(kDisorderThreads);
    }
    service->noteAnswers = serviceType == model_services::kFaceStoryServiceType ||
                           serviceType == model_services::kObjectDetectionServiceType;
    // Moving the unique_ptr into the map leaves the Service itself where it is, so this pointer
    // stays valid for as long as the map entry.
    Service* raw = service.get();
    service->script->SetResponder(
        [this, raw](const model_services::ModelRequest& request) { return Decide(*raw, request); });
    services_.emplace(serviceType, std::move(service));
}

std::shared_ptr<model_services::ModelServiceScript> ClientServices::ScriptOf(const std::string& serviceType) const
{
    auto it = services_.find(serviceType);
    return it == services_.end() ? nullptr : it->second->script;
}

// Needs `randomMutex_` held by the caller. A disabled fault takes no number from the stream. With
// a rate of 0.005 a draw of 0.0049 is a hit and 0.005 is not.
bool ClientServices::Chance(bool enabled, double rate)
{
    return enabled && std::uniform_real_distribution<double>(0.0, 1.0)(random_) < rate;
}

ModelReply ClientServices::Garbage(const model_services::ModelRequest& request, std::chrono::milliseconds delay)
{
    // The bytes are drawn now, while DecideFault still holds the lock on the generator, and not in
    // the writer, which runs later without it. Each output gets as many bytes as the request asks
    // for, so the sizes fit and just the content is random.
    model_services::RawBytesAnswer bytes;
    std::uniform_int_distribution<int> byte(0, 255);
    for (uint32_t size : request.outputSizes) {
        std::vector<uint8_t> output(size);
        for (uint8_t& value : output) {
            value = static_cast<uint8_t>(byte(random_));
        }
        bytes.push_back(std::move(output));
    }
    return ModelReply::Answer(
        [bytes = std::move(bytes)](const AITensorVec& outputs) { return model_services::EncodeRawBytes(bytes, outputs); },
        delay);
}

ModelReply ClientServices::Noted(ModelReply reply, uint64_t capture)
{
    model_services::OutputWriter write = std::move(reply.writer);
    reply.writer = [this, write, capture](const AITensorVec& outputs) {
        const int32_t written = write ? write(outputs) : 0;
        // Reading the clock under the lock keeps the stored time from going backwards when two
        // answer threads finish together. A later answer overwrites an earlier one, so the entry
        // ends up as the capture's last.
        std::lock_guard<std::mutex> lock(answersMutex_);
        lastAnswer_[capture] = std::chrono::steady_clock::now();
        return written;
    };
    return reply;
}

void ClientServices::SetCapture(uint64_t capture)
{
    capture_ = capture;
}

bool ClientServices::LastAnswerOf(uint64_t capture, std::chrono::steady_clock::time_point& at) const
{
    std::lock_guard<std::mutex> lock(answersMutex_);
    auto it = lastAnswer_.find(capture);
    if (it == lastAnswer_.end()) {
        return false;
    }
    at = it->second;
    return true;
}

ModelReply ClientServices::Decide(Service& service, const model_services::ModelRequest& request)
{
    ModelReply reply = DecideFault(service, request);
    // Requests the host thread sends while it feeds a capture belong to that capture.
    if (reply.action == ModelReply::Action::kAnswer && service.noteAnswers &&
        std::this_thread::get_id() == hostThread_) {
        // The capture number is fixed at the time of the request: an answer given after the host
        // has moved from capture 4 to 5 is still noted under 4.
        return Noted(std::move(reply), capture_.load());
    }
    return reply;
}

// The first hit wins, in the order refusal, silence, failure, garbage, so each rate applies to
// what the earlier ones left over. At the default rates, about 5,000 of 1,000,000 requests are
// refused, and silence then takes 0.001 of the other 995,000, about 995.
ModelReply ClientServices::DecideFault(Service& service, const model_services::ModelRequest& request)
{
    std::lock_guard<std::mutex> lock(randomMutex_);
    ++counts_.requests;
    std::chrono::milliseconds delay(
        faults_.latency ? std::uniform_int_distribution<int>(0, kLongestLatencyMs)(random_) : 0);
    if (Chance(faults_.overdue, faults_.overdueRate)) {
        ++counts_.overdue;
        // Replaces the latency drawn above instead of adding to it. Failures and garbage carry
        // this delay too.
        delay = std::chrono::milliseconds(std::uniform_int_distribution<int>(kShortestLateMs, kLongestLateMs)(random_));
    }
    if (Chance(faults_.refusal, faults_.refusalRate)) {
        ++counts_.refusals;
        return ModelReply::Refuse(std::uniform_int_distribution<int32_t>(1, kLargestErrorCode)(random_));
    }
    if (Chance(faults_.silence, faults_.silenceRate)) {
        ++counts_.silences;
        return ModelReply::NeverAnswer();
    }
    // Counted once refusal and silence are ruled out, as neither leads to a delivery; WaitAnswered
    // would otherwise wait for it until its timeout. Failures and garbage are still answers and
    // count.
    ++service.answers;
    if (Chance(faults_.failure, faults_.failureRate)) {
        ++counts_.failures;
        return ModelReply::Fail(std::uniform_int_distribution<int32_t>(1, kLargestErrorCode)(random_), delay);
    }
    if (Chance(faults_.garbage, faults_.garbageRate)) {
        ++counts_.garbage;
        return Garbage(request, delay);
    }
    // A copy, so that the delay of this request does not stick to the service's plain answer.
    ModelReply reply = service.plainAnswer;
    reply.delay = delay;
    return reply;
}

bool ClientServices::WaitAnswered(std::chrono::milliseconds timeout) const
{
    // One deadline for all services together: if the first takes 700 of 1000 ms, the rest have
    // 300. Past the deadline the wait is cut to 0, which still lets a service pass that has
    // already answered everything. A request decided after its service's turn is not waited for.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (const auto& entry : services_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!entry.second->script->WaitForDeliveries(entry.second->answers.load(),
                                                     std::max(left, std::chrono::milliseconds(0)))) {
            return false;
        }
    }
    return true;
}

void ClientServices::HoldAnswers()
{
    for (auto& entry : services_) {
        entry.second->script->HoldAnswers();
    }
}

void ClientServices::ReleaseAnswers()
{
    for (auto& entry : services_) {
        entry.second->script->ReleaseAnswers();
    }
}

void ClientServices::AnswerAfterRelease()
{
    for (auto& entry : services_) {
        entry.second->script->SetAnswersAfterRelease(true);
    }
}

uint64_t ClientServices::Delivered() const
{
    uint64_t delivered = 0;
    for (const auto& entry : services_) {
        // The scripts are read one after another, so while answers are still arriving the sum is
        // no snapshot of a single moment.
        delivered += entry.second->script->Deliveries().size();
    }
    return delivered;
}

uint64_t ClientServices::Requests() const
{
    std::lock_guard<std::mutex> lock(randomMutex_);
    return counts_.requests;
}

ServiceFaultCounts ClientServices::Counts() const
{
    // The copy is made under the lock, so its fields belong together; subtracting an earlier copy
    // gives the faults of the time between.
    std::lock_guard<std::mutex> lock(randomMutex_);
    return counts_;
}

}  // namespace stress
}  // namespace norvi
