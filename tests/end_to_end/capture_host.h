// A host driving whole captures through "OndrixService": the service made by name through
// the node factory, the seven development model services answering on their own threads,
// frames drawn so that their sharpness is known, and a host listener that records (and on
// request holds) what the library delivers.
#ifndef ONDRIX_TESTS_END_TO_END_CAPTURE_HOST_H
#define ONDRIX_TESTS_END_TO_END_CAPTURE_HOST_H

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ai_host.h"
#include "model_services/action_detection_service.h"
#include "model_services/face_story_service.h"
#include "model_services/object_detection_service.h"
#include "model_services/pet_attribute_service.h"
#include "model_services/pet_location_service.h"
#include "model_services/pose_estimation_service.h"
#include "model_services/scene_recognition_service.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace testing {

// Frame size of every capture: small, so that 75 frames stay cheap, and even, as the
// sharpness measure requires.
constexpr uint32_t kFrameWidth = 64;
constexpr uint32_t kFrameHeight = 48;
// Sharpness of a frame with one edge: every edge is a full-height step between luma 16 and
// 240, which leaves four columns whose horizontal gradient saturates at 255 and no vertical
// gradient, so it measures 4 * 255 * height / (width * height) = 1020 / 64.
constexpr float kSharpnessPerEdge = 1020.0f / 64.0f;

// One capture as the host feeds it.
struct Capture {
    uint32_t lastFrame = 74;    // frames 0 .. lastFrame are fed
    bool flagLast = false;      // "isLastFrame" 1 on the last frame (else only its number ends it)
    int32_t scene = 0;          // "BestMomentScene": 0 people, 1 pets
    int32_t cover = 0;          // "coverFrameNumber"
    bool isCoverImage = false;  // "isCoverImage": the host's cover image, not a capture frame
    // Vertical edges per frame; frames not named are uniform grey and measure 0.
    std::map<uint32_t, uint32_t> edges;
    uint8_t tag = 0;              // written into the frame images, so that answers can tell captures apart
    bool lowerFrequency = false;  // "usingLowerFreq" 1 on every frame
    // Further context keys of every frame (the host's options).
    std::map<std::string, std::string> keys;
    // Paints the luma plane of a frame (kFrameWidth x kFrameHeight bytes) over the edges;
    // null: the edges alone.
    std::function<void(uint32_t frameNumber, uint8_t* luma)> paint;
    std::set<uint32_t> lowerFrequencyOn;  // else "usingLowerFreq" 1 on these frames only
};

// The 4:2:0 image of a frame: a luma plane of `edges` vertical steps eight columns apart
// (at most four), then a chroma plane of 128 whose first two bytes carry the frame number
// and the capture tag (the luma measures do not look at chroma).
std::vector<uint8_t> DrawFrame(uint32_t frameNumber, uint32_t edges, uint8_t captureTag);
// The frame number and capture tag carried by the image a request was sent with.
bool ImageTagOf(const model_services::ModelRequest& request, uint32_t& frameNumber, uint8_t& captureTag);

// What the pet services see in one frame.
struct PetFrame {
    model_services::PetLocationAnswer faces;
    model_services::PetAttributeAnswer attribute;
};

// A pet capture whose sampled frames 0, 3, ..., lastFrame each show one well-placed pet
// face. The face of frame `frontal` looks at the camera: key points symmetric above and
// below the eyes (both asymmetries 0), oConf 0.9, rightConf 0.9. Every other face is seen
// from the side: asymmetric key points, oConf 0.2, rightConf 0.1. A face box is 0.3 wide
// and 0.4 high (area 0.12), or a centred square whose side `squareSides` gives.
std::map<uint32_t, PetFrame> OnePetPerSampledFrame(uint32_t lastFrame, uint32_t frontal,
                                                   const std::map<uint32_t, float>& squareSides);
// An adult's face (age 30, score 0.9) in the given box, nothing else measured.
model_services::FaceDescription AdultFace(float left, float top, float right, float bottom);
// The face service's answer in a people capture that shows nobody: a face of area 0.0008,
// below the 0.001 a face needs to count.
model_services::FaceStoryAnswer TinyFace();
// A large adult face (area 0.12), smiling, eyes and mouth open, every landmark seen.
model_services::FaceDescription LargeSmilingFace();
// The object service's answer in a pet capture: one pet (label 2) in the middle.
model_services::ObjectDetectionAnswer OnePet();

// Two people captures that follow each other and show nobody, so that each is rated by the
// sharpness of its own frames: a full one (cover 40, sharpest frames 30, 31, 50, 10) and
// one ended at 40 by "isLastFrame" (cover 25, sharpest 40, 39, 20, 7).
Capture FullPeopleCapture();
Capture PeopleCaptureEndedAtForty();
// Their deliveries, each rated on its own frames: the nine slots.
extern const std::vector<int32_t> kFullPeopleCaptureSlots;          // 30, 50, 10, then 0, 12, 24, 40, 48, 60
extern const std::vector<int32_t> kPeopleCaptureEndedAtFortySlots;  // 40, 20, 7, then 0, 6, 12, 18, 25, 30

// What the library handed to the host in one call.
struct HostDelivery {
    AIContext context;
    int32_t result = 0;
    size_t tensorCount = 0;
    uint32_t tensorBytes = 0;
    std::vector<int32_t> slots;  // the first tensor read as int32 values
    std::thread::id thread;      // the thread it was delivered on
};

// Checks one best-moment delivery: result 0, one 36-byte tensor whose nine slots are
// `slots` (recommended frames, then display frames), the frame counts and the task "9".
void ExpectBestMoment(const HostDelivery& delivery, const std::vector<int32_t>& slots, int recommended, int display);

// The host's listener. While held, a delivery waits inside OnProcessDone (on the thread
// that delivers) until released.
class HostListener : public IAIListener {
public:
    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override;
    void OnServiceDied() override {}

    void Hold();
    void Release();
    // Waits until `count` deliveries have arrived (a held one counts once it has arrived).
    bool WaitForDeliveries(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    std::vector<HostDelivery> Deliveries();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    std::vector<HostDelivery> deliveries_;
};

// A host that lets the service go inside its result callback, once the test allows it
// (not while the test's own thread is still inside Process).
class ReleasingListener : public IAIListener {
public:
    explicit ReleasingListener(std::shared_ptr<IAINNNode>& service) : service_(service) {}

    // Waits, on the delivering thread, until allowed; then releases the service there.
    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override;
    void OnServiceDied() override {}

    bool WaitForDelivery();
    bool AllowReleaseAndWait();
    int32_t Result();

private:
    std::shared_ptr<IAINNNode>& service_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool delivered_ = false;
    bool allowed_ = false;
    bool released_ = false;
    int32_t result_ = -1;
};

class CaptureHostTest : public OndrixTest {
protected:
    static constexpr const char* kClientId = "end-to-end";
    static constexpr const char* kBestMomentTag = "OdxBestMomentAlgo";
    static constexpr const char* kPetSnapsTag = "OdxPetSnapsAlgo";
    static constexpr const char* kServiceTag = "OndrixService";

    void SetUp() override;
    void TearDown() override;

    // Processes one frame of the capture as the host does; the service's result.
    int32_t FeedFrame(const Capture& capture, uint32_t frameNumber);
    // Feeds frames 0 .. lastFrame; every Process must accept its frame.
    void FeedCapture(const Capture& capture);
    // The same for another client: frame `frameNumber`, or frames `from` .. `to`, of the
    // capture to `service` as the frames of client `clientId`.
    static int32_t FeedFrameTo(IAINNNode& service, const char* clientId, const Capture& capture, uint32_t frameNumber);
    void FeedFramesTo(IAINNNode& service, const char* clientId, const Capture& capture, uint32_t from, uint32_t to);
    // Waits until every request sent to a model service has been answered (but for those
    // refused or never to be answered) and the client's event bus has handled everything
    // that follows from the answers.
    bool Quiesce();
    // Waits until the client's event bus has handled everything posted so far.
    bool DrainClientBus();
    // The "objectBbox" of every pose request so far by (capture tag, frame), as told by the
    // image it was sent with; "no image tag" for a request whose image carries none.
    std::map<std::pair<uint8_t, uint32_t>, std::string> PoseCrops() const;
    // The object service sees one person in every frame: at `left` (normalised left, top,
    // right, bottom), or at `right` in the frames for which `onRight` (frame number,
    // capture tag) holds.
    void ShowPersonLeftOrRight(std::array<float, 4> left, std::array<float, 4> right,
                               std::function<bool(uint32_t frame, uint8_t tag)> onRight);

    // What the pet services find in the frames of the capture with this tag (told by the
    // image a request was sent with): the pet face service answers with the frame's faces,
    // the attribute service with the frame's attributes for each of them. A frame not
    // named shows no pet.
    void SetPets(uint8_t captureTag, std::map<uint32_t, PetFrame> frames);
    // The pet services' replies to a request, as set by SetPets.
    model_services::ModelReply PetFacesReply(const model_services::ModelRequest& request);
    model_services::ModelReply PetAttributeReply(const model_services::ModelRequest& request);

    // Two full pet captures, their pets set for the tag given. The first: frontal face at
    // 36, largest faces at 60 and 9, delivering 37, 59, 9 (see PetCaptureTest). The
    // second: frontal face at 51, largest faces at 15 and 66, delivering 50, 16, 66 (see
    // SecondCaptureTest).
    Capture FirstPetCapture(uint8_t tag);
    Capture SecondPetCapture(uint8_t tag);
    static const std::vector<int32_t> kFirstPetCaptureSlots;   // 37, 59, 9, then 0, 12, 24, 36, 48, 60
    static const std::vector<int32_t> kSecondPetCaptureSlots;  // 50, 16, 66, then 0, 20, 24, 36, 48, 60

    std::shared_ptr<IAINNNode> service_;
    std::shared_ptr<HostListener> host_ = std::make_shared<HostListener>();

    std::unique_ptr<model_services::ScriptedFaceStoryService> faces_;
    std::unique_ptr<model_services::ScriptedObjectDetectionService> objects_;
    std::unique_ptr<model_services::ScriptedSceneRecognitionService> scenes_;
    std::unique_ptr<model_services::ScriptedPoseEstimationService> poses_;
    std::unique_ptr<model_services::ScriptedActionDetectionService> actions_;
    std::unique_ptr<model_services::ScriptedPetLocationService> petFaces_;
    std::unique_ptr<model_services::ScriptedPetAttributeService> petAttributes_;

private:
    std::vector<model_services::ModelServiceScript*> Scripts();

    // The pet frame set for the image a request was sent with; null when none was set.
    // Called under petsMutex_.
    const PetFrame* FindPetFrame(const model_services::ModelRequest& request);

    std::mutex petsMutex_;
    std::map<uint8_t, std::map<uint32_t, PetFrame>> pets_;
};

}  // namespace testing
}  // namespace norvi

#endif
