// The pose node's listener for "ODProcessDone" on the client's event bus.
#ifndef ONDRIX_POSE_ESTIMATION_POSE_ESTIMATION_EVENT_LISTNER_H
#define ONDRIX_POSE_ESTIMATION_POSE_ESTIMATION_EVENT_LISTNER_H

#include "algos/common/odx_event_driven_listener.h"

namespace norvi {

class PoseEstimationEventListner : public OdxEventDrivenListener {
public:
    using OdxEventDrivenListener::OdxEventDrivenListener;
};

}  // namespace norvi

#endif
