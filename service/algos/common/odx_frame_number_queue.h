// A node's outstanding model requests, oldest first: the frame number of each, the capture
// it belongs to and the frame metadata it was sent under. Each entry carries a ticket: a
// request that never went out (refused by the client, or without an input) withdraws its
// own entry, so entries of requests still outstanding keep their place and later answers
// stay on their frames.
//
// An answer is paired with its request by the output buffer the request handed to the
// service, which the service writes the answer into and hands back. The services answer
// in request order, so requests older than the one answered will never be answered: they
// are dropped, and a single silent request no longer shifts every later answer onto the
// wrong frame. A request whose buffer the service has let go of is never answered; a later
// buffer at the same address does not make its answer this request's. Answers whose buffer
// is unknown (a request sent without one) take the oldest entry, as the order alone says. Appended on the sending thread, consumed on the
// answering thread: every operation takes the queue's lock.
#ifndef ONDRIX_ALGOS_COMMON_ODX_FRAME_NUMBER_QUEUE_H
#define ONDRIX_ALGOS_COMMON_ODX_FRAME_NUMBER_QUEUE_H

#include <cstdint>
#include <deque>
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

    // Appends a request about to be sent.
    Ticket Push(const OdxPendingRequest& request);
    Ticket Push(uint32_t frameNumber);
    // Removes the entry of that request wherever it stands; false when it is gone already.
    bool Withdraw(Ticket ticket);
    // Takes the oldest entry, the one an answer belongs to; false when none is outstanding.
    bool PopFront(OdxPendingRequest& request);
    bool PopFront(uint32_t& frameNumber);
    // Takes the request that was sent with `answerBuffer` together with the entries before
    // it, which the service passed over (appended to `unanswered`, oldest first); the
    // oldest entry when no entry has that buffer. False when none is outstanding.
    bool PopAnswered(const void* answerBuffer, OdxPendingRequest& request,
                     std::vector<OdxPendingRequest>& unanswered);
    void Clear();
    size_t Size() const;
    // The outstanding frame numbers, oldest first.
    std::vector<uint32_t> FrameNumbers() const;

private:
    struct Entry {
        Ticket ticket;
        OdxPendingRequest request;
    };

    mutable std::mutex mutex_;
    std::deque<Entry> entries_;
    Ticket nextTicket_ = 0;
};

}  // namespace norvi

#endif
