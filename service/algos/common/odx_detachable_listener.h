// A model listener that its node can cut loose. The model service holds the listener and
// may answer at any time, also after the node is gone (a remote service does not know
// when the library stopped caring): the node detaches its listener when it goes, and an
// answer that comes afterwards finds no node and is dropped, touching nothing that was
// freed and reaching no host.
#ifndef ONDRIX_ALGOS_COMMON_ODX_DETACHABLE_LISTENER_H
#define ONDRIX_ALGOS_COMMON_ODX_DETACHABLE_LISTENER_H

#include "ai_nn_node.h"

namespace norvi {

class OdxDetachableListener : public IAIListener {
public:
    ~OdxDetachableListener() override = default;

    // Forgets the node; returns once no answer is using it any more. Never called from
    // inside one of this listener's own answers.
    virtual void Detach() = 0;
};

}  // namespace norvi

#endif
