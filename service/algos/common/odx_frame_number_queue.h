// A node's outstanding model requests, oldest first: the frame number of each and the
// frame metadata it was sent under. The model services answer in request order, so an
// answer belongs to the oldest entry. Each entry carries a ticket: a request that never
// went out (refused by the client, or without an input) withdraws its own entry, so
// entries of requests still outstanding keep their place and later answers stay on their
// frames. Appended on the sending thread, consumed on the answering thread: every
// operation takes the queue's lock.
#ifndef ONDRIX_ALGOS_COMMON_ODX_FRAME_NUMBER_QUEUE_H
#define ONDRIX_ALGOS_COMMON_ODX_FRAME_NUMBER_QUEUE_H

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "common/odx_metadata.h"

namespace norvi {

struct OdxPendingRequest {
    uint32_t frameNumber = 0;
    // The client's metadata when the request was sent from the host thread, so that the
    // answer is filed by the frame's own path even when later frames changed it; zero for
    // requests sent from other threads.
    OdxMetadata metadata{};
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
