// The shape of a model-backed node's model listener: a plain, non-owning pointer to its
// node and the mutex that serialises its answers. A node's listener derives from it and
// implements OnProcessDone under `listenerMutex_` (see OdxModelAnswer), returning at once when `node_` is null:
// Detach clears `node_` under the same mutex, so it waits for an answer in progress, and
// every later answer finds no node.
#ifndef ONDRIX_ALGOS_COMMON_ODX_MODEL_LISTENER_H
#define ONDRIX_ALGOS_COMMON_ODX_MODEL_LISTENER_H

#include <mutex>

#include "algos/common/odx_detachable_listener.h"
#include "algos/common/odx_model_answer.h"

namespace norvi {

template <typename Node>
class OdxModelListener : public OdxDetachableListener {
public:
    explicit OdxModelListener(Node* node) : node_(node) {}
    ~OdxModelListener() override = default;
    OdxModelListener(const OdxModelListener&) = delete;
    OdxModelListener& operator=(const OdxModelListener&) = delete;

    void OnServiceDied() override {}

    void Detach() override
    {
        std::lock_guard<std::mutex> lock(listenerMutex_);
        node_ = nullptr;
    }

protected:
    // Made first in OnProcessDone: `const Answer answer(listenerMutex_, node_, outputs, line);`
    using Answer = OdxModelAnswer<Node>;

    // The rest of a capture frame's answer once taken: a failed one is logged ("Frame %u
    // process not success.", error, under `logTag`) and files nothing, a good one is filed
    // by `file(request)`; either way the frame is announced with `doneEvent`, so that its
    // capture does not wait for it (a bus that cannot take the event logs why).
    template <typename File>
    void FileAndAnnounce(const OdxPendingRequest& request, int32_t result, const char* logTag, const char* doneEvent,
                         File&& file)
    {
        if (result != 0) {
            ODX_LOG_WITH_TAG(ODX_LOG_LEVEL_ERROR, logTag, "Frame %u process not success.", request.frameNumber);
        } else {
            file(request);
        }
        node_->AnnounceFrame(doneEvent, request).IgnoreError();
    }

    Node* node_;
    std::mutex listenerMutex_;
};

}  // namespace norvi

#endif
