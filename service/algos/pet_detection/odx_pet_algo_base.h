// The shape shared by the two pet nodes (pet location and pet attribute), on top of the
// event-driven node frame: neither sends anything from Process, which keeps the size and
// format of the current frame; the node's work starts on the client's event worker when
// the event it listens to names an analysed frame (0, 3, 6, ...) that is not a frame of a
// capture of people. The frame's image then comes from the client's frame pool, the whole
// 4:2:0 frame goes to the model service, and the region to look at travels as model
// context parameters.
//
// Threads: Process runs on the service's thread, the event work on the client's event
// worker, the answers on the model service's thread. The frame parameters are written by
// the first and read by the second, under `frameMutex_`; the event work reads them once
// per event, so that one request never mixes the sizes of two frames.
#ifndef ONDRIX_PET_DETECTION_ODX_PET_ALGO_BASE_H
#define ONDRIX_PET_DETECTION_ODX_PET_ALGO_BASE_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "algos/common/odx_event_driven_algo_base.h"
#include "statinfo/odx_stat_info.h"

#include "common/odx_status.h"

namespace norvi {

// The frame parameters that the latest Process call gave.
struct PetFrameParameters {
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    std::string imageFormat;  // passed on unchanged
};

class OdxPetAlgoBase : public OdxEventDrivenAlgoBase {
public:
    // Milliseconds the pet services may take to accept a request.
    static constexpr uint32_t kRequestTimeout = 300;
    // Every third frame is analysed.
    static constexpr uint32_t kFrameInterval = 3;

    ~OdxPetAlgoBase() override = default;

    // Keeps "imageWidth", "imageHeight" and "imageFormat" of the frame; inputs and outputs
    // are not used.
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout) override;

    // Hands the event's frame and capture to HandleFrameEvent.
    OdxStatus OnFrameEvent(const OdxFrameEvent& event) override;
    // The node's work for an event that names the frame of a capture; on the event
    // worker. Everything the work reads from the histories, files and announces belongs
    // to that capture. 0 when the frame is not analysed or its requests went out, 1
    // otherwise.
    virtual OdxStatus HandleFrameEvent(uint32_t frameNumber, OdxCaptureId capture) = 0;
    // The same for a frame named without its capture: the capture the frame was last
    // pooled under.
    OdxStatus HandleFrameEvent(uint32_t frameNumber);

    PetFrameParameters GetFrameParameters() const;

    static bool IsAnalysedFrame(uint32_t frameNumber) { return frameNumber % kFrameInterval == 0; }
    // The value held at the int32 limits.
    static int32_t SaturateInt32(int64_t value);
    // The normalised box enlarged by `scale` around its centre, clipped to the image and
    // turned into pixels of a width x height image: left, top, width, height, every value
    // even. Single-precision arithmetic, truncated toward zero, as the services expect.
    static std::vector<int32_t> EvenPixelRegion(float left, float top, float right, float bottom, float scale,
                                                int32_t width, int32_t height);

protected:
    // `node`: the node's name in the node table, whose consumed events start its work.
    OdxPetAlgoBase(const OdxModelNodeValues& values, const char* node);

    // Forgets the frame parameters; nodes that keep more extend it.
    void ResetFrameState() override;

    // The four frame keys of a model request: "imageWidth", "imageHeight", "imageFormat",
    // "modelFreq".
    static void AddFrameConfig(AIContext& modelContext, const PetFrameParameters& frame);
    // "objectBbox" = "left,top,width,height" and the four values under their own keys.
    static void AddRegionConfig(AIContext& modelContext, const std::vector<int32_t>& region);

    // The capture the client's frame of that number was last pooled under; kNoCapture
    // without a client context.
    OdxCaptureId CaptureOfFrame(uint32_t frameNumber) const;
    // A "done" announcement of the frame, naming its capture.
    int32_t AnnounceCaptureFrame(const char* eventType, uint32_t frameNumber, OdxCaptureId capture);

    // The frame's pooled image copied into a new 4:2:0 input buffer of the frame's size;
    // empty when the pool has no image of that size or the copy fails.
    AITensorVec CopyPooledFrame(uint32_t frameNumber, const PetFrameParameters& frame);

private:
    // Before the node's first Process the pooled frame's size and format stand in for the
    // frame's keys: the service runs the pet nodes after object detection, whose answer to
    // a client's first frame can come before their Process has seen it.
    void TakePooledFrameBeforeFirstProcess(uint32_t frameNumber);

    mutable std::mutex frameMutex_;
    bool frameSeen_ = false;  // a Process has run since Init
    PetFrameParameters frame_;
};

}  // namespace norvi

#endif
