/*
 * Drives one client of a stress run: it feeds planned captures to a service node, collects the
 * results that come back and tallies how well they match. Run splits the captures into sessions,
 * each with its own service, inbox and fault-injecting model services, and a capture that is torn
 * down ends its session. Within a session, each capture is planned, fed frame by frame and, unless
 * hurried or torn down, waited for; deliveries pass from the inbox through Collect and Attribute
 * into the capture records. EndSession releases the service, takes in the last deliveries and
 * turns the records into tally counts. Records are touched on the runner's own thread alone, while
 * frames may be fed from several.
 */
#include "client_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "algos/bestmoment/odx_bestmoment_algo.h"
#include "common/odx_common_proxy_mgr.h"
#include "service_router.h"
#include "signature_book.h"
#include "support/bus_event_recorder.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace stress {
namespace {

constexpr uint32_t kProcessTimeout = 1000;
// Bounds a wait for answers that are due within 25 ms: only a hung client reaches it.
constexpr std::chrono::seconds kQuiesceTimeout(30);
// Makes Quiesce give up and return false when every round still brings new requests, so that a
// chain of requests without end cannot hold the client.
constexpr int kQuiesceRounds = 100;
// The library rates a capture on what came at the latest 3 s after its last frame; an
// answer that came well before that must be in its rating.
constexpr std::chrono::milliseconds kWellBeforeTheDeadline(2500);
// A process type that selects no analysis: the service takes the frame and runs nothing.
constexpr int32_t kNoAnalysisProcessType = 7;

}  // namespace

// Shared by all runners, in two roles: it guards clientsArrived_, and it lets one session at a
// time make its first Process call when the clients do not start together.
std::mutex ClientRunner::setupMutex_;
std::condition_variable ClientRunner::clientArrived_;
uint32_t ClientRunner::clientsArrived_ = 0;

// The id made here goes out with every frame and also finds the client's proxy in Quiesce, so both
// uses must keep the same string. Two runners with the same client number would share it.
ClientRunner::ClientRunner(uint32_t client, uint32_t captures, uint64_t seed, const StressOptions& options,
                           StressTally& tally)
    : client_(client),
      clientId_("stress-client-" + std::to_string(client)),
      captures_(captures),
      options_(options),
      tally_(tally),
      planner_(seed, options.faults)
{
}

void ClientRunner::Run()
{
    uint32_t left = captures_;
    while (left > 0) {
        Session session;
        if (!StartSession(session)) {
            // No service to feed: the client's remaining captures are given up.
            ++tally_.setupFailures;
            // Captures given up are still noted as done, as Account does for those that ran, so
            // the number of captures noted comes to captures_ either way.
            for (; left > 0; --left) {
                tally_.NoteCaptureDone();
            }
            return;
        }
        for (uint32_t inSession = 0; left > 0 && inSession < options_.sessionCaptures; ++inSession) {
            --left;
            session.records.emplace_back();
            // The record is passed by reference into the session's list. Nothing adds a record
            // until RunCapture returns, which keeps the reference valid.
            RunCapture(session, session.records.back());
            // A torn down capture must be the last of its session, because EndSession is what
            // releases the service.
            if (session.records.back().plan.TornDown()) {
                break;
            }
        }
        EndSession(session);
    }
}

// Returns false when the node cannot be made, initialised or given its listener; the session is
// then not counted.
bool ClientRunner::StartSession(Session& session)
{
    // The seed comes from the same random stream as the capture plans. One more or one fewer draw
    // here changes every plan that follows for a given client seed.
    session.services = std::make_unique<ClientServices>(planner_.Random()(), options_.faults);
    // Has to come before CreateNNNode: nodes made on this thread take the services bound to it at
    // that moment.
    ServiceRouter::BindThread(session.services.get());
    session.inbox = std::make_shared<ResultInbox>(tally_.afterTeardown);
    session.service = AINNNodeFactory::GetInstance()->CreateNNNode("OndrixService");
    if (session.service == nullptr || session.service->Init(AIConfig::default_instance(), {}) != 0 ||
        session.service->SetListener(session.inbox) != 0) {
        return false;
    }
    ++tally_.sessions;
    return true;
}

// The order matters. Completed captures get their results first, then the service goes, then held
// answers are let loose on a service that no longer exists. Account needs the final result counts
// and still asks the model services for answer times, so it runs after the last Collect and before
// the services are destroyed.
void ClientRunner::EndSession(Session& session)
{
    SettleSession(session);
    Collect(session);
    if (session.answersHeld) {
        session.services->AnswerAfterRelease();
    }
    session.service.reset();
    // Marked only once the release has returned, so the inbox can tell deliveries during the
    // release from those after it.
    session.inbox->MarkTornDown();
    if (session.answersHeld) {
        AnswerLate(session);
    }
    Collect(session);  // what arrived while the service was being released
    Account(session);
    tally_.AddServiceCounts(session.services->Counts());
    ServiceRouter::BindThread(nullptr);
    session.services.reset();
}

// Settling comes before holding: once answers are held, an earlier capture of the session that
// still needs one could not get its result.
void ClientRunner::HoldAnswersUntilRelease(Session& session)
{
    // The captures before get their results first.
    SettleSession(session);
    session.services->HoldAnswers();
    session.answersHeld = true;
}

void ClientRunner::AnswerLate(Session& session)
{
    // Taken before the release so that the difference counts the late answers alone: 120 delivered
    // before and 127 after adds 7.
    const uint64_t before = session.services->Delivered();
    session.services->ReleaseAnswers();
    if (!session.services->WaitAnswered(kQuiesceTimeout)) {
        ++tally_.lateUnanswered;
    }
    ++tally_.lateSessions;
    tally_.lateAnswers += session.services->Delivered() - before;
}

// The fault counts of a record are the difference between the session's counts before and after
// FeedAndWait. Answers to a hurried capture that come while the next one runs are therefore
// counted with the next one, which GarbageNear allows for.
void ClientRunner::RunCapture(Session& session, CaptureRecord& record)
{
    record.plan = planner_.Next();
    // Numbers start at 1 and run on across sessions. Classify relies on both: 0 stands for a
    // signature without an assigned capture, and a number not found in the session belongs to an
    // earlier one.
    record.number = ++captureCounter_;
    // The owner is entered before the first frame is fed, so that any result carrying this
    // signature can be traced to this client and capture.
    SignatureBook::Instance().Assign(record.plan.sharpFrames, CaptureOwner{client_, record.number});
    ++tally_.captures;
    if (captureCounter_ > 1 && record.plan.size != previousSize_) {
        ++tally_.resized;
    }
    previousSize_ = record.plan.size;

    const ServiceFaultCounts before = session.services->Counts();
    session.services->SetCapture(record.number);
    FeedAndWait(session, record);
    record.faults = session.services->Counts() - before;
}

void ClientRunner::FeedAndWait(Session& session, CaptureRecord& record)
{
    // With lastFrame 40, teardownAfter 10 feeds frames 0 to 9, and teardownAfter 41 feeds all 41
    // frames and releases the service right after the last. Without a teardown all 41 are fed too.
    const uint32_t frames = record.plan.TornDown() ? std::min(record.plan.teardownAfter, record.plan.lastFrame + 1)
                                                   : record.plan.lastFrame + 1;
    if (record.plan.lateAnswers) {
        HoldAnswersUntilRelease(session);
    }
    FeedFrames(session, record.plan, frames);
    record.lastFed = std::chrono::steady_clock::now();
    // The record stays not completed, so no result is waited for or demanded; the session ends
    // next.
    if (record.plan.TornDown()) {
        return;
    }
    record.completed = true;
    // Takes what has already arrived but does not wait. The result is picked up during a later
    // capture or by SettleSession.
    if (record.plan.hurried) {
        ++tally_.hurried;
        Collect(session);
        return;
    }
    const auto lastFed = std::chrono::steady_clock::now();
    WaitForResult(session, record);
    if (record.results > 0 && std::chrono::steady_clock::now() - lastFed >= kDeadlineWait) {
        ++tally_.deadlineResults;
    }
}

// Called from several host threads at once when side frames overlap, so the four counters must
// stand concurrent increments.
void ClientRunner::CountFed(int32_t result, bool sideFrame)
{
    ++(sideFrame ? tally_.sideFramesFed : tally_.framesFed);
    if (result != 0) {
        ++(sideFrame ? tally_.sideFramesRefused : tally_.framesRefused);
    }
}

// Frames are dealt out in turn: with three host threads, thread 1 feeds frames 1, 4, 7 and so on.
// The calling thread acts as thread 0, and all others are joined before returning, which the
// lambda needs because it refers to locals of this method.
void ClientRunner::FeedFrames(Session& session, const CapturePlan& plan, uint32_t frames)
{
    const uint32_t hostThreads = options_.hostThreads;
    if (hostThreads <= 1) {
        for (uint32_t frame = 0; frame < frames; ++frame) {
            CountFed(FeedFrame(session, plan, frame), false);
        }
        return;
    }
    // The capture's frames keep their order: each thread waits for its frame's turn and
    // hands the turn on before it feeds its side frame, which then overlaps the next
    // thread's frame.
    std::mutex turnMutex;
    std::condition_variable turnChanged;
    uint32_t turn = 0;
    auto feed = [&](uint32_t thread) {
        ServiceRouter::BindThread(session.services.get());  // nodes made on this thread get this session's services
        for (uint32_t frame = thread; frame < frames; frame += hostThreads) {
            {
                std::unique_lock<std::mutex> lock(turnMutex);
                turnChanged.wait(lock, [&] { return turn == frame; });
            }
            // Fed without holding turnMutex. The order still holds, since the turn moves on only
            // after this call has returned.
            CountFed(FeedFrame(session, plan, frame), false);
            {
                std::lock_guard<std::mutex> lock(turnMutex);
                ++turn;
            }
            // All waiters are woken because each waits for a different frame number; waking just
            // one could pick a thread whose turn it is not.
            turnChanged.notify_all();
            CountFed(FeedFrame(session, plan, frame, kNoAnalysisProcessType), true);
        }
        ServiceRouter::BindThread(nullptr);
    };
    std::vector<std::thread> threads;
    for (uint32_t thread = 1; thread < hostThreads; ++thread) {
        threads.emplace_back(feed, thread);
    }
    feed(0);
    // The feed(0) call above left this thread unbound, so the session's services are bound again
    // for the rest of the session.
    ServiceRouter::BindThread(session.services.get());
    for (std::thread& thread : threads) {
        thread.join();
    }
}

// Builds the parameters and the painted image of one frame and returns what Process gives, or -1
// without calling the service when the input tensor could not be made.
int32_t ClientRunner::FeedFrame(Session& session, const CapturePlan& plan, uint32_t frameNumber, int32_t processType)
{
    const bool last = frameNumber == plan.lastFrame;
    AIContext context;
    const std::pair<const char*, std::string> keys[] = {
        {"ClientId", clientId_},
        {"frameNumber", std::to_string(frameNumber)},
        {"imageFrameNum", std::to_string(frameNumber)},
        {"imageWidth", std::to_string(plan.size.width)},
        {"imageHeight", std::to_string(plan.size.height)},
        {"imageFormat", "0"},
        {"processType", std::to_string(processType)},
        {"inputType", "1"},
        {"isLastFrame", last && plan.flagLast ? "1" : "0"},
        {"isCoverImage", "0"},
        {"BestMomentScene", "0"},
        {"coverFrameNumber", std::to_string(plan.cover)},
    };
    for (const auto& key : keys) {
        context.AddPara(key.first, key.second);
    }
    auto input = testing::MakeTensor(plan.FrameBytes(), 1, 3, static_cast<int>(plan.size.height),
                                     static_cast<int>(plan.size.width));
    if (input == nullptr) {
        return -1;
    }
    plan.Paint(frameNumber, static_cast<uint8_t*>(input->GetBuffer()));
    AITensorVec inputs{input};
    AITensorVec outputs{testing::MakeTensor(16)};
    // Read and set without a lock. Frame 0 sets it while holding the turn, provided its tensor was
    // made, and the mutex that hands the turn on makes it visible to the other host threads.
    if (session.setUp) {
        return session.service->Process(context, inputs, outputs, kProcessTimeout);
    }
    session.setUp = true;
    // The session's first Process call either meets those of the other clients on purpose or is
    // kept apart from them by setupMutex_. Later calls take no lock.
    if (options_.startTogether) {
        WaitForAllClients();
        return session.service->Process(context, inputs, outputs, kProcessTimeout);
    }
    std::lock_guard<std::mutex> lock(setupMutex_);
    return session.service->Process(context, inputs, outputs, kProcessTimeout);
}

// Takes part once per client, so first frames of later sessions go straight on. The mutex is free
// again when this returns, which lets the clients enter Process together.
void ClientRunner::WaitForAllClients()
{
    if (waitedForAll_) {
        return;
    }
    waitedForAll_ = true;
    std::unique_lock<std::mutex> lock(setupMutex_);
    ++clientsArrived_;
    clientArrived_.notify_all();
    // A client that cannot get here (no service) gives up its captures and leaves: the
    // others go on after the hang limit rather than wait for it for ever.
    clientArrived_.wait_for(lock, std::chrono::seconds(options_.hangSeconds),
                            [this] { return clientsArrived_ >= options_.clients; });
}

// Goes from cheap to slow: what has arrived, then answers still under way, then the deadlines,
// then the grace time. The record is an element of session.records, so Collect changes its result
// count through the session although it is const here.
void ClientRunner::WaitForResult(Session& session, const CaptureRecord& record)
{
    Collect(session);
    if (record.results > 0) {
        return;
    }
    const bool quiet = Quiesce(session);
    Collect(session);
    // Deadlines are passed only once everything has been answered. Doing so earlier could have a
    // capture rated without answers that were still on their way.
    if (quiet && record.results == 0) {
        PassDeadlines(session);
    }
    WaitWithGrace(session, [&record] { return record.results > 0; });
}

// Does for all completed captures of the session what WaitForResult does for one. Torn down
// captures are left out, and with no completed capture it returns at once.
void ClientRunner::SettleSession(Session& session)
{
    Collect(session);
    if (AllCompletedHaveResults(session)) {
        return;
    }
    const bool quiet = Quiesce(session);
    Collect(session);
    if (quiet && !AllCompletedHaveResults(session)) {
        PassDeadlines(session);
    }
    WaitWithGrace(session, [this, &session] { return AllCompletedHaveResults(session); });
}

bool ClientRunner::AllCompletedHaveResults(const Session& session) const
{
    return std::all_of(session.records.begin(), session.records.end(),
                       [](const CaptureRecord& record) { return !record.completed || record.results > 0; });
}

void ClientRunner::WaitWithGrace(Session& session, const std::function<bool()>& done)
{
    // The end is fixed up front, so a stream of deliveries that do not satisfy the condition
    // cannot prolong the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.graceMs);
    while (!done()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The time left is cut to whole milliseconds, so less than one millisecond counts as none.
        if (left.count() <= 0 || !session.inbox->WaitForDelivery(left)) {
            return;
        }
        Collect(session);
    }
}

// Returns true once no request is open and the bus is empty, false on a timeout or after the last
// round.
bool ClientRunner::Quiesce(Session& session)
{
    // An answer may make the bus send a request of another node: repeat until a round
    // sends nothing new.
    auto proxy = OdxCommonProxyMgr::GetInstance().GetCommonProxy(clientId_);
    for (int round = 0; round < kQuiesceRounds; ++round) {
        // Read before the waits, so a request sent during them shows up. If it reads 12 here and
        // 13 after the bus is drained, another round runs; 13 both times ends it.
        const uint64_t sent = session.services->Requests();
        if (!session.services->WaitAnswered(kQuiesceTimeout)) {
            return false;
        }
        if (proxy != nullptr && !testing::DrainBus(*proxy->GetOdxEventManager(), kQuiesceTimeout)) {
            return false;
        }
        if (session.services->Requests() == sent) {
            return true;
        }
    }
    return false;
}

void ClientRunner::PassDeadlines(Session& session)
{
    const std::shared_ptr<OdxBestMomentAlgo> node = testing::BestMomentNodeOf(session.service);
    if (!options_.passDeadlines || node == nullptr) {
        return;
    }
    node->PassCaptureDeadlines();
    ++tally_.deadlinesPassed;
}

void ClientRunner::Collect(Session& session)
{
    for (const Delivery& delivery : session.inbox->Take()) {
        Attribute(session, delivery);
    }
}

// Null means that the number belongs to no capture of this session, which Classify takes as a sign
// of a stale result.
ClientRunner::CaptureRecord* ClientRunner::FindRecord(Session& session, uint64_t number)
{
    for (CaptureRecord& record : session.records) {
        if (record.number == number) {
            return &record;
        }
    }
    return nullptr;
}

ClientRunner::CaptureRecord* ClientRunner::FallbackTarget(Session& session)
{
    // The oldest completed capture still waiting, else the latest completed one (which
    // then has one result too many).
    CaptureRecord* latest = nullptr;
    for (CaptureRecord& record : session.records) {
        if (!record.completed) {
            continue;
        }
        if (record.results == 0) {
            return &record;
        }
        latest = &record;
    }
    return latest;
}

// Decides whose frames a result was rated on and which record it counts for. The signature depends
// on order: for sharp frames 12, 30, 21 a result of 30, 12, 21 does not match it and, unless
// another capture owns that order, ends up as partly own.
ClientRunner::ResultKind ClientRunner::Classify(Session& session, const Delivery& delivery, CaptureRecord*& target)
{
    target = nullptr;
    ResultKind kind = ResultKind::kOther;
    if (delivery.wellFormed && delivery.result == 0 && delivery.frames.size() == 3) {
        const Signature signature{delivery.frames[0], delivery.frames[1], delivery.frames[2]};
        CaptureOwner owner;
        if (SignatureBook::Instance().Find(signature, owner) && owner.capture != 0) {
            if (owner.client != client_) {
                kind = ResultKind::kForeign;
            } else {
                target = FindRecord(session, owner.capture);
                // A capture of this client that is not of this session: one that was
                // released before this service was made.
                kind = target != nullptr ? ResultKind::kOwn : ResultKind::kStale;
            }
        }
    }
    // Foreign and earlier-session results also get a target here, since some capture of this
    // session probably received them in place of its own. Their kind stays as it is.
    if (target == nullptr) {
        target = FallbackTarget(session);
    }
    // Failed or malformed results come here as well and are judged by whatever frames they carry;
    // with no frames they stay kOther. For a capture ending at frame 40, a frame 55 or a negative
    // one makes the result stale, even if another of its frames is sharp.
    if (kind == ResultKind::kOther && target != nullptr) {
        const CapturePlan& plan = target->plan;
        const bool pastTheCapture = std::any_of(delivery.frames.begin(), delivery.frames.end(), [&plan](int32_t frame) {
            return frame < 0 || static_cast<uint32_t>(frame) > plan.lastFrame;
        });
        const bool someSharp = std::any_of(delivery.frames.begin(), delivery.frames.end(), [&plan](int32_t frame) {
            return frame >= 0 && plan.EdgesOf(static_cast<uint32_t>(frame)) > 0;
        });
        if (pastTheCapture) {
            kind = ResultKind::kStale;
        } else if (someSharp) {
            kind = ResultKind::kPartial;
        }
    }
    return kind;
}

// Gives each delivery exactly one kind, while malformed and failure are counted on top of it.
// Whatever the kind, a result with a target adds to that capture's count, so a foreign one can
// make it several.
void ClientRunner::Attribute(Session& session, const Delivery& delivery)
{
    ++tally_.results;
    if (!delivery.wellFormed) {
        ++tally_.malformedResults;
    }
    if (delivery.result != 0) {
        ++tally_.failureResults;
    }
    CaptureRecord* target = nullptr;
    const ResultKind kind = Classify(session, delivery, target);
    switch (kind) {
        case ResultKind::kOwn:
            ++tally_.ownResults;
            break;
        case ResultKind::kPartial:
            ++tally_.partialResults;
            ReportResult(delivery, target, "partly own");
            break;
        case ResultKind::kStale:
            ++tally_.staleResults;
            ReportResult(delivery, target, "stale");
            break;
        case ResultKind::kForeign:
            ++tally_.foreignResults;
            ReportResult(delivery, target, "foreign");
            break;
        case ResultKind::kOther:
            ++tally_.otherResults;
            break;
    }
    // No target means the session has no completed capture to charge the result to.
    if (target == nullptr) {
        ++tally_.spuriousResults;
        return;
    }
    if (target->results == 0) {
        target->firstResult = delivery.at;
    }
    ++target->results;
    if (kind != ResultKind::kOwn) {
        ++target->notOwnResults;
    }
}

// Looks at the capture and its direct neighbours in the session, index 0 of three giving 0 and 1.
// The index must be valid, as the upper bound is taken from the last record.
bool ClientRunner::GarbageNear(const Session& session, size_t index)
{
    const size_t from = index == 0 ? 0 : index - 1;
    const size_t to = std::min(index + 1, session.records.size() - 1);
    for (size_t i = from; i <= to; ++i) {
        if (session.records[i].faults.garbage > 0) {
            return true;
        }
    }
    return false;
}

void ClientRunner::ReportResult(const Delivery& delivery, const CaptureRecord* target, const char* what) const
{
    if (!options_.listCaptures) {
        return;
    }
    std::string frames;
    for (int32_t frame : delivery.frames) {
        frames += " " + std::to_string(frame);
    }
    std::string capture = "no capture";
    if (target != nullptr) {
        const Signature& sharp = target->plan.sharpFrames;
        capture = "capture " + std::to_string(target->number) + " (sharp " + std::to_string(sharp[0]) + " " +
                  std::to_string(sharp[1]) + " " + std::to_string(sharp[2]) + ")";
    }
    // The capture the client is at can be a later one than the capture the result is taken for, so
    // both are printed.
    std::fprintf(stderr, "client %u, while at capture %llu: %s result %d, frames%s, taken for %s\n", client_,
                 static_cast<unsigned long long>(captureCounter_), what, delivery.result, frames.c_str(),
                 capture.c_str());
}

void ClientRunner::ReportCapture(const CaptureRecord& record, const char* what) const
{
    if (!options_.listCaptures) {
        return;
    }
    const CapturePlan& plan = record.plan;
    std::fprintf(stderr,
                 "client %u capture %llu: %s (%u results); frames 0..%u%s, %ux%u, sharp %d %d %d, cover %d%s; "
                 "requests %llu: %llu failed, %llu refused, %llu silent, %llu garbage\n",
                 client_, static_cast<unsigned long long>(record.number), what, record.results, plan.lastFrame,
                 plan.flagLast ? " flagged" : "", plan.size.width, plan.size.height, plan.sharpFrames[0],
                 plan.sharpFrames[1], plan.sharpFrames[2], plan.cover, plan.hurried ? ", hurried" : "",
                 static_cast<unsigned long long>(record.faults.requests),
                 static_cast<unsigned long long>(record.faults.failures),
                 static_cast<unsigned long long>(record.faults.refusals),
                 static_cast<unsigned long long>(record.faults.silences),
                 static_cast<unsigned long long>(record.faults.garbage));
}

// Without a recorded answer the question cannot be settled and the method returns false.
bool ClientRunner::RatedBeforeItsAnswers(const Session& session, const CaptureRecord& record) const
{
    // A hurried capture may be rated as soon as the next one has ended behind it.
    if (!record.completed || record.plan.hurried || record.results == 0) {
        return false;
    }
    std::chrono::steady_clock::time_point lastAnswer;
    if (!session.services->LastAnswerOf(record.number, lastAnswer)) {
        return false;
    }
    // With the last frame fed at 0 s and the first result at 0.4 s, an answer at 0.9 s should have
    // been in the rating and gives true. One at 2.8 s came too close to the deadline to tell and
    // gives false.
    return lastAnswer > record.firstResult && lastAnswer < record.lastFed + kWellBeforeTheDeadline;
}

// Turns the final records into counts. The first two checks also cover captures counted again
// below, so they overlap with the outcome counts, whereas each record falls into just one of torn
// down, exactly one, none or several.
void ClientRunner::Account(const Session& session)
{
    for (size_t index = 0; index < session.records.size(); ++index) {
        const CaptureRecord& record = session.records[index];
        if (RatedBeforeItsAnswers(session, record)) {
            ++tally_.ratedBeforeItsAnswers;
            ReportCapture(record, "rated before all of its answers came, well before its deadline");
        }
        if (record.notOwnResults > 0 && !GarbageNear(session, index)) {
            ++tally_.notOwnWithoutGarbage;
            ReportCapture(record, "not rated on its own frames, no garbage answers near it");
        }
        if (!record.completed) {
            ++tally_.tornDown;
            tally_.tornDownResults += record.results;
        } else {
            ++tally_.completed;
            if (record.results == 1) {
                ++tally_.exactlyOne;
            } else if (record.results == 0) {
                ++tally_.noResult;
                ReportCapture(record, "no result");
            } else {
                ++tally_.severalResults;
                ReportCapture(record, "several results");
            }
        }
        tally_.NoteCaptureDone();
    }
}

}  // namespace stress
}  // namespace norvi
