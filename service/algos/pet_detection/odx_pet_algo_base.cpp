/*
 * Turns frame events into work for the pet nodes and prepares what their model requests carry:
 * frame size and format, a copy of the pooled image and a pixel region. Process only records the
 * frame parameters. OnFrameEvent drops captures of people, lets the pool supply the parameters if
 * no Process has run yet, and then calls the derived node's HandleFrameEvent. The parameters are
 * shared between threads under frameMutex_, so readers take a whole copy through
 * GetFrameParameters.
 */
#include "algos/pet_detection/odx_pet_algo_base.h"

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "ai_securec.h"
#include "algos/common/odx_frame_sampling.h"
#include "common/odx_log.h"
#include "common/odx_names.h"
#include "event/odx_event.h"

namespace norvi {
namespace {

// The pool is looked up by frame number alone; the other fields are not compared.
constexpr int32_t kPoolLookupFormat = 10;

// v clipped to [0, 1]; NaN counts as 0, so that no conversion below leaves the int range.
float ClipUnit(float v)
{
    // Written as a negation because comparisons with NaN are false: v <= 0.0f would let NaN
    // through to the integer conversion.
    if (!(v > 0.0f)) {
        return 0.0f;
    }
    return v > 1.0f ? 1.0f : v;
}

// trunc(v * side * 0.5) for v in [0, 1]: half the pixel position, toward zero.
int64_t HalfPixel(float v, int32_t side)
{
    // Truncating the half position lets the caller double it into an even pixel: 0.25 of 101 is
    // 25.25, half is 12.625, kept as 12 and doubled to 24.
    return static_cast<int64_t>(v * static_cast<float>(side) * 0.5f);
}

// Bytes of a 4:2:0 frame, width * height * 3 / 2; 0 for a size that is not positive.
uint64_t Yuv420Bytes(const PetFrameParameters& frame)
{
    if (frame.imageWidth <= 0 || frame.imageHeight <= 0) {
        return 0;
    }
    // Widened before multiplying, so that large sizes do not overflow 32 bits. 640 x 480 gives
    // 460800 bytes.
    return static_cast<uint64_t>(frame.imageWidth) * static_cast<uint64_t>(frame.imageHeight) * 3U / 2U;
}

}  // namespace

OdxPetAlgoBase::OdxPetAlgoBase(const OdxModelNodeValues& values, const char* node)
    : OdxEventDrivenAlgoBase(values, OdxEventDrivenValues{node, "Algo isn't inited."})
{
}

void OdxPetAlgoBase::ResetFrameState()
{
    std::lock_guard<std::mutex> lock(frameMutex_);
    // Lets the pool supply the parameters again until the next Process.
    frameSeen_ = false;
    frame_ = PetFrameParameters{};
}

OdxStatus OdxPetAlgoBase::OnFrameEvent(const OdxFrameEvent& event)
{
    // The boxes of a capture of people set off no pet analysis.
    if (event.Capture() == EventCapture::kPeople) {
        // Success, not failure: there is simply nothing to do for this frame.
        return OdxStatus::Ok();
    }
    const auto frameNumber = static_cast<uint32_t>(event.ClampedFrameNumber());
    // Has to come before HandleFrameEvent, so that work reading the frame parameters finds them
    // filled in.
    TakePooledFrameBeforeFirstProcess(frameNumber);
    return HandleFrameEvent(frameNumber, CaptureOfEventFrame(event, frameNumber));
}

void OdxPetAlgoBase::TakePooledFrameBeforeFirstProcess(uint32_t frameNumber)
{
    // The pool is asked before frameMutex_ is taken, so the two are not held together. frameSeen_
    // is tested afterwards under the lock, so a Process that ran in between keeps its values.
    const std::optional<FrameInfo> pooled = PooledFrameInfo(frameNumber);
    std::lock_guard<std::mutex> lock(frameMutex_);
    if (frameSeen_ || !pooled.has_value()) {
        return;
    }
    // frameSeen_ stays false, so a later event may replace these values with those of its own
    // pooled frame until Process runs.
    frame_.imageWidth = static_cast<int32_t>(pooled->width);
    frame_.imageHeight = static_cast<int32_t>(pooled->height);
    frame_.imageFormat = std::to_string(pooled->format);
}

OdxStatus OdxPetAlgoBase::HandleFrameEvent(uint32_t frameNumber)
{
    return HandleFrameEvent(frameNumber, CaptureOfFrame(frameNumber));
}

OdxCaptureId OdxPetAlgoBase::CaptureOfFrame(uint32_t frameNumber) const
{
    return commonProxy_ == nullptr ? kNoCapture : commonProxy_->GetCaptureTracker()->CaptureOfFrame(frameNumber);
}

int32_t OdxPetAlgoBase::AnnounceCaptureFrame(const char* eventType, uint32_t frameNumber, OdxCaptureId capture)
{
    OdxPendingRequest request;
    request.frameNumber = frameNumber;
    request.capture = capture;
    return AnnounceFrame(eventType, request);
}

int32_t OdxPetAlgoBase::Process(AIContext& context, AITensorVec& /*inputs*/, AITensorVec& /*outputs*/,
                                uint32_t /*timeout*/)
{
    const char* kLogTag = values_.logTag;
    if (!CheckInited()) {
        return OdxStatus::Failed();
    }
    ODX_LOGD("FrameNumber: %d.", static_cast<int>(ParseInt32Para(context, keys::kFrameNumber)));
    // Filled outside the lock and moved in as a whole, so a reader never sees the width of one
    // frame with the height of another.
    PetFrameParameters frame;
    frame.imageFormat = context.GetPara(keys::kImageFormat);
    frame.imageWidth = ParseInt32Para(context, keys::kImageWidth);
    frame.imageHeight = ParseInt32Para(context, keys::kImageHeight);
    std::lock_guard<std::mutex> lock(frameMutex_);
    // From here on the pool no longer overwrites the parameters.
    frameSeen_ = true;
    frame_ = std::move(frame);
    return 0;
}

PetFrameParameters OdxPetAlgoBase::GetFrameParameters() const
{
    std::lock_guard<std::mutex> lock(frameMutex_);
    return frame_;
}

int32_t OdxPetAlgoBase::SaturateInt32(int64_t value)
{
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

// Works on centre and half extents, so scaling leaves the centre in place. With left 0.25, right
// 0.75, scale 1.5 and width 101, the edges become 0.125 and 0.875, the half positions 6 and 44,
// and the result is left 12, width 76.
std::vector<int32_t> OdxPetAlgoBase::EvenPixelRegion(float left, float top, float right, float bottom, float scale,
                                                     int32_t width, int32_t height)
{
    const float cx = (right + left) * 0.5f;
    const float cy = (bottom + top) * 0.5f;
    const float halfW = (right - left) * scale * 0.5f;
    const float halfH = (bottom - top) * scale * 0.5f;
    // Each edge is clipped by itself, so a box that grows past the border is cut there and not
    // shifted. In the example above, scale 3 gives edges -0.25 and 1.25, clipped to 0 and 1.
    const int64_t x0 = HalfPixel(ClipUnit(cx - halfW), width);
    const int64_t y0 = HalfPixel(ClipUnit(cy - halfH), height);
    const int64_t x1 = HalfPixel(ClipUnit(cx + halfW), width);
    const int64_t y1 = HalfPixel(ClipUnit(cy + halfH), height);
    // Extents are taken between the truncated halves, so left plus width lands exactly on the even
    // right edge. Saturation matters at the top of the range: a side of INT32_MAX rounds up to
    // 2^31 as a float, one more than int32 holds.
    return {SaturateInt32(2 * x0), SaturateInt32(2 * y0), SaturateInt32(2 * (x1 - x0)), SaturateInt32(2 * (y1 - y0))};
}

void OdxPetAlgoBase::AddFrameConfig(AIContext& modelContext, const PetFrameParameters& frame)
{
    modelContext.AddPara(keys::kImageWidth, std::to_string(frame.imageWidth));
    modelContext.AddPara(keys::kImageHeight, std::to_string(frame.imageHeight));
    modelContext.AddPara(keys::kImageFormat, frame.imageFormat);
    modelContext.AddPara(keys::kModelFreq, "High");
}

void OdxPetAlgoBase::AddRegionConfig(AIContext& modelContext, const std::vector<int32_t>& region)
{
    // Any other length adds no region keys at all, and the indexing below relies on there being
    // four values.
    if (region.size() != 4) {
        return;
    }
    modelContext.AddPara(keys::kObjectBbox, std::to_string(region[0]) + "," + std::to_string(region[1]) + "," +
                                                std::to_string(region[2]) + "," + std::to_string(region[3]));
    modelContext.AddPara(keys::kObjectBboxLeft, std::to_string(region[0]));
    modelContext.AddPara(keys::kObjectBboxTop, std::to_string(region[1]));
    modelContext.AddPara(keys::kObjectBboxWidth, std::to_string(region[2]));
    modelContext.AddPara(keys::kObjectBboxHeight, std::to_string(region[3]));
}

AITensorVec OdxPetAlgoBase::CopyPooledFrame(uint32_t frameNumber, const PetFrameParameters& frame)
{
    const char* kLogTag = values_.logTag;
    if (commonProxy_ == nullptr) {
        return {};
    }
    FrameInfo info{frameNumber, 0, 0, kPoolLookupFormat};
    auto pooled = commonProxy_->GetPublicBufMgr()->GetValidBuf(info);
    auto image = pooled == nullptr ? nullptr : std::dynamic_pointer_cast<AISimpleTensor>(pooled->tensor);
    // Compared before the input buffer is made: a frame size from the context that does
    // not match the pooled image never costs an allocation.
    const uint64_t bytes = Yuv420Bytes(frame);
    // The size must match exactly, not just suffice: a larger or smaller image belongs to other
    // dimensions than the tensor would declare.
    if (image == nullptr || image->GetBuffer() == nullptr || bytes == 0 || image->GetSize() != bytes) {
        return {};
    }
    const TensorDimension dimension{1, 3, static_cast<uint32_t>(frame.imageHeight),
                                    static_cast<uint32_t>(frame.imageWidth)};
    // The copy fills all of it, or the buffer is let go unread.
    auto input = std::dynamic_pointer_cast<AISimpleTensor>(
        CreateNeuralNetworkBuffer(dimension, 2, OdxBufferFill::kOverwrittenInFull));
    // Equal sizes guarantee that the copy covers the whole buffer, which was requested on the
    // promise of being overwritten in full.
    if (input == nullptr || input->GetBuffer() == nullptr || input->GetSize() != image->GetSize()) {
        return {};
    }
    if (memcpy_s(input->GetBuffer(), input->GetSize(), image->GetBuffer(), image->GetSize()) != 0) {
        ODX_LOGE("Memcpy error.");
        return {};
    }
    ODX_LOGD("Create input tensor end.");
    // The request gets its own copy, so it does not depend on how long the pool keeps the image.
    return AITensorVec{input};
}

}  // namespace norvi
