#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "algos/bestmoment/odx_bestmoment_algo.h"
#include "algos/common/odx_frame_number_queue.h"
#include "capture_host.h"
#include "common/odx_common_proxy_mgr.h"
#include "ondrix_constants.h"
#include "ondrix_service.h"
#include "statinfo/odx_capture_scope.h"
#include "statinfo/odx_stat_stores.h"
#include "support/open_gate.h"

namespace norvi {
namespace {

using model_services::ModelReply;
using model_services::ModelRequest;
using testing::Capture;
using testing::HostDelivery;

// Captures of one client that follow each other while model requests go wrong: every
// capture whose last frame came gets one result, rated on its own frames.
class IndependentCaptureTest : public testing::CaptureHostTest {
protected:
    using Responder = model_services::ModelServiceScript::Responder;

    // The captures of SecondCaptureTest: nobody in the frames, so each is rated by the
    // sharpness of its own frames.
    static Capture FirstCapture() { return testing::FullPeopleCapture(); }
    static Capture SecondCapture() { return testing::PeopleCaptureEndedAtForty(); }
    static void ExpectFirst(const HostDelivery& d)
    {
        testing::ExpectBestMoment(d, testing::kFullPeopleCaptureSlots, 3, 6);
    }
    static void ExpectSecond(const HostDelivery& d)
    {
        testing::ExpectBestMoment(d, testing::kPeopleCaptureEndedAtFortySlots, 3, 6);
    }

    // The services whose requests a case lets go wrong.
    enum class Service { kFaces, kObjects, kScenes, kPoses, kActions, kPetObjects, kPetFaces, kPetAttributes };

    // The request for frame 72 of the first capture (tag 1), told by its image.
    static bool IsLastSampledFrameOfFirstCapture(const ModelRequest& request)
    {
        uint32_t frame = 0;
        uint8_t tag = 0;
        return testing::ImageTagOf(request, frame, tag) && frame == 72 && tag == 1;
    }
    // Action requests carry key points, no frame and no image, and a frame whose pose
    // window holds nobody sends none: the fault hits every action request sent while the
    // first capture is under way (counted in faultedActions_).
    bool IsActionOfFirstCapture(const ModelRequest& /*request*/)
    {
        if (!inFirstCapture_) {
            return false;
        }
        ++faultedActions_;
        return true;
    }

    // Replies `fault` to the request for frame 72 of the first capture, `normal` otherwise.
    static Responder FaultOnLastSampledFrame(ModelReply fault, ModelReply normal)
    {
        return FaultOn(IsLastSampledFrameOfFirstCapture, std::move(fault),
                       [normal](const ModelRequest&) { return normal; });
    }
    static Responder FaultOn(std::function<bool(const ModelRequest&)> isFault, ModelReply fault, Responder normal)
    {
        return [isFault, fault, normal](const ModelRequest& request) {
            return isFault(request) ? fault : normal(request);
        };
    }

    // Lets the request for frame 72 of the first capture go wrong at `service`, which
    // answers every other request as SetUp scripted it.
    void ScriptFault(Service service, const ModelReply& fault)
    {
        switch (service) {
            case Service::kFaces:
                faces_->Script().SetResponder(FaultOnLastSampledFrame(fault, faces_->AnswerReply(testing::TinyFace())));
                break;
            case Service::kObjects:
                objects_->Script().SetResponder(FaultOnLastSampledFrame(fault, objects_->AnswerReply({})));
                break;
            case Service::kPetObjects:
                objects_->Script().SetResponder(
                    FaultOnLastSampledFrame(fault, objects_->AnswerReply(testing::OnePet())));
                break;
            case Service::kScenes:
                scenes_->Script().SetResponder(FaultOnLastSampledFrame(fault, scenes_->AnswerReply({{"SKY", 850.0f}})));
                break;
            case Service::kPoses:
                poses_->Script().SetResponder(FaultOnLastSampledFrame(fault, poses_->AnswerReply({})));
                break;
            case Service::kActions: {
                const ModelReply normal = actions_->AnswerReply({});
                actions_->Script().SetResponder(
                    FaultOn([this](const ModelRequest& r) { return IsActionOfFirstCapture(r); }, fault,
                            [normal](const ModelRequest&) { return normal; }));
                break;
            }
            case Service::kPetFaces:
                petFaces_->Script().SetResponder(FaultOn(IsLastSampledFrameOfFirstCapture, fault,
                                                         [this](const ModelRequest& r) { return PetFacesReply(r); }));
                break;
            case Service::kPetAttributes:
                petAttributes_->Script().SetResponder(
                    FaultOn(IsLastSampledFrameOfFirstCapture, fault,
                            [this](const ModelRequest& r) { return PetAttributeReply(r); }));
                break;
        }
    }

    // A fresh service and fresh model services for the next case of a table.
    void StartOver()
    {
        TearDown();
        host_ = std::make_shared<testing::HostListener>();
        faultedActions_ = 0;
        SetUp();
    }

    // How the first capture of RunTwoCaptures comes to its result.
    enum class FirstResult {
        // Under the node's own deadline: rated once its analyses caught up, or after it.
        kOwnDeadline,
        // The deadline lies beyond every wait of the test, so that a capture waiting for an
        // answer that cannot come fails it.
        kNotAtTheDeadline,
        // A request of the capture is never answered: once every answer due has come and
        // been handled, its deadline (one beyond the test's waits) passes at once, as the
        // node's own would once its time had gone by.
        kAtTheDeadline,
    };

    // Feeds the first capture, waits for its one result, then the second; both results are
    // checked by the caller.
    std::vector<HostDelivery> RunTwoCaptures(const Capture& first, const Capture& second, FirstResult how)
    {
        inFirstCapture_ = true;
        if (how == FirstResult::kOwnDeadline) {
            FeedCapture(first);
        } else {
            FeedFirstFrameWaitingBeyondTheTest(first);
            FeedFramesTo(*service_, kClientId, first, 1, first.lastFrame);
        }
        if (how == FirstResult::kAtTheDeadline) {
            PassDeadlineOnceAnswersAreIn();
        }
        EXPECT_TRUE(host_->WaitForDeliveries(1));
        inFirstCapture_ = false;
        FeedCapture(second);
        EXPECT_TRUE(host_->WaitForDeliveries(2));
        EXPECT_TRUE(DrainClientBus());  // a request never answered keeps the services from quiescing
        return host_->Deliveries();
    }

    // Every answer due has come and been handled: the deadlines of the captures waiting
    // pass now.
    void PassDeadlineOnceAnswersAreIn()
    {
        ASSERT_TRUE(Quiesce());
        auto bestMoment = testing::BestMomentNodeOf(service_);
        ASSERT_NE(bestMoment, nullptr);
        bestMoment->PassCaptureDeadlines();
    }

    // Feeds the capture's first frame (its object answers held until Process returned, as
    // FeedFramesTo does), then lengthens the best-moment node's deadline, which exists
    // from that frame on, past every wait of the test.
    void FeedFirstFrameWaitingBeyondTheTest(const Capture& capture)
    {
        objects_->Script().HoldAnswers();
        const int32_t result = FeedFrame(capture, 0);
        objects_->Script().ReleaseAnswers();
        ASSERT_EQ(result, 0);
        auto bestMoment = testing::BestMomentNodeOf(service_);
        ASSERT_NE(bestMoment, nullptr);
        bestMoment->SetCaptureDeadline(std::chrono::minutes(10));
    }

    // A row of a table of faults: what a case is called, where it strikes and how.
    struct FaultCase {
        const char* name;
        Service service;
        ModelReply fault;
    };

    // On a fresh service whose `service` lets the first capture's request go wrong with
    // `fault` (see ScriptFault), two captures follow each other (pet captures for the pet
    // services) and each is rated on its own frames.
    void ExpectEachCaptureRatedOnItsOwn(Service service, const ModelReply& fault, FirstResult how)
    {
        StartOver();
        const bool pets =
            service == Service::kPetObjects || service == Service::kPetFaces || service == Service::kPetAttributes;
        if (pets) {
            objects_->AnswerByDefault(testing::OnePet());
        }
        ScriptFault(service, fault);
        const std::vector<HostDelivery> deliveries = pets ? RunTwoCaptures(FirstPetCapture(1), SecondPetCapture(2), how)
                                                          : RunTwoCaptures(FirstCapture(), SecondCapture(), how);
        ASSERT_EQ(deliveries.size(), 2u);
        testing::ExpectBestMoment(deliveries[0], pets ? kFirstPetCaptureSlots : testing::kFullPeopleCaptureSlots, 3, 6);
        testing::ExpectBestMoment(deliveries[1],
                                  pets ? kSecondPetCaptureSlots : testing::kPeopleCaptureEndedAtFortySlots, 3, 6);
        if (service == Service::kActions) {
            EXPECT_GT(faultedActions_.load(), 0u) << "the first capture sent action requests";
        }
    }

    void ExpectRatedOnceCaughtUp()
    {
        for (const LogRecord& record : log_->Records()) {
            EXPECT_EQ(record.message.find("rated before its analyses caught up"), std::string::npos) << record.message;
        }
    }

    std::atomic<bool> inFirstCapture_{false};
    std::atomic<size_t> faultedActions_{0};
};

// A lost request of the first capture's last sampled frame (every action request of the
// first capture: see IsActionOfFirstCapture) costs that capture only what the request was
// for, and the second capture is rated on its own analyses. The pet rows use two pet
// captures (a pet attribute frame left open by a request never answered no longer takes
// the next frame's answers).
TEST_F(IndependentCaptureTest, LostRequestCostsOnlyItsOwnCapture)
{
    const FaultCase cases[] = {
        {"face refused", Service::kFaces, ModelReply::Refuse(1)},
        {"face failed", Service::kFaces, ModelReply::Fail(5)},
        {"face never answered", Service::kFaces, ModelReply::NeverAnswer()},
        {"object refused", Service::kObjects, ModelReply::Refuse(1)},
        {"object failed", Service::kObjects, ModelReply::Fail(5)},
        {"object never answered", Service::kObjects, ModelReply::NeverAnswer()},
        {"pose refused", Service::kPoses, ModelReply::Refuse(1)},
        {"pose failed", Service::kPoses, ModelReply::Fail(5)},
        {"pose never answered", Service::kPoses, ModelReply::NeverAnswer()},
        {"actions refused", Service::kActions, ModelReply::Refuse(1)},
        {"actions failed", Service::kActions, ModelReply::Fail(5)},
        {"actions never answered", Service::kActions, ModelReply::NeverAnswer()},
        {"scene refused", Service::kScenes, ModelReply::Refuse(1)},
        {"scene never answered", Service::kScenes, ModelReply::NeverAnswer()},
        {"pet face refused", Service::kPetFaces, ModelReply::Refuse(1)},
        {"pet face failed", Service::kPetFaces, ModelReply::Fail(5)},
        {"pet face never answered", Service::kPetFaces, ModelReply::NeverAnswer()},
        {"pet attribute refused", Service::kPetAttributes, ModelReply::Refuse(1)},
        {"pet attribute failed", Service::kPetAttributes, ModelReply::Fail(5)},
        {"pet attribute never answered", Service::kPetAttributes, ModelReply::NeverAnswer()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool neverAnswered = c.fault.action == ModelReply::Action::kNeverAnswer;
        ExpectEachCaptureRatedOnItsOwn(c.service, c.fault,
                                       neverAnswered ? FirstResult::kAtTheDeadline : FirstResult::kOwnDeadline);
    }
}

// A request the model service refuses is an answer that will not come: the capture is
// rated once its other analyses have caught up, on the same frames as when the request is
// lost otherwise, and never waits for its deadline (here beyond the test's waits) for it.
TEST_F(IndependentCaptureTest, RefusedRequestIsNotWaitedFor)
{
    const FaultCase cases[] = {
        {"face refused", Service::kFaces, ModelReply::Refuse(1)},
        {"face refused with -1", Service::kFaces, ModelReply::Refuse(-1)},
        {"object refused", Service::kObjects, ModelReply::Refuse(1)},
        {"object refused with 7", Service::kObjects, ModelReply::Refuse(7)},
        {"pose refused", Service::kPoses, ModelReply::Refuse(1)},
        {"actions refused", Service::kActions, ModelReply::Refuse(1)},
        {"scene refused", Service::kScenes, ModelReply::Refuse(1)},
        {"object refused in a pet capture", Service::kPetObjects, ModelReply::Refuse(1)},
        {"pet face refused", Service::kPetFaces, ModelReply::Refuse(1)},
        {"pet attribute refused", Service::kPetAttributes, ModelReply::Refuse(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEachCaptureRatedOnItsOwn(c.service, c.fault, FirstResult::kNotAtTheDeadline);
        ExpectRatedOnceCaughtUp();
    }
}

// Holds the delivery of one answer (on the service's answer thread, so the answers after
// it wait too, as a slow service makes them) until the test opens it.
class AnswerGate {
public:
    void Open() { gate_.Open(); }
    // `reply` delivered only once the gate is open.
    ModelReply Behind(ModelReply reply)
    {
        model_services::OutputWriter write = reply.writer;
        reply.writer = [this, write](const AITensorVec& outputs) {
            (void)gate_.Pass();
            return write ? write(outputs) : 0;
        };
        return reply;
    }

private:
    testing::OpenGate gate_;
};

// The face service answers on several threads, and the answer for frame 30 comes after
// those of frames 33 .. 45 (more than twelve frames late): every request keeps its place
// until its own answer comes, the capture is rated as soon as its analyses caught up, on
// every face answer, each on its own frame.
TEST_F(IndependentCaptureTest, AnswersOutOfRequestOrderAreKeptForTheirFrames)
{
    AnswerGate gate;
    faces_->Script().SetAnswerThreads(3);
    const ModelReply tiny = faces_->AnswerReply(testing::TinyFace());
    faces_->Script().SetResponder([&](const ModelRequest& request) {
        uint32_t frame = 0;
        uint8_t tag = 0;
        return testing::ImageTagOf(request, frame, tag) && frame == 30 ? gate.Behind(tiny) : tiny;
    });
    const Capture capture = FirstCapture();
    for (uint32_t frame = 0; frame <= 45; ++frame) {
        ASSERT_EQ(FeedFrame(capture, frame), 0) << frame;
    }
    ASSERT_TRUE(faces_->Script().WaitForDeliveries(15)) << "frames 0 .. 27 and 33 .. 45, frame 30 overtaken";
    gate.Open();
    ASSERT_TRUE(faces_->Script().WaitForDeliveries(16));
    for (uint32_t frame = 46; frame <= capture.lastFrame; ++frame) {
        ASSERT_EQ(FeedFrame(capture, frame), 0) << frame;
    }
    auto proxy = OdxCommonProxyMgr::GetInstance().GetCommonProxy(kClientId);
    ASSERT_NE(proxy, nullptr);
    const OdxCaptureId id = proxy->GetCaptureTracker()->CurrentCapture();
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());
    ExpectFirst(host_->Deliveries()[0]);
    EXPECT_EQ(log_->CountMessage("Frame 30 got no answer, request dropped."), 0u);
    EXPECT_EQ(log_->Count(2, kBestMomentTag,
                          "Capture ending at frame 74 rated before its analyses caught up: face 72, action 72, pet 0."),
              0u);
    std::vector<uint32_t> filed;
    {
        OdxCaptureScope scope(id);
        for (const FaceStoryInfo& entry : FaceStoryStore::GetInstance().GetInfo(75)) {
            filed.push_back(entry.frameNumber);
        }
    }
    const auto position = [&filed](uint32_t frame) {
        return std::find(filed.begin(), filed.end(), frame) - filed.begin();
    };
    EXPECT_GT(position(30), position(45)) << "frame 30 was filed after frame 45";
    std::sort(filed.begin(), filed.end());
    std::vector<uint32_t> sampled;
    for (uint32_t frame = 0; frame <= 72; frame += 3) {
        sampled.push_back(frame);
    }
    EXPECT_EQ(filed, sampled) << "each answer filed once, on its own frame";
}

// The pet attributes of the first capture's frame 72 come only after the second capture
// has begun: the first is rated without them when the second begins; the late answer is
// filed for the first capture and its announcement dropped, and the second capture is
// rated on its own attributes once they are in (not at once on the late announcement).
TEST_F(IndependentCaptureTest, LatePetAttributeOfAnEarlierCaptureIsDropped)
{
    AnswerGate gate;
    objects_->AnswerByDefault(testing::OnePet());
    petAttributes_->Script().SetResponder([this, &gate](const ModelRequest& request) {
        const ModelReply reply = PetAttributeReply(request);
        return IsLastSampledFrameOfFirstCapture(request) ? gate.Behind(reply) : reply;
    });
    FeedCapture(FirstPetCapture(1));
    // Everything of the first capture but the held answer is in before the second begins.
    ASSERT_TRUE(petAttributes_->Script().WaitForRequests(25));
    ASSERT_TRUE(petAttributes_->Script().WaitForDeliveries(24));
    ASSERT_TRUE(DrainClientBus());
    EXPECT_TRUE(host_->Deliveries().empty()) << "the first capture waits for its last attributes";
    FeedCapture(SecondPetCapture(2));
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    EXPECT_EQ(host_->Deliveries().size(), 1u) << "the second capture waits for its attributes";
    gate.Open();
    ASSERT_TRUE(host_->WaitForDeliveries(2));
    ASSERT_TRUE(Quiesce());
    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    ASSERT_EQ(deliveries.size(), 2u);
    testing::ExpectBestMoment(deliveries[0], kFirstPetCaptureSlots, 3, 6);
    testing::ExpectBestMoment(deliveries[1], kSecondPetCaptureSlots, 3, 6);
    EXPECT_TRUE(log_->Contains(2, kBestMomentTag, "Late PETAttributeDone of frame 72 of an earlier capture dropped."));
}

// The scenes of the first capture's frame 72 come only after the second capture has been
// fed: they are filed for the first capture, and the second capture sees only its own.
TEST_F(IndependentCaptureTest, LateSceneAnswerIsFiledForItsOwnCapture)
{
    AnswerGate gate;
    const ModelReply beach = scenes_->AnswerReply({{"BEACH", 700.0f}});
    const ModelReply sky = scenes_->AnswerReply({{"SKY", 850.0f}});
    scenes_->Script().SetResponder([&](const ModelRequest& request) {
        uint32_t frame = 0;
        uint8_t tag = 0;
        const bool first = testing::ImageTagOf(request, frame, tag) && tag == 1;
        return IsLastSampledFrameOfFirstCapture(request) ? gate.Behind(beach) : first ? beach : sky;
    });
    FeedCapture(FirstCapture());
    auto proxy = OdxCommonProxyMgr::GetInstance().GetCommonProxy(kClientId);
    ASSERT_NE(proxy, nullptr);
    const OdxCaptureId firstCapture = proxy->GetCaptureTracker()->CurrentCapture();
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    FeedCapture(SecondCapture());
    const OdxCaptureId secondCapture = proxy->GetCaptureTracker()->CurrentCapture();
    ASSERT_TRUE(host_->WaitForDeliveries(2));
    gate.Open();
    ASSERT_TRUE(Quiesce());
    ExpectFirst(host_->Deliveries()[0]);
    ExpectSecond(host_->Deliveries()[1]);

    auto scenesOf = [](OdxCaptureId capture) {
        OdxCaptureScope scope(capture);
        return SceneRecognitionStore::GetInstance().GetInfo(2 * OdxCaptureTracker::kFramesPerCapture);
    };
    const std::vector<SceneRecognitionInfo> first = scenesOf(firstCapture);
    ASSERT_EQ(first.size(), 25u);
    EXPECT_EQ(first.back().frameNumber, 72u) << "filed last, for its own capture";
    for (const auto& entry : first) {
        ASSERT_EQ(entry.result.size(), 1u);
        EXPECT_EQ(std::get<0>(entry.result[0]), "BEACH") << entry.frameNumber;
    }
    const std::vector<SceneRecognitionInfo> second = scenesOf(secondCapture);
    EXPECT_EQ(second.size(), 14u);
    for (const auto& entry : second) {
        ASSERT_EQ(entry.result.size(), 1u);
        EXPECT_EQ(std::get<0>(entry.result[0]), "SKY") << entry.frameNumber;
    }
}

// The object answer of the last frame comes after the face and action answers have caught
// up with it: the capture is rated once that answer too has come, on all 75 object answers.
TEST_F(IndependentCaptureTest, CaughtUpCaptureWaitsForItsLastAnswers)
{
    AnswerGate gate;
    const ModelReply person = objects_->AnswerReply({});
    objects_->Script().SetResponder([&](const ModelRequest& request) {
        uint32_t frame = 0;
        uint8_t tag = 0;
        return testing::ImageTagOf(request, frame, tag) && frame == 74 ? gate.Behind(person) : person;
    });
    const auto ended = std::chrono::steady_clock::now();
    FeedCapture(FirstCapture());
    // Faces and poses of the sampled frames 0 .. 72 answered, the actions they set off
    // answered, and all of it announced.
    ASSERT_TRUE(faces_->Script().WaitForDeliveries(25));
    ASSERT_TRUE(poses_->Script().WaitForDeliveries(25));
    ASSERT_TRUE(DrainClientBus());
    ASSERT_TRUE(actions_->Script().WaitForDeliveries(actions_->Script().Requests().size()));
    ASSERT_TRUE(DrainClientBus());
    if (std::chrono::steady_clock::now() - ended < std::chrono::milliseconds(2500)) {
        EXPECT_TRUE(host_->Deliveries().empty()) << "an answer of the capture is still on its way";
    }
    gate.Open();
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());
    ExpectFirst(host_->Deliveries()[0]);
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "Object algo cnt 75."));
    for (const LogRecord& record : log_->Records()) {
        EXPECT_EQ(record.message.find("rated before its analyses caught up"), std::string::npos);
    }
}

// The next capture begins while the first still waits for the face answer of its frame
// 72: the first keeps waiting, and is rated once that answer has come, on all of its
// answers, frame 72's included, and without waiting for its deadline.
TEST_F(IndependentCaptureTest, NextCaptureBeginningDoesNotCutTheWaitShort)
{
    AnswerGate gate;
    faces_->Script().SetResponder(FaultOnLastSampledFrame(gate.Behind(faces_->AnswerReply(testing::TinyFace())),
                                                          faces_->AnswerReply(testing::TinyFace())));
    const auto firstEnded = std::chrono::steady_clock::now();
    FeedCapture(FirstCapture());
    const Capture second = SecondCapture();
    FeedFramesTo(*service_, kClientId, second, 0, 6);
    ASSERT_TRUE(objects_->Script().WaitForDeliveries(75 + 7));
    ASSERT_TRUE(DrainClientBus());
    if (std::chrono::steady_clock::now() - firstEnded < std::chrono::milliseconds(2500)) {
        // Well before the deadline: only the missing answer holds the first capture back.
        EXPECT_TRUE(host_->Deliveries().empty()) << "the next capture's first frames do not end the wait";
    }
    log_->Clear();
    gate.Open();
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(DrainClientBus());
    ExpectFirst(host_->Deliveries()[0]);
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "Face algo cnt 25.")) << "rated with frame 72's answer";
    EXPECT_FALSE(log_->Contains(2, kBestMomentTag, "Late FSProcessDone of frame 72 of an earlier capture dropped."));
    FeedFramesTo(*service_, kClientId, second, 7, second.lastFrame);
    ASSERT_TRUE(host_->WaitForDeliveries(2));
    ExpectSecond(host_->Deliveries()[1]);
}

// The first capture's face request for frame 72 is never answered: the first capture
// waits while the next one is under way, and is rated, on what came, once the next one has
// ended behind it; then the next one is rated on its own frames.
TEST_F(IndependentCaptureTest, WaitingCaptureIsRatedOnceTheNextHasEnded)
{
    faces_->Script().SetResponder(
        FaultOnLastSampledFrame(ModelReply::NeverAnswer(), faces_->AnswerReply(testing::TinyFace())));
    const auto firstEnded = std::chrono::steady_clock::now();
    FeedCapture(FirstCapture());
    const Capture second = SecondCapture();
    FeedFramesTo(*service_, kClientId, second, 0, second.lastFrame - 1);
    ASSERT_TRUE(objects_->Script().WaitForDeliveries(75 + second.lastFrame));
    ASSERT_TRUE(DrainClientBus());
    if (std::chrono::steady_clock::now() - firstEnded < std::chrono::milliseconds(2500)) {
        EXPECT_TRUE(host_->Deliveries().empty()) << "a capture under way does not end the wait";
    }
    ASSERT_EQ(FeedFrame(second, second.lastFrame), 0);
    ASSERT_TRUE(host_->WaitForDeliveries(2));
    ASSERT_TRUE(DrainClientBus());
    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    ASSERT_EQ(deliveries.size(), 2u);
    ExpectFirst(deliveries[0]);
    ExpectSecond(deliveries[1]);
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "Face algo cnt 24.")) << "the first, rated without frame 72";
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "Face algo cnt 14.")) << "the second, on its own 14 frames";
}

// The action requests of a capture are made of that capture's poses only: the first
// requests of the second capture, whose pose history is still short, hold no pose of the
// first capture.
TEST_F(IndependentCaptureTest, ActionRequestsHoldOnlyTheirCapturesPoses)
{
    // A standing person, whose neck lies at `neckX` (model-input pixels).
    const auto personAt = [](float neckX) {
        model_services::PersonPose person;
        person.points[13] = {neckX, 40.0f};          // neck
        person.points[6] = {neckX - 10.0f, 110.0f};  // right hip
        person.points[9] = {neckX + 10.0f, 110.0f};  // left hip
        return model_services::PoseEstimationAnswer{person};
    };
    const ModelReply first = poses_->AnswerReply(personAt(60.0f));
    const ModelReply second = poses_->AnswerReply(personAt(140.0f));
    poses_->Script().SetResponder([&](const ModelRequest& request) {
        uint32_t frame = 0;
        uint8_t tag = 0;
        return testing::ImageTagOf(request, frame, tag) && tag == 1 ? first : second;
    });
    objects_->AnswerByDefault({model_services::ObjectDescription{0.3f, 0.1f, 0.7f, 0.9f, 0.9f, 1}});
    FeedCapture(FirstCapture());
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());
    const size_t firstRequests = actions_->Script().Requests().size();
    ASSERT_GT(firstRequests, 0u);
    FeedCapture(SecondCapture());
    ASSERT_TRUE(host_->WaitForDeliveries(2));
    ASSERT_TRUE(Quiesce());
    const std::vector<ModelRequest> requests = actions_->Script().Requests();
    ASSERT_GT(requests.size(), firstRequests) << "the second capture sent action requests";
    constexpr size_t kPoses = 12;
    constexpr size_t kPoseFloats = 30;  // 14 key points and the hip midpoint
    constexpr size_t kNeckX = 13 * 2;
    for (size_t r = 0; r < requests.size(); ++r) {
        ASSERT_FALSE(requests[r].inputs.empty());
        const std::vector<uint8_t>& bytes = requests[r].inputs[0];
        ASSERT_GE(bytes.size(), kPoses * kPoseFloats * sizeof(float));
        std::set<float> necks;
        for (size_t i = 0; i < kPoses; ++i) {
            float neckX = 0.0f;
            std::memcpy(&neckX, bytes.data() + (i * kPoseFloats + kNeckX) * sizeof(float), sizeof(float));
            necks.insert(neckX);
        }
        EXPECT_EQ(necks.size(), 1u) << "action request " << r << " mixes the poses of two captures";
    }
}

// A third capture after one whose last face request was never answered is rated on time
// (its deadline beyond the test's waits) and on its own frames: the silent request no
// longer shifts later answers.
TEST_F(IndependentCaptureTest, SilentRequestDoesNotDelayLaterCaptures)
{
    faces_->Script().SetResponder(
        FaultOnLastSampledFrame(ModelReply::NeverAnswer(), faces_->AnswerReply(testing::TinyFace())));
    const Capture first = FirstCapture();
    FeedFirstFrameWaitingBeyondTheTest(first);
    FeedFramesTo(*service_, kClientId, first, 1, first.lastFrame);
    PassDeadlineOnceAnswersAreIn();
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    EXPECT_TRUE(log_->Contains(2, kBestMomentTag,
                               "Capture ending at frame 74 rated before its analyses caught up: face 69, action 72, "
                               "pet 0."));
    FeedCapture(SecondCapture());
    ASSERT_TRUE(host_->WaitForDeliveries(2));
    ASSERT_TRUE(DrainClientBus());
    ExpectSecond(host_->Deliveries()[1]);
    EXPECT_TRUE(log_->Contains(2, "OdxFaceStoryAlgo", "Frame 72 got no answer, request dropped."));
}

// A second capture numbered 12..23 is rated on its own frames 12..23 only.
TEST_F(IndependentCaptureTest, SecondCaptureWithOtherFrameNumbers)
{
    Capture first = FirstCapture();
    first.lastFrame = 23;
    first.flagLast = true;
    first.edges = {{3, 4}, {6, 3}, {9, 2}, {15, 1}};
    FeedCapture(first);
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    Capture second = SecondCapture();
    second.lastFrame = 23;
    second.cover = 12;
    second.edges = {{18, 4}, {21, 3}, {13, 2}};
    for (uint32_t frame = 12; frame <= 23; ++frame) {
        ASSERT_EQ(FeedFrame(second, frame), 0) << frame;
    }
    ASSERT_TRUE(host_->WaitForDeliveries(2));
    ASSERT_TRUE(Quiesce());
    const std::vector<int32_t> slots = host_->Deliveries()[1].slots;
    ASSERT_GE(slots.size(), 3u);
    EXPECT_EQ(std::vector<int32_t>(slots.begin(), slots.begin() + 3), (std::vector<int32_t>{18, 21, 13}));
}

// Keys that lie: each gets its log line and the capture still gets exactly one result.
TEST_F(IndependentCaptureTest, LyingLastFrameNumberStillEndsTheCapture)
{
    Capture capture = FirstCapture();
    capture.lastFrame = 40;
    for (uint32_t frame = 0; frame < 40; ++frame) {
        ASSERT_EQ(FeedFrame(capture, frame), 0);
    }
    // The last frame arrives numbered 4294967295.
    Capture lying = capture;
    lying.flagLast = true;
    lying.lastFrame = 4294967295u;
    EXPECT_EQ(FeedFrame(lying, 4294967295u), 1);
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());
    EXPECT_EQ(host_->Deliveries().size(), 1u);
    EXPECT_EQ(host_->Deliveries()[0].result, 0);
    EXPECT_TRUE(log_->Contains(3, "OdxCaptureTracker",
                               "Frame number 4294967295 is outside the capture range 0..74, frame refused."));
    EXPECT_TRUE(log_->Contains(2, kServiceTag, "Capture ends at frame 39, its last frame was refused."));
}

TEST_F(IndependentCaptureTest, CoverFrameOutsideTheCaptureIsIgnored)
{
    Capture capture = FirstCapture();
    capture.cover = 1000;
    FeedCapture(capture);
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());
    const std::vector<int32_t> slots = host_->Deliveries()[0].slots;
    EXPECT_EQ(std::count(slots.begin(), slots.end(), 1000), 0);
    EXPECT_TRUE(log_->Contains(2, kBestMomentTag, "Cover frame 1000 is outside the capture 0..74, ignored."));
}

// A frame of the size its keys give, plain grey, straight through the service.
int32_t FeedSizedFrame(IAINNNode& service, uint32_t frame, uint32_t width, uint32_t height, bool last,
                       uint32_t tensorBytes)
{
    AIContext context;
    const std::map<std::string, std::string> keys = {{"ClientId", "end-to-end"},
                                                     {"frameNumber", std::to_string(frame)},
                                                     {"imageWidth", std::to_string(width)},
                                                     {"imageHeight", std::to_string(height)},
                                                     {"imageFormat", "0"},
                                                     {"processType", "1"},
                                                     {"inputType", "1"},
                                                     {"isLastFrame", last ? "1" : "0"}};
    for (const auto& key : keys) {
        context.AddPara(key.first, key.second);
    }
    auto input = testing::MakeTensor(tensorBytes, 1, 3, static_cast<int>(height), static_cast<int>(width));
    std::fill_n(static_cast<uint8_t*>(input->GetBuffer()), tensorBytes, uint8_t{128});
    AITensorVec inputs{input};
    AITensorVec outputs{testing::MakeTensor(16)};
    return service.Process(context, inputs, outputs, 1000);
}

// The next capture at another frame size is taken whole, and rated.
TEST_F(IndependentCaptureTest, SecondCaptureAtAnotherSize)
{
    FeedCapture(FirstCapture());
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());
    constexpr uint32_t kWidth = 32;
    constexpr uint32_t kHeight = 24;
    constexpr uint32_t kBytes = kWidth * kHeight * 3 / 2;
    for (uint32_t frame = 0; frame <= 11; ++frame) {
        ASSERT_EQ(FeedSizedFrame(*service_, frame, kWidth, kHeight, frame == 11, kBytes), 0) << frame;
    }
    ASSERT_TRUE(host_->WaitForDeliveries(2));
    ASSERT_TRUE(Quiesce());
    EXPECT_EQ(host_->Deliveries()[1].result, 0);
    EXPECT_FALSE(log_->Contains(3, "CV", "memcpy_s failed!"));
    auto proxy = OdxCommonProxyMgr::GetInstance().GetCommonProxy(kClientId);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetPublicBufMgr()->PooledBytes(), 12u * kBytes) << "only frames of the current size are held";
}

// Frames whose keys claim 8192 x 8192 but whose tensor is small are refused and leave no
// buffer behind.
TEST_F(IndependentCaptureTest, RefusedFramesLeaveNoBuffer)
{
    for (uint32_t frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(FeedSizedFrame(*service_, frame, 8192, 8192, false, 4608), 1);
    }
    auto proxy = OdxCommonProxyMgr::GetInstance().GetCommonProxy(kClientId);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetPublicBufMgr()->PooledBytes(), 0u);
}

// "isLastFrame" on several frames: each marked frame ends a capture of its own, and each
// gets exactly one result.
TEST_F(IndependentCaptureTest, SeveralLastFramesEndOneCaptureEach)
{
    Capture capture = FirstCapture();
    capture.lastFrame = 11;
    capture.flagLast = true;
    Capture early = capture;
    early.lastFrame = 5;
    for (uint32_t frame = 0; frame <= 11; ++frame) {
        ASSERT_EQ(FeedFrame(frame == 5 ? early : capture, frame), 0);
    }
    ASSERT_TRUE(host_->WaitForDeliveries(2));
    ASSERT_TRUE(Quiesce());
    EXPECT_EQ(host_->Deliveries().size(), 2u);
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "LastFrame 5 triggered."));
    EXPECT_TRUE(log_->Contains(0, kBestMomentTag, "LastFrame 11 triggered."));
}

// A second capture at another frame size is taken, into buffers of its own size.
TEST_F(IndependentCaptureTest, PoolFollowsTheFrameSize)
{
    FeedCapture(FirstCapture());
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());
    auto proxy = OdxCommonProxyMgr::GetInstance().GetCommonProxy(kClientId);
    ASSERT_NE(proxy, nullptr);
    const uint64_t frameBytes = testing::kFrameWidth * testing::kFrameHeight * 3 / 2;
    EXPECT_EQ(proxy->GetPublicBufMgr()->PooledBytes(), 75 * frameBytes);

    // Frames of half the height: the host's tensor is half as large.
    FrameInfo small{3, testing::kFrameWidth, testing::kFrameHeight / 2, 0};
    auto buf = proxy->GetPublicBufMgr()->PrepareFrameBuf(small);
    ASSERT_NE(buf, nullptr);
    proxy->GetPublicBufMgr()->PublishFrameBuf(buf);
    EXPECT_EQ(proxy->GetPublicBufMgr()->PooledBytes(), frameBytes / 2) << "the other size is let go";
}

// The object service keeps every request of an ended capture and of the captures begun
// after it (each given up before its last frame) without answering, until the node's
// bound on outstanding requests drops the ended capture's oldest ones. Those can never be
// answered: once the others are, the ended capture is rated, not at its deadline.
TEST_F(IndependentCaptureTest, RequestsDroppedByTheBoundAreNotWaitedFor)
{
    AnswerGate gate;
    objects_->Script().SetResponder(
        [&gate, reply = objects_->AnswerReply({})](const ModelRequest&) { return gate.Behind(reply); });
    const Capture first = FirstCapture();
    FeedFirstFrameWaitingBeyondTheTest(first);
    FeedFramesTo(*service_, kClientId, first, 1, first.lastFrame);
    // Four captures of frames 0 .. 73, each given up by the next one's frame 0.
    Capture givenUp = SecondCapture();
    givenUp.lastFrame = 73;
    givenUp.flagLast = false;
    for (uint8_t tag = 2; tag < 6; ++tag) {
        givenUp.tag = tag;
        FeedFramesTo(*service_, kClientId, givenUp, 0, givenUp.lastFrame);
    }
    const size_t sent = 75 + 4 * 74;
    ASSERT_TRUE(objects_->Script().WaitForRequests(sent));
    EXPECT_TRUE(log_->Contains(2, OdxFrameNumberQueue::kLogTag, "Frame 0 got no answer, request dropped."));
    EXPECT_TRUE(host_->Deliveries().empty());
    gate.Open();
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(objects_->Script().WaitForDeliveries(sent));
    ASSERT_TRUE(DrainClientBus());
    ASSERT_EQ(host_->Deliveries().size(), 1u);
    EXPECT_EQ(host_->Deliveries()[0].result, 0);
    ExpectRatedOnceCaughtUp();
}

}  // namespace
}  // namespace norvi

namespace norvi {
namespace {

using testing::ReleasingListener;

class CallbackReleaseTest : public testing::CaptureHostTest {};

TEST_F(CallbackReleaseTest, ReleaseInsideTheResultCallbackReturnsAndRemovesTheClient)
{
    auto releasing = std::make_shared<ReleasingListener>(service_);
    ASSERT_EQ(service_->SetListener(releasing), 0);
    Capture capture;
    capture.lastFrame = 11;
    capture.flagLast = true;
    capture.edges = {{6, 2}};
    FeedCapture(capture);
    ASSERT_TRUE(releasing->WaitForDelivery());
    EXPECT_EQ(releasing->Result(), 0);
    ASSERT_TRUE(releasing->AllowReleaseAndWait()) << "the release inside the callback returned";
    ASSERT_TRUE(OndrixService::WaitForDeferredTeardowns(std::chrono::seconds(30)));
    EXPECT_EQ(OdxCommonProxyMgr::GetInstance().GetCommonProxy(kClientId), nullptr);
    EXPECT_TRUE(log_->Contains(2, kServiceTag,
                               "Released inside its result callback: the client is removed once the callback has "
                               "returned."));
}

}  // namespace
}  // namespace norvi
