// The first steps of a model listener's answer, said once. Made at the top of OnProcessDone,
// it locks the listener's mutex, and with the node still attached takes the request the
// answer was sent with (TakeAnsweredRequest). It holds the lock, and the capture's count of
// answers waited for (OdxAnswerFiled), until it goes out of scope, so the node cannot be
// detached and the capture not rated while the answer is being filed.
// An answer no request is outstanding for is logged as the listener says and dropped.
#ifndef ONDRIX_ALGOS_COMMON_ODX_MODEL_ANSWER_H
#define ONDRIX_ALGOS_COMMON_ODX_MODEL_ANSWER_H

#include <mutex>
#include <optional>

#include "algos/common/odx_model_algo_base.h"
#include "common/odx_log.h"

namespace norvi {

// How a listener logs an answer that matches no outstanding request.
struct OdxUnmatchedAnswerLine {
    int level;
    const char* tag;
    const char* message;
    bool whenDetached = false;  // also for an answer that finds the node detached
};

template <typename Node>
class OdxModelAnswer {
public:
    // `node` is the listener's own pointer: it is read under the lock, as Detach writes it.
    OdxModelAnswer(std::mutex& mutex, Node* const& node, const AITensorVec& outputs,
                   const OdxUnmatchedAnswerLine& unmatched)
        : lock_(mutex)
    {
        if (node != nullptr && node->TakeAnsweredRequest(outputs, request_)) {
            filed_.emplace(*node, request_);
        } else if (node != nullptr || unmatched.whenDetached) {
            ODX_LOG_WITH_TAG(unmatched.level, unmatched.tag, "%s", unmatched.message);
        }
    }
    OdxModelAnswer(const OdxModelAnswer&) = delete;
    OdxModelAnswer& operator=(const OdxModelAnswer&) = delete;

    // Whether the answer belongs to a request of the attached node.
    explicit operator bool() const { return filed_.has_value(); }
    const OdxPendingRequest& Request() const { return request_; }

private:
    std::unique_lock<std::mutex> lock_;
    OdxPendingRequest request_;
    std::optional<OdxAnswerFiled> filed_;  // released before the lock
};

}  // namespace norvi

#endif
