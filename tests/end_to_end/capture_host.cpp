/*
 * Plays the host's part in end-to-end tests: it draws synthetic frames, feeds them to the service
 * with their context keys, scripts what the model services answer and records what comes back.
 * Each drawn image carries its frame number and capture tag in two chroma bytes, and the scripted
 * answers read them back to choose a reply for that frame. Replies are made while the test thread
 * may still be feeding, so the pet data and the listeners' state sit behind mutexes. A test runs
 * SetUp, scripts its answers, feeds a capture, waits for deliveries or for quiet, then compares
 * slots. TearDown depends on its order: held deliveries are let go before the service is
 * destroyed.
 */
#include "capture_host.h"

#include <algorithm>
#include <utility>

#include "common/odx_common_proxy_mgr.h"
#include "support/bus_event_recorder.h"

namespace norvi {
namespace testing {
namespace {

constexpr uint8_t kDark = 16;
constexpr uint8_t kBright = 240;
constexpr uint8_t kGrey = 128;
// With spacing 8 and at most 4 edges the steps fall at columns 8, 16, 24 and 32, well inside the
// 64 columns, so each step has flat columns on both sides.
constexpr uint32_t kEdgeSpacing = 8;
constexpr uint32_t kMaxEdges = 4;
constexpr uint32_t kLumaBytes = kFrameWidth * kFrameHeight;
// 64 * 48 = 3072 luma bytes plus half as many chroma bytes, 4608 in all. ImageTagOf recognises a
// frame by exactly this length.
constexpr uint32_t kFrameBytes = kLumaBytes * 3 / 2;
constexpr uint32_t kProcessTimeout = 1000;

// In a capture of people that never shows anyone clearly, the object service finds one
// person far too short to count.
model_services::ObjectDetectionAnswer ShortPerson()
{
    // Height 0.12: a person has to be taller than 0.14 to count.
    return {model_services::ObjectDescription{0.10f, 0.78f, 0.16f, 0.90f, 0.8f, 1}};
}

// The box is in normalised coordinates while the key points are fixed pixels, so the points stay
// the same whatever box is asked for.
model_services::PetFaceDescription PetFace(float left, float top, float right, float bottom, bool frontal)
{
    model_services::PetFaceDescription face;
    face.left = left;
    face.top = top;
    face.right = right;
    face.bottom = bottom;
    face.score = 0.9f;
    // Eyes P0, P1, nose P2, mouth corners P3, P4, in pixels. Frontal: the nose halfway
    // between the eyes and the mouth corners mirrored about it; from the side: all of them
    // pushed towards one eye.
    if (frontal) {
        face.keyPoints = {{{20.0f, 10.0f}, {30.0f, 10.0f}, {25.0f, 20.0f}, {23.0f, 24.0f}, {27.0f, 24.0f}}};
    } else {
        // The nose at x 22 is 2 pixels from one eye and 8 from the other, and the mouth corners
        // lie 2 and 3 pixels to either side of it at different heights.
        face.keyPoints = {{{20.0f, 10.0f}, {30.0f, 10.0f}, {22.0f, 20.0f}, {20.0f, 24.0f}, {25.0f, 23.0f}}};
    }
    return face;
}

}  // namespace

std::map<uint32_t, PetFrame> OnePetPerSampledFrame(uint32_t lastFrame, uint32_t frontal,
                                                   const std::map<uint32_t, float>& squareSides)
{
    std::map<uint32_t, PetFrame> frames;
    // Only multiples of 3 get an entry: for lastFrame 74 these are 0 to 72, 25 frames. A `frontal`
    // or a `squareSides` key that is not a multiple of 3 therefore has no effect.
    for (uint32_t frame = 0; frame <= lastFrame; frame += 3) {
        const bool isFrontal = frame == frontal;
        auto side = squareSides.find(frame);
        PetFrame& pet = frames[frame];
        if (side == squareSides.end()) {
            pet.faces = {PetFace(0.3f, 0.3f, 0.6f, 0.7f, isFrontal)};
        } else {
            // A side of 0.6 gives the box 0.2 to 0.8 both ways, area 0.36, three times the 0.12 of
            // the ordinary box. Sides above 1 would reach outside the frame.
            const float half = side->second / 2.0f;
            pet.faces = {PetFace(0.5f - half, 0.5f - half, 0.5f + half, 0.5f + half, isFrontal)};
        }
        pet.attribute = isFrontal ? model_services::PetAttributeAnswer{1, 0.9f, 0.9f}
                                  : model_services::PetAttributeAnswer{1, 0.2f, 0.1f};
    }
    return frames;
}

// Fields not set here, such as the smile score and the landmarks, keep the defaults of
// FaceDescription.
model_services::FaceDescription AdultFace(float left, float top, float right, float bottom)
{
    model_services::FaceDescription face;
    face.left = left;
    face.top = top;
    face.right = right;
    face.bottom = bottom;
    face.score = 0.9f;
    face.age = 30.0f;
    return face;
}

model_services::FaceStoryAnswer TinyFace()
{
    return {AdultFace(0.50f, 0.50f, 0.52f, 0.54f)};
}

model_services::FaceDescription LargeSmilingFace()
{
    model_services::FaceDescription face = AdultFace(0.3f, 0.2f, 0.6f, 0.6f);
    face.smileScore = 0.9f;
    face.landmarkScores.fill(0.9f);
    // Only these ten landmarks get a position, all of them inside the face box; the others keep
    // their default position although their score is 0.9 too.
    const std::pair<int, model_services::FaceLandmark> measured[] = {
        {65, {0.35f, 0.30f}},  {84, {0.55f, 0.30f}},                          // eyes 0.2 apart
        {68, {0.40f, 0.28f}},  {74, {0.40f, 0.32f}},  {87, {0.50f, 0.28f}},   // eye openings 0.04
        {93, {0.50f, 0.32f}},  {121, {0.40f, 0.50f}}, {127, {0.50f, 0.50f}},  // mouth 0.1 wide
        {136, {0.45f, 0.48f}}, {142, {0.45f, 0.52f}},                         // and 0.04 open
    };
    for (const auto& landmark : measured) {
        face.landmarks[landmark.first] = landmark.second;
    }
    return face;
}

model_services::ObjectDetectionAnswer OnePet()
{
    return {model_services::ObjectDescription{0.2f, 0.2f, 0.8f, 0.8f, 0.9f, 2}};
}

Capture FullPeopleCapture()
{
    Capture capture;
    capture.cover = 40;
    // The edge counts rank the frames: 4 edges measure 63.75, 3 measure 47.8. Frame 31 is the
    // second sharpest but directly follows 30, and the expected slots pass over it in favour of 50
    // and 10.
    capture.edges = {{30, 4}, {31, 3}, {50, 2}, {10, 1}};
    capture.tag = 1;
    return capture;
}

Capture PeopleCaptureEndedAtForty()
{
    Capture capture;
    capture.lastFrame = 40;
    capture.flagLast = true;
    capture.cover = 25;
    // Same pattern at the end of the capture: 39 has 3 edges but adjoins 40, so 20 and 7 are
    // expected instead.
    capture.edges = {{40, 4}, {39, 3}, {20, 2}, {7, 1}};
    capture.tag = 2;
    return capture;
}

// The extern declarations in the header give this constant and the next one external linkage; a
// const at namespace scope would otherwise be private to its source file. The display part steps
// by 12, with cover 40 standing where 36 would be.
const std::vector<int32_t> kFullPeopleCaptureSlots = {30, 50, 10, 0, 12, 24, 40, 48, 60};
// The shorter capture is expected to step by 6, with cover 25 standing where 24 would be.
const std::vector<int32_t> kPeopleCaptureEndedAtFortySlots = {40, 20, 7, 0, 6, 12, 18, 25, 30};
const std::vector<int32_t> CaptureHostTest::kFirstPetCaptureSlots = {37, 59, 9, 0, 12, 24, 36, 48, 60};
const std::vector<int32_t> CaptureHostTest::kSecondPetCaptureSlots = {50, 16, 66, 0, 20, 24, 36, 48, 60};

std::vector<uint8_t> DrawFrame(uint32_t frameNumber, uint32_t edges, uint8_t captureTag)
{
    // Filling everything with 128 first gives the neutral chroma plane and, when `edges` is 0, a
    // flat luma plane without any gradient.
    std::vector<uint8_t> image(kFrameBytes, kGrey);
    if (edges > 0) {
        for (uint32_t y = 0; y < kFrameHeight; ++y) {
            // Each row starts dark again, so all rows are alike and there is no vertical gradient.
            // With 3 edges a row is dark to column 7, bright to 15, dark to 23 and bright to the
            // end.
            uint8_t level = kDark;
            for (uint32_t x = 0; x < kFrameWidth; ++x) {
                // Column 0 is left out because it has no left neighbour to step from; counts above
                // 4 draw the same picture as 4.
                const bool stepHere =
                    x % kEdgeSpacing == 0 && x / kEdgeSpacing >= 1 && x / kEdgeSpacing <= std::min(edges, kMaxEdges);
                if (stepHere) {
                    level = level == kDark ? kBright : kDark;
                }
                image[y * kFrameWidth + x] = level;
            }
        }
    }
    // One byte holds the frame number, so only frames 0 to 255 can be told apart; 256 would read
    // back as 0.
    image[kLumaBytes] = static_cast<uint8_t>(frameNumber);
    image[kLumaBytes + 1] = captureTag;
    return image;
}

bool ImageTagOf(const model_services::ModelRequest& request, uint32_t& frameNumber, uint8_t& captureTag)
{
    // The length is the only check: an image of 4608 bytes from elsewhere would have its chroma
    // bytes read as a tag. On false both output arguments are left as they were, so callers set
    // them beforehand.
    if (request.inputs.empty() || request.inputs[0].size() != kFrameBytes) {
        return false;
    }
    frameNumber = request.inputs[0][kLumaBytes];
    captureTag = request.inputs[0][kLumaBytes + 1];
    return true;
}

void ExpectBestMoment(const HostDelivery& delivery, const std::vector<int32_t>& slots, int recommended, int display)
{
    EXPECT_EQ(delivery.result, 0);
    EXPECT_EQ(delivery.tensorCount, 1u);
    EXPECT_EQ(delivery.tensorBytes, 36u);
    EXPECT_EQ(delivery.slots, slots);
    EXPECT_EQ(delivery.context.GetPara("BestMomentFrameCount"), std::to_string(recommended));
    EXPECT_EQ(delivery.context.GetPara("DisplayFrameCount"), std::to_string(display));
    EXPECT_EQ(delivery.context.GetPara("BESTMOMENT_TASK"), "9");
}

void HostListener::OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs)
{
    HostDelivery delivery;
    delivery.context = context;
    delivery.result = result;
    delivery.tensorCount = outputs.size();
    // A missing output, one of another tensor type or one without a buffer leaves tensorBytes 0
    // and slots empty, so a failed delivery is still recorded with its result.
    auto tensor = outputs.empty() ? nullptr : std::dynamic_pointer_cast<AISimpleTensor>(outputs[0]);
    if (tensor != nullptr && tensor->GetBuffer() != nullptr) {
        delivery.tensorBytes = tensor->GetSize();
        const auto* values = static_cast<const int32_t*>(tensor->GetBuffer());
        // Copies the values, so the record does not depend on the tensor's lifetime. 36 bytes give
        // 9 slots.
        delivery.slots.assign(values, values + tensor->GetSize() / sizeof(int32_t));
    }
    delivery.thread = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(mutex_);
    // Recorded before the wait below, so that a test can see a held delivery arrive and then act
    // while the delivering thread is stopped.
    deliveries_.push_back(std::move(delivery));
    // The same condition variable serves tests waiting for deliveries and delivering threads
    // waiting for release, so all waiters are woken and each checks its own condition.
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
}

void HostListener::Hold()
{
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
}

void HostListener::Release()
{
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
}

bool HostListener::WaitForDeliveries(size_t count, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The list is never emptied, so `count` is the total since the listener was made: a test
    // waiting for its second capture passes 2.
    return changed_.wait_for(lock, timeout, [&] { return deliveries_.size() >= count; });
}

std::vector<HostDelivery> HostListener::Deliveries()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return deliveries_;
}

void ReleasingListener::OnProcessDone(const AIContext& /*context*/, int32_t result, const AITensorVec& /*outputs*/)
{
    std::unique_lock<std::mutex> lock(mutex_);
    result_ = result;
    delivered_ = true;
    changed_.notify_all();
    // This wait has no time limit: a test that uses this listener has to call AllowReleaseAndWait,
    // or the delivering thread stays here.
    changed_.wait(lock, [this] { return allowed_; });
    // service_ refers to the test's own pointer, so the move leaves that pointer null. The
    // destructor runs below only if no one else shares the service.
    std::shared_ptr<IAINNNode> last = std::move(service_);
    last.reset();  // the service's destructor runs here, on the delivering thread
    // Set after the destructor has returned, with the mutex held throughout, so
    // AllowReleaseAndWait reports true only once the service is really gone.
    released_ = true;
    changed_.notify_all();
}

bool ReleasingListener::WaitForDelivery()
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return delivered_; });
}

bool ReleasingListener::AllowReleaseAndWait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    allowed_ = true;
    changed_.notify_all();
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
}

int32_t ReleasingListener::Result()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Stays -1 until a delivery has come, so it means something only after WaitForDelivery
    // returned true.
    return result_;
}

void CaptureHostTest::SetUp()
{
    OndrixTest::SetUp();
    // Debug lines of every tag, so that the rating path shows in the log.
    SetParameter("vendor.engine.cie.log.level", "0");

    faces_ = std::make_unique<model_services::ScriptedFaceStoryService>();
    objects_ = std::make_unique<model_services::ScriptedObjectDetectionService>();
    scenes_ = std::make_unique<model_services::ScriptedSceneRecognitionService>();
    poses_ = std::make_unique<model_services::ScriptedPoseEstimationService>();
    actions_ = std::make_unique<model_services::ScriptedActionDetectionService>();
    petFaces_ = std::make_unique<model_services::ScriptedPetLocationService>();
    petAttributes_ = std::make_unique<model_services::ScriptedPetAttributeService>();
    // The defaults describe a capture that shows nobody clearly. They are in place before the
    // service exists, and a test replaces them after calling this SetUp.
    faces_->AnswerByDefault(TinyFace());
    objects_->AnswerByDefault(ShortPerson());
    scenes_->AnswerByDefault({{"SKY", 850.0f}});
    poses_->AnswerByDefault({});
    actions_->AnswerByDefault({});
    // The pet replies are looked up per request instead of being fixed, so SetPets can still
    // change them after this point.
    petFaces_->Script().SetResponder(
        [this](const model_services::ModelRequest& request) { return PetFacesReply(request); });
    petAttributes_->Script().SetResponder(
        [this](const model_services::ModelRequest& request) { return PetAttributeReply(request); });

    service_ = AINNNodeFactory::GetInstance()->CreateNNNode("OndrixService");
    // A failing ASSERT leaves only this function, so a derived SetUp would still carry on after
    // it.
    ASSERT_NE(service_, nullptr);
    ASSERT_EQ(service_->Init(AIConfig::default_instance(), {}), 0);
    ASSERT_EQ(service_->SetListener(host_), 0);
}

void CaptureHostTest::TearDown()
{
    // Has to come first: a delivery still held in OnProcessDone would keep the bus worker waiting,
    // and the join during the service's destruction would never end.
    host_->Release();
    service_.reset();  // removes the client: its bus worker is joined, nothing reaches the host after this
    faces_.reset();
    objects_.reset();
    scenes_.reset();
    poses_.reset();
    actions_.reset();
    petFaces_.reset();
    petAttributes_.reset();
    OndrixTest::TearDown();
}

int32_t CaptureHostTest::FeedFrame(const Capture& capture, uint32_t frameNumber)
{
    return FeedFrameTo(*service_, kClientId, capture, frameNumber);
}

int32_t CaptureHostTest::FeedFrameTo(IAINNNode& service, const char* clientId, const Capture& capture,
                                     uint32_t frameNumber)
{
    // With flagLast false no frame carries the flag, not even the one numbered lastFrame.
    const bool last = frameNumber == capture.lastFrame && capture.flagLast;
    AIContext context;
    const std::map<std::string, std::string> keys = {
        {"ClientId", clientId},
        {"frameNumber", std::to_string(frameNumber)},
        {"imageFrameNum", std::to_string(frameNumber)},
        {"imageWidth", std::to_string(kFrameWidth)},
        {"imageHeight", std::to_string(kFrameHeight)},
        {"imageFormat", "0"},
        {"processType", "1"},
        {"inputType", "1"},
        {"isLastFrame", last ? "1" : "0"},
        {"isCoverImage", capture.isCoverImage ? "1" : "0"},
        {"BestMomentScene", std::to_string(capture.scene)},
        {"coverFrameNumber", std::to_string(capture.cover)},
        {"usingLowerFreq", capture.lowerFrequency || capture.lowerFrequencyOn.count(frameNumber) != 0 ? "1" : "0"},
    };
    for (const auto& key : keys) {
        context.AddPara(key.first, key.second);
    }
    for (const auto& key : capture.keys) {
        context.AddPara(key.first, key.second);
    }
    auto edges = capture.edges.find(frameNumber);
    std::vector<uint8_t> image = DrawFrame(frameNumber, edges == capture.edges.end() ? 0 : edges->second, capture.tag);
    // Painting comes after drawing and gets the start of the whole image. It must stay within the
    // first 3072 bytes, since the tag bytes follow directly and the scripted answers depend on
    // them.
    if (capture.paint) {
        capture.paint(frameNumber, image.data());
    }
    auto input = MakeTensor(kFrameBytes, 1, 3, static_cast<int>(kFrameHeight), static_cast<int>(kFrameWidth));
    if (input == nullptr) {
        // Shares the return value with Process, so a tensor that could not be made shows up in
        // FeedFramesTo as a refused frame.
        return -1;
    }
    std::copy(image.begin(), image.end(), static_cast<uint8_t*>(input->GetBuffer()));
    AITensorVec inputs{input};
    AITensorVec outputs{MakeTensor(16)};
    return service.Process(context, inputs, outputs, kProcessTimeout);
}

void CaptureHostTest::FeedCapture(const Capture& capture)
{
    FeedFramesTo(*service_, kClientId, capture, 0, capture.lastFrame);
}

void CaptureHostTest::FeedFramesTo(IAINNNode& service, const char* clientId, const Capture& capture, uint32_t from,
                                   uint32_t to)
{
    // The answers run as they come: an object answer to the first frame may well reach the
    // nodes it starts (pose, pet faces) before their own Process has seen that frame.
    for (uint32_t frame = from; frame <= to; ++frame) {
        // The first refused frame ends the feeding, but only in this function: the caller goes on
        // and usually notices by a missing delivery.
        ASSERT_EQ(FeedFrameTo(service, clientId, capture, frame), 0) << "frame " << frame;
    }
}

std::vector<model_services::ModelServiceScript*> CaptureHostTest::Scripts()
{
    return {&faces_->Script(),   &objects_->Script(),  &scenes_->Script(),       &poses_->Script(),
            &actions_->Script(), &petFaces_->Script(), &petAttributes_->Script()};
}

bool CaptureHostTest::Quiesce()
{
    // An answer may start a request of another node (through the bus): repeat until a
    // round sends nothing new.
    size_t sent = 0;
    // The bound keeps services that go on triggering each other from hanging the test; running out
    // of rounds counts as failure.
    for (int round = 0; round < 100; ++round) {
        size_t now = 0;
        for (auto* script : Scripts()) {
            if (!script->WaitForAnswersDue(std::chrono::seconds(30))) {
                return false;
            }
            // Counted before the bus is drained, so requests started by the draining show up in
            // the next round. If 25 object requests lead to 10 pose requests, round 0 may count
            // 25, round 1 counts 35, and round 2 finds 35 again and ends.
            now += script->Requests().size();
        }
        if (!DrainClientBus()) {
            return false;
        }
        // Round 0 has nothing to compare with, so even a capture that sent no request takes two
        // rounds.
        if (round > 0 && now == sent) {
            return true;
        }
        sent = now;
    }
    return false;
}

std::map<std::pair<uint8_t, uint32_t>, std::string> CaptureHostTest::PoseCrops() const
{
    std::map<std::pair<uint8_t, uint32_t>, std::string> crops;
    for (const model_services::ModelRequest& request : poses_->Script().Requests()) {
        uint32_t frame = 0;
        uint8_t tag = 0;
        const bool tagged = ImageTagOf(request, frame, tag);
        // Keyed by tag and frame, so a later request for the same frame replaces the earlier crop.
        // Requests without a tag are all entered under tag 0, frame 0.
        crops[{tag, frame}] = tagged ? request.context.GetPara("objectBbox") : "no image tag";
    }
    return crops;
}

void CaptureHostTest::ShowPersonLeftOrRight(std::array<float, 4> left, std::array<float, 4> right,
                                            std::function<bool(uint32_t frame, uint8_t tag)> onRight)
{
    const auto person = [this](const std::array<float, 4>& box) {
        return objects_->AnswerReply({model_services::ObjectDescription{box[0], box[1], box[2], box[3], 0.9f, 1}});
    };
    // Both replies are built once, here, and copied into the responder. `onRight` is kept for the
    // life of the script and may run on the service's thread, so whatever it captures must live
    // that long and bear use from there. An image without a tag gets the left reply.
    objects_->Script().SetResponder([leftReply = person(left), rightReply = person(right),
                                     onRight = std::move(onRight)](const model_services::ModelRequest& request) {
        uint32_t frame = 0;
        uint8_t tag = 0;
        return ImageTagOf(request, frame, tag) && onRight(frame, tag) ? rightReply : leftReply;
    });
}

bool CaptureHostTest::DrainClientBus()
{
    // Looks up the bus of kClientId only, so events of another client fed through FeedFramesTo are
    // not waited for here or in Quiesce. Without a proxy for the client the result is false.
    auto proxy = OdxCommonProxyMgr::GetInstance().GetCommonProxy(kClientId);
    return proxy != nullptr && DrainBus(*proxy->GetOdxEventManager(), std::chrono::seconds(30));
}

void CaptureHostTest::SetPets(uint8_t captureTag, std::map<uint32_t, PetFrame> frames)
{
    std::lock_guard<std::mutex> lock(petsMutex_);
    // Replaces all frames set earlier for this tag; other tags keep theirs, so two captures can be
    // in progress together.
    pets_[captureTag] = std::move(frames);
}

model_services::ModelReply CaptureHostTest::PetFacesReply(const model_services::ModelRequest& request)
{
    // Held until the reply is built, because FindPetFrame returns a pointer into pets_ that a
    // SetPets for the same tag would invalidate.
    std::lock_guard<std::mutex> lock(petsMutex_);
    const PetFrame* frame = FindPetFrame(request);
    return petFaces_->AnswerReply(frame == nullptr ? model_services::PetLocationAnswer{} : frame->faces);
}

model_services::ModelReply CaptureHostTest::PetAttributeReply(const model_services::ModelRequest& request)
{
    std::lock_guard<std::mutex> lock(petsMutex_);
    const PetFrame* frame = FindPetFrame(request);
    return petAttributes_->AnswerReply(frame == nullptr ? model_services::PetAttributeAnswer{} : frame->attribute);
}

Capture CaptureHostTest::FirstPetCapture(uint8_t tag)
{
    Capture capture;
    capture.scene = 1;
    capture.cover = 37;
    capture.tag = tag;
    // The sharp frames lie at or next to the sampled pets: 37 beside the frontal face at 36, 59
    // beside the large face at 60, and 9 on its own sample. The expected slots name these sharp
    // frames, not the sampled ones.
    capture.edges = {{37, 2}, {59, 1}, {9, 1}};
    SetPets(tag, OnePetPerSampledFrame(capture.lastFrame, 36, {{60, 0.6f}, {9, 0.5f}}));
    return capture;
}

Capture CaptureHostTest::SecondPetCapture(uint8_t tag)
{
    Capture capture;
    capture.scene = 1;
    capture.cover = 20;
    capture.tag = tag;
    // Here the sharp frames fall on other sides of the samples: 50 before 51, 16 after 15, 66 on
    // its own. Cover 20 takes the place of 12 among the display frames.
    capture.edges = {{50, 2}, {16, 1}, {66, 1}};
    SetPets(tag, OnePetPerSampledFrame(capture.lastFrame, 51, {{15, 0.6f}, {66, 0.5f}}));
    return capture;
}

const PetFrame* CaptureHostTest::FindPetFrame(const model_services::ModelRequest& request)
{
    uint32_t frameNumber = 0;
    uint8_t captureTag = 0;
    if (!ImageTagOf(request, frameNumber, captureTag)) {
        return nullptr;
    }
    auto capture = pets_.find(captureTag);
    if (capture == pets_.end()) {
        return nullptr;
    }
    auto frame = capture->second.find(frameNumber);
    // Points into the map, so it is valid only while the caller keeps the lock. Frames between the
    // samples have no entry and give null, which the callers answer as no pet.
    return frame == capture->second.end() ? nullptr : &frame->second;
}

}  // namespace testing
}  // namespace norvi
