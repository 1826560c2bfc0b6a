/*
 * Stands between the algorithm nodes and the host: a result either goes on to the host or makes
 * the service start the next chain step. One mutex is held for the whole of OnProcessDone, the
 * host's callback included, so SetStopped returns only when no callback is running. A release from
 * inside the callback sets the flag without locking, as that thread holds the mutex already.
 */
#include "ondrix_listener.h"

#include "common/odx_log.h"
#include "common/odx_names.h"
#include "ondrix_service.h"

namespace norvi {

OndrixListener::OndrixListener(OndrixService* service, std::shared_ptr<IAIListener> listener)
    : service_(service), listener_(std::move(listener))
{
}

OndrixListener::~OndrixListener()
{
    service_ = nullptr;
    listener_.reset();
    stopped_ = true;
}

void OndrixListener::SetStopped()
{
    std::lock_guard<std::mutex> lock(mtx_);
    stopped_ = true;
}

void OndrixListener::OnServiceDied() {}

void OndrixListener::OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs)
{
    std::lock_guard<std::mutex> lock(mtx_);
    ODX_LOGI("Enter.");
    // Declared after the lock, so it is destroyed first: the thread id is cleared on every return
    // while mtx_ is still held.
    struct CallbackMark {
        std::atomic<std::thread::id>& thread;
        ~CallbackMark() { thread = std::thread::id(); }
    } mark{callbackThread_};
    callbackThread_ = std::this_thread::get_id();
    if (stopped_ || service_ == nullptr) {
        ODX_LOGW("Ondrix is stopped. Listener callback cancelled.");
        return;
    }
    const std::string bestMomentScene = context.GetPara(keys::kBestMomentScene);
    bool notify = true;
    if (result != 0 || !bestMomentScene.empty()) {
        NotifyHost(context, result, outputs);
        return;
    }
    // notify turns false when a further step has taken over; the split-flow data is then kept for
    // that step.
    int32_t chainResult = service_->SplitFlowAlgoSwitch(context, notify);
    if (notify && listener_ != nullptr) {
        NotifyHost(context, chainResult, outputs);
    }
}

void OndrixListener::NotifyHost(const AIContext& context, int32_t result, const AITensorVec& outputs)
{
    ODX_LOGD("----------finish, notify to photos, result: %d----------", result);
    if (listener_ != nullptr) {
        listener_->OnProcessDone(context, result, outputs);
    }
    if (stopped_) {
        return;  // the host released the service inside its callback: it is gone
    }
    service_->ClearSplitFlowData();
}

}  // namespace norvi
