// The seven model services of one client session, each with a script of its own that
// answers a capture showing nobody (no faces, objects, scenes, poses, actions or pets)
// and mixes in the faults of the run, decided per request from the session's random
// stream. It counts what it decided, so the host can tell when everything that will be
// answered has been, and it remembers when the last answer to each capture's face and
// object requests (those the host thread sends while it feeds the capture) was given.
#ifndef ONDRIX_STRESS_CLIENT_SERVICES_H
#define ONDRIX_STRESS_CLIENT_SERVICES_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "fault_mix.h"
#include "model_services/model_service_script.h"

namespace norvi {
namespace stress {

struct ServiceFaultCounts {
    uint64_t requests = 0;
    uint64_t failures = 0;
    uint64_t refusals = 0;
    uint64_t silences = 0;
    uint64_t garbage = 0;
    uint64_t overdue = 0;

    ServiceFaultCounts operator-(const ServiceFaultCounts& earlier) const
    {
        return {requests - earlier.requests, failures - earlier.failures, refusals - earlier.refusals,
                silences - earlier.silences, garbage - earlier.garbage,   overdue - earlier.overdue};
    }
};

class ClientServices {
public:
    ClientServices(uint64_t seed, const FaultMix& faults);
    // A client of the session that is still around afterwards gets plain answers.
    ~ClientServices();
    ClientServices(const ClientServices&) = delete;
    ClientServices& operator=(const ClientServices&) = delete;

    // The script that serves the service type for this session; null for an unknown type.
    std::shared_ptr<model_services::ModelServiceScript> ScriptOf(const std::string& serviceType) const;
    // Waits until every request that will be answered has been answered; false after
    // the timeout.
    bool WaitAnswered(std::chrono::milliseconds timeout) const;
    uint64_t Requests() const;
    ServiceFaultCounts Counts() const;
    // The capture the host thread feeds from now on (the client's capture counter).
    void SetCapture(uint64_t capture);
    // When the last face or object answer to a request sent while the capture was fed was
    // given; false when none was.
    bool LastAnswerOf(uint64_t capture, std::chrono::steady_clock::time_point& at) const;
    // Answers wait (in order) while held. Letting them go after the host released its
    // service makes the services answer the library's listeners late: the instances the
    // client let go keep answering what they took.
    void HoldAnswers();
    void ReleaseAnswers();
    void AnswerAfterRelease();
    // Answers handed to a listener so far, over the seven services.
    uint64_t Delivered() const;

private:
    // One service type: its script and the answer it gives when no fault is drawn.
    struct Service {
        std::shared_ptr<model_services::ModelServiceScript> script;
        model_services::ModelReply plainAnswer;
        std::atomic<uint64_t> answers{0};  // requests that will be answered
        bool noteAnswers = false;          // face and object: answers noted per capture
    };

    void AddService(const std::string& serviceType, model_services::ModelReply plainAnswer);
    model_services::ModelReply Decide(Service& service, const model_services::ModelRequest& request);
    model_services::ModelReply DecideFault(Service& service, const model_services::ModelRequest& request);
    bool Chance(bool enabled, double rate);
    model_services::ModelReply Garbage(const model_services::ModelRequest& request, std::chrono::milliseconds delay);
    // The reply, noting the time its answer is given under the capture.
    model_services::ModelReply Noted(model_services::ModelReply reply, uint64_t capture);

    FaultMix faults_;
    mutable std::mutex randomMutex_;  // requests come from the host thread and the bus worker
    std::mt19937_64 random_;
    ServiceFaultCounts counts_;
    std::map<std::string, std::unique_ptr<Service>> services_;
    const std::thread::id hostThread_;  // the client's thread, which makes the session
    std::atomic<uint64_t> capture_{0};
    mutable std::mutex answersMutex_;
    std::map<uint64_t, std::chrono::steady_clock::time_point> lastAnswer_;
};

}  // namespace stress
}  // namespace norvi

#endif
