#include "algos/bestmoment/bestmoment_event_listner.h"

#include <cstdlib>
#include <string>

#include "algos/bestmoment/odx_bestmoment_algo.h"
#include "common/odx_names.h"

namespace norvi {

void BestMomentEventListner::HandleEvent(std::shared_ptr<OdxEventContext> context)
{
    std::shared_ptr<OdxBestMomentAlgo> algo = algo_.lock();
    if (algo == nullptr || context == nullptr) {
        return;
    }
    const std::string eventType = context->GetPara(kEventTypeKey);
    const int32_t frameNumber =
        static_cast<int32_t>(std::strtol(context->GetPara(keys::kFrameNumber).c_str(), nullptr, 10));
    const OdxCaptureId capture = std::strtoull(context->GetPara(kCaptureIdKey).c_str(), nullptr, 10);
    algo->OnEvent(eventType, frameNumber, capture);
}

}  // namespace norvi
