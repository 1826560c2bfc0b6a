// One client of a stress run, on a thread of its own: it sets up "OndrixService" through
// the node factory as a host does, feeds its captures frame by frame, waits for the
// results (or hurries on, or releases the service mid-capture, as the plan says) and
// traces every result it receives back to the capture it was rated on.
#ifndef ONDRIX_STRESS_CLIENT_RUNNER_H
#define ONDRIX_STRESS_CLIENT_RUNNER_H

#include <chrono>
#include <condition_variable>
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
        bool setUp = false;        // the service has seen its first frame
        bool answersHeld = false;  // a capture's answers wait for the service's release
    };
    enum class ResultKind { kOwn, kPartial, kStale, kForeign, kOther };

    bool StartSession(Session& session);
    void EndSession(Session& session);
    void RunCapture(Session& session, CaptureRecord& record);
    // Holds the model services' answers from now on: they come after the release.
    void HoldAnswersUntilRelease(Session& session);
    // Lets the held answers reach the listeners of the released service, and waits until
    // every one of them has been given.
    void AnswerLate(Session& session);
    void FeedAndWait(Session& session, CaptureRecord& record);
    // `processType` 1 feeds the capture's frame; 7 a frame of the same size that runs no
    // analysis.
    int32_t FeedFrame(Session& session, const CapturePlan& plan, uint32_t frameNumber, int32_t processType = 1);
    // Feeds frames 0 .. frames - 1 of the capture from the client's host threads.
    void FeedFrames(Session& session, const CapturePlan& plan, uint32_t frames);
    void CountFed(int32_t result, bool sideFrame);
    // Until the capture has a result, or everything sent has been answered, the client's
    // bus is idle and the grace time has passed: a library may give up on what was not
    // answered and deliver by a deadline.
    void WaitForResult(Session& session, const CaptureRecord& record);
    // The same for every completed capture of the session that still has no result.
    void SettleSession(Session& session);
    bool AllCompletedHaveResults(const Session& session) const;
    void WaitWithGrace(Session& session, const std::function<bool()>& done);
    bool Quiesce(Session& session);
    // After a Quiesce, with --pass-deadlines: the library's deadlines of the captures that
    // still wait pass now.
    void PassDeadlines(Session& session);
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

    // Waits until every client of the run has come here (--start-together).
    void WaitForAllClients();
    // A capture whose result came this long after its last frame waited for the library's
    // deadline (3 s).
    static constexpr std::chrono::milliseconds kDeadlineWait{2500};

    bool waitedForAll_ = false;
    // The first frame of a service builds its pipeline. By default the clients take turns
    // at it; with --start-together every client sets up its first service at the moment
    // all of them are there and later ones without waiting for anyone.
    static std::mutex setupMutex_;
    static std::condition_variable clientArrived_;
    static uint32_t clientsArrived_;
};

}  // namespace stress
}  // namespace norvi

#endif
