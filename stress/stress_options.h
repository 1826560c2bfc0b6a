// Command line of the stress harness.
#ifndef ONDRIX_STRESS_STRESS_OPTIONS_H
#define ONDRIX_STRESS_STRESS_OPTIONS_H

#include <cstdint>
#include <string>

#include "fault_mix.h"

namespace norvi {
namespace stress {

struct StressOptions {
    static constexpr uint32_t kMostClients = 64;

    uint64_t seed = 0;  // 0 on the command line (or none given): a seed from the clock
    uint32_t captures = 1000;
    uint32_t clients = 4;
    FaultMix faults;
    // A client is set up again (its service released and made anew) after this many
    // captures at the latest, which bounds what the model services keep of its requests.
    uint32_t sessionCaptures = 25;
    // How long a capture may take to deliver its result once everything that will be
    // answered has been (a library gives up on the rest by a deadline).
    uint32_t graceMs = 4000;
    // The run fails when the resident memory at the end exceeds the one after warm-up by
    // more than this (not checked under a sanitizer, whose allocator keeps freed memory).
    uint32_t memoryToleranceMiB = 16;
    // A client that finishes no capture for this long counts as hung.
    uint32_t hangSeconds = 120;
    // Host threads per client: they feed the capture's frames in turn, each following its
    // frame with a frame that runs no analysis (process type 7), so that their calls into
    // the service overlap.
    uint32_t hostThreads = 1;
    static constexpr uint32_t kMostHostThreads = 16;
    bool logLines = false;      // pass the library's log lines through to stderr
    bool listCaptures = false;  // a line on stderr per capture or result that breaks an invariant
    // Every client sets up its first service at the same moment, and later ones whenever
    // it gets there, as host threads that know nothing of each other do (by default the
    // clients take turns at setting up).
    bool startTogether = false;
    // Once everything a client sent has been answered (but for what never will be) and its
    // bus is idle, a capture still without a result can only be rated by the library's
    // deadline: it passes then, instead of 3 s after the capture's last frame.
    bool passDeadlines = false;

    // Parses argv; false with `error` set on bad input, or with `help` set for --help.
    static bool Parse(int argc, char** argv, StressOptions& options, std::string& error, bool& help);
    static std::string Usage(const char* program);
};

}  // namespace stress
}  // namespace norvi

#endif
