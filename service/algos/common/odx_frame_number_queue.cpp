/*
 * Keeps the outstanding requests in one deque in sending order and finds an answer's request by
 * ticket, by buffer address or by age. The deque and the ticket counter share one mutex, which is
 * not recursive: the overloads that only delegate take no lock themselves, and the private helpers
 * rely on the caller's. Entries that leave without an answer are handed back to the caller, which
 * can then settle its own counts.
 */
#include "algos/common/odx_frame_number_queue.h"

#include <algorithm>

#include "common/odx_log.h"

namespace norvi {

OdxFrameNumberQueue::Ticket OdxFrameNumberQueue::Push(const OdxPendingRequest& request,
                                                      std::vector<OdxPendingRequest>& dropped)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const Ticket ticket = nextTicket_++;
    // One removal per push is enough: with 300 entries (4 * 75) the oldest goes first, so the size
    // returns to 300 and never passes it.
    if (entries_.size() >= kMostOutstanding) {
        ODX_LOG_WITH_TAG(ODX_LOG_LEVEL_WARN, kLogTag, "Frame %u got no answer, request dropped.",
                         entries_.front().request.frameNumber);
        dropped.push_back(std::move(entries_.front().request));
        entries_.pop_front();
    }
    entries_.push_back(Entry{ticket, request});
    return ticket;
}

OdxFrameNumberQueue::Ticket OdxFrameNumberQueue::Push(const OdxPendingRequest& request)
{
    std::vector<OdxPendingRequest> dropped;
    return Push(request, dropped);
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
    if (it == entries_.end()) {
        // The entry has already left the queue, so the caller must not settle that request a
        // second time.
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

bool OdxFrameNumberQueue::BufferReleased(const Entry& entry)
{
    // A weak_ptr that was never set also reads as expired; `answerKept` keeps requests sent
    // without a buffer from counting as released.
    return entry.request.answerKept && entry.request.answerKeeper.expired();
}

void OdxFrameNumberQueue::DropGivenUp(std::vector<OdxPendingRequest>& unanswered, const GivenUp& givenUp)
{
    std::deque<Entry> kept;
    for (Entry& entry : entries_) {
        // An empty `givenUp` is skipped, since calling an empty std::function throws. The callback
        // runs under the queue's lock and must not call back into the queue.
        if (BufferReleased(entry) || (givenUp && givenUp(entry.request))) {
            unanswered.push_back(entry.request);
        } else {
            kept.push_back(std::move(entry));
        }
    }
    entries_.swap(kept);
}

bool OdxFrameNumberQueue::PopAnswered(const void* answerBuffer, OdxPendingRequest& request,
                                      std::vector<OdxPendingRequest>& unanswered, const GivenUp& givenUp)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // With no buffer this stands as the result: the oldest entry, or end() when the queue is
    // empty.
    auto answered = entries_.begin();
    if (answerBuffer != nullptr) {
        // Its own request, or else the oldest sent without a buffer: a request sent with a
        // buffer is answered into that buffer only.
        answered = std::find_if(entries_.begin(), entries_.end(), [answerBuffer](const Entry& e) {
            return e.request.answerBuffer == answerBuffer && !BufferReleased(e);
        });
        if (answered == entries_.end()) {
            answered = std::find_if(entries_.begin(), entries_.end(),
                                    [](const Entry& e) { return e.request.answerBuffer == nullptr; });
        }
    }
    const bool found = answered != entries_.end();
    if (found) {
        request = answered->request;
        entries_.erase(answered);
    }
    // Runs after the match is taken out, so an answer that did arrive is delivered even when
    // `givenUp` holds for its request; it also runs when nothing matched.
    DropGivenUp(unanswered, givenUp);
    return found;
}

void OdxFrameNumberQueue::Clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // `nextTicket_` goes on counting, so a ticket from before the clear cannot withdraw a later
    // entry.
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
