/*
 * Turns each result callback into a Delivery and hands it from the delivering thread to the
 * client's. OnProcessDone reads and stamps the result before it takes the mutex, then queues it
 * or, after MarkTornDown, just counts it; the client waits with WaitForDelivery and empties the
 * queue with Take.
 */
#include "result_inbox.h"

#include <cstdlib>
#include <string>
#include <utility>

namespace norvi {
namespace stress {
namespace {

constexpr uint32_t kResultBytes = 36;
constexpr uint32_t kResultSlots = kResultBytes / sizeof(int32_t);

}  // namespace

Delivery ResultInbox::Read(const AIContext& context, int32_t result, const AITensorVec& outputs)
{
    Delivery delivery;
    delivery.result = result;
    auto tensor = outputs.size() == 1 ? std::dynamic_pointer_cast<AISimpleTensor>(outputs[0]) : nullptr;
    const std::string countText = context.GetPara("BestMomentFrameCount");
    const long count = std::strtol(countText.c_str(), nullptr, 10);
    // The null test has to come first, as `tensor` is null unless there is exactly one output of
    // the right type. The limit of 9 slots (36 / 4 bytes) keeps the copy below inside the buffer.
    delivery.wellFormed = tensor != nullptr && tensor->GetBuffer() != nullptr && tensor->GetSize() == kResultBytes &&
                          !countText.empty() && count >= 0 && count <= static_cast<long>(kResultSlots) &&
                          !context.GetPara("DisplayFrameCount").empty() && context.GetPara("BESTMOMENT_TASK") == "9";
    if (delivery.wellFormed) {
        const auto* slots = static_cast<const int32_t*>(tensor->GetBuffer());
        delivery.frames.assign(slots, slots + count);
    }
    return delivery;
}

void ResultInbox::OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs)
{
    Delivery delivery = Read(context, result, outputs);
    delivery.at = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked under the lock MarkTornDown takes, so a result is either queued or counted.
        if (tornDown_) {
            afterTeardown_.fetch_add(1);
            return;
        }
        waiting_.push_back(std::move(delivery));
    }
    arrived_.notify_all();
}

bool ResultInbox::WaitForDelivery(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate also catches a result queued before the wait began.
    return arrived_.wait_for(lock, timeout, [this] { return !waiting_.empty(); });
}

std::vector<Delivery> ResultInbox::Take()
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Delivery> taken(waiting_.begin(), waiting_.end());
    waiting_.clear();
    return taken;
}

void ResultInbox::MarkTornDown()
{
    std::lock_guard<std::mutex> lock(mutex_);
    tornDown_ = true;
}

}  // namespace stress
}  // namespace norvi
