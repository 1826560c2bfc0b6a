// The shape of a model-backed node's model listener: a plain, non-owning pointer to its
// node and the mutex that serialises its answers. A node's listener derives from it and
// implements OnProcessDone under `listenerMutex_`.
#ifndef ONDRIX_ALGOS_COMMON_ODX_MODEL_LISTENER_H
#define ONDRIX_ALGOS_COMMON_ODX_MODEL_LISTENER_H

#include <mutex>

#include "ai_nn_node.h"

namespace norvi {

template <typename Node>
class OdxModelListener : public IAIListener {
public:
    explicit OdxModelListener(Node* node) : node_(node) {}
    ~OdxModelListener() override = default;
    OdxModelListener(const OdxModelListener&) = delete;
    OdxModelListener& operator=(const OdxModelListener&) = delete;

    void OnServiceDied() override {}

protected:
    Node* node_;
    std::mutex listenerMutex_;
};

}  // namespace norvi

#endif
