// A node's outstanding model requests, oldest first: the frame number of each, the capture
// it belongs to and the frame metadata it was sent under. Each entry carries a ticket: a
// request that never went out (refused by the client, or without an input) withdraws its
// own entry, so entries of requests still outstanding keep their place and later answers
// stay on their frames.
//
// An answer is paired with its request by the output buffer the request handed to the
// service, which the service writes the answer into and hands back. Services may answer
// in any order (several answer threads, or answers of different lengths), so a request
// stays outstanding until it is answered, refused, or given up: its capture has been rated
// (a later answer could only be filed behind its result), or the service has let go of
// its buffer (no answer can come into it any more; a later buffer at the same address is
// not this request's). Answers without a buffer take the oldest entry, as the order alone
// says; an answer in a buffer no outstanding request was sent with belongs to a request
// given up and pairs with none. Appended on the sending thread, consumed on the answering
// thread: every operation takes the queue's lock.
#ifndef ONDRIX_ALGOS_COMMON_ODX_FRAME_NUMBER_QUEUE_H
#define ONDRIX_ALGOS_COMMON_ODX_FRAME_NUMBER_QUEUE_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/odx_capture_tracker.h"
#include "common/odx_metadata.h"

namespace norvi {

struct OdxPendingRequest {
    uint32_t frameNumber = 0;
    // The client's metadata when the request was sent from the host thread, so that the
    // answer is filed by the frame's own path even when later frames changed it; zero for
    // requests sent from other threads.
    OdxMetadata metadata{};
    // Sent by the host thread for the frame it was handed (else from the event worker).
    bool hostFrame = false;
    // The capture of the frame; kNoCapture for a single image.
    OdxCaptureId capture = kNoCapture;
    // Identity of the first output buffer the request went out with; null when none.
    const void* answerBuffer = nullptr;
    // That buffer itself, when known: once the service has let go of it no answer can
    // come into it, and a later buffer at the same address is not this request's.
    std::weak_ptr<void> answerKeeper;
    bool answerKept = false;
};

class OdxFrameNumberQueue {
public:
    using Ticket = uint64_t;

    // Appends a request about to be sent. A request the bound on outstanding requests
    // gives up to make room is appended to `dropped`: no answer will be paired with it.
    Ticket Push(const OdxPendingRequest& request, std::vector<OdxPendingRequest>& dropped);
    Ticket Push(const OdxPendingRequest& request);
    Ticket Push(uint32_t frameNumber);
    // Removes the entry of that request wherever it stands; false when it is gone already.
    bool Withdraw(Ticket ticket);
    // Takes the oldest entry, the one an answer belongs to; false when none is outstanding.
    bool PopFront(OdxPendingRequest& request);
    bool PopFront(uint32_t& frameNumber);
    // Tells whether an outstanding request is given up (its capture is done with).
    using GivenUp = std::function<bool(const OdxPendingRequest&)>;
    static constexpr const char* kLogTag = "OdxFrameNumberQueue";
    // Outstanding requests kept at most; beyond it the oldest is given up (and logged), so
    // that a service that keeps every buffer and answers nothing cannot grow the queue
    // without end.
    static constexpr size_t kMostOutstanding = 4 * 75;

    // Takes the request that was sent with `answerBuffer` (the oldest entry when the answer
    // has no buffer); false when none is outstanding or none was sent with that buffer.
    // Entries given up on the way (`givenUp`, or a buffer the service let go of) are removed and appended to
    // `unanswered`, oldest first; the other entries stay.
    bool PopAnswered(const void* answerBuffer, OdxPendingRequest& request, std::vector<OdxPendingRequest>& unanswered,
                     const GivenUp& givenUp = nullptr);
    void Clear();
    size_t Size() const;
    // The outstanding frame numbers, oldest first.
    std::vector<uint32_t> FrameNumbers() const;

private:
    struct Entry {
        Ticket ticket;
        OdxPendingRequest request;
    };

    // The service has let go of the request's buffer: its answer can no longer come.
    static bool BufferReleased(const Entry& entry);
    // Moves the entries no answer will come for into `unanswered`; called under the lock.
    void DropGivenUp(std::vector<OdxPendingRequest>& unanswered, const GivenUp& givenUp);

    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    Ticket nextTicket_ = 0;
};

}  // namespace norvi

#endif
