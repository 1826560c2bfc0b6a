// Holds each anchor of the benchmark table to the library's work: a benchmark records
// whether its anchor's output matched the library's on the same input (the same sums, or
// an edge map of the same density), the table lists the checks, and the program fails
// when one did not hold, so that an anchor cannot drift into doing other work.
#ifndef ONDRIX_BENCH_ANCHOR_CHECKS_H
#define ONDRIX_BENCH_ANCHOR_CHECKS_H

#include <string>

namespace norvi {
namespace bench {

// Relative difference of edge counts within which two edge maps count as equally dense.
constexpr double kEdgeCountTolerance = 0.02;

// Records one check under `name`; checks of the same name make one, held when all held.
void RecordAnchorCheck(const std::string& name, bool matched, const std::string& detail);
// Whether `count` is within kEdgeCountTolerance of `reference`.
bool SameEdgeDensity(double count, double reference);
// Prints every recorded check; false when one did not hold.
bool PrintAnchorChecks();

}  // namespace bench
}  // namespace norvi

#endif
