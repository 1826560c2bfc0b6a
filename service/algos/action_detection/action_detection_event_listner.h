// The action node's listener for "PEProcessDone" on the client's event bus.
#ifndef ONDRIX_ACTION_DETECTION_ACTION_DETECTION_EVENT_LISTNER_H
#define ONDRIX_ACTION_DETECTION_ACTION_DETECTION_EVENT_LISTNER_H

#include "algos/common/odx_event_driven_listener.h"

namespace norvi {

class ActionDetectionEventListner : public OdxEventDrivenListener {
public:
    using OdxEventDrivenListener::OdxEventDrivenListener;
};

}  // namespace norvi

#endif
