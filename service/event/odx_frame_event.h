// What an event about one frame of a client tells ("ODProcessDone", "PEProcessDone",
// "FSProcessDone" and the other completion events), as one typed value. Its posters build
// the event's context with EncodeFrameEvent and its receivers read it once with
// DecodeFrameEvent; nothing else writes or parses the frame keys of an event.
#ifndef ONDRIX_EVENT_ODX_FRAME_EVENT_H
#define ONDRIX_EVENT_ODX_FRAME_EVENT_H

#include <cstdint>
#include <optional>

#include "ai_context.h"
#include "common/odx_capture_tracker.h"

namespace norvi {

// The kind of capture an object event's frame was sent in ("BestMomentScene" of the frame
// as it was sent: 0 people, else pets), so that a late answer of one capture does not
// start the other kind's analyses. An event without the key tells nothing.
enum class EventCapture { kUnknown, kPeople, kPets };

struct OdxFrameEvent {
    // "frameNumber" as written (0 when absent or not a number).
    int64_t frameNumber = 0;
    // "captureId"; an event of no capture has none.
    bool hasCapture = false;
    OdxCaptureId capture = kNoCapture;
    // "BestMomentScene", on object events.
    std::optional<int64_t> bestMomentScene;

    // The frame number held at the int32 limits.
    int32_t ClampedFrameNumber() const;
    EventCapture Capture() const;
};

OdxFrameEvent DecodeFrameEvent(const AIContext& event);

// The context of an event about frame `frameNumber`: its capture when it has one
// (kNoCapture: none), and the frame's "BestMomentScene" when given.
AIContext EncodeFrameEvent(uint32_t frameNumber, OdxCaptureId capture,
                           std::optional<int32_t> bestMomentScene = std::nullopt);

}  // namespace norvi

#endif
