/*
 * Collects pass or fail verdicts in one mutex-guarded list while benchmarks run, then prints them
 * once at the end and returns the overall verdict the program turns into its exit code.
 */
#include "anchor_checks.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

namespace norvi {
namespace bench {
namespace {

struct AnchorCheck {
    std::string name;
    bool matched = false;
    std::string detail;
};

std::mutex gMutex;
std::vector<AnchorCheck> gChecks;

}  // namespace

void RecordAnchorCheck(const std::string& name, bool matched, const std::string& detail)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // A benchmark runs several times; its check holds when it held every time, and a
    // failure's detail is the one kept.
    for (AnchorCheck& check : gChecks) {
        if (check.name == name) {
            // Only the first failure stores its detail; later failures of the same name leave it
            // alone.
            if (check.matched && !matched) {
                check.detail = detail;
            }
            check.matched = check.matched && matched;
            return;
        }
    }
    gChecks.push_back(AnchorCheck{name, matched, detail});
}

bool SameEdgeDensity(double count, double reference)
{
    // A reference of 1000 accepts 980 to 1020. A zero reference leaves no relative margin, so only
    // a zero count matches.
    return reference > 0.0 ? std::fabs(count - reference) <= kEdgeCountTolerance * reference : count == 0.0;
}

bool PrintAnchorChecks()
{
    std::lock_guard<std::mutex> lock(gMutex);
    bool held = true;
    std::printf("\nanchor checks (the anchor's output against the library's on the same input)\n");
    for (const AnchorCheck& check : gChecks) {
        std::printf("  %-6s %-60s %s\n", check.matched ? "ok" : "FAILED", check.name.c_str(), check.detail.c_str());
        // An empty list leaves this true.
        held = held && check.matched;
    }
    if (gChecks.empty()) {
        std::printf("  none ran\n");
    }
    return held;
}

}  // namespace bench
}  // namespace norvi
