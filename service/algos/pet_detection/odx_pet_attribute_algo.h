// The pet face rating: when the pet location node announces a frame ("PETLocationDone"),
// the node sends one request per pet face found in it to the pet attribute service, each
// with a crop region around its face. The answers of a frame are collected by face index
// (PostProcessResult); once every request of the frame that went out has been answered,
// the list (one record per face, in the order of the location list) is filed in the pet
// attribute history and "PETAttributeDone" is announced, exactly once per frame.
//
// Pairing: all requests of a frame hand the service the same output buffer, which comes
// back with each answer, so an answer belongs to the open frame of that buffer. A frame
// stays open while its requests are being sent and until the answers of the accepted ones
// are in; requests the service refused leave their face at the default record, and a
// frame whose requests were all refused is withdrawn without an announcement. The services
// answer in request order: open frames older than the one answered get no more answers
// and are filed with what came (faces without an answer keep the default record). An
// answer whose buffer is unknown belongs to the oldest open frame.
//
// Every frame is filed and announced for the capture its "PETLocationDone" named, so that
// a late answer of an earlier capture never passes for a frame of a later one. Frames are
// announced in frame order: a frame without pet faces that comes while earlier frames
// await answers is announced after them, since "PETAttributeDone" tells the best-moment
// node that the attributes have caught up with the frame.
#ifndef ONDRIX_PET_DETECTION_ODX_PET_ATTRIBUTE_ALGO_H
#define ONDRIX_PET_DETECTION_ODX_PET_ATTRIBUTE_ALGO_H

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "algos/pet_detection/odx_pet_algo_base.h"
#include "algos/pet_detection/odx_pet_types.h"
#include "common/odx_names.h"

namespace norvi {

class OdxPetAttributeAlgo : public OdxPetAlgoBase {
public:
    static constexpr const char* kLogTag = "OdxPetAttributeAlgo";
    static constexpr const char* kServiceType = "AiPetFaceAttributeService";
    static constexpr const char* kDoneEvent = events::kPetAttributesDone;
    // One attribute record of 12 bytes.
    static constexpr uint32_t kOutputBytes = 12;
    // Each face is rated inside its box enlarged by 60 %.
    static constexpr float kCropScale = 1.6f;

    OdxPetAttributeAlgo();
    ~OdxPetAttributeAlgo() override;

    static AINNNodeDescription GetDescription();

    // "PETLocationDone" of the frame: one request per pet face. 0 when the frame is not
    // analysed or at least one request went out; 1 without a frame size, without faces or
    // an image (the frame is then announced at once) or when every request was refused.
    int32_t HandleFrameEvent(uint32_t frameNumber, OdxCaptureId capture) override;
    using OdxPetAlgoBase::HandleFrameEvent;

    // Takes the frame's pet faces (see GetPetLocations) and returns the frame's image as
    // the input of all its requests; empty without faces for the frame or without image.
    AITensorVec CreateInputTensorVec(uint32_t frameNumber);
    AITensorVec CreateOutputTensorVec() override;
    // One crop region (left, top, width, height in pixels) per face of GetPetLocations.
    std::vector<std::vector<int32_t>> GetCropBbox();
    // The crop region of one face on a width x height frame.
    static std::vector<int32_t> CropRegionOf(const PetLocationResult& face, int32_t width, int32_t height);
    // The faces of the latest frame that got as far as CreateInputTensorVec.
    std::vector<PetLocationResult> GetPetLocations() const;

    // Files one answer at the face index its context names ("curIndex", of "petNum"
    // faces), in the open frame whose requests went out with `answerBuffer` (the oldest
    // open frame when none did); an answer whose face does not fit the frame is dropped
    // with a log line but still counts as answered. Files the frame when it was its last
    // outstanding answer, and the older open frames the service passed over. false when
    // no frame is open.
    bool PostProcessResult(const AIContext& modelContext, const PetAttributeResult& record,
                           const void* answerBuffer = nullptr);
    // Whether a frame awaits answers.
    bool HasOpenFrame() const;

protected:
    std::shared_ptr<OdxDetachableListener> CreateModelListener() override;
    std::shared_ptr<OdxEventDrivenListener> CreateEventListener() override;
    const char* GivenUpAnalysis(const OdxPendingRequest& request) const override;
    void ResetFrameState() override;

private:
    // A frame whose requests are going out or awaiting their answers.
    struct OpenFrame {
        OdxFrameNumberQueue::Ticket ticket = 0;
        uint32_t frameNumber = 0;
        OdxCaptureId capture = kNoCapture;
        // The output buffer all the frame's requests went out with; expired once the
        // service has let go of it, when no answer can come into it any more.
        std::weak_ptr<IAITensor> answerTensor;
        std::vector<PetAttributeResult> results;  // by face index, once the first answer is in
        int32_t petNum = 0;                       // faces, one request each
        int32_t accepted = 0;                     // requests the service took; known once sending is over
        int32_t answered = 0;
        bool sending = true;
        bool withoutFaces = false;  // nothing to file, only its announcement
    };
    // The ticket of a frame without faces, which has no outstanding request.
    static constexpr OdxFrameNumberQueue::Ticket kNoTicket = UINT64_MAX;
    struct FiledFrame {
        uint32_t frameNumber = 0;
        OdxCaptureId capture = kNoCapture;
        std::vector<PetAttributeResult> results;
        bool withoutFaces = false;
    };

    AITensorVec CreateInputTensorVec(uint32_t frameNumber, OdxCaptureId capture, const PetFrameParameters& frame,
                                     std::vector<PetLocationResult>& faces);
    static std::vector<std::vector<int32_t>> CropRegions(const std::vector<PetLocationResult>& faces,
                                                         const PetFrameParameters& frame);
    // Sends the frame's requests; false when the service refused every one of them.
    bool SendFaceRequests(uint32_t frameNumber, OdxCaptureId capture, const PetFrameParameters& frame,
                          const std::vector<std::vector<int32_t>>& regions, AITensorVec& inputs, AITensorVec& outputs);
    static AIContext FaceRequestContext(uint32_t frameNumber, int32_t petNum, int32_t curIndex,
                                        const PetFrameParameters& frame, const std::vector<int32_t>& region);
    OdxFrameNumberQueue::Ticket OpenFrameRequests(uint32_t frameNumber, OdxCaptureId capture, int32_t petNum,
                                                  const AITensorVec& outputs);
    // Ends the sending of the frame; false when it was withdrawn because nothing went out.
    bool CloseSending(OdxFrameNumberQueue::Ticket ticket, int32_t accepted);
    // Under answersMutex_: the open frame an answer written into `answerBuffer` belongs to.
    std::deque<OpenFrame>::iterator AnsweredFrame(const void* answerBuffer);
    // Under answersMutex_: places the record at the answer's face index.
    void PlaceAnswer(OpenFrame& frame, const AIContext& modelContext, const PetAttributeResult& record);
    static bool IsComplete(const OpenFrame& frame) { return !frame.sending && frame.answered >= frame.accepted; }
    // Under answersMutex_: removes the oldest open frame and hands out its results.
    FiledFrame TakeOldestFrame();
    // Under answersMutex_: takes the oldest open frames while they are complete.
    void TakeCompleteFrames(std::vector<FiledFrame>& filed);
    // A frame without pet faces: announced now, or after the open frames before it.
    void EndFrameWithoutFaces(uint32_t frameNumber, OdxCaptureId capture);
    void FileFrames(const std::vector<FiledFrame>& filed);

    mutable std::mutex locationsMutex_;
    std::vector<PetLocationResult> petLocations_;

    // Open frames, oldest first, in step with mFrameNumbers, each with its answers so far;
    // shared by the event worker and the answer thread.
    mutable std::mutex answersMutex_;
    std::deque<OpenFrame> openFrames_;
};

std::shared_ptr<IAINNNode> NNNode_OdxPetAttributeAlgo_Creator();

}  // namespace norvi

#endif
