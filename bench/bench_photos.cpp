/*
 * Supplies up to six 4000x3000 images, prepared on the first call and then shared by every caller
 * through a const reference. The label is worked out separately, from the number of cached files
 * under the same limit, so both functions must keep using kPhotoLimit.
 */
#include "bench_photos.h"

#include "horizon_detection/cached_photos.h"

#include <cmath>

#include <algorithm>

#include <opencv2/imgproc.hpp>

namespace norvi {
namespace bench {
namespace {

constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr size_t kPhotoLimit = 6;

// Sky over textured ground with a horizon tilted by 3 degrees.
cv::Mat DrawnLandscape(int width, int height)
{
    cv::Mat photo(height, width, CV_8UC3);
    // At mid-width the horizon lies at 0.43 * 3000 = 1290; the slope of about 0.052 lowers it to
    // roughly 1395 at the right edge.
    const double slope = std::tan(3.0 * 3.14159265358979 / 180.0);
    // The fixed seed draws the same picture in every run, which keeps timings comparable.
    cv::RNG rng(17);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool sky = y < height * 0.43 + slope * (x - width / 2.0);
            const int texture = ((x / 37) * 7 + (y / 29) * 3) % 23;
            // The upper bound is exclusive, so jitter runs from -6 to 6.
            const int jitter = rng.uniform(-6, 7);
            const cv::Vec3i colour = sky ? cv::Vec3i(230 - y / 20, 190 - y / 25, 150 - y / 30)
                                         : cv::Vec3i(40 + texture, 90 + texture, 60 + texture);
            for (int c = 0; c < 3; ++c) {
                photo.at<cv::Vec3b>(y, x)[c] = cv::saturate_cast<uchar>(colour[c] + jitter);
            }
        }
    }
    return photo;
}

}  // namespace

std::string PhotoSource()
{
    const size_t count = std::min(photos::CachedFiles().size(), kPhotoLimit);
    return count == 0 ? "drawn landscape (run scripts/fetch-test-data.sh for real photos)"
                      : "opencv-doc samples (" + std::to_string(count) + ", 4000x3000)";
}

const std::vector<cv::Mat>& BenchPhotos12MP()
{
    static const std::vector<cv::Mat> photos = [] {
        std::vector<cv::Mat> cached = photos::CachedPhotos(kPhotoWidth, kPhotoHeight, kPhotoLimit);
        if (cached.empty()) {
            cached.push_back(DrawnLandscape(kPhotoWidth, kPhotoHeight));
        }
        return cached;
    }();
    return photos;
}

}  // namespace bench
}  // namespace norvi
