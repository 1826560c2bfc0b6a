// The best-moment node's listener on the client's event bus.
#ifndef ONDRIX_BESTMOMENT_BESTMOMENT_EVENT_LISTNER_H
#define ONDRIX_BESTMOMENT_BESTMOMENT_EVENT_LISTNER_H

#include <memory>

#include "event/odx_event.h"

namespace norvi {

class OdxBestMomentAlgo;

// Forwards the completion events to its node. The client's event bus keeps its listeners
// until the client goes, which may be after the node: the listener therefore holds only a
// weak reference and drops events once the node is gone.
class BestMomentEventListner : public IOdxEventListener {
public:
    static constexpr const char* kLogTag = "OdxBestMomentAlgo";

    explicit BestMomentEventListner(std::weak_ptr<OdxBestMomentAlgo> algo) : algo_(std::move(algo)) {}
    ~BestMomentEventListner() override = default;

    void HandleEvent(std::shared_ptr<OdxEventContext> context) override;

private:
    std::weak_ptr<OdxBestMomentAlgo> algo_;
};

}  // namespace norvi

#endif
