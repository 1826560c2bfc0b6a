/*
 * Plugs one scripted service per service kind into the platform and answers its requests from the
 * bundle. The constructor feeds both matchers, Register installs responders that lead to Respond,
 * and Respond finds the frame, applies a configured fault or else builds the frame's answer. Pose
 * answers prepare the action path: they are reported to the pose matcher, which later recognises
 * action requests by them. Respond counts in atomic arrays indexed by service kind, which Stats
 * and Notes read. The responders hold a bare pointer to this object, so UnRegister, which the
 * destructor also calls, has to detach them before it goes away.
 */
#include "ondrix/replay/replay_services.h"

#include <algorithm>
#include <chrono>

#include "model_services/scripted_service_registration.h"
#include "ondrix/replay/replay_answer_encoder.h"

namespace ondrix_cli {
namespace {

std::string Requests(size_t count)
{
    return count == 1 ? "1 request" : std::to_string(count) + " requests";
}

}  // namespace

using norvi::model_services::ModelReply;
using norvi::model_services::ModelRequest;

ReplayServices::ReplayServices(std::map<uint32_t, FrameAnswers> answers,
                               const std::map<uint32_t, uint64_t>& imageHashes,
                               std::array<ServiceFault, kServiceKindCount> faults)
    : answers_(std::move(answers)), faults_(std::move(faults))
{
    for (const auto& image : imageHashes) {
        frameMatcher_.AddFrame(image.first, image.second);
    }
    // Walks the member, not the parameter: `answers` was moved from in the initialiser list and
    // can no longer be relied on to hold the frames.
    for (const auto& frame : answers_) {
        poseMatcher_.AddFrame(frame.first, frame.second.persons);
    }
}

ReplayServices::~ReplayServices()
{
    UnRegister();
}

void ReplayServices::Register()
{
    for (size_t k = 0; k < scripts_.size(); ++k) {
        // The array position is the service kind, here and in the counters and faults, so the
        // kinds must be numbered from 0 without gaps.
        const auto kind = static_cast<ServiceKind>(k);
        auto script = std::make_shared<norvi::model_services::ModelServiceScript>();
        // Requests are matched by the hash of their image; their bytes need not be kept.
        script->SetRecordInputs(false);
        script->SetResponder([this, kind](const ModelRequest& request) { return Respond(kind, request); });
        // Kept so that UnRegister can still reach the script and replace its responder.
        scripts_[k] = script;
        norvi::model_services::RegisterScriptedService(ServiceTypeOf(kind), script);
    }
    registered_ = true;
}

void ReplayServices::UnRegister()
{
    // Makes a second call do nothing, such as the destructor's after an explicit one. It also
    // protects the loop below, since scripts_ holds null pointers until Register has run.
    if (!registered_) {
        return;
    }
    for (size_t k = 0; k < scripts_.size(); ++k) {
        norvi::model_services::UnRegisterScriptedService(ServiceTypeOf(static_cast<ServiceKind>(k)));
        // A client that outlives the registration answers empty instead of reaching back here.
        scripts_[k]->SetResponder(nullptr);
        scripts_[k]->SetDefaultReply(ModelReply::Answer(ReplayAnswerEncoder::EmptyWriter()));
    }
    registered_ = false;
}

ServiceStats ReplayServices::Stats(ServiceKind kind) const
{
    // The two counters are loaded one after the other, not as one snapshot, so the totals are
    // exact only once requests have stopped coming in.
    ServiceStats stats;
    stats.requests = requests_[static_cast<size_t>(kind)].load();
    stats.unmatched = unmatched_[static_cast<size_t>(kind)].load();
    return stats;
}

std::vector<std::string> ReplayServices::Notes() const
{
    std::vector<std::string> notes;
    for (int k = 0; k < kServiceKindCount; ++k) {
        const auto kind = static_cast<ServiceKind>(k);
        const ServiceStats stats = Stats(kind);
        const std::string name = ServiceNameOf(kind);
        if (stats.unmatched > 0) {
            notes.push_back(name + ": " + Requests(stats.unmatched) + " matched no frame and " +
                            (stats.unmatched == 1 ? "was" : "were") + " answered empty");
        }
        // The counters hold no codes, so the notes take them from the fault itself. A service has
        // one fault, and Respond takes the first outcome that applies, so at most one of the three
        // counts below is above zero for a kind.
        const ServiceFault& fault = faults_[static_cast<size_t>(k)];
        const size_t refused = refused_[static_cast<size_t>(k)].load();
        const size_t failed = failed_[static_cast<size_t>(k)].load();
        const size_t silent = silent_[static_cast<size_t>(k)].load();
        if (refused > 0) {
            notes.push_back("the " + name + " service refused " + Requests(refused) + " with code " +
                            std::to_string(fault.refuse) + " (services." + name + ".refuse)");
        }
        if (failed > 0) {
            notes.push_back("the " + name + " service failed " + Requests(failed) + " with code " +
                            std::to_string(fault.result) + " (services." + name + ".result)");
        }
        if (silent > 0) {
            notes.push_back("the " + name + " service never answered " + Requests(silent) + " (services." + name +
                            ".answer is false)");
        }
    }
    return notes;
}

bool ReplayServices::MatchFrame(ServiceKind kind, const ModelRequest& request, uint32_t& frame) const
{
    // Action requests carry a pose sequence in their first input and no image, so they cannot be
    // matched by hash. A request without inputs counts as unmatched.
    if (kind == ServiceKind::kActionDetection) {
        return !request.inputs.empty() && poseMatcher_.Match(request.inputs[0], frame);
    }
    return frameMatcher_.Match(request, frame);
}

const ServiceFault* ReplayServices::FaultFor(ServiceKind kind, uint32_t frame, bool matched) const
{
    const ServiceFault& fault = faults_[static_cast<size_t>(kind)];
    const bool everyFrame = fault.frames.empty();
    // With frames 5 and 9 listed, a request matched to 5 gets the fault and one matched to 7 does
    // not. An unmatched request is never listed, whatever number `frame` holds; only a fault
    // without a frame list reaches it.
    const bool listed = matched && std::find(fault.frames.begin(), fault.frames.end(), frame) != fault.frames.end();
    return (everyFrame || listed) ? &fault : nullptr;
}

ModelReply ReplayServices::Respond(ServiceKind kind, const ModelRequest& request)
{
    ++requests_[static_cast<size_t>(kind)];
    uint32_t frame = 0;
    const bool matched = MatchFrame(kind, request, frame);
    if (!matched) {
        ++unmatched_[static_cast<size_t>(kind)];
    }
    const ServiceFault* fault = FaultFor(kind, frame, matched);
    // A fault that sets only a delay passes all the checks below, and the normal answer is sent
    // late.
    const std::chrono::milliseconds delay(fault != nullptr ? fault->delayMs : 0);
    // The order decides when a fault sets several outcomes: refusal beats silence, and silence
    // beats failure. A fault with refuse 5 and result 7 refuses with 5 and is counted only as
    // refused.
    if (fault != nullptr && fault->refuse != 0) {
        ++refused_[static_cast<size_t>(kind)];
        return ModelReply::Refuse(fault->refuse);
    }
    if (fault != nullptr && !fault->answer) {
        ++silent_[static_cast<size_t>(kind)];
        return ModelReply::NeverAnswer();
    }
    if (fault != nullptr && fault->result != 0) {
        ++failed_[static_cast<size_t>(kind)];
        return ModelReply::Fail(fault->result, delay);
    }
    // A matched frame can still have no entry, because hashes and answers come in separate maps.
    // It is answered empty but not counted as unmatched.
    auto answers = matched ? answers_.find(frame) : answers_.end();
    if (answers == answers_.end()) {
        return ModelReply::Answer(ReplayAnswerEncoder::EmptyWriter(), delay);
    }
    // Done only after the fault checks: a pose request that was refused, failed or left silent
    // gave the library no pose, so its frame must not enter the history that action requests are
    // compared with.
    if (kind == ServiceKind::kPoseEstimation) {
        poseMatcher_.PoseAnswered(frame);
    }
    return ModelReply::Answer(ReplayAnswerEncoder::WriterFor(kind, answers->second, request), delay);
}

}  // namespace ondrix_cli
