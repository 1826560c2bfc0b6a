// The pet location node's listener on the client's event bus, registered for "ODProcessDone":
// each announced object result may start a pet face search of its frame.
#ifndef ONDRIX_PET_DETECTION_ODX_PET_LOCATION_EVENT_LISTNER_H
#define ONDRIX_PET_DETECTION_ODX_PET_LOCATION_EVENT_LISTNER_H

#include "algos/common/odx_event_driven_listener.h"

namespace norvi {

class OdxPetLocationAlgo;

class OdxPetLocationEventListner : public OdxEventDrivenListener {
public:
    explicit OdxPetLocationEventListner(OdxPetLocationAlgo* node);
    ~OdxPetLocationEventListner() override = default;
};

}  // namespace norvi

#endif
