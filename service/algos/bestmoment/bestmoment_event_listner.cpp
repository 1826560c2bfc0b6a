#include "algos/bestmoment/bestmoment_event_listner.h"

#include <string>

#include "algos/bestmoment/odx_bestmoment_algo.h"
#include "common/odx_names.h"
#include "event/odx_frame_event.h"

namespace norvi {

void BestMomentEventListner::HandleEvent(std::shared_ptr<OdxEventContext> context)
{
    std::shared_ptr<OdxBestMomentAlgo> algo = algo_.lock();
    if (algo == nullptr || context == nullptr) {
        return;
    }
    std::string eventType = context->GetPara(kEventTypeKey);
    const bool givenUp = eventType == events::kAnalysisGivenUp;
    if (givenUp) {
        eventType = context->GetPara(keys::kGivenUpAnalysis);  // the analysis that ended unanswered
    }
    const OdxFrameEvent event = DecodeFrameEvent(*context);
    algo->OnEvent(eventType, static_cast<int32_t>(event.frameNumber), event.capture, givenUp);
}

}  // namespace norvi
