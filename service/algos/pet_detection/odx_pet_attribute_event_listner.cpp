/*
 * Passes the pet attribute node to the base listener and adds nothing else.
 */
#include "algos/pet_detection/odx_pet_attribute_event_listner.h"

#include "algos/pet_detection/odx_pet_attribute_algo.h"

namespace norvi {

OdxPetAttributeEventListner::OdxPetAttributeEventListner(OdxPetAttributeAlgo* node) : OdxEventDrivenListener(node) {}

}  // namespace norvi
