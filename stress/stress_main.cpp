// The stress harness: thousands of captures over several clients through the real
// "OndrixService", with the faults of the model services and of the host mixed in; prints
// what it counted as a table and fails when an invariant does not hold.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai_host.h"
#include "client_runner.h"
#include "process_memory.h"
#include "service_router.h"
#include "signature_book.h"
#include "stress_options.h"
#include "stress_tally.h"

namespace {

using norvi::stress::StressOptions;
using norvi::stress::StressTally;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

constexpr const char* kFaultsVariable = "ONDRIX_STRESS_FAULTS";
constexpr const char* kClientsVariable = "ONDRIX_STRESS_CLIENTS";
constexpr uint64_t kClientSeedStep = 0x9E3779B97F4A7C15ull;

// The library's own lines are counted, and shown only on request: a run with faults
// logs thousands of them.
void CountLogLines(StressTally& tally, bool show)
{
    norvi::SetParameter("vendor.engine.cie.log.level", "2");
    norvi::SetDefaultLogLevel(2);
    norvi::SetLogSink([&tally, show](const norvi::LogRecord& record) {
        if (record.level >= 3) {
            ++tally.errors;
        } else if (record.level == 2) {
            ++tally.warnings;
        }
        if (show) {
            std::fprintf(stderr, "%s\n", record.line.c_str());
        }
    });
}

// The fault mix and the number of clients of the environment, when set, stand in for
// those of the command line: that is how the test suite's short run is pointed at
// another mix.
bool ApplyEnvironment(StressOptions& options)
{
    const char* faults = std::getenv(kFaultsVariable);
    std::string error;
    if (faults != nullptr && *faults != '\0' && !norvi::stress::FaultMix::Parse(faults, options.faults, error)) {
        std::cerr << kFaultsVariable << ": " << error << "\n";
        return false;
    }
    const char* clients = std::getenv(kClientsVariable);
    if (clients != nullptr && *clients != '\0') {
        char* end = nullptr;
        const unsigned long count = std::strtoul(clients, &end, 10);
        if (*end != '\0' || count < 1 || count > StressOptions::kMostClients) {
            std::cerr << kClientsVariable << ": bad value \"" << clients << "\"\n";
            return false;
        }
        options.clients = static_cast<uint32_t>(count);
    }
    return true;
}

void PrintHeader(const StressOptions& options)
{
    std::cout << "ondrix stress run\n"
              << "  seed " << options.seed << ", captures " << options.captures << ", clients " << options.clients
              << ", host threads per client " << options.hostThreads << ", faults " << options.faults.Names() << "\n"
              << "  repeat with: --seed " << options.seed << " --captures " << options.captures << " --clients "
              << options.clients << " --host-threads " << options.hostThreads << " --faults " << options.faults.Names()
              << (options.startTogether ? " --start-together" : "")
              << (options.passDeadlines ? " --pass-deadlines" : "") << std::endl;
}

}  // namespace

int main(int argc, char** argv)
{
    StressOptions options;
    std::string error;
    bool help = false;
    if (!StressOptions::Parse(argc, argv, options, error, help) || !ApplyEnvironment(options)) {
        if (!help) {
            std::cerr << error << "\n";
        }
        std::cerr << StressOptions::Usage(argv[0]);
        return help ? 0 : 2;
    }
    PrintHeader(options);

    StressTally tally;
    CountLogLines(tally, options.logLines);
    norvi::stress::ServiceRouter router;
    tally.rssStartMiB = norvi::stress::ResidentMiB();

    std::vector<std::unique_ptr<norvi::stress::ClientRunner>> runners;
    std::vector<std::thread> threads;
    for (uint32_t client = 1; client <= options.clients; ++client) {
        const uint32_t captures = options.captures / options.clients + (client <= options.captures % options.clients);
        runners.push_back(std::make_unique<norvi::stress::ClientRunner>(
            client, captures, options.seed + client * kClientSeedStep, options, tally));
    }
    // A request left unanswered, or refused, leaves a hole in its capture's analyses that
    // only the deadline closes. Without such faults no capture may wait for its deadline,
    // so none is passed for it either: each one that waits is counted.
    tally.deadlineChecked = !options.faults.silence && !options.faults.refusal;
    options.passDeadlines = options.passDeadlines && !tally.deadlineChecked;
    const auto started = std::chrono::steady_clock::now();
    for (auto& runner : runners) {
        threads.emplace_back([&runner] { runner->Run(); });
    }

    const std::chrono::seconds stall(options.hangSeconds);
    const bool warmedUp = tally.WaitForCaptures(std::max<uint64_t>(1, options.captures / 10), stall);
    tally.rssWarmMiB = norvi::stress::ResidentMiB();
    if (!warmedUp || !tally.WaitForCaptures(options.captures, stall)) {
        // A client is stuck inside the library: it cannot be joined, so report and leave.
        tally.hung = true;
        tally.rssEndMiB = norvi::stress::ResidentMiB();
        (void)tally.Print(std::cout, false, options.memoryToleranceMiB,
                          norvi::stress::SignatureBook::Instance().Collisions());
        std::cout << "a client made no progress for " << options.hangSeconds << " s" << std::endl;
        std::_Exit(3);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    tally.runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    tally.rssEndMiB = norvi::stress::ResidentMiB();
    const bool holds = tally.Print(std::cout, !kUnderSanitizer, options.memoryToleranceMiB,
                                   norvi::stress::SignatureBook::Instance().Collisions());
    norvi::SetLogSink(nullptr);
    return holds ? 0 : 1;
}
