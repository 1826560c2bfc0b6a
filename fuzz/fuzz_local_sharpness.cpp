// Local sharpness of the main person on small grey frames of any bytes and any size from
// 1 x 1, with persons whose key points are plausible (inside the frame, just outside it,
// not found) or any floats: the three focus measures on their own, the choice of the
// protagonist and its patches, and the whole measure on a pooled frame found by its
// number (frame sizes that lie about the pooled buffer, pose histories of any length).
// Every measure is a finite number, never negative; the protagonist is one of the persons
// and every patch lies inside the frame; the measures read only around the patches and
// must equal what filtering the whole frame gives; the whole measure is the blend of the
// three on the pooled frame's luma.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "algos/sharpness_estimation_v2/odx_sharpness_estimation_local.h"
#include "fuzz_support.h"

namespace norvi {
namespace fuzzing {
namespace {

constexpr uint32_t kMaxSide = 64;
constexpr uint32_t kMaxPersons = 4;
constexpr uint32_t kMaxPoseEntries = 8;

struct Environment {
    std::shared_ptr<OdxCommonProxy> proxy = CreateClientContext("fuzz-local-sharpness");
    OdxSharpnessEstimationLocal measure;
};

Environment* g_env = nullptr;

bool IsMeasure(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}

// Inside the frame mostly (in 0..1), a little outside it, not found (0), or any float.
float ReadCoordinate(FuzzReader& reader, bool anyFloat)
{
    if (anyFloat) {
        return reader.F32();
    }
    const uint8_t raw = reader.U8();
    return raw < 8 ? 0.0f : static_cast<float>(raw) / 224.0f;
}

std::vector<PoseEstimationResult> ReadPersons(FuzzReader& reader)
{
    std::vector<PoseEstimationResult> persons(reader.Pick(kMaxPersons + 1));
    for (PoseEstimationResult& person : persons) {
        const bool anyFloat = reader.Pick(8) == 0;
        for (PosePoint& point : person.points) {
            point.x = ReadCoordinate(reader, anyFloat);
            point.y = ReadCoordinate(reader, anyFloat);
        }
    }
    return persons;
}

// Grey bytes from the input, then a pattern from a seed so that short inputs have texture.
void FillGrey(FuzzReader& reader, uint8_t* bytes, size_t count)
{
    const std::vector<uint8_t> taken = reader.Bytes(reader.Pick(static_cast<uint32_t>(std::min<size_t>(count, 255))) +
                                                    (reader.Bool() ? count : 0));
    const uint8_t seed = reader.U8();
    for (size_t k = 0; k < count; ++k) {
        bytes[k] = k < taken.size() ? taken[k] : static_cast<uint8_t>((seed * (k % 7 + 1) + (k >> 3) * 29) & 0xFF);
    }
}

// The measures as a straightforward reading of the whole frame: filter it all, then
// average over the protagonist's patches.
struct WholeFrameMeasures {
    float sobel = 0.0f;
    float laplacian = 0.0f;
};

WholeFrameMeasures MeasureWholeFrame(const cv::Mat& image, const std::vector<cv::Rect>& patches)
{
    cv::Mat blurred;
    cv::GaussianBlur(image, blurred, cv::Size(3, 3), 0.0, 0.0, cv::BORDER_DEFAULT);
    cv::Mat gradX;
    cv::Mat gradY;
    cv::Scharr(blurred, gradX, CV_32F, 1, 0, 1.0, 0.0, cv::BORDER_DEFAULT);
    cv::Scharr(blurred, gradY, CV_32F, 0, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
    cv::Mat absX;
    cv::Mat absY;
    cv::convertScaleAbs(gradX, absX, 1.0, 0.0);
    cv::convertScaleAbs(gradY, absY, 1.0, 0.0);
    cv::Mat laplacian;
    cv::Laplacian(image, laplacian, CV_32F, 1, 1.0, 0.0, cv::BORDER_DEFAULT);
    WholeFrameMeasures measures;
    for (const cv::Rect& patch : patches) {
        const double sum = cv::sum(absX(patch))[0] + cv::sum(absY(patch))[0];
        measures.sobel += sum / static_cast<double>(patch.area());
        cv::Scalar mean;
        cv::Scalar stddev;
        cv::meanStdDev(laplacian(patch), mean, stddev, cv::noArray());
        measures.laplacian += stddev[0] * stddev[0];
    }
    measures.sobel /= OdxSharpnessEstimationLocal::kPatchCount;
    measures.laplacian /= OdxSharpnessEstimationLocal::kPatchCount;
    return measures;
}

struct ThreeMeasures {
    float sobel;
    float laplacian;
    float brenner;
};

ThreeMeasures MeasureAndCheck(const cv::Mat& image, SharpnessPoseInfo& info)
{
    OdxSharpnessEstimationLocal::ChooseProtagonist(info);
    Require(info.persons.empty() ? info.protagonistIndex == 0
                                 : info.protagonistIndex >= 0 &&
                                       static_cast<size_t>(info.protagonistIndex) < info.persons.size());
    Require(std::isfinite(info.torsoLength) && info.torsoLength >= 0.0f);
    const cv::Rect frame(0, 0, image.cols, image.rows);
    std::vector<cv::Rect> patches;
    const bool measurable = !info.persons.empty() && OdxSharpnessEstimationLocal::CollectPatches(info, patches);
    for (const cv::Rect& patch : patches) {
        Require(patch.area() > 0 && (patch & frame) == patch);
    }
    const ThreeMeasures measures{g_env->measure.CalculateLocalSharpnessSobel(image, info),
                                 g_env->measure.CalculateLocalSharpnessLaplacian(image, info),
                                 g_env->measure.CalculateLocalSharpnessBrenner(image, info)};
    Require(IsMeasure(measures.sobel) && IsMeasure(measures.laplacian) && IsMeasure(measures.brenner));
    if (!measurable) {
        Require(measures.sobel == 0.0f && measures.laplacian == 0.0f && measures.brenner == 0.0f);
        return measures;
    }
    const WholeFrameMeasures whole = MeasureWholeFrame(image, patches);
    Require(measures.sobel == whole.sobel && measures.laplacian == whole.laplacian);
    return measures;
}

void FuzzMeasures(FuzzReader& reader)
{
    const int width = static_cast<int>(1 + reader.Pick(kMaxSide));
    const int height = static_cast<int>(1 + reader.Pick(kMaxSide));
    SharpnessPoseInfo info;
    info.width = width;
    info.height = height;
    info.persons = ReadPersons(reader);
    cv::Mat image(height, width, CV_8UC1);
    FillGrey(reader, image.data, image.total());
    (void)MeasureAndCheck(image, info);
}

// The whole measure: the frame is found in the pool by its number, its persons in the
// pose history by frame number / 3.
void FuzzPooledFrame(FuzzReader& reader)
{
    const uint32_t width = 1 + reader.Pick(kMaxSide);
    const uint32_t height = 1 + reader.Pick(kMaxSide);
    const uint32_t frameNumber = reader.Pick(8) == 0 ? reader.U32() : reader.Pick(24);
    PublicBufMgr& pool = *g_env->proxy->GetPublicBufMgr();
    pool.ClearBufCache();
    const bool pooled = reader.Pick(8) != 0;
    std::shared_ptr<AISimpleTensor> tensor;
    if (pooled) {
        auto buffer = pool.GetValidBuf(FrameInfo{frameNumber, width, height, ODX_IMAGE_FORMAT_YUV420_NV21});
        tensor = buffer == nullptr ? nullptr : std::dynamic_pointer_cast<AISimpleTensor>(buffer->tensor);
        if (tensor != nullptr && tensor->GetBuffer() != nullptr) {
            FillGrey(reader, static_cast<uint8_t*>(tensor->GetBuffer()), tensor->GetSize());
        }
    }
    // The size the caller gives: mostly the pooled one, sometimes larger, smaller or any.
    int32_t askedWidth = static_cast<int32_t>(width);
    int32_t askedHeight = static_cast<int32_t>(height);
    if (reader.Pick(4) == 0) {
        askedWidth = reader.Bool() ? reader.I32() : static_cast<int32_t>(1 + reader.Pick(2 * kMaxSide));
        askedHeight = reader.Bool() ? reader.I32() : static_cast<int32_t>(1 + reader.Pick(2 * kMaxSide));
    }
    std::vector<PoseEstimationInfo> poses(reader.Pick(kMaxPoseEntries + 1));
    for (size_t i = 0; i < poses.size(); ++i) {
        poses[i].frameNumber = static_cast<uint32_t>(3 * i);
        poses[i].result = ReadPersons(reader);
    }
    const float value = g_env->measure.CalculateSharpnessLocal(static_cast<int32_t>(frameNumber), askedWidth,
                                                               askedHeight, poses);
    Require(IsMeasure(value));

    // Where the frame and its persons are there, the measure is the blend of the three.
    const int32_t poseIndex = static_cast<int32_t>(frameNumber) / 3;
    const bool fits = tensor != nullptr && tensor->GetBuffer() != nullptr && askedWidth > 0 && askedHeight > 0 &&
                      static_cast<uint64_t>(askedWidth) * static_cast<uint64_t>(askedHeight) <= tensor->GetSize();
    if (!fits || poses.empty()) {
        Require(value == 0.0f);
        return;
    }
    SharpnessPoseInfo info;
    info.width = askedWidth;
    info.height = askedHeight;
    if (poseIndex >= 0 && static_cast<size_t>(poseIndex) < poses.size()) {
        info.persons = poses[static_cast<size_t>(poseIndex)].result;
    }
    const cv::Mat grey(askedHeight, askedWidth, CV_8UC1, tensor->GetBuffer());
    const ThreeMeasures measures = MeasureAndCheck(grey, info);
    Require(value == 0.5f * measures.sobel + 0.2f * measures.laplacian + 0.3f * measures.brenner);
}

}  // namespace
}  // namespace fuzzing
}  // namespace norvi

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    using namespace norvi::fuzzing;
    QuietLogs();
    g_env = new Environment();
    if (g_env->proxy == nullptr || g_env->measure.init() != 0) {
        __builtin_trap();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace norvi::fuzzing;
    FuzzReader reader(data, size);
    if (reader.Pick(3) == 0) {
        FuzzPooledFrame(reader);
    } else {
        FuzzMeasures(reader);
    }
    g_env->proxy->GetPublicBufMgr()->ClearBufCache();
    return 0;
}
