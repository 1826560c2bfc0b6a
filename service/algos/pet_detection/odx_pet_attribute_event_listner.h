// The pet attribute node's listener on the client's event bus, registered for
// "PETLocationDone": the pet faces of each announced frame are rated.
#ifndef ONDRIX_PET_DETECTION_ODX_PET_ATTRIBUTE_EVENT_LISTNER_H
#define ONDRIX_PET_DETECTION_ODX_PET_ATTRIBUTE_EVENT_LISTNER_H

#include "algos/common/odx_event_driven_listener.h"

namespace norvi {

class OdxPetAttributeAlgo;

class OdxPetAttributeEventListner : public OdxEventDrivenListener {
public:
    explicit OdxPetAttributeEventListner(OdxPetAttributeAlgo* node);
    ~OdxPetAttributeEventListner() override = default;
};

}  // namespace norvi

#endif
