// The tilt estimate of 12-megapixel photos beside the same job done with OpenCV: grey
// conversion, area reduction to the same thumbnail, Gaussian blur of the same sigma, Canny
// and the probabilistic Hough transform with the same parameters. Each iteration handles every
// benchmark photo once.
//
// OpenCV's Canny measures gradients on another scale (3 x 3 Sobel, L1 norm) than the
// library's (Gaussian derivative, L2 norm): given the library's thresholds it finds more
// edges, and the Hough transform after it then has more to vote on. The anchors' thresholds
// are the library's scaled by the factor that gives their own edge map the library's edge
// count; the anchor checks hold each to within 2 % of it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "ai_log.h"
#include "algos/horizon_detection/tilt_correction/tilt_correction.h"
#include "anchor_checks.h"
#include "bench_photos.h"

namespace norvi {
namespace {

constexpr float kSigma = 1.4142135f;
// These are ratios, not gradient levels. The library's Canny takes them as they are, while
// OpenCV's needs the absolute thresholds that ThresholdsOf derives from them.
constexpr CannyRatio kRatios{0.7f, 0.4f};
// One degree in radians, the angle step of both Hough transforms.
constexpr float kTheta = 0.017453292f;

// Thresholds of cv::Canny and the edge count they give.
struct AnchorCanny {
    double low = 0.0;
    double high = 0.0;
    int edgeCount = 0;
};

// What both sides work on for one photo: its thumbnail, its Canny thresholds and edge map,
// and the Hough parameters the tilt estimate derives from them; and the thresholds that give
// each anchor's edge map the library's density: the Canny anchor's on the library's
// thumbnail, the tilt anchor's on the thumbnail it makes itself.
struct PhotoJob {
    const cv::Mat* photo = nullptr;
    cv::Mat thumbnail;
    CannyRatio thresholds{0.0f, 0.0f};
    cv::Mat edges;
    int edgeCount = 0;
    float hough[kHoughParamCount] = {};
    AnchorCanny cannyAnchor;
    AnchorCanny tiltAnchor;
};

CannyRatio ThresholdsOf(const cv::Mat& thumbnail)
{
    const BaseImageSize size{thumbnail.cols, thumbnail.rows};
    const size_t pixels = thumbnail.total();
    std::vector<float> gx(pixels);
    std::vector<float> gy(pixels);
    std::vector<float> magnitude(pixels);
    if (!SmoothGradient(thumbnail.data, size, kSigma, CannyGrad{gx.data(), gy.data()}).IsOk()) {
        std::abort();  // the thresholds of a photo that cannot be smoothed mean nothing
    }
    for (size_t i = 0; i < pixels; ++i) {
        magnitude[i] = std::sqrt(gx[i] * gx[i] + gy[i] * gy[i]);
    }
    CannyRatio thresholds{0.0f, 0.0f};
    if (!SelectThresholds(magnitude.data(), static_cast<int>(pixels), thresholds, kRatios.high, kRatios.low).IsOk()) {
        std::abort();
    }
    return thresholds;
}

// The line parameters of the tilt estimate: threshold 0.3 of the width, length 0.4 of that,
// a gap chosen by how busy the edge map is.
void HoughParameters(const cv::Mat& edges, float* params)
{
    // The mean covers the black pixels too, so it grows with the share of edge pixels.
    const double mean = cv::mean(edges)[0];
    const float threshold = static_cast<float>(edges.cols * 0.3);
    // A thumbnail 500 pixels wide has a threshold of 150 and a length of 60, with a gap of 5 up to
    // a mean of 20 and 3 above it. At a width of 180 the threshold is 54 and the gaps are 3 and 2.
    const float gap = mean <= 20.0 ? (threshold < 60.0f ? 3.0f : 5.0f) : (threshold < 80.0f ? 2.0f : 3.0f);
    const float length = static_cast<float>(static_cast<double>(threshold) * 0.4);
    // The order must match the kHough indices, by which OpenCvHough reads the values back.
    const float values[kHoughParamCount] = {1.0f, kTheta, threshold, length, gap};
    std::copy(values, values + kHoughParamCount, params);
}

// cv::Canny on the blurred thumbnail with the library's thresholds times the scale whose edge
// count comes closest to `target` (the count falls as the thresholds rise).
AnchorCanny MatchedCanny(const cv::Mat& blurred, CannyRatio thresholds, int target)
{
    cv::Mat edges;
    auto at = [&](double scale) {
        AnchorCanny canny{thresholds.low * scale, thresholds.high * scale, 0};
        cv::Canny(blurred, edges, canny.low, canny.high);
        canny.edgeCount = cv::countNonZero(edges);
        return canny;
    };
    double below = 1.0 / 64.0;  // scales whose counts lie on either side of the target
    double above = 64.0;
    AnchorCanny best = at(1.0);
    for (int step = 0; step < 40 && best.edgeCount != target; ++step) {
        const double scale = std::sqrt(below * above);
        const AnchorCanny canny = at(scale);
        if (std::abs(canny.edgeCount - target) < std::abs(best.edgeCount - target)) {
            best = canny;
        }
        (canny.edgeCount > target ? below : above) = scale;
    }
    return best;
}

// The grey thumbnail of the tilt anchor, blurred as its Canny sees it.
void AnchorThumbnail(const cv::Mat& photo, cv::Size size, cv::Mat& grey, cv::Mat& small, cv::Mat& blurred)
{
    cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, small, size, 0.0, 0.0, cv::INTER_AREA);
    cv::GaussianBlur(small, blurred, cv::Size(0, 0), kSigma);
}

// Worst relative difference of an anchor's edge counts from the library's over all photos.
void RecordEdgeDensityCheck(const char* name, const std::vector<PhotoJob>& jobs, AnchorCanny PhotoJob::*anchor)
{
    bool matched = true;
    double worst = 0.0;
    for (const PhotoJob& job : jobs) {
        const int count = (job.*anchor).edgeCount;
        matched = matched && bench::SameEdgeDensity(count, job.edgeCount);
        worst = std::max(worst, std::fabs(count - job.edgeCount) / std::max(1, job.edgeCount));
    }
    char detail[96];
    std::snprintf(detail, sizeof(detail), "edge counts within %.2f %% of the library's (%zu photos)", worst * 100.0,
                  jobs.size());
    bench::RecordAnchorCheck(name, matched, detail);
}

const std::vector<PhotoJob>& Jobs()
{
    static const std::vector<PhotoJob> jobs = [] {
        AI_Log_SetLevel("OdxHougeLines", 2);
        std::vector<PhotoJob> all;
        for (const cv::Mat& photo : bench::BenchPhotos12MP()) {
            PhotoJob job;
            job.photo = &photo;
            job.thumbnail = cv::Mat(photo.rows / 8, photo.cols / 8, CV_8UC1);
            job.edges = cv::Mat(job.thumbnail.size(), CV_8UC1);
            // A photo the steps refuse would make the anchors below measure blank images.
            if (!TiltCorrection::BGR2SmallGray(photo.data, job.thumbnail.data, photo.cols, photo.rows, 8).IsOk() ||
                !Canny(job.thumbnail.data, BaseImageSize{job.thumbnail.cols, job.thumbnail.rows}, kSigma, kRatios,
                       job.edges.data)
                     .IsOk()) {
                std::abort();
            }
            job.thresholds = ThresholdsOf(job.thumbnail);
            job.edgeCount = cv::countNonZero(job.edges);
            HoughParameters(job.edges, job.hough);
            cv::Mat grey;
            cv::Mat small;
            cv::Mat blurred;
            cv::GaussianBlur(job.thumbnail, blurred, cv::Size(0, 0), kSigma);
            job.cannyAnchor = MatchedCanny(blurred, job.thresholds, job.edgeCount);
            AnchorThumbnail(photo, job.thumbnail.size(), grey, small, blurred);
            job.tiltAnchor = MatchedCanny(blurred, job.thresholds, job.edgeCount);
            all.push_back(job);
        }
        RecordEdgeDensityCheck("GaussianBlur + cv::Canny: the library's edge density", all, &PhotoJob::cannyAnchor);
        RecordEdgeDensityCheck("tilt in OpenCV: the library's edge density", all, &PhotoJob::tiltAnchor);
        return all;
    }();
    return jobs;
}

void OpenCvHough(const cv::Mat& edges, const float* params, std::vector<cv::Vec4i>& lines)
{
    // The casts cut off fractions: a width of 504 gives a threshold of 151.2, passed as 151, and a
    // length of 60.48, passed as 60.
    cv::HoughLinesP(edges, lines, params[kHoughRho], params[kHoughTheta], static_cast<int>(params[kHoughThreshold]),
                    static_cast<int>(params[kHoughMinLineLength]), static_cast<int>(params[kHoughMaxLineGap]));
}

void BM_TiltEstimatePhotos(benchmark::State& state)
{
    const std::vector<PhotoJob>& jobs = Jobs();
    for (auto _ : state) {
        for (const PhotoJob& job : jobs) {
            // A new object for each photo, so no estimate can reuse an earlier one; its
            // construction is part of the time.
            TiltCorrection tilt(job.photo->data, job.photo->cols, job.photo->rows, job.photo->cols);
            benchmark::DoNotOptimize(tilt.DetectRotAngle());
        }
    }
    state.SetLabel(bench::PhotoSource());
}
BENCHMARK(BM_TiltEstimatePhotos)->Unit(benchmark::kMillisecond);

void BM_TiltEstimateOpenCv(benchmark::State& state)
{
    const std::vector<PhotoJob>& jobs = Jobs();
    cv::Mat grey;
    cv::Mat small;
    cv::Mat blurred;
    cv::Mat edges;
    std::vector<cv::Vec4i> lines;
    for (auto _ : state) {
        for (const PhotoJob& job : jobs) {
            AnchorThumbnail(*job.photo, job.thumbnail.size(), grey, small, blurred);
            cv::Canny(blurred, edges, job.tiltAnchor.low, job.tiltAnchor.high);
            OpenCvHough(edges, job.hough, lines);
            benchmark::DoNotOptimize(lines.data());
        }
    }
}
BENCHMARK(BM_TiltEstimateOpenCv)->Unit(benchmark::kMillisecond);

// The first step of the OpenCV chain alone, at full photo size, to show its share of the total.
void BM_GreyPassOpenCv(benchmark::State& state)
{
    const std::vector<PhotoJob>& jobs = Jobs();
    cv::Mat grey;
    for (auto _ : state) {
        for (const PhotoJob& job : jobs) {
            cv::cvtColor(*job.photo, grey, cv::COLOR_BGR2GRAY);
            benchmark::DoNotOptimize(grey.data);
        }
    }
}
BENCHMARK(BM_GreyPassOpenCv)->Unit(benchmark::kMillisecond);

// Both detectors consume or read the identical edge map; both copy it first.
void BM_HoughLinePhotos(benchmark::State& state)
{
    const std::vector<PhotoJob>& jobs = Jobs();
    cv::Mat map;
    for (auto _ : state) {
        for (const PhotoJob& job : jobs) {
            // A fresh copy each time, because HoughLine consumes the map and the job's own must
            // survive for the next iteration and the other benchmarks.
            job.edges.copyTo(map);
            Line* lines = nullptr;
            int count = 0;
            benchmark::DoNotOptimize(HoughLine(map.data, BaseImageSize{map.cols, map.rows}, job.hough, lines, count));
            // The detector hands over an array that the caller must free; when it leaves the
            // pointer null, this does nothing.
            delete[] lines;
        }
    }
}
BENCHMARK(BM_HoughLinePhotos)->Unit(benchmark::kMillisecond);

void BM_HoughLinesPOpenCv(benchmark::State& state)
{
    const std::vector<PhotoJob>& jobs = Jobs();
    cv::Mat map;
    std::vector<cv::Vec4i> lines;
    for (auto _ : state) {
        for (const PhotoJob& job : jobs) {
            job.edges.copyTo(map);
            OpenCvHough(map, job.hough, lines);
            benchmark::DoNotOptimize(lines.data());
        }
    }
}
BENCHMARK(BM_HoughLinesPOpenCv)->Unit(benchmark::kMillisecond);

void BM_CannyThumbnail(benchmark::State& state)
{
    const std::vector<PhotoJob>& jobs = Jobs();
    cv::Mat edges(jobs.front().thumbnail.size(), CV_8UC1);
    for (auto _ : state) {
        for (const PhotoJob& job : jobs) {
            edges.create(job.thumbnail.size(), CV_8UC1);
            benchmark::DoNotOptimize(Canny(job.thumbnail.data, BaseImageSize{job.thumbnail.cols, job.thumbnail.rows},
                                           kSigma, kRatios, edges.data));
        }
    }
}
BENCHMARK(BM_CannyThumbnail)->Unit(benchmark::kMillisecond);

void BM_BlurAndCannyOpenCv(benchmark::State& state)
{
    const std::vector<PhotoJob>& jobs = Jobs();
    cv::Mat blurred;
    cv::Mat edges;
    for (auto _ : state) {
        for (const PhotoJob& job : jobs) {
            cv::GaussianBlur(job.thumbnail, blurred, cv::Size(0, 0), kSigma);
            cv::Canny(blurred, edges, job.cannyAnchor.low, job.cannyAnchor.high);
            benchmark::DoNotOptimize(edges.data);
        }
    }
}
BENCHMARK(BM_BlurAndCannyOpenCv)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvi
