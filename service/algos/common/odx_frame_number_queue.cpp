/*
 * Keeps outstanding requests in a locked deque, in the order they were pushed. Entries leave by
 * ticket when a request is withdrawn, from the front when only the order is known, or by output
 * buffer when an answer names one. The mutex is not recursive, so the overloads taking a frame
 * number do not lock but rely on the ones they call.
 */
#include "algos/common/odx_frame_number_queue.h"

#include <algorithm>

namespace norvi {

OdxFrameNumberQueue::Ticket OdxFrameNumberQueue::Push(const OdxPendingRequest& request)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Clear leaves the counter running, so a ticket from before it does not match a newer entry.
    const Ticket ticket = nextTicket_++;
    entries_.push_back(Entry{ticket, request});
    return ticket;
}

OdxFrameNumberQueue::Ticket OdxFrameNumberQueue::Push(uint32_t frameNumber)
{
    OdxPendingRequest request;
    request.frameNumber = frameNumber;
    return Push(request);
}

bool OdxFrameNumberQueue::Withdraw(Ticket ticket)
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [ticket](const Entry& e) { return e.ticket == ticket; });
    // The entry is gone if an answer took it before the sender saw the refusal, or after Clear.
    if (it == entries_.end()) {
        return false;
    }
    entries_.erase(it);
    return true;
}

bool OdxFrameNumberQueue::PopFront(OdxPendingRequest& request)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.empty()) {
        return false;
    }
    request = entries_.front().request;
    entries_.pop_front();
    return true;
}

bool OdxFrameNumberQueue::PopFront(uint32_t& frameNumber)
{
    OdxPendingRequest request;
    if (!PopFront(request)) {
        return false;
    }
    frameNumber = request.frameNumber;
    return true;
}

bool OdxFrameNumberQueue::PopAnswered(const void* answerBuffer, OdxPendingRequest& request,
                                      std::vector<OdxPendingRequest>& unanswered)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.empty()) {
        return false;
    }
    auto answered = entries_.begin();
    if (answerBuffer != nullptr) {
        auto match = std::find_if(entries_.begin(), entries_.end(),
                                  [answerBuffer](const Entry& e) {
                                      // An expired weak_ptr alone proves nothing, since one that
                                      // was never set is expired too; answerKept tells the two
                                      // apart.
                                      const bool released = e.request.answerKept && e.request.answerKeeper.expired();
                                      return e.request.answerBuffer == answerBuffer && !released;
                                  });
        if (match != entries_.end()) {
            answered = match;
        }
    }
    // With frames 5, 6 and 7 queued and an answer in the buffer of 6, frame 5 goes to unanswered,
    // 6 to request, and 7 stays.
    for (auto it = entries_.begin(); it != answered; ++it) {
        unanswered.push_back(it->request);
    }
    request = answered->request;
    entries_.erase(entries_.begin(), answered + 1);
    return true;
}

void OdxFrameNumberQueue::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

size_t OdxFrameNumberQueue::Size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

std::vector<uint32_t> OdxFrameNumberQueue::FrameNumbers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<uint32_t> numbers;
    numbers.reserve(entries_.size());
    for (const auto& entry : entries_) {
        numbers.push_back(entry.request.frameNumber);
    }
    return numbers;
}

}  // namespace norvi
