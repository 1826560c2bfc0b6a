// The child side of the capture benchmarks (see capture_bench.cpp).
#ifndef ONDRIX_BENCH_CAPTURE_BENCH_H
#define ONDRIX_BENCH_CAPTURE_BENCH_H

#include <string>

namespace norvi {
namespace bench {

// Runs CAPTURES captures of WIDTHxHEIGHT frames (shape "WIDTHxHEIGHT:CAPTURES") and prints
// what it measured; the process exit code.
int RunCaptureChild(const std::string& shape);

}  // namespace bench
}  // namespace norvi

#endif
