#include "algos/horizon_detection/horizon_detection_event_listner.h"

#include "algos/horizon_detection/odx_horizon_detection_algo.h"

namespace norvi {

void HorizonDetectionEventListner::HandleEvent(std::shared_ptr<OdxEventContext> context)
{
    if (algo_ != nullptr && context != nullptr) {
        // Nobody to hand the outcome to on the bus thread: the node logs its own failures.
        algo_->HandleHorizonEvent(*context).IgnoreError();
    }
}

}  // namespace norvi
