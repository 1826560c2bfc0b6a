// Speed of the horizon tilt estimation on a 12-megapixel photo (a 500 x 375 thumbnail): the
// thumbnail, the Canny edge detector, the Hough line detector and the whole estimation.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ai_log.h"
#include "algos/horizon_detection/tilt_correction/canny.h"
#include "algos/horizon_detection/tilt_correction/hough_lines.h"
#include "algos/horizon_detection/tilt_correction/tilt_correction.h"

namespace {

// Times each stage of a tilt estimate, and the whole estimate, on one synthetic BGR photo. The
// inputs form a chain of lazily built statics: the edge map is made from the thumbnail and the
// thumbnail from the landscape, each built once on first use and then shared read-only by the
// benchmarks. A stage that fails while these inputs are prepared aborts the program. The noise has
// a fixed seed, so every run measures the same pixels.
constexpr int kPhotoWidth = 4000;
constexpr int kPhotoHeight = 3000;
constexpr double kPi = 3.14159265358979323846;

using Bytes = std::vector<unsigned char>;

// Sky brightening toward a horizon tilted by 3 degrees, textured ground below it, and a few
// upright posts, with sensor-like noise everywhere.
Bytes MakeLandscape()
{
    Bytes photo(static_cast<size_t>(kPhotoWidth) * kPhotoHeight * 3);
    const double slope = std::tan(3.0 * kPi / 180.0);
    uint32_t noise = 17;
    for (int y = 0; y < kPhotoHeight; ++y) {
        for (int x = 0; x < kPhotoWidth; ++x) {
            // The unsigned arithmetic wraps modulo 2^32 by definition. The next line takes the top
            // byte because the low bits of such a generator repeat with short periods; modulo 13
            // less 6 gives a jitter of -6 to 6.
            noise = noise * 1664525u + 1013904223u;
            const int jitter = static_cast<int>((noise >> 24) % 13) - 6;
            // The horizon pivots about the middle column: row 1300 at x = 2000, about 1195 at the
            // left edge and 1405 at the right.
            const double horizon = 1300.0 + slope * (x - kPhotoWidth / 2.0);
            int blue;
            int green;
            int red;
            if (y < horizon) {
                blue = 230 - y / 20;
                green = 190 - y / 25;
                red = 150 - y / 30;
            } else {
                // Flat blocks of 37 x 29 pixels with values 0 to 22. At x = 100, y = 2000 this is
                // (2 * 7 + 68 * 3) % 23 = 11, so blue is 51 before the jitter.
                const int texture = ((x / 37) * 7 + (y / 29) * 3) % 23;
                blue = 40 + texture;
                green = 90 + texture;
                red = 60 + texture;
            }
            // Five posts, starting at x = 0, 900, 1800, 2700 and 3600. Each is 24 pixels wide,
            // which leaves 3 in the thumbnail, and its ends follow the tilted horizon.
            const bool post = (x % 900) < 24 && y > horizon - 400 && y < horizon + 200;
            if (post) {
                blue = green = red = 25;
            }
            unsigned char* pixel = &photo[(static_cast<size_t>(y) * kPhotoWidth + x) * 3];
            // The present colours stay within 19 to 236 even with jitter; the clamp matters once
            // they are changed.
            pixel[0] = static_cast<unsigned char>(std::min(255, std::max(0, blue + jitter)));
            pixel[1] = static_cast<unsigned char>(std::min(255, std::max(0, green + jitter)));
            pixel[2] = static_cast<unsigned char>(std::min(255, std::max(0, red + jitter)));
        }
    }
    return photo;
}

const Bytes& Landscape()
{
    static const Bytes photo = MakeLandscape();
    return photo;
}

// 500 x 375. The divisor must match the factor 8 passed to BGR2SmallGray, since the output buffers
// are sized from this.
const norvi::BaseImageSize kThumbnailSize{kPhotoWidth / 8, kPhotoHeight / 8};

const Bytes& Thumbnail()
{
    static const Bytes thumbnail = [] {
        Bytes small(static_cast<size_t>(kThumbnailSize.width) * kThumbnailSize.height);
        if (!norvi::TiltCorrection::BGR2SmallGray(Landscape().data(), small.data(), kPhotoWidth, kPhotoHeight, 8)
                 .IsOk()) {
            std::abort();  // the benchmarks below would measure a blank thumbnail
        }
        return small;
    }();
    return thumbnail;
}

const Bytes& EdgeMap()
{
    static const Bytes edges = [] {
        Bytes map(Thumbnail().size());
        if (!norvi::Canny(Thumbnail().data(), kThumbnailSize, 1.4142135f, norvi::CannyRatio{0.7f, 0.4f}, map.data())
                 .IsOk()) {
            std::abort();  // the line benchmarks would measure an empty edge map
        }
        return map;
    }();
    return edges;
}

void QuietLineDetector()
{
    AI_Log_SetLevel("OdxHougeLines", 2);
}

void BM_BGR2SmallGray(benchmark::State& state)
{
    // Asking for the thumbnail here also builds the landscape, which keeps both out of the timed
    // loop.
    Bytes small(Thumbnail().size());
    for (auto _ : state) {
        const int rc =
            norvi::TiltCorrection::BGR2SmallGray(Landscape().data(), small.data(), kPhotoWidth, kPhotoHeight, 8);
        benchmark::DoNotOptimize(rc);
        // Makes the compiler treat the output buffer's writes as observed, so they cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BGR2SmallGray)->Unit(benchmark::kMillisecond);

void BM_Canny(benchmark::State& state)
{
    Bytes edges(Thumbnail().size());
    for (auto _ : state) {
        const int rc =
            norvi::Canny(Thumbnail().data(), kThumbnailSize, 1.4142135f, norvi::CannyRatio{0.7f, 0.4f}, edges.data());
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Canny)->Unit(benchmark::kMillisecond);

void BM_HoughLine(benchmark::State& state)
{
    QuietLineDetector();
    const float threshold = static_cast<float>(kThumbnailSize.width * 0.3);
    // With the width of 500 the threshold is 150 and the minimum length 60; the angle step is one
    // degree in radians.
    const float params[5] = {1.0f, 0.017453292f, threshold, static_cast<float>(threshold * 0.4), 5.0f};
    Bytes edges;
    int segments = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy is needed for each iteration; the pause keeps its cost out of the result.
        edges = EdgeMap();  // the detector consumes the map
        state.ResumeTiming();
        norvi::Line* lines = nullptr;
        int count = 0;
        const int rc = norvi::HoughLine(edges.data(), kThumbnailSize, params, lines, count);
        benchmark::DoNotOptimize(rc);
        segments = count;
        // The caller owns the returned array, so it is freed on each pass.
        delete[] lines;
    }
    state.counters["segments"] = segments;
}
BENCHMARK(BM_HoughLine)->Unit(benchmark::kMillisecond);

void BM_DetectRotAngle(benchmark::State& state)
{
    QuietLineDetector();
    double angle = 0.0;
    for (auto _ : state) {
        // A new object per iteration makes each pass start from the photo, with construction
        // included in the time.
        norvi::TiltCorrection tilt(Landscape().data(), kPhotoWidth, kPhotoHeight, kPhotoWidth);
        tilt.SetRotAngleThresh(10.0);
        const int rc = tilt.DetectRotAngle();
        benchmark::DoNotOptimize(rc);
        angle = tilt.GetRotAngle();
    }
    // The angle of the last iteration, to be read against the 3 degrees drawn into the scene.
    state.counters["angle"] = angle;
}
BENCHMARK(BM_DetectRotAngle)->Unit(benchmark::kMillisecond);

}  // namespace
