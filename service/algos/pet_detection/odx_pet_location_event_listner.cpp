/*
 * Hands the pet location node to the event listener base; no handling is added here.
 */
#include "algos/pet_detection/odx_pet_location_event_listner.h"

#include "algos/pet_detection/odx_pet_location_algo.h"

namespace norvi {

OdxPetLocationEventListner::OdxPetLocationEventListner(OdxPetLocationAlgo* node) : OdxEventDrivenListener(node) {}

}  // namespace norvi
