// The capture whose history a thread is reading. While a scope is open on a thread, the
// history stores hand that thread only the entries filed for that capture and those
// filed for no capture, so that a node working on one capture's frame never reads
// another's analyses, even while a later capture of the client (or another client's) is
// filing its own. For readers deep inside a node's request building (the pose node's
// object crop, the action node's pose sequence); a reader that has the capture at hand
// names it to the store instead (OdxStatInfo::GetInfoOfCapture).
#ifndef ONDRIX_STATINFO_ODX_CAPTURE_SCOPE_H
#define ONDRIX_STATINFO_ODX_CAPTURE_SCOPE_H

#include "common/odx_capture_tracker.h"

namespace norvi {

class OdxCaptureScope {
public:
    explicit OdxCaptureScope(OdxCaptureId capture) : previous_(Slot()) { Slot() = capture; }
    ~OdxCaptureScope() { Slot() = previous_; }
    OdxCaptureScope(const OdxCaptureScope&) = delete;
    OdxCaptureScope& operator=(const OdxCaptureScope&) = delete;

    // The capture of the innermost open scope of this thread; kNoCapture outside any.
    static OdxCaptureId Current() { return Slot(); }

private:
    static OdxCaptureId& Slot()
    {
        thread_local OdxCaptureId capture = kNoCapture;
        return capture;
    }

    OdxCaptureId previous_;
};

}  // namespace norvi

#endif
