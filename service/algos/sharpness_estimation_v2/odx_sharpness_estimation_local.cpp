#include "algos/sharpness_estimation_v2/odx_sharpness_estimation_local.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

#include <opencv2/imgproc.hpp>

#include "algos/horizon_detection/tilt_correction/vector_dispatch.h"
#include "algos/sharpness_estimation_v2/odx_gradient_energy.h"
#include "common/odx_common_proxy_mgr.h"
#include "common/odx_log.h"

namespace norvi {
namespace {

// The poses of a best-moment capture cover every third frame.
constexpr int32_t kPoseFrameStep = 3;

// Toward zero, saturating at the int32 range; not-a-number gives 0.
int32_t TruncToInt(float value)
{
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// The row above or below row y of an image of `rows` rows, reflected (101) at its edges.
int NeighbourRow(int y, int step, int rows)
{
    const int neighbour = y + step;
    if (rows == 1) {
        return 0;
    }
    if (neighbour < 0) {
        return 1;
    }
    return neighbour >= rows ? rows - 2 : neighbour;
}

// The variance of the Laplacian values of a patch (whole numbers), as cv::meanStdDev of
// cv::Laplacian with kernel size 1 (the four neighbours minus four times the pixel) gives it: the standard deviation
// sqrt(max(sum of squares / n - mean^2, 0)), the mean and the quotient formed by multiplying with 1 / n, then squared.
// The sums are formed in 64-bit integers; every partial sum stays below 2^53, so the double sums OpenCV forms are exact
// and equal to them whatever the order of adding. Values of one row whose sum and sum of squares 32-bit lanes hold:
// each value is at most 1020 in magnitude, its square at most 1040400, and 1024 squares stay below 2^31.
constexpr int kMomentChunk = 1024;

// What the Laplacian and Brenner measures sum over one patch, row by row.
struct PatchRowSums {
    int64_t laplacian = 0;
    int64_t laplacianSquares = 0;
    uint64_t brenner = 0;
};

// Adds the Laplacian values of pixels 0 .. count - 1 of a row and their squares, pixels
// whose left and right neighbours are inside the image (row[-1] and row[count] exist):
// chunk by chunk in 32-bit integers (the lanes a vector unit adds in) and then in 64 bits,
// the same whole numbers in any order, without keeping the values.
ONDRIX_VECTOR_CLONES
void AddInnerLaplacianMoments(const uint8_t* above, const uint8_t* row, const uint8_t* below, int count, int64_t& sum,
                              int64_t& squares)
{
    for (int start = 0; start < count; start += kMomentChunk) {
        const int end = std::min(count, start + kMomentChunk);
        int32_t chunkSum = 0;
        int32_t chunkSquares = 0;
        for (int x = start; x < end; ++x) {
            const auto value = static_cast<int16_t>(above[x] + below[x] + row[x - 1] + row[x + 1] - 4 * row[x]);
            chunkSum += value;
            chunkSquares += value * value;
        }
        sum += chunkSum;
        squares += chunkSquares;
    }
}

// The Laplacian of pixel x of a row of an image `width` wide, reflected (101) at its edges.
int32_t LaplacianAt(const uint8_t* above, const uint8_t* row, const uint8_t* below, int x, int width)
{
    if (width == 1) {
        return above[0] + below[0] - 2 * row[0];
    }
    const int left = x == 0 ? 1 : x - 1;
    const int right = x == width - 1 ? width - 2 : x + 1;
    return above[x] + below[x] + row[left] + row[right] - 4 * row[x];
}

// Adds row y of the patch's Laplacian values and their squares: the values of the whole
// image, whose rows and columns reflect at its edges.
void AddLaplacianRow(const cv::Mat& image, const cv::Rect& patch, int y, PatchRowSums& sums)
{
    const uint8_t* above = image.ptr<uint8_t>(NeighbourRow(y, -1, image.rows));
    const uint8_t* row = image.ptr<uint8_t>(y);
    const uint8_t* below = image.ptr<uint8_t>(NeighbourRow(y, 1, image.rows));
    // The pixels in the image's first and last columns reflect; the others are inner.
    const int inner0 = std::max(patch.x, 1);
    const int inner1 = std::min(patch.x + patch.width, image.cols - 1);
    for (int x = patch.x; x < std::min(inner0, patch.x + patch.width); ++x) {
        const int32_t value = LaplacianAt(above, row, below, x, image.cols);
        sums.laplacian += value;
        sums.laplacianSquares += value * value;
    }
    if (inner0 < inner1) {
        AddInnerLaplacianMoments(above + inner0, row + inner0, below + inner0, inner1 - inner0, sums.laplacian,
                                 sums.laplacianSquares);
    }
    for (int x = std::max(inner1, inner0); x < patch.x + patch.width; ++x) {
        const int32_t value = LaplacianAt(above, row, below, x, image.cols);
        sums.laplacian += value;
        sums.laplacianSquares += value * value;
    }
}

// The variance of a patch's Laplacian values from their sums.
double LaplacianVariance(const PatchRowSums& sums, const cv::Rect& patch)
{
    const double scale = 1.0 / static_cast<double>(patch.area());
    const double mean = static_cast<double>(sums.laplacian) * scale;
    const double deviation = std::sqrt(std::max(static_cast<double>(sums.laplacianSquares) * scale - mean * mean, 0.0));
    return deviation * deviation;
}

// Squares of differences of 8-bit pixels two columns apart whose 16-bit sums a chunk holds:
// each square is saturated to 255, and 256 of them stay below 2^16.
constexpr int kBrennerChunk = 256;

// Sum over x in 0 .. count - 1 of min(max(row[x + 2] - row[x], 0)^2, 255): the difference and
// then its square saturated to 8 bits, as cv::subtract and cv::Mat::mul of 8-bit images give.
ONDRIX_VECTOR_CLONES
uint64_t BrennerRow(const uint8_t* row, int count)
{
    uint64_t total = 0;
    for (int start = 0; start < count; start += kBrennerChunk) {
        const int end = std::min(count, start + kBrennerChunk);
        uint16_t chunk = 0;
        for (int x = start; x < end; ++x) {
            // Branch-free in 16-bit lanes: a difference of 16 or more squares past 255, so it
            // is clipped to 16 first.
            const auto difference = static_cast<int16_t>(row[x + 2] - row[x]);
            const int16_t positive = difference > 0 ? difference : static_cast<int16_t>(0);
            const int16_t clipped = positive < 16 ? positive : static_cast<int16_t>(16);
            const auto square = static_cast<int16_t>(clipped * clipped);
            chunk = static_cast<uint16_t>(chunk + (square < 255 ? square : static_cast<int16_t>(255)));
        }
        total += chunk;
    }
    return total;
}

// Adds row y of the patch's squared differences of pixels two columns apart.
void AddBrennerRow(const cv::Mat& image, const cv::Rect& patch, int y, PatchRowSums& sums)
{
    if (patch.width > 2) {
        sums.brenner += BrennerRow(image.ptr<uint8_t>(y) + patch.x, patch.width - 2);
    }
}

// The Laplacian measure: the mean over the patches of their variances.
float LaplacianMeasure(const std::vector<cv::Rect>& patches, const std::vector<PatchRowSums>& sums)
{
    float accumulated = 0.0f;
    for (size_t k = 0; k < patches.size(); ++k) {
        accumulated += LaplacianVariance(sums[k], patches[k]);
    }
    return accumulated / OdxSharpnessEstimationLocal::kPatchCount;
}

// The Brenner measure: the mean over the patches of their sums per pixel.
float BrennerMeasure(const std::vector<cv::Rect>& patches, const std::vector<PatchRowSums>& sums)
{
    float accumulated = 0.0f;
    for (size_t k = 0; k < patches.size(); ++k) {
        accumulated += static_cast<double>(sums[k].brenner) / static_cast<double>(patches[k].area());
    }
    return accumulated / OdxSharpnessEstimationLocal::kPatchCount;
}

// Processors this thread may run on (those of its affinity mask where that can be read).
size_t UsableProcessors()
{
#ifdef __linux__
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        return static_cast<size_t>(std::max(CPU_COUNT(&set), 1));
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

// Runs job(i) for i = 0 ... count - 1 on up to `count` threads, the calling one among them,
// and no more threads than there are processors to run them.
template <typename Job>
void RunInParallel(size_t count, Job job)
{
    const size_t threadCount = std::min(count, UsableProcessors());
    std::atomic<size_t> next{0};
    auto work = [&]() {
        for (size_t i = next++; i < count; i = next++) {
            job(i);
        }
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threadCount; ++t) {
        helpers.emplace_back(work);
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

}  // namespace

int32_t OdxSharpnessEstimationLocal::init()
{
    commonProxy_ = OdxCommonProxyMgr::GetInstance().GetBoundCommonProxy();
    return commonProxy_ == nullptr ? 1 : 0;
}

float OdxSharpnessEstimationLocal::CalculateSharpnessLocal(int32_t frameNumber, int32_t width, int32_t height,
                                                           const std::vector<PoseEstimationInfo>& poses) const
{
    if (width <= 0 || height <= 0 || poses.empty()) {
        return 0.0f;
    }
    // The pose history holds one entry per sampled frame: it is indexed, not searched.
    static const std::vector<PoseEstimationResult> kNobody;
    const int32_t poseIndex = frameNumber / kPoseFrameStep;
    const bool listed = poseIndex >= 0 && static_cast<size_t>(poseIndex) < poses.size();
    return CalculateSharpnessLocal(frameNumber, width, height,
                                   listed ? poses[static_cast<size_t>(poseIndex)].result : kNobody);
}

float OdxSharpnessEstimationLocal::CalculateSharpnessLocal(int32_t frameNumber, int32_t width, int32_t height,
                                                           const std::vector<PoseEstimationResult>& persons) const
{
    if (width <= 0 || height <= 0) {
        return 0.0f;
    }
    ODX_LOGD("frameNumber [%d], height [%d], width [%d].", frameNumber, height, width);
    if (commonProxy_ == nullptr) {
        ODX_LOGE("%s is nullptr.", "commonProxy_");
        return 0.0f;
    }
    // Found by frame number alone; the buffer is held until the measure is done.
    const FrameInfo frame{static_cast<uint32_t>(frameNumber), 0, 0, ODX_IMAGE_FORMAT_YUV420_NV21};
    const std::shared_ptr<ShareImageBuf> buf = commonProxy_->GetPublicBufMgr()->GetValidBuf(frame);
    const auto tensor = buf == nullptr ? nullptr : std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor);
    void* imageAddr = tensor == nullptr ? nullptr : tensor->GetBuffer();
    if (imageAddr == nullptr) {
        ODX_LOGE("%s is nullptr.", "imageAddr");
        return 0.0f;
    }
    // The luma plane is wrapped, not copied: a pooled buffer smaller than it (such as a
    // fresh, empty one for a frame that was never copied in) measures as 0.
    const uint64_t lumaBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (static_cast<uint64_t>(tensor->GetSize()) < lumaBytes) {
        ODX_LOGE("Image buf is smaller than the frame. size: %u, width: %d, height: %d.", tensor->GetSize(), width,
                 height);
        return 0.0f;
    }
    const cv::Mat grey(height, width, CV_8UC1, imageAddr);

    SharpnessPoseInfo info;
    info.width = width;
    info.height = height;
    info.persons = persons;
    ChooseProtagonist(info);

    // The Laplacian and Brenner sums of each patch row are taken as the Scharr measure passes
    // it, while its pixels are in the cache: the same sums as the two measures' own passes.
    std::vector<cv::Rect> measured;
    std::vector<PatchRowSums> sums;
    const float sobel = CalculateLocalSharpnessSobel(grey, info, [&](const std::vector<cv::Rect>& patches, int y) {
        if (measured.empty()) {
            measured = patches;
            sums.assign(patches.size(), PatchRowSums{});
        }
        for (size_t k = 0; k < patches.size(); ++k) {
            if (y >= patches[k].y && y < patches[k].y + patches[k].height) {
                AddLaplacianRow(grey, patches[k], y, sums[k]);
                AddBrennerRow(grey, patches[k], y, sums[k]);
            }
        }
    });
    // No patch row passed: nobody to measure, and the two measures give 0 as well.
    const float laplacian = measured.empty() ? 0.0f : LaplacianMeasure(measured, sums);
    const float brenner = measured.empty() ? 0.0f : BrennerMeasure(measured, sums);
    ODX_LOGD("localLaplacianSharpness: %f, localSobelSharpness: %f, localBrennerSharpness: %f.", laplacian, sobel,
             brenner);
    return 0.5f * sobel + 0.2f * laplacian + 0.3f * brenner;
}

std::vector<float> OdxSharpnessEstimationLocal::CalculateSharpnessLocal(const std::vector<FrameRequest>& frames,
                                                                        int32_t width, int32_t height) const
{
    std::vector<float> values(frames.size(), 0.0f);
    RunInParallel(frames.size(), [&](size_t i) {
        const FrameRequest& frame = frames[i];
        values[i] =
            frame.persons == nullptr ? 0.0f : CalculateSharpnessLocal(frame.frameNumber, width, height, *frame.persons);
    });
    return values;
}

void OdxSharpnessEstimationLocal::ChooseProtagonist(SharpnessPoseInfo& info)
{
    info.protagonistIndex = 0;
    info.torsoLength = 0.0f;
    const float width = static_cast<float>(info.width);
    const float height = static_cast<float>(info.height);
    for (size_t i = 0; i < info.persons.size(); ++i) {
        const PosePoint& neck = info.persons[i].points[PoseEstimationResult::neck];
        const PosePoint& leftHip = info.persons[i].points[PoseEstimationResult::leftHip];
        const PosePoint& rightHip = info.persons[i].points[PoseEstimationResult::rightHip];
        if (!(neck.x > 0.0f && neck.y > 0.0f && leftHip.x > 0.0f && leftHip.y > 0.0f && rightHip.x > 0.0f &&
              rightHip.y > 0.0f)) {
            continue;
        }
        const float dx = width * neck.x - (width * leftHip.x + width * rightHip.x) * 0.5f;
        const float dy = height * neck.y - (height * leftHip.y + height * rightHip.y) * 0.5f;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Strictly longer wins, so equal torsos keep the first; not-a-number never wins.
        if (length > info.torsoLength && std::isfinite(length)) {
            info.protagonistIndex = static_cast<int32_t>(i);
            info.torsoLength = length;
        }
    }
}

bool OdxSharpnessEstimationLocal::KeyPointPatch(const SharpnessPoseInfo& info, int32_t keyPoint, cv::Rect& patch)
{
    const PosePoint& point = info.persons[static_cast<size_t>(info.protagonistIndex)].points[keyPoint];
    const float radius = info.torsoLength / 3.0f;
    const float cx = point.x * static_cast<float>(info.width);
    const float cy = point.y * static_cast<float>(info.height);
    int32_t xMin = TruncToInt(cx - radius);
    int32_t yMin = TruncToInt(cy - radius);
    xMin = xMin < 1 ? 0 : xMin;
    yMin = yMin < 1 ? 0 : yMin;
    const int32_t xMax = std::min(TruncToInt(cx + radius), info.width);
    const int32_t yMax = std::min(TruncToInt(cy + radius), info.height);
    if (xMax <= xMin || yMax <= yMin) {
        return false;
    }
    patch = cv::Rect(xMin, yMin, xMax - xMin, yMax - yMin);
    return true;
}

float OdxSharpnessEstimationLocal::CalculateLocalSharpnessSobel(const cv::Mat& image, SharpnessPoseInfo& info) const
{
    return CalculateLocalSharpnessSobel(image, info, nullptr);
}

float OdxSharpnessEstimationLocal::CalculateLocalSharpnessSobel(const cv::Mat& image, SharpnessPoseInfo& info,
                                                                const PatchRowVisit& afterRow) const
{
    ODX_LOGD("Enter.");
    if (info.persons.empty()) {
        ODX_LOGD("Protagonist is empty.");
        return 0.0f;
    }
    ODX_LOGD("Pose keypoint num: %d.", kPatchCount);
    std::vector<cv::Rect> patches;
    if (!CollectPatches(info, patches)) {
        return 0.0f;
    }
    // Blur (3 x 3) and then Scharr (3 x 3) of the whole frame, made only where the patches'
    // responses read them, in one pass over the rows (OdxGradientEnergy: the sums of
    // cv::GaussianBlur, cv::Scharr and cv::convertScaleAbs); overlapping patches share them.
    std::vector<OdxGradientEnergy::Rect> rects;
    rects.reserve(patches.size());
    for (const cv::Rect& patch : patches) {
        rects.push_back({patch.x, patch.y, patch.width, patch.height});
    }
    OdxGradientEnergy energy;
    const std::vector<uint64_t> energies =
        energy.RectSums(image.data, image.cols, image.rows, image.step, rects, [&](int y) {
            if (afterRow) {
                afterRow(patches, y);
            }
        });
    std::vector<double> sums(energies.begin(), energies.end());
    float accumulated = 0.0f;
    for (size_t k = 0; k < patches.size(); ++k) {
        const cv::Rect& patch = patches[k];
        ODX_LOGD("patchXmin %d, patchXmax %d, patchYmin %d, patchYmax %d.", patch.x, patch.x + patch.width, patch.y,
                 patch.y + patch.height);
        const double area = static_cast<double>(patch.area());
        accumulated += sums[k] / area;
        ODX_LOGD("kepoint: %d, sum: %f, area: %f.", static_cast<int>(k), sums[k], area);
    }
    return accumulated / kPatchCount;
}

float OdxSharpnessEstimationLocal::CalculateLocalSharpnessLaplacian(const cv::Mat& image, SharpnessPoseInfo& info) const
{
    if (info.persons.empty()) {
        return 0.0f;
    }
    std::vector<cv::Rect> patches;
    if (!CollectPatches(info, patches)) {
        return 0.0f;
    }
    // The Laplacian of 8-bit pixels with kernel size 1 is a whole number in -1020 ... 1020.
    std::vector<PatchRowSums> sums(patches.size());
    for (size_t k = 0; k < patches.size(); ++k) {
        for (int y = patches[k].y; y < patches[k].y + patches[k].height; ++y) {
            AddLaplacianRow(image, patches[k], y, sums[k]);
        }
    }
    return LaplacianMeasure(patches, sums);
}

float OdxSharpnessEstimationLocal::CalculateLocalSharpnessBrenner(const cv::Mat& image, SharpnessPoseInfo& info) const
{
    if (info.persons.empty()) {
        return 0.0f;
    }
    std::vector<cv::Rect> patches;
    if (!CollectPatches(info, patches)) {
        return 0.0f;
    }
    // Squared difference of pixels two columns apart, both saturated to 8 bits.
    std::vector<PatchRowSums> sums(patches.size());
    for (size_t k = 0; k < patches.size(); ++k) {
        for (int y = patches[k].y; y < patches[k].y + patches[k].height; ++y) {
            AddBrennerRow(image, patches[k], y, sums[k]);
        }
    }
    return BrennerMeasure(patches, sums);
}

bool OdxSharpnessEstimationLocal::CollectPatches(const SharpnessPoseInfo& info, std::vector<cv::Rect>& patches)
{
    patches.clear();
    for (int32_t k = 0; k < kPatchCount; ++k) {
        cv::Rect patch;
        if (!KeyPointPatch(info, k, patch)) {
            return false;
        }
        patches.push_back(patch);
    }
    return true;
}

}  // namespace norvi
