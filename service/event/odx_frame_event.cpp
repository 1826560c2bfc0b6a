/*
 * Writes the frame facts of an event as decimal text and reads them back, an absent key standing
 * for a fact the event does not tell.
 */
#include "event/odx_frame_event.h"

#include <cstdlib>
#include <string>

#include "common/odx_names.h"

namespace norvi {

int32_t OdxFrameEvent::ClampedFrameNumber() const
{
    // Compared in 64 bits before narrowing: 3000000000 gives 2147483647 instead of turning
    // negative.
    if (frameNumber > INT32_MAX) {
        return INT32_MAX;
    }
    if (frameNumber < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(frameNumber);
}

EventCapture OdxFrameEvent::Capture() const
{
    if (!bestMomentScene.has_value()) {
        return EventCapture::kUnknown;
    }
    return *bestMomentScene == 0 ? EventCapture::kPeople : EventCapture::kPets;
}

OdxFrameEvent DecodeFrameEvent(const AIContext& event)
{
    OdxFrameEvent decoded;
    decoded.frameNumber = std::strtoll(event.GetPara(keys::kFrameNumber).c_str(), nullptr, 10);
    const std::string capture = event.GetPara(keys::kCaptureId);
    // Presence of the key decides, not its value, so a capture written as 0 still counts as one.
    decoded.hasCapture = !capture.empty();
    decoded.capture = std::strtoull(capture.c_str(), nullptr, 10);
    const std::string scene = event.GetPara(keys::kBestMomentScene);
    if (!scene.empty()) {
        decoded.bestMomentScene = std::strtoll(scene.c_str(), nullptr, 10);
    }
    return decoded;
}

AIContext EncodeFrameEvent(uint32_t frameNumber, OdxCaptureId capture, std::optional<int32_t> bestMomentScene)
{
    AIContext event;
    event.AddPara(keys::kFrameNumber, std::to_string(frameNumber));
    if (bestMomentScene.has_value()) {
        event.AddPara(keys::kBestMomentScene, std::to_string(*bestMomentScene));
    }
    // Left out rather than written as a number, so that DecodeFrameEvent reports hasCapture as
    // false.
    if (capture != kNoCapture) {
        event.AddPara(keys::kCaptureId, std::to_string(capture));
    }
    return event;
}

}  // namespace norvi
