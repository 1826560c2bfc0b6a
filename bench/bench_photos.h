// Real photos for the benchmarks: the sample images that scripts/fetch-test-data.sh caches
// from a Debian package, scaled to the size a benchmark needs. Without the cache the
// benchmarks fall back to a drawn landscape and say so.
#ifndef ONDRIX_BENCH_BENCH_PHOTOS_H
#define ONDRIX_BENCH_BENCH_PHOTOS_H

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace norvi {
namespace bench {

// Where the photos came from, for the table: "opencv-doc samples (n)" or "drawn landscape".
std::string PhotoSource();
// The photos as above, or one drawn landscape when there are none.
const std::vector<cv::Mat>& BenchPhotos12MP();

}  // namespace bench
}  // namespace norvi

#endif
