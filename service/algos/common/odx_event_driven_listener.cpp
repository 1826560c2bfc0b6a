#include "algos/common/odx_event_driven_listener.h"

#include "algos/common/odx_event_driven_algo_base.h"

namespace norvi {

void OdxEventDrivenListener::HandleEvent(std::shared_ptr<OdxEventContext> context)
{
    std::lock_guard<std::mutex> lock(nodeMutex_);
    if (node_ != nullptr && context != nullptr) {
        // Nobody to hand the outcome to on the bus thread: the node logs its own failures.
        node_->HandleEvent(*context).IgnoreError();
    }
}

void OdxEventDrivenListener::Detach()
{
    std::lock_guard<std::mutex> lock(nodeMutex_);
    node_ = nullptr;
}

}  // namespace norvi
