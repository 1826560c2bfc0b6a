/*
 * Rates the pet faces of an announced frame by sending one request per face and gathering the
 * answers until the frame can be filed. HandleFrameEvent turns the stored face locations into crop
 * regions and opens the frame in openFrames_ before it sends; PostProcessResult sorts each answer
 * into an open frame. Completion can be noticed on either side, by the last answer or by
 * CloseSending. Both collect the finished frames under answersMutex_ and hand them to FileFrames
 * after releasing it, which stores the results and then announces them.
 */
#include "algos/pet_detection/odx_pet_attribute_algo.h"

#include <algorithm>
#include <new>
#include <string>

#include "algos/pet_detection/odx_pet_attribute_event_listner.h"
#include "algos/pet_detection/odx_pet_attribute_listener.h"
#include "common/ainnnode_registerar.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "ondrix_constants.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

const OdxModelNodeValues kPetAttributeValues{OdxPetAttributeAlgo::kLogTag, OdxPetAttributeAlgo::kServiceType,
                                             "Input is empty.", "Process fail.", true};

// Constructed during static initialisation, so the node's name and creator are handed over without
// an explicit call. Globals of one file are initialised in the order of their definition, so
// kPetAttributeValues is ready before the creator is passed on.
AINNNodeRegisterar g_petAttributeRegisterar(OdxPetAttributeAlgo::GetDescription(), NNNode_OdxPetAttributeAlgo_Creator);

}  // namespace

std::shared_ptr<IAINNNode> NNNode_OdxPetAttributeAlgo_Creator()
{
    // A failed allocation gives an empty pointer here instead of an exception, so the result needs
    // a null check.
    return std::shared_ptr<IAINNNode>(new (std::nothrow) OdxPetAttributeAlgo());
}

OdxPetAttributeAlgo::OdxPetAttributeAlgo() : OdxPetAlgoBase(kPetAttributeValues, ODX_PET_ATTRIBUTE_ALGO) {}

OdxPetAttributeAlgo::~OdxPetAttributeAlgo()
{
    // Done while the mutexes and openFrames_ still exist: once the base destructor runs, they are
    // destroyed and virtual calls no longer reach the overrides of this class.
    ReleaseEventDrivenNode();
}

AINNNodeDescription OdxPetAttributeAlgo::GetDescription()
{
    AINNNodeDescription description;
    description.set_name(ODX_PET_ATTRIBUTE_ALGO);
    return description;
}

std::shared_ptr<OdxDetachableListener> OdxPetAttributeAlgo::CreateModelListener()
{
    return std::shared_ptr<OdxDetachableListener>(new (std::nothrow) OdxPetAttributeListener(this));
}

const char* OdxPetAttributeAlgo::GivenUpAnalysis(const OdxPendingRequest& /*request*/) const
{
    return kDoneEvent;
}

std::shared_ptr<OdxEventDrivenListener> OdxPetAttributeAlgo::CreateEventListener()
{
    return std::shared_ptr<OdxEventDrivenListener>(new (std::nothrow) OdxPetAttributeEventListner(this));
}

void OdxPetAttributeAlgo::ResetFrameState()
{
    // The two locks below are taken one after the other, never nested. After the reset, a late
    // answer finds no open frame and PostProcessResult returns false, while a CloseSending still
    // under way no longer finds its ticket and reports success.
    OdxPetAlgoBase::ResetFrameState();
    {
        std::lock_guard<std::mutex> lock(locationsMutex_);
        petLocations_.clear();
    }
    std::lock_guard<std::mutex> lock(answersMutex_);
    openFrames_.clear();
}

OdxStatus OdxPetAttributeAlgo::HandleFrameEvent(uint32_t frameNumber, OdxCaptureId capture)
{
    if (!IsAnalysedFrame(frameNumber)) {
        return OdxStatus::Ok();
    }
    // One reading of the frame parameters for all the frame's requests.
    const PetFrameParameters frame = GetFrameParameters();
    if (frame.imageWidth == 0 || frame.imageHeight == 0) {
        return OdxStatus::Failed();
    }
    std::vector<PetLocationResult> faces;
    // Has to run before the regions are cut, since it fills faces. The regions come from this
    // local list and not from petLocations_, which a later call may replace while this frame's
    // requests are still being prepared.
    AITensorVec inputs = CreateInputTensorVec(frameNumber, capture, frame, faces);
    AITensorVec outputs = CreateOutputTensorVec();
    if (inputs.empty()) {
        // Also the way out of every analysed frame without pet faces.
        ODX_LOGW("Get input tensor fail.");
        EndFrameWithoutFaces(frameNumber, capture);
        return OdxStatus::Failed();
    }
    return SendFaceRequests(frameNumber, capture, frame, CropRegions(faces, frame), inputs, outputs)
               ? OdxStatus::Ok()
               : OdxStatus::Failed();
}

AITensorVec OdxPetAttributeAlgo::CreateInputTensorVec(uint32_t frameNumber)
{
    std::vector<PetLocationResult> faces;
    return CreateInputTensorVec(frameNumber, CaptureOfFrame(frameNumber), GetFrameParameters(), faces);
}

AITensorVec OdxPetAttributeAlgo::CreateInputTensorVec(uint32_t frameNumber, OdxCaptureId capture,
                                                      const PetFrameParameters& frame,
                                                      std::vector<PetLocationResult>& faces)
{
    PetLocationInfo location{};
    bool any = false;
    // Returns before petLocations_ is touched, so after a frame without faces GetPetLocations
    // still gives those of an earlier frame.
    if (!PetLocationStore::GetInstance().FindRecentEntryOfFrame(frameNumber, capture, location, any) ||
        location.result.empty()) {
        ODX_LOGD("petLoc is empty.");
        return {};
    }
    faces = location.result;
    {
        std::lock_guard<std::mutex> lock(locationsMutex_);
        petLocations_ = location.result;
    }
    // The copy may come back empty although faces were found; HandleFrameEvent then ends the frame
    // as one without faces, and nothing is filed for it.
    return CopyPooledFrame(frameNumber, frame);
}

AITensorVec OdxPetAttributeAlgo::CreateOutputTensorVec()
{
    return AITensorVec{CreateNeuralNetworkBuffer(TensorDimension{1, 1, 1, kOutputBytes}, 1)};
}

std::vector<PetLocationResult> OdxPetAttributeAlgo::GetPetLocations() const
{
    std::lock_guard<std::mutex> lock(locationsMutex_);
    return petLocations_;
}

std::vector<std::vector<int32_t>> OdxPetAttributeAlgo::GetCropBbox()
{
    // Faces and frame size are read at separate moments here, so they may belong to different
    // frames. HandleFrameEvent passes its own single reading of both to CropRegions instead.
    return CropRegions(GetPetLocations(), GetFrameParameters());
}

std::vector<std::vector<int32_t>> OdxPetAttributeAlgo::CropRegions(const std::vector<PetLocationResult>& faces,
                                                                   const PetFrameParameters& frame)
{
    std::vector<std::vector<int32_t>> regions;
    regions.reserve(faces.size());
    for (const PetLocationResult& face : faces) {
        regions.push_back(CropRegionOf(face, frame.imageWidth, frame.imageHeight));
    }
    return regions;
}

std::vector<int32_t> OdxPetAttributeAlgo::CropRegionOf(const PetLocationResult& face, int32_t width, int32_t height)
{
    return EvenPixelRegion(face.left, face.top, face.right, face.bottom, kCropScale, width, height);
}

bool OdxPetAttributeAlgo::SendFaceRequests(uint32_t frameNumber, OdxCaptureId capture, const PetFrameParameters& frame,
                                           const std::vector<std::vector<int32_t>>& regions, AITensorVec& inputs,
                                           AITensorVec& outputs)
{
    // At least 1 here, because HandleFrameEvent turns away frames without faces before this point.
    const auto petNum = static_cast<int32_t>(regions.size());
    // Opened before the first request: its answer may arrive before the next one is sent.
    const auto ticket = OpenFrameRequests(frameNumber, capture, petNum, outputs);
    int32_t refused = 0;
    for (int32_t i = 0; i < petNum; ++i) {
        // The index stays that of the face even after a refusal. With three faces and the second
        // refused, the requests sent carry 0 and 2, two are accepted, and slot 1 keeps its default
        // record.
        AIContext modelContext = FaceRequestContext(frameNumber, petNum, i, frame, regions[static_cast<size_t>(i)]);
        // Only 1 refuses; any other result counts as sent.
        if (client_->Process(modelContext, inputs, outputs, static_cast<int32_t>(kRequestTimeout)) == 1) {
            ++refused;
        }
    }
    if (!CloseSending(ticket, petNum - refused)) {
        ODX_LOGE("Process fail.");
        return false;
    }
    return true;
}

AIContext OdxPetAttributeAlgo::FaceRequestContext(uint32_t frameNumber, int32_t petNum, int32_t curIndex,
                                                  const PetFrameParameters& frame, const std::vector<int32_t>& region)
{
    AIContext modelContext;
    // PlaceAnswer reads petNum and curIndex back from the answer's context to find the slot of the
    // record, so the keys must match on both sides.
    modelContext.AddPara(keys::kPetNum, std::to_string(petNum));
    modelContext.AddPara(keys::kCurIndex, std::to_string(curIndex));
    AddFrameConfig(modelContext, frame);
    modelContext.AddPara(keys::kFrameNumber, std::to_string(frameNumber));
    AddRegionConfig(modelContext, region);
    return modelContext;
}

OdxFrameNumberQueue::Ticket OdxPetAttributeAlgo::OpenFrameRequests(uint32_t frameNumber, OdxCaptureId capture,
                                                                   int32_t petNum, const AITensorVec& outputs)
{
    // Held across Push and push_back, so that two frames cannot enter mFrameNumbers in one order
    // and openFrames_ in the other.
    std::lock_guard<std::mutex> lock(answersMutex_);
    OpenFrame frame;
    OdxPendingRequest request;
    request.frameNumber = frameNumber;
    request.capture = capture;
    // The capture's rating waits for the frame until it is filed (or refused).
    CountOutstanding(request, 1);
    frame.ticket = mFrameNumbers.Push(request);
    frame.frameNumber = frameNumber;
    frame.capture = capture;
    if (!outputs.empty()) {
        frame.answerTensor = outputs[0];
    }
    frame.petNum = petNum;
    // Every face starts at the default record, which faces without an answer keep.
    frame.results.assign(static_cast<size_t>(petNum), PetAttributeResult{});
    openFrames_.push_back(frame);
    return frame.ticket;
}

bool OdxPetAttributeAlgo::CloseSending(OdxFrameNumberQueue::Ticket ticket, int32_t accepted)
{
    std::vector<FiledFrame> filed;
    OdxPendingRequest refused;
    {
        std::lock_guard<std::mutex> lock(answersMutex_);
        auto it = std::find_if(openFrames_.begin(), openFrames_.end(),
                               [ticket](const OpenFrame& frame) { return frame.ticket == ticket; });
        if (it == openFrames_.end()) {
            return true;  // gone with a reset of Init, or passed over by a later answer
        }
        if (accepted <= 0) {
            // Copied before the erase, which invalidates the iterator; the number and capture are
            // still needed after the lock is released.
            refused.frameNumber = it->frameNumber;
            refused.capture = it->capture;
            mFrameNumbers.Withdraw(ticket);
            openFrames_.erase(it);
        } else {
            // Until now the flag kept the frame open: accepted was still 0, so the first answer
            // alone would have met answered >= accepted. Example: of three requests the last is
            // refused and both answers are already in; accepted becomes 2, 2 >= 2 holds, and the
            // frame is filed below.
            it->sending = false;
            it->accepted = accepted;
            // When the last requests were refused, the answers of the others may all be in
            // already: then no answer is left to file the frame, and it is filed here.
            TakeCompleteFrames(filed);
        }
    }
    if (accepted <= 0) {
        // Outside the lock, as for the frames filed.
        CountOutstanding(refused, -1);
        AnnounceGivenUp(refused);
        return false;
    }
    FileFrames(filed);
    return true;
}

bool OdxPetAttributeAlgo::HasOpenFrame() const
{
    std::lock_guard<std::mutex> lock(answersMutex_);
    return !openFrames_.empty();
}

std::deque<OdxPetAttributeAlgo::OpenFrame>::iterator OdxPetAttributeAlgo::AnsweredFrame(const void* answerBuffer)
{
    // Callers must make sure that a frame is open: on an empty deque this would return end(),
    // which PostProcessResult dereferences.
    if (answerBuffer == nullptr) {
        return openFrames_.begin();
    }
    // A frame whose buffer the service has let go of is never answered, even when a later
    // buffer took the same place in memory.
    auto match = std::find_if(openFrames_.begin(), openFrames_.end(), [answerBuffer](const OpenFrame& frame) {
        const std::shared_ptr<IAITensor> tensor = frame.answerTensor.lock();
        return tensor != nullptr && tensor.get() == answerBuffer;
    });
    return match == openFrames_.end() ? openFrames_.begin() : match;
}

bool OdxPetAttributeAlgo::PostProcessResult(const AIContext& modelContext, const PetAttributeResult& record,
                                            const void* answerBuffer)
{
    std::vector<FiledFrame> filed;
    {
        std::lock_guard<std::mutex> lock(answersMutex_);
        if (openFrames_.empty()) {
            return false;
        }
        auto answered = AnsweredFrame(answerBuffer);
        // The service answers in request order: the frames before this one get no more
        // answers and are filed with what they have.
        while (openFrames_.begin() != answered && !openFrames_.front().sending) {
            const OpenFrame& passed = openFrames_.front();
            if (!passed.withoutFaces) {
                ODX_LOGW("Frame %u got %d of %d answers, filed without the others.", passed.frameNumber,
                         passed.answered, passed.accepted);
            }
            filed.push_back(TakeOldestFrame());
            // The matched frame is still in the deque after each removal, so the deque cannot run
            // empty here and the result can be dereferenced.
            answered = AnsweredFrame(answerBuffer);
        }
        OpenFrame& frame = *answered;
        // Counted before the record is checked: if a dropped answer did not count, the frame would
        // stay incomplete and hold back the frames behind it until a later answer passed it over.
        ++frame.answered;
        PlaceAnswer(frame, modelContext, record);
        TakeCompleteFrames(filed);
    }
    FileFrames(filed);
    return true;
}

void OdxPetAttributeAlgo::PlaceAnswer(OpenFrame& frame, const AIContext& modelContext, const PetAttributeResult& record)
{
    const int32_t petNum = ParseInt32Para(modelContext, keys::kPetNum);
    const int32_t curIndex = ParseInt32Para(modelContext, keys::kCurIndex);
    // Catches answers that landed in the oldest frame only because their buffer was unknown, as
    // far as the face counts differ.
    if (petNum != frame.petNum) {
        ODX_LOGE("Answer dropped: petNum %d, frame %u has %d pet faces.", petNum, frame.frameNumber, frame.petNum);
        return;
    }
    if (curIndex < 0 || static_cast<size_t>(curIndex) >= frame.results.size()) {
        ODX_LOGE("Answer dropped: curIndex %d is outside the %d pet faces of frame %u.", curIndex, frame.petNum,
                 frame.frameNumber);
        return;
    }
    // A second answer for the same face replaces the first record, and both have been counted.
    frame.results[static_cast<size_t>(curIndex)] = record;
}

OdxPetAttributeAlgo::FiledFrame OdxPetAttributeAlgo::TakeOldestFrame()
{
    OpenFrame& frame = openFrames_.front();
    // The results are moved out and the ticket is read before pop_front, which destroys the entry
    // that frame refers to. The deque must not be empty on entry.
    FiledFrame filed{frame.frameNumber, frame.capture, std::move(frame.results), frame.withoutFaces};
    if (frame.ticket != kNoTicket) {
        mFrameNumbers.Withdraw(frame.ticket);
    }
    openFrames_.pop_front();
    return filed;
}

void OdxPetAttributeAlgo::TakeCompleteFrames(std::vector<FiledFrame>& filed)
{
    // Stops at the first incomplete frame to keep the announcements in order: if frame 10 still
    // waits and frame 12 is complete, 12 stays. A frame without faces has 0 answered and 0
    // accepted, so it counts as complete once it is at the front.
    while (!openFrames_.empty() && IsComplete(openFrames_.front())) {
        filed.push_back(TakeOldestFrame());
    }
}

void OdxPetAttributeAlgo::EndFrameWithoutFaces(uint32_t frameNumber, OdxCaptureId capture)
{
    {
        std::lock_guard<std::mutex> lock(answersMutex_);
        // The check and the push share one lock, so the frames ahead cannot all be filed in
        // between. If frame 10 is open, frame 11 without faces queues behind it; with nothing open
        // it is announced right away, outside the lock.
        if (!openFrames_.empty()) {
            OpenFrame frame;
            frame.ticket = kNoTicket;
            frame.frameNumber = frameNumber;
            frame.capture = capture;
            frame.sending = false;
            frame.withoutFaces = true;
            openFrames_.push_back(frame);
            return;
        }
    }
    AnnounceCaptureFrame(kDoneEvent, frameNumber, capture);
}

void OdxPetAttributeAlgo::FileFrames(const std::vector<FiledFrame>& filed)
{
    // Call without answersMutex_, which is not recursive: a receiver of the announcement that
    // calls HasOpenFrame on the same thread would otherwise block. The results are stored before
    // the announcement, so that whoever reacts to it can already find them.
    for (const FiledFrame& frame : filed) {
        if (!frame.withoutFaces) {
            PetAttributeStore::GetInstance().SetInfo(frame.results, frame.frameNumber, frame.capture);
        }
        AnnounceCaptureFrame(kDoneEvent, frame.frameNumber, frame.capture);
        if (!frame.withoutFaces) {
            OdxPendingRequest request;
            request.frameNumber = frame.frameNumber;
            request.capture = frame.capture;
            CountOutstanding(request, -1);  // after its announcement, as for every answer
        }
    }
}

}  // namespace norvi
