// The development model services of the platform, serving the seven service types from a
// bundle: every request is matched to its frame by its content and answered with that
// frame's answers, with the delays, failure codes, refusals or silence the bundle asks for.
#ifndef ONDRIX_TOOLS_REPLAY_SERVICES_H
#define ONDRIX_TOOLS_REPLAY_SERVICES_H

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model_services/model_service_script.h"
#include "ondrix/bundles/capture_bundle.h"
#include "ondrix/replay/frame_matcher.h"
#include "ondrix/replay/pose_sequence_matcher.h"

namespace ondrix_cli {

struct ServiceStats {
    size_t requests = 0;
    size_t unmatched = 0;  // answered empty: no frame of the bundle matched
};

class ReplayServices {
public:
    // `answers` and the hashes of the frames' 4:2:0 bytes (FrameMatcher::Hash) by frame number.
    ReplayServices(std::map<uint32_t, FrameAnswers> answers, const std::map<uint32_t, uint64_t>& imageHashes,
                   std::array<ServiceFault, kServiceKindCount> faults);
    ~ReplayServices();
    ReplayServices(const ReplayServices&) = delete;
    ReplayServices& operator=(const ReplayServices&) = delete;

    // Registers a provider for each service type with the client factory.
    void Register();
    void UnRegister();

    ServiceStats Stats(ServiceKind kind) const;
    // What a reader of the result should know: requests that matched no frame, and the
    // services that refused or failed requests (as the bundle's faults asked).
    std::vector<std::string> Notes() const;

private:
    norvi::model_services::ModelReply Respond(ServiceKind kind, const norvi::model_services::ModelRequest& request);
    bool MatchFrame(ServiceKind kind, const norvi::model_services::ModelRequest& request, uint32_t& frame) const;
    const ServiceFault* FaultFor(ServiceKind kind, uint32_t frame, bool matched) const;

    std::map<uint32_t, FrameAnswers> answers_;
    std::array<ServiceFault, kServiceKindCount> faults_;
    FrameMatcher frameMatcher_;
    PoseSequenceMatcher poseMatcher_;
    std::array<std::shared_ptr<norvi::model_services::ModelServiceScript>, kServiceKindCount> scripts_;
    std::array<std::atomic<size_t>, kServiceKindCount> requests_{};
    std::array<std::atomic<size_t>, kServiceKindCount> unmatched_{};
    std::array<std::atomic<size_t>, kServiceKindCount> refused_{};
    std::array<std::atomic<size_t>, kServiceKindCount> failed_{};
    std::array<std::atomic<size_t>, kServiceKindCount> silent_{};
    bool registered_ = false;
};

}  // namespace ondrix_cli

#endif
