// What a stress run counted, over all clients, and the table it prints: the invariants
// (exactly one result per completed capture, rated on all of its own answers that came
// before its deadline and on nobody else's: none stale or from another client; none after
// teardown, flat memory) and the figures that explain them.
#ifndef ONDRIX_STRESS_STRESS_TALLY_H
#define ONDRIX_STRESS_STRESS_TALLY_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <ostream>

#include "client_services.h"

namespace norvi {
namespace stress {

struct StressTally {
    using Counter = std::atomic<uint64_t>;

    // Captures, as the host fed them.
    Counter captures{0};       // started
    Counter completed{0};      // every frame fed, not torn down
    Counter tornDown{0};       // the service was released before the result was waited for
    Counter hurried{0};        // completed, and the next capture did not wait for the result
    Counter resized{0};        // shot at another size than the capture before
    Counter sessions{0};       // services made and released
    Counter setupFailures{0};  // a service could not be made: the client gave up
    Counter framesFed{0};
    Counter framesRefused{0};  // Process returned non-zero
    Counter sideFramesFed{0};  // frames that run no analysis, from the other host threads
    Counter sideFramesRefused{0};
    // Completed captures by the number of results they got.
    Counter exactlyOne{0};
    Counter noResult{0};
    Counter severalResults{0};
    // Results, as the host received them.
    Counter results{0};
    Counter ownResults{0};        // rated on the capture's own sharp frames
    Counter partialResults{0};    // rated on some of them only (a sharp frame went missing)
    Counter staleResults{0};      // rated on frames of an earlier capture of the client
    Counter foreignResults{0};    // rated on frames of another client's capture
    Counter otherResults{0};      // rated on something else (garbage answers, failure codes)
    Counter failureResults{0};    // delivered with a non-zero result code
    Counter malformedResults{0};  // not one 36-byte tensor with the three result keys
    Counter spuriousResults{0};   // no capture of the session was waiting for a result
    Counter tornDownResults{0};   // for captures that were torn down, before the teardown
    // Captures with a result not rated on exactly their own sharp frames although no
    // answer in or next to them was garbage: what was analysed went missing.
    Counter notOwnWithoutGarbage{0};
    Counter afterTeardown{0};  // delivered after the service had been released
    // Captures the host waited for whose result came before one of their own face or
    // object answers that came well before the deadline: not rated on all of their answers.
    Counter ratedBeforeItsAnswers{0};
    // Sessions whose model services answered after the release, and those answers.
    Counter lateSessions{0};
    Counter lateAnswers{0};
    Counter lateUnanswered{0};  // sessions whose late answers did not all come
    // Results that came so late after their capture's last frame that the capture waited
    // for the library's deadline; none may when every request is taken and answered.
    Counter deadlineResults{0};
    bool deadlineChecked = false;
    // Captures still without a result once their client was idle, whose deadline the
    // harness passed then (--pass-deadlines).
    Counter deadlinesPassed{0};
    // The model services, over all sessions.
    Counter requests{0};
    Counter failures{0};
    Counter refusals{0};
    Counter silences{0};
    Counter garbage{0};
    Counter overdue{0};
    // Log lines of the library.
    Counter warnings{0};
    Counter errors{0};

    double rssStartMiB = 0.0;  // before the first capture
    double rssWarmMiB = 0.0;   // after a tenth of the captures
    double rssEndMiB = 0.0;    // after the last client was released
    double runSeconds = 0.0;   // from the clients' start until the last one was released
    std::atomic<bool> hung{false};

    void AddServiceCounts(const ServiceFaultCounts& counts);
    // A capture (completed or torn down) has been accounted for.
    void NoteCaptureDone();
    // Waits until `count` captures are done; false when none got done for `stall`.
    bool WaitForCaptures(uint64_t count, std::chrono::seconds stall);

    // The table; true when every invariant holds. `memoryChecked` is false under a
    // sanitizer, whose allocator holds on to freed memory.
    bool Print(std::ostream& out, bool memoryChecked, uint32_t memoryToleranceMiB, uint64_t signatureCollisions) const;

private:
    std::mutex progressMutex_;
    std::condition_variable progressed_;
    uint64_t done_ = 0;
};

}  // namespace stress
}  // namespace norvi

#endif
