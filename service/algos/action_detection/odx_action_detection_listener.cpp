#include "algos/action_detection/odx_action_detection_listener.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "ai_securec.h"
#include "algos/action_detection/odx_action_detection_algo.h"
#include "common/odx_log.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

constexpr uint32_t kPairBytes = sizeof(ActionDetectionResult);
// Room for the answer and then some; a larger buffer is refused rather than cut.
constexpr uint32_t kScratchBytes = 160;

// Copying avoids reading the byte buffer through a pointer to another type. Index 14, the last one
// used, covers bytes 112 to 119 of the 160.
ActionDetectionResult PairAt(const uint8_t* scratch, int32_t index)
{
    ActionDetectionResult pair;
    std::memcpy(&pair, scratch + kPairBytes * static_cast<uint32_t>(index), kPairBytes);
    return pair;
}

}  // namespace

ActionDetectionListener::ActionDetectionListener(OdxActionDetectionAlgo* node)
    : OdxModelListener<OdxActionDetectionAlgo>(node)
{
}

void ActionDetectionListener::OnProcessDone(const AIContext& /*context*/, int32_t result, const AITensorVec& outputs)
{
    const Answer answer(listenerMutex_, node_, outputs, {ODX_LOG_LEVEL_DEBUG, kLogTag, "mFrameNumbers_ empty."});
    if (!answer) {
        return;
    }
    FileAndAnnounce(answer.Request(), result, kLogTag, OdxActionDetectionAlgo::kDoneEvent,
                    [this, &outputs](const OdxPendingRequest& request) {
                        ActionDetectionResult action{0, 0.0f};
                        ConvertResult(outputs, action);
                        ActionDetectionStore::GetInstance().SetInfo(action, request.frameNumber, request.capture);
                    });
}

void ActionDetectionListener::ConvertResult(const AITensorVec& outputs, ActionDetectionResult& result)
{
    auto tensor = outputs.size() == 1 ? std::dynamic_pointer_cast<AISimpleTensor>(outputs[0]) : nullptr;
    if (tensor == nullptr || tensor->GetBuffer() == nullptr) {
        ODX_LOGE("output error.");
        return;
    }
    // The trailing parentheses zero the buffer: a 16-byte answer gives two real pairs and thirteen
    // zero ones.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[kScratchBytes]());
    if (scratch == nullptr) {
        ODX_LOGE("%s is nullptr.", "result");
        return;
    }
    // A shorter buffer leaves the pairs it lacks at zero.
    if (memcpy_s(scratch.get(), kScratchBytes, tensor->GetBuffer(), tensor->GetSize()) != 0) {
        ODX_LOGE("memcpy fail.");
        return;
    }
    for (int32_t i = 0; i < kPairCount; ++i) {
        const ActionDetectionResult pair = PairAt(scratch.get(), i);
        ODX_LOGD("Action type: %d, confidence: %f.", pair.actionType, static_cast<double>(pair.confidence));
    }
    const ActionDetectionResult best = PairAt(scratch.get(), 0);
    // A NaN or infinite confidence discards the whole pair, class included.
    if (!std::isfinite(best.confidence)) {
        ODX_LOGE("Action confidence is not a finite number.");
        return;
    }
    result = best;
}

}  // namespace norvi
