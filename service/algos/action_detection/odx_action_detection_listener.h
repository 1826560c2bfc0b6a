// Receives the action service's answers: files the best of the fifteen (class, confidence)
// pairs in the action history store and announces "ADProcessDone" for the frame, also
// when the answer failed.
#ifndef ONDRIX_ACTION_DETECTION_ODX_ACTION_DETECTION_LISTENER_H
#define ONDRIX_ACTION_DETECTION_ODX_ACTION_DETECTION_LISTENER_H

#include <cstdint>

#include "algos/action_detection/odx_action_detection_types.h"
#include "algos/common/odx_model_listener.h"

namespace norvi {

class OdxActionDetectionAlgo;

class ActionDetectionListener : public OdxModelListener<OdxActionDetectionAlgo> {
public:
    static constexpr const char* kLogTag = "OdxActionDetectionAlgo";
    static constexpr int32_t kPairCount = 15;

    explicit ActionDetectionListener(OdxActionDetectionAlgo* node);
    ~ActionDetectionListener() override = default;

    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override;
    // The first pair of the answer buffer; `result` stays as it was when the buffer is
    // malformed.
    void ConvertResult(const AITensorVec& outputs, ActionDetectionResult& result);
};

}  // namespace norvi

#endif
