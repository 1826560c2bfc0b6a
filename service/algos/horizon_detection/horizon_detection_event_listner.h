// Receives "HDProcessDone" on the client's event worker and lets its node report.
#ifndef ONDRIX_HORIZON_DETECTION_HORIZON_DETECTION_EVENT_LISTNER_H
#define ONDRIX_HORIZON_DETECTION_HORIZON_DETECTION_EVENT_LISTNER_H

#include "event/odx_event.h"

namespace norvi {

class OdxHorizonDetectionAlgo;

class HorizonDetectionEventListner : public IOdxEventListener {
public:
    explicit HorizonDetectionEventListner(OdxHorizonDetectionAlgo* algo) : algo_(algo) {}
    void HandleEvent(std::shared_ptr<OdxEventContext> context) override;

private:
    OdxHorizonDetectionAlgo* algo_;  // not owned: the node owns this listener
};

}  // namespace norvi

#endif
