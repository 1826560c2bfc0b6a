/*
 * Turns the stress harness's arguments into a StressOptions and supplies its usage text. Parse
 * walks argv once from left to right: the plain flags are dealt with first, and what remains takes
 * the following argument as its value, which goes to a number parser or to the fault mix's own
 * parser. Fields are written as their options are met, so a failed parse can leave earlier ones
 * changed. Range checks sit next to the option they belong to, and a seed still 0 at the end is
 * replaced from the clock.
 */
#include "stress_options.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <limits>

namespace norvi {
namespace stress {
namespace {

// strtoull would accept "-1" and wrap it to a huge number, so a leading minus is refused first.
// Empty text, trailing characters ("12x") and overflow fail as well, and `value` is written only
// on success.
bool ParseNumber(const std::string& text, uint64_t max, uint64_t& value)
{
    if (text.empty() || text[0] == '-') {
        return false;
    }
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an old error would make
    // a good number fail.
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed > max) {
        return false;
    }
    value = parsed;
    return true;
}

// The 32-bit maximum goes in as the upper bound, so the cast cannot lose bits: 4294967296 is
// refused instead of becoming 0.
bool ParseUint32(const std::string& text, uint32_t min, uint32_t& value)
{
    uint64_t parsed = 0;
    if (!ParseNumber(text, std::numeric_limits<uint32_t>::max(), parsed) || parsed < min) {
        return false;
    }
    value = static_cast<uint32_t>(parsed);
    return true;
}

}  // namespace

bool StressOptions::Parse(int argc, char** argv, StressOptions& options, std::string& error, bool& help)
{
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            return false;
        }
        if (arg == "--log") {
            options.logLines = true;
            continue;
        }
        if (arg == "--list-captures") {
            options.listCaptures = true;
            continue;
        }
        if (arg == "--start-together") {
            options.startTogether = true;
            continue;
        }
        if (arg == "--pass-deadlines") {
            options.passDeadlines = true;
            continue;
        }
        // From here on an argument needs a value, so an unknown option in last place is reported
        // as one whose value is missing.
        if (i + 1 >= argc) {
            error = "missing value after " + arg;
            return false;
        }
        const std::string value = argv[++i];
        bool ok = true;
        if (arg == "--seed") {
            ok = ParseNumber(value, std::numeric_limits<uint64_t>::max(), options.seed);
        } else if (arg == "--captures") {
            ok = ParseUint32(value, 1, options.captures);
        } else if (arg == "--clients") {
            // The upper limit is tested after the store: 65 is refused but is already in
            // `options`, so a caller must not go on with them after false.
            ok = ParseUint32(value, 1, options.clients) && options.clients <= kMostClients;
        } else if (arg == "--faults") {
            // The fault mix words its own error; returning here keeps the general "bad value" text
            // below from replacing it.
            ok = FaultMix::Parse(value, options.faults, error);
            if (!ok) {
                return false;
            }
        } else if (arg == "--session-captures") {
            ok = ParseUint32(value, 1, options.sessionCaptures);
        } else if (arg == "--grace-ms") {
            ok = ParseUint32(value, 0, options.graceMs);
        } else if (arg == "--memory-tolerance-mib") {
            ok = ParseUint32(value, 0, options.memoryToleranceMiB);
        } else if (arg == "--host-threads") {
            ok = ParseUint32(value, 1, options.hostThreads) && options.hostThreads <= kMostHostThreads;
        } else if (arg == "--hang-seconds") {
            ok = ParseUint32(value, 1, options.hangSeconds);
        } else {
            error = "unknown option " + arg;
            return false;
        }
        if (!ok) {
            error = "bad value \"" + value + "\" for " + arg;
            return false;
        }
    }
    if (options.seed == 0) {
        // Setting the lowest bit makes the seed odd, so the clock cannot give 0, the value that
        // means "no seed chosen".
        options.seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) | 1u;
    }
    return true;
}

std::string StressOptions::Usage(const char* program)
{
    return std::string("usage: ") + program +
           " [--seed N] [--captures N] [--clients N] [--faults LIST]\n"
           "       [--session-captures N] [--grace-ms N] [--memory-tolerance-mib N] [--hang-seconds N]\n"
           "       [--host-threads N]\n"
           "       [--list-captures] [--log] [--start-together] [--pass-deadlines]\n"
           "  --faults: comma-separated, from " +
           FaultMix::AllNames() +
           ", or all, or none (default none)\n"
           "  exit status: 0 every invariant held, 1 one failed, 2 bad usage, 3 a client hung\n";
}

}  // namespace stress
}  // namespace norvi
