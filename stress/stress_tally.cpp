/*
 * Gathers what the client threads count during a stress run and judges it at the end. The figures
 * are atomics that the threads raise without a lock, while the number of finished captures is kept
 * under a mutex, because the main thread sleeps on it to tell a slow run from a stuck one. Print
 * lays the figures out in sections and folds the checked rows into one verdict, which main turns
 * into its exit status.
 */
#include "stress_tally.h"

#include <iomanip>
#include <sstream>
#include <string>

namespace norvi {
namespace stress {
namespace {

// Keeps only a reference to the stream, which must outlive it.
class TableWriter {
public:
    explicit TableWriter(std::ostream& out) : out_(out) {}

    void Section(const char* title) { out_ << title << "\n"; }
    void Row(const std::string& name, const std::string& value, const char* check = "")
    {
        // setw holds for the next item only and pads without cutting, so a name longer than 44
        // characters pushes its value to the right. std::left and std::right stay set on the
        // stream, hence the switch before each column.
        out_ << "  " << std::left << std::setw(44) << name << std::right << std::setw(12) << value;
        if (*check != '\0') {
            out_ << "  " << check;
        }
        out_ << "\n";
    }
    void Row(const std::string& name, uint64_t value) { Row(name, std::to_string(value)); }
    // An invariant: `value` must be `expected`.
    bool Invariant(const std::string& name, uint64_t value, uint64_t expected = 0)
    {
        // The comparison is for equality, so a value below `expected` fails just as one above it
        // does.
        const bool holds = value == expected;
        Row(name, std::to_string(value), holds ? "ok" : "FAILED");
        return holds;
    }

private:
    std::ostream& out_;
};

// Formatting in a stream of its own keeps `fixed` and the precision from sticking to the table's
// stream. 12.34 comes out as "12.3".
std::string MiB(double value)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << value;
    return text.str();
}

}  // namespace

// Each addition is atomic by itself, so several clients may add at once, but a reader in between
// can see some fields raised and others not yet.
void StressTally::AddServiceCounts(const ServiceFaultCounts& counts)
{
    requests += counts.requests;
    failures += counts.failures;
    refusals += counts.refusals;
    silences += counts.silences;
    garbage += counts.garbage;
    overdue += counts.overdue;
}

void StressTally::NoteCaptureDone()
{
    {
        // Changing the count under the lock keeps a waiter from missing it between testing its
        // condition and falling asleep. The lock is released before the notification, so the woken
        // thread need not block on it.
        std::lock_guard<std::mutex> lock(progressMutex_);
        ++done_;
    }
    progressed_.notify_all();
}

// The stall time starts afresh with each round. With a stall of 120 s and a capture finishing
// every 100 s the wait goes on until `count` is reached; 120 s without a change end it with false.
// A count already reached returns at once.
bool StressTally::WaitForCaptures(uint64_t count, std::chrono::seconds stall)
{
    std::unique_lock<std::mutex> lock(progressMutex_);
    while (done_ < count) {
        const uint64_t before = done_;
        // Comparing with `before` instead of `count` makes a single finished capture count as
        // progress, and a spurious wake-up does not.
        if (!progressed_.wait_for(lock, stall, [&] { return done_ != before; })) {
            return false;
        }
    }
    return true;
}

bool StressTally::Print(std::ostream& out, bool memoryChecked, uint32_t memoryToleranceMiB,
                        uint64_t signatureCollisions) const
{
    TableWriter table(out);
    // The checks are folded in with &=, which does not short-circuit, so the rows after a failed
    // one are still evaluated and printed. The counters are read one by one: when main prints
    // while a client hangs, the rows need not add up.
    bool holds = true;
    table.Section("captures");
    table.Row("started", captures.load());
    table.Row("completed (every frame fed)", completed.load());
    table.Row("  of them hurried (next one did not wait)", hurried.load());
    table.Row("torn down mid-capture", tornDown.load());
    table.Row("shot at a new size", resized.load());
    table.Row("service sessions", sessions.load());
    table.Row("frames fed", framesFed.load());
    table.Row("frames refused by Process", framesRefused.load());
    table.Row("side frames fed (several host threads)", sideFramesFed.load());
    holds &= table.Invariant("  side frames refused", sideFramesRefused.load());
    // main sets the run time only after joining the clients. In a run given up as hung it is still
    // 0, and the row is left out instead of dividing by it.
    if (runSeconds > 0.0) {
        std::ostringstream rate;
        rate << std::fixed << std::setprecision(0) << static_cast<double>(framesFed.load()) / runSeconds;
        table.Row("frames fed per second, all clients", rate.str());
    }
    table.Section("results per completed capture");
    // The expected value is itself a counter: 990 completed captures need 990 here, and 989 fail.
    table.Row("exactly one", std::to_string(exactlyOne.load()),
              exactlyOne.load() == completed.load() ? "ok" : "FAILED");
    holds &= exactlyOne.load() == completed.load();
    holds &= table.Invariant("none", noResult.load());
    holds &= table.Invariant("two or more", severalResults.load());
    table.Section("results");
    table.Row("delivered", results.load());
    table.Row("rated on the capture's own frames", ownResults.load());
    table.Row("rated on some of its own frames only", partialResults.load());
    holds &= table.Invariant("not rated on own frames, no garbage near", notOwnWithoutGarbage.load());
    holds &=
        table.Invariant("rated before all of its answers came (before its deadline)", ratedBeforeItsAnswers.load());
    holds &= table.Invariant("stale (frames of an earlier capture)", staleResults.load());
    holds &= table.Invariant("foreign (frames of another client's capture)", foreignResults.load());
    table.Row("other (failure codes, rated on garbage)", otherResults.load());
    table.Row("  with a failure code", failureResults.load());
    holds &= table.Invariant("malformed", malformedResults.load());
    holds &= table.Invariant("spurious (no capture waiting)", spuriousResults.load());
    table.Row("for torn-down captures, before teardown", tornDownResults.load());
    holds &= table.Invariant("after teardown", afterTeardown.load());
    table.Row("sessions answered after release", lateSessions.load());
    table.Row("  answers given after release", lateAnswers.load());
    holds &= table.Invariant("  sessions whose late answers did not come", lateUnanswered.load());
    if (deadlineChecked) {
        holds &= table.Invariant("waited for the deadline", deadlineResults.load());
    } else {
        table.Row("waited for the deadline (silence, refusal)", deadlineResults.load());
    }
    table.Row("no result once the client was idle: deadline passed", deadlinesPassed.load());
    table.Section("model services");
    table.Row("requests", requests.load());
    table.Row("answered with a failure", failures.load());
    table.Row("refused", refusals.load());
    table.Row("never answered", silences.load());
    table.Row("answered with garbage", garbage.load());
    table.Row("answered 420..700 ms late", overdue.load());
    table.Section("library log");
    table.Row("warnings", warnings.load());
    table.Row("errors", errors.load());
    table.Section("memory (resident, MiB)");
    table.Row("at the start", MiB(rssStartMiB));
    table.Row("after a tenth of the captures", MiB(rssWarmMiB));
    if (memoryChecked) {
        // Only growth since the warm-up counts: 100 MiB then and a tolerance of 16 allow up to 116
        // MiB, and a smaller figure at the end passes too.
        const bool flat = rssEndMiB <= rssWarmMiB + memoryToleranceMiB;
        table.Row("at the end (tolerance " + std::to_string(memoryToleranceMiB) + ")", MiB(rssEndMiB),
                  flat ? "ok" : "FAILED");
        holds &= flat;
    } else {
        table.Row("at the end (not checked under a sanitizer)", MiB(rssEndMiB));
    }
    table.Section("harness");
    holds &= table.Invariant("services that could not be set up", setupFailures.load());
    holds &= table.Invariant("signatures handed out twice", signatureCollisions);
    // main sets the flag before it prints the table of a hung run, so that table cannot report
    // success.
    holds &= table.Invariant("clients hung", hung.load() ? 1 : 0);
    out << (holds ? "every invariant held" : "INVARIANTS FAILED") << "\n";
    return holds;
}

}  // namespace stress
}  // namespace norvi
