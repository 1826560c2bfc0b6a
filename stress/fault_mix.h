// Which faults a stress run mixes into the model services' answers and into the host's
// captures, and how often. Named on the command line as a comma-separated list
// ("latency,refusal,teardown"), "all" or "none".
#ifndef ONDRIX_STRESS_FAULT_MIX_H
#define ONDRIX_STRESS_FAULT_MIX_H

#include <string>

namespace norvi {
namespace stress {

struct FaultMix {
    // Faults of the model services, decided per request.
    bool latency = false;   // answers after 0..25 ms instead of at once
    bool failure = false;   // answered with a non-zero result
    bool refusal = false;   // refused: the request is not accepted
    bool silence = false;   // accepted and never answered
    bool garbage = false;   // answered with random bytes in every output
    bool disorder = false;  // answered on several threads: answers overtake each other
    bool overdue = false;   // answered 420..700 ms late, more than twelve frames at 30 fps
    // Faults of the host, decided per capture.
    bool resize = false;    // the capture is shot at another frame size than the one before
    bool teardown = false;  // the host releases the service in the middle of a capture
    bool overlap = false;   // the next capture starts before the result of this one came
    // The host releases the service in the middle of a capture whose answers the model
    // services still hold; they keep the library's listeners and answer after the release.
    bool late = false;

    // Per request (service faults) and per capture (host faults).
    double failureRate = 0.005;
    double refusalRate = 0.005;
    double silenceRate = 0.001;
    double garbageRate = 0.005;
    double overdueRate = 0.005;
    double resizeRate = 0.3;
    double teardownRate = 0.05;
    double overlapRate = 0.2;
    double lateRate = 0.05;

    // Parses a list of fault names; false (with `error` set) for an unknown name.
    static bool Parse(const std::string& text, FaultMix& mix, std::string& error);
    // The enabled faults as a list that Parse reads back ("none" when there are none).
    std::string Names() const;
    // All fault names, for the usage text.
    static std::string AllNames();
};

}  // namespace stress
}  // namespace norvi

#endif
