/*
 * Brings the process-wide state back to a known start before and after a fixture's test, and gives
 * tests ways to build tensors and wait for results. RecordingListener stores results on the
 * delivering thread and hands them to the waiting test through one mutex and condition variable.
 */
#include "support/ondrix_test_env.h"

#include <cstring>
#include <thread>

#include "algos/bestmoment/odx_bestmoment_algo.h"
#include "ondrix_constants.h"
#include "ondrix_service.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace testing {

void OndrixTest::SetUp()
{
    ResetLogLevels();
    ClearParameters();
    ClearAllStatInfo();
    AITensorFactory::GetInstance()->SetFailureHook(nullptr);
    log_ = std::make_unique<LogCapture>();
}

void OndrixTest::TearDown()
{
    log_.reset();
    AIClientFactory::Instance()->ClearServiceProviders();
    AITensorFactory::GetInstance()->SetFailureHook(nullptr);
    ClearParameters();
    ClearAllStatInfo();
    ResetLogLevels();
}

std::shared_ptr<OdxBestMomentAlgo> BestMomentNodeOf(const std::shared_ptr<IAINNNode>& service)
{
    // A failed cast yields null, so a null service, a node of another type and a missing algo all
    // end in null.
    auto ondrix = std::dynamic_pointer_cast<OndrixService>(service);
    return ondrix == nullptr ? nullptr
                             : std::dynamic_pointer_cast<OdxBestMomentAlgo>(ondrix->GetAlgo(ODX_BEST_MOMENT_ALGO));
}

std::shared_ptr<AINeuralNetworkIonBuffer> MakeTensor(uint32_t size, int n, int c, int h, int w, uint8_t fill)
{
    auto tensor = std::make_shared<AINeuralNetworkIonBuffer>();
    auto description = AINeuralNetworkBuffer::GetDescription(std::to_string(size), "0", std::to_string(n),
                                                             std::to_string(c), std::to_string(h), std::to_string(w));
    if (!tensor->Init(description)) {
        return nullptr;
    }
    // The size is passed in as it is, not derived from n, c, h and w; the buffer must hold at
    // least that many bytes.
    std::memset(tensor->GetBuffer(), fill, size);
    return tensor;
}

bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // The predicate is tried before the clock is read, so it runs at least once even with a zero
    // timeout.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

void RecordingListener::OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(Call{context, result, outputs});
    }
    // Notifying after the lock is released lets a woken waiter take the mutex without blocking on
    // this thread.
    changed_.notify_all();
}

std::vector<RecordingListener::Call> RecordingListener::Calls() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

bool RecordingListener::WaitForCalls(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= count; });
}

}  // namespace testing
}  // namespace norvi
