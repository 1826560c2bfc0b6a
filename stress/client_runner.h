// One client of a stress run, on a thread of its own: it sets up "OndrixService" through
// the node factory as a host does, feeds its captures frame by frame, waits for the
// results (or hurries on, or releases the service mid-capture, as the plan says) and
// traces every result it receives back to the capture it was rated on.
#ifndef ONDRIX_STRESS_CLIENT_RUNNER_H
#define ONDRIX_STRESS_CLIENT_RUNNER_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai_host.h"
#include "capture_plan.h"
#include "client_services.h"
#include "result_inbox.h"
#include "stress_options.h"
#include "stress_tally.h"

namespace norvi {
namespace stress {

class ClientRunner {
public:
    // `client` counts from 1; `seed` drives the client's captures and its services' faults.
    ClientRunner(uint32_t client, uint32_t captures, uint64_t seed, const StressOptions& options, StressTally& tally);
    // Runs all of the client's captures; returns when its last service has been released.
    void Run();

private:
    struct CaptureRecord {
        CapturePlan plan;
        uint64_t number = 0;  // the client's capture counter, from 1
        bool completed = false;
        uint32_t results = 0;
        uint32_t notOwnResults = 0;  // results not rated on exactly its own sharp frames
        // What the model services did from the capture's first frame until the host moved on.
        ServiceFaultCounts faults;
        std::chrono::steady_clock::time_point lastFed;      // its last frame was fed
        std::chrono::steady_clock::time_point firstResult;  // its first result came
    };
    // One service lifetime: the service, its model services and its host listener.
    struct Session {
        std::unique_ptr<ClientServices> services;
        std::shared_ptr<ResultInbox> inbox;
        std::shared_ptr<IAINNNode> service;
        std::vector<CaptureRecord> records;
        bool setUp = false;  // the service has seen its first frame
    };
    enum class ResultKind { kOwn, kPartial, kStale, kForeign, kOther };

    bool StartSession(Session& session);
    void EndSession(Session& session);
    void RunCapture(Session& session, CaptureRecord& record);
    void FeedAndWait(Session& session, CaptureRecord& record);
    int32_t FeedFrame(Session& session, const CapturePlan& plan, uint32_t frameNumber);
    // Until the capture has a result, or everything sent has been answered, the client's
    // bus is idle and the grace time has passed: a library may give up on what was not
    // answered and deliver by a deadline.
    void WaitForResult(Session& session, const CaptureRecord& record);
    // The same for every completed capture of the session that still has no result.
    void SettleSession(Session& session);
    bool AllCompletedHaveResults(const Session& session) const;
    void WaitWithGrace(Session& session, const std::function<bool()>& done);
    bool Quiesce(Session& session);
    void Collect(Session& session);
    void Attribute(Session& session, const Delivery& delivery);
    ResultKind Classify(Session& session, const Delivery& delivery, CaptureRecord*& target);
    CaptureRecord* FindRecord(Session& session, uint64_t number);
    CaptureRecord* FallbackTarget(Session& session);
    void Account(const Session& session);
    // A capture the host waited for whose result came before one of its own face or object
    // answers, although that answer came well before the library's deadline.
    bool RatedBeforeItsAnswers(const Session& session, const CaptureRecord& record) const;
    // Garbage answers in the capture or next to it (an answer to a request of the capture
    // can be decided while its neighbour is fed).
    static bool GarbageNear(const Session& session, size_t index);
    // With --list-captures: a line on stderr per capture or result that breaks an invariant.
    void ReportCapture(const CaptureRecord& record, const char* what) const;
    void ReportResult(const Delivery& delivery, const CaptureRecord* target, const char* what) const;

    uint32_t client_;
    std::string clientId_;
    uint32_t captures_;
    const StressOptions& options_;
    StressTally& tally_;
    CapturePlanner planner_;
    uint64_t captureCounter_ = 0;
    FrameSize previousSize_;

    // The first frame of a service builds its pipeline, and the nodes attach to the client
    // context registered last: two clients set up at once could cross. Hosts set their
    // clients up one after the other.
    static std::mutex setupMutex_;
};

}  // namespace stress
}  // namespace norvi

#endif
