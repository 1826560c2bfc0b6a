// Local sharpness of one pooled frame: the library's patch-wise measure against the same
// measures computed over the whole frame first (blur, two Scharr gradients, Laplacian).
// Arguments: width, height, and the number of OpenCV threads (0: OpenCV's default). With
// several threads the reported CPU time is only the calling thread's.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "algos/sharpness_estimation_v2/odx_sharpness_estimation_local.h"
#include "common/odx_common_proxy_mgr.h"

namespace norvi {
namespace {

// Every pooled frame carries this one number: the buffer request, the pose entry and the measured
// call must agree on it.
constexpr uint32_t kFrame = 0;

// A person whose torso is a third of the frame height.
PoseEstimationResult BenchPerson()
{
    // The coordinates are fractions of the frame, so one table serves both sizes. The rows at 0.28
    // and 0.60 lie 0.32 apart, about 346 pixels at a height of 1080.
    static const float kPoints[kPoseKeyPointCount][2] = {
        {0.44f, 0.28f}, {0.40f, 0.40f}, {0.38f, 0.52f}, {0.56f, 0.28f}, {0.60f, 0.40f}, {0.62f, 0.52f},
        {0.46f, 0.60f}, {0.45f, 0.75f}, {0.45f, 0.90f}, {0.54f, 0.60f}, {0.55f, 0.75f}, {0.55f, 0.90f},
        {0.50f, 0.18f}, {0.50f, 0.26f},
    };
    PoseEstimationResult pose{};
    for (int k = 0; k < kPoseKeyPointCount; ++k) {
        pose.points[k] = {kPoints[k][0], kPoints[k][1]};
    }
    return pose;
}

class PooledFrame {
public:
    // The current OpenCV thread count is saved in the initialiser list, before the body changes
    // it, so that the destructor can put it back. A count of 0 leaves the setting alone.
    PooledFrame(int width, int height, int threads) : width_(width), height_(height), threads_(cv::getNumThreads())
    {
        if (threads > 0) {
            cv::setNumThreads(threads);
        }
        proxy_ = OdxCommonProxyMgr::GetInstance().CreateCommonProxy("local-sharpness-bench");
        // The patch-wise measure is handed a frame number, sizes and poses but no pixels, so the
        // picture has to lie in a pooled buffer under that number.
        auto buf = proxy_->GetPublicBufMgr()->GetValidBuf(
            FrameInfo{kFrame, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 0});
        auto tensor = std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor);
        auto* data = static_cast<uint8_t*>(tensor->GetBuffer());
        // The fixed seed gives both benchmarks the same noise at a given size.
        std::mt19937 rng(1);
        for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); ++i) {
            data[i] = static_cast<uint8_t>(rng() & 0xFF);
        }
        // This Mat is a header over the pooled pixels, neither a copy nor an owner, so it must not
        // be read once the buffer is gone.
        luma_ = cv::Mat(height, width, CV_8UC1, data);
        poses_ = {PoseEstimationInfo{kFrame, {BenchPerson()}}};
        local_.init();
    }
    ~PooledFrame()
    {
        // The thread count is a process-wide setting; without this line a single-threaded run
        // would slow the benchmarks after it.
        cv::setNumThreads(threads_);
        proxy_.reset();
        OdxCommonProxyMgr::GetInstance().RemoveCommonProxy("local-sharpness-bench");
    }

    int width_;
    int height_;
    int threads_;
    std::shared_ptr<OdxCommonProxy> proxy_;
    cv::Mat luma_;
    std::vector<PoseEstimationInfo> poses_;
    OdxSharpnessEstimationLocal local_;
};

void BM_LocalSharpnessPatchWise(benchmark::State& state)
{
    PooledFrame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame.local_.CalculateSharpnessLocal(kFrame, frame.width_, frame.height_,
                                                                      frame.poses_));
    }
}

// The whole-frame way: every filter over the entire frame, then the 14 patches.
float WholeFrameLocalSharpness(const cv::Mat& grey, const std::vector<PoseEstimationResult>& persons)
{
    SharpnessPoseInfo info;
    info.width = grey.cols;
    info.height = grey.rows;
    info.persons = persons;
    OdxSharpnessEstimationLocal::ChooseProtagonist(info);
    cv::Mat blurred;
    cv::GaussianBlur(grey, blurred, cv::Size(3, 3), 0.0, 0.0, cv::BORDER_DEFAULT);
    cv::Mat gx;
    cv::Mat gy;
    cv::Scharr(blurred, gx, CV_32F, 1, 0);
    // The absolute value keeps rising and falling edges from cancelling in the patch sums; results
    // above 255 are clipped to 255.
    cv::convertScaleAbs(gx, gx);
    cv::Scharr(blurred, gy, CV_32F, 0, 1);
    cv::convertScaleAbs(gy, gy);
    cv::Mat lap;
    // The Laplacian reads the unblurred picture, unlike the two gradients.
    cv::Laplacian(grey, lap, CV_32F, 1);
    float s = 0.0f;
    float l = 0.0f;
    float b = 0.0f;
    for (int k = 0; k < kPoseKeyPointCount; ++k) {
        cv::Rect p;
        // One key point without a patch makes the whole result 0, not an average over the others.
        if (!OdxSharpnessEstimationLocal::KeyPointPatch(info, k, p)) {
            return 0.0f;
        }
        // Dividing by the area gives patches of different sizes equal weight.
        s += (cv::sum(gx(p))[0] + cv::sum(gy(p))[0]) / p.area();
        cv::Scalar mean;
        cv::Scalar sd;
        cv::meanStdDev(lap(p), mean, sd);
        l += sd[0] * sd[0];
        cv::Mat d;
        // Each pixel is subtracted from the one two columns to its right. In 8 bits a fall becomes
        // 0 and a square stops at 255: a rise of 4 adds 16, a rise of 20 adds 255.
        cv::subtract(grey(p).colRange(2, p.width), grey(p).colRange(0, p.width - 2), d, cv::noArray(), CV_8U);
        b += cv::sum(d.mul(d))[0] / p.area();
    }
    // Sums of 140, 1400 and 280 average to 10, 100 and 20 over the 14 patches and give 5 + 20 + 6
    // = 31.
    return 0.5f * s / 14 + 0.2f * l / 14 + 0.3f * b / 14;
}

void BM_LocalSharpnessWholeFrame(benchmark::State& state)
{
    PooledFrame frame(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
    const std::vector<PoseEstimationResult> persons = frame.poses_[0].result;
    for (auto _ : state) {
        benchmark::DoNotOptimize(WholeFrameLocalSharpness(frame.luma_, persons));
    }
}

void FrameSizes(benchmark::internal::Benchmark* bench)
{
    for (int threads : {1, 0}) {
        bench->Args({1920, 1080, threads})->Args({4000, 3000, threads});
    }
    // Real time is used because work on OpenCV's other threads is missing from the calling
    // thread's CPU time.
    bench->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(BM_LocalSharpnessPatchWise)->Apply(FrameSizes);
BENCHMARK(BM_LocalSharpnessWholeFrame)->Apply(FrameSizes);

}  // namespace
}  // namespace norvi
