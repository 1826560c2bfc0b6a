/*
 * Finds the tilt of a photo in stages that feed one another: the photo becomes a grey thumbnail,
 * Canny marks its edges, a line is fitted to the topmost edge of the columns, and if that gives no
 * usable angle the longest Hough line decides. The static steps work on the caller's buffers,
 * while the detection methods share their result through rotAngle, where the largest double means
 * that no horizon is known. The threshold therefore has to be set before detection, and the
 * getters report what the last detection left. Buffers allocated here are requested without
 * exceptions, so a shortage of memory becomes an Invalid status.
 */
#include "algos/horizon_detection/tilt_correction/tilt_correction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

#include "common/odx_log.h"

namespace norvi {
namespace {

// Largest double: no horizon known.
constexpr double kNoHorizon = std::numeric_limits<double>::max();
constexpr double kDefaultRotAngleThresh = 10.0;

// Largest photo accepted, in pixels.
constexpr int64_t kMaxPhotoPixels = int64_t{1} << 28;

// Reduction kernel: 32 taps w[k] = K((k - 15.5) / 8) / 8, K the Keys cubic with a = -0.5, in
// units of 1/65536; taps 16 ... 31 mirror taps 15 ... 0. Tap 0 lies 12 pixels left of the
// first pixel of the 8-pixel block it reduces.
constexpr int kBicubicHalfTaps[kThumbnailTaps / 2] = {-15, -117, -275, -441, -567, -605, -507, -225,
                                                      317, 1263, 2505, 3899, 5301, 6567, 7553, 8115};
// Each half of the table sums to 32768, so the 32 weights sum to exactly 1 and an evenly lit area
// keeps its grey level; a changed tap has to preserve that sum. Dividing by a power of two also
// keeps the weights exact in float.
constexpr float kBicubicUnit = 65536.0f;

// Unfolds the half table at compile time. Tap 16 reads entry 31 - 16 = 15 and gets 8115 / 65536,
// about 0.1238, the same as tap 15; tap 31 reads entry 0.
constexpr std::array<float, kThumbnailTaps> MakeBicubicKernel()
{
    // The empty braces matter: before C++20 a constexpr function may not declare a variable
    // without initialising it.
    std::array<float, kThumbnailTaps> kernel{};
    for (int k = 0; k < kThumbnailTaps; ++k) {
        const int mirrored = k < kThumbnailTaps / 2 ? k : kThumbnailTaps - 1 - k;
        kernel[static_cast<size_t>(k)] = static_cast<float>(kBicubicHalfTaps[mirrored]) / kBicubicUnit;
    }
    return kernel;
}
constexpr std::array<float, kThumbnailTaps> kBicubicKernel = MakeBicubicKernel();

constexpr float kCannySigma = 1.4142135f;
constexpr CannyRatio kCannyRatios = {0.7f, 0.4f};

// Lower-edge horizon: more than this fraction of the columns have an edge, all their topmost
// edges lie below this fraction of the height, and their mean distance to the fitted line is
// below this many pixels.
constexpr double kLowerEdgeParams[3] = {0.25, 0.9, 16.0};

// Above this mean the Hough search is skipped. At or below the sparse mean the search gets a wider
// gap, and between the two a narrower one.
constexpr double kBusyEdgeMean = 50.0;
constexpr double kSparseEdgeMean = 20.0;
constexpr size_t kMeanBlockBytes = 8388608;  // 255 * this still fits an int32 sum

constexpr float kHoughRhoStep = 1.0f;
constexpr float kHoughThetaStep = 0.017453292f;
constexpr double kHoughThresholdFactor = 0.3;
constexpr double kHoughLengthFactor = 0.4;

constexpr float kMinLineDensity = 0.8f;
constexpr double kAngleWindowFactor = 1.3;
constexpr double kShortestLineFactor = 0.33;
constexpr float kRightAngle = 90.0f;
constexpr float kPiFloat = 3.1415927f;
// This is kPiFloat widened to double, not the closest double to pi; it is about 8.7e-8 too large.
// Using a more exact pi here would change the last digits of fitted angles.
constexpr double kPiFromFloat = 3.1415927410125732;

// Returns null instead of throwing when memory runs out, so callers test the result. The bytes are
// uninitialised and have to be written before they are read.
std::unique_ptr<unsigned char[]> AllocateBytes(size_t count)
{
    return std::unique_ptr<unsigned char[]>(new (std::nothrow) unsigned char[count]);
}

int64_t PixelCount(int width, int height)
{
    // Widened before multiplying: 50000 x 50000 is 2.5e9, which does not fit a 32-bit int, and the
    // size limits would then be tested against a wrong product.
    return static_cast<int64_t>(width) * static_cast<int64_t>(height);
}

bool IsUnitFraction(double value)
{
    // NaN fails both comparisons, so it is refused along with values out of range.
    return value >= 0.0 && value <= 1.0;
}

// Mean of the bytes, with integer sums over blocks small enough not to overflow.
double EdgeMean(const unsigned char* edges, size_t count)
{
    // Whole block sums are exact in double. A thumbnail of an accepted photo has at most 2^28 / 64
    // = 4194304 pixels and fits one block; further blocks serve larger maps handed to the public
    // steps. The count must not be zero, since it is the divisor.
    double total = 0.0;
    for (size_t start = 0; start < count; start += kMeanBlockBytes) {
        const size_t end = std::min(count, start + kMeanBlockBytes);
        int32_t blockSum = 0;
        for (size_t i = start; i < end; ++i) {
            blockSum += edges[i];
        }
        total += static_cast<double>(blockSum);
    }
    return total / static_cast<double>(count);
}

int64_t SquaredLength(const Line& line)
{
    const int64_t dx = static_cast<int64_t>(line.x1) - line.x2;
    const int64_t dy = static_cast<int64_t>(line.y1) - line.y2;
    return dx * dx + dy * dy;
}

// Degrees from level, positive when the line falls to the right (rows grow downwards).
float LineAngle(const Line& line)
{
    // Handled apart so that an upright line gives +90 whichever end comes first, and a line of one
    // point does not become 0 / 0, which is NaN.
    if (line.x1 == line.x2) {
        return kRightAngle;
    }
    const float rise = static_cast<float>(static_cast<int64_t>(line.y2) - line.y1);
    const float run = static_cast<float>(static_cast<int64_t>(line.x2) - line.x1);
    // Swapping the end points flips the sign of both rise and run, so the angle stays the same.
    // From (0,0) to (100,10) the ratio is 0.1 and the angle about 5.71 degrees.
    return std::atan(rise / run) * 180.0f / kPiFloat;
}

float LineDensity(const Line& line)
{
    // Density 0 lies below kMinLineDensity, so a line without counted pixels is rejected later
    // instead of dividing by zero here.
    if (line.pixelCount <= 0) {
        return 0.0f;
    }
    return static_cast<float>(line.edgePixelCount) / static_cast<float>(line.pixelCount);
}

}  // namespace

// Nothing is checked or read yet. The photo has to stay alive until DetectRotAngle returns; the
// getters afterwards need only the stored numbers.
TiltCorrection::TiltCorrection(const unsigned char* photo, int photoWidth, int photoHeight, int photoStride)
    : image(photo),
      width(photoWidth),
      height(photoHeight),
      stride(photoStride),
      rotAngle(kNoHorizon),
      rotAngleThresh(kDefaultRotAngleThresh)
{
}

// The threshold limits the fitted lower-edge angle, the choice of Hough lines and the final angle.
// GetHasHorizon compares against the current value too, so a change after detection can alter its
// answer without a new search.
void TiltCorrection::SetRotAngleThresh(double degrees)
{
    rotAngleThresh = degrees;
}

OdxStatus TiltCorrection::DetectRotAngle()
{
    if (image == nullptr || width < 1 || height < 1) {
        ODX_LOGE("Invalid image: %d x %d.", width, height);
        return OdxStatus::Invalid();
    }
    const int smallWidth = width / kThumbnailScale;
    const int smallHeight = height / kThumbnailScale;
    // Integer division drops a remainder: 1283 columns give 160, and 7 give 0. The height test
    // matters as much as the width test, because the reduction writes nothing for fewer than 8
    // rows and Canny would then read an uninitialised thumbnail.
    if (smallWidth == 0 || smallHeight == 0) {
        ODX_LOGE("smallImageSize error.");
        return OdxStatus::Invalid();
    }
    if (PixelCount(width, height) > kMaxPhotoPixels) {
        ODX_LOGE("Image too large: %d x %d.", width, height);
        return OdxStatus::Invalid();
    }
    const size_t smallPixels = static_cast<size_t>(PixelCount(smallWidth, smallHeight));
    std::unique_ptr<unsigned char[]> thumbnail = AllocateBytes(smallPixels);
    if (thumbnail == nullptr) {
        return OdxStatus::Invalid();
    }
    if (BGR2SmallGray(image, thumbnail.get(), width, height, kThumbnailScale) != 0) {
        ODX_LOGE("BGR2SmallGray error.");
        return OdxStatus::Invalid();
    }
    std::unique_ptr<unsigned char[]> edges = AllocateBytes(smallPixels);
    if (edges == nullptr) {
        return OdxStatus::Invalid();
    }
    if (Canny(thumbnail.get(), BaseImageSize{smallWidth, smallHeight}, kCannySigma, kCannyRatios, edges.get()) != 0) {
        ODX_LOGE("Canny detection error.");
        return OdxStatus::Invalid();
    }
    // Errors returned before this point leave the angle of an earlier call in place, so the status
    // has to be looked at before the getters.
    rotAngle = kNoHorizon;
    if (HorizonDetection(edges.get(), smallWidth, smallHeight, kLowerEdgeParams, rotAngle) != 0) {
        ODX_LOGE("horizon detection error.");
        return OdxStatus::Invalid();
    }
    // Every negative angle passes this test as well.
    if (rotAngle <= rotAngleThresh) {
        // Despite its name this status reports success of the lower-edge search: rotAngle keeps
        // the fitted angle and the Hough search does not run.
        return OdxStatus::Failed();
    }
    // Discards a fitted angle beyond the threshold, such as 12 degrees against 10, so that the
    // line search starts from the state of no horizon.
    rotAngle = kNoHorizon;
    return AngleDetection(ImageSize{smallWidth, smallHeight, smallWidth}, edges.get());
}

double TiltCorrection::GetRotAngle() const
{
    // Subtracting from 0.0 gives +0.0 for a level photo, where a plain negation would give -0.0.
    // With no horizon known the result is minus the largest double, not zero.
    return 0.0 - rotAngle;
}

bool TiltCorrection::GetHasHorizon() const
{
    return rotAngle > 0.0 && rotAngle <= rotAngleThresh;
}

OdxStatus TiltCorrection::BGR2SmallGray(const unsigned char* image, unsigned char* smallGray, int imageWidth,
                                        int imageHeight, int scale)
{
    if (image == nullptr || smallGray == nullptr || imageWidth < 1 || imageHeight < 1 || scale < 1) {
        ODX_LOGE("Invalid grey conversion input: %d x %d, scale %d.", imageWidth, imageHeight, scale);
        return OdxStatus::Invalid();
    }
    ODX_LOGD("Enter.");
    if (scale != kThumbnailScale) {
        ODX_LOGE("Unsupported scale %d.", scale);
        return OdxStatus::Invalid();
    }
    if (PixelCount(imageWidth, imageHeight) > kMaxPhotoPixels) {
        ODX_LOGE("Image too large: %d x %d.", imageWidth, imageHeight);
        return OdxStatus::Invalid();
    }
    ODX_LOGD("Enter.");
    // Grey levels are formed row by row inside the reduction; its entry is logged as the grey
    // reduction step logs its own.
    ODX_LOGD("Enter.");
    return ReduceLogged(image, PhotoLayout::kBlueGreenRed, smallGray, imageWidth, imageHeight);
}

OdxStatus TiltCorrection::Bicubic8(const unsigned char* gray, unsigned char* smallGray, int grayWidth, int grayHeight)
{
    ODX_LOGD("Enter.");
    if (gray == nullptr || smallGray == nullptr || grayWidth < 1 || grayHeight < 1) {
        ODX_LOGE("Invalid reduction input: %d x %d.", grayWidth, grayHeight);
        return OdxStatus::Invalid();
    }
    return ReduceLogged(gray, PhotoLayout::kGrey, smallGray, grayWidth, grayHeight);
}

// Turns a failure of RunReduction, whether bad input or lack of memory, into one log line and
// Invalid. It supplies the built-in kernel, which RunBicubic lets the caller choose.
OdxStatus TiltCorrection::ReduceLogged(const unsigned char* photo, PhotoLayout layout, unsigned char* smallGray,
                                       int photoWidth, int photoHeight)
{
    if (RunReduction(photo, layout, smallGray, photoWidth, photoHeight, kBicubicKernel.data()) != 0) {
        ODX_LOGE("run bicubic error.");
        return OdxStatus::Invalid();
    }
    return OdxStatus::Ok();
}

// The kernel must hold 32 floats; only null is detected. Failures are returned without a log line.
OdxStatus TiltCorrection::RunBicubic(const unsigned char* gray, unsigned char* smallGray, int grayWidth, int grayHeight,
                                     const float* kernel)
{
    return RunReduction(gray, PhotoLayout::kGrey, smallGray, grayWidth, grayHeight, kernel);
}

OdxStatus TiltCorrection::RunReduction(const unsigned char* photo, PhotoLayout layout, unsigned char* smallGray,
                                       int photoWidth, int photoHeight, const float* kernel)
{
    // The width must reach 8 because ReduceToThumbnail requires it, while heights from 1 to 7 pass
    // and leave the output untouched.
    if (photo == nullptr || smallGray == nullptr || kernel == nullptr || photoWidth < kThumbnailScale ||
        photoHeight < 1 || PixelCount(photoWidth, photoHeight) > kMaxPhotoPixels) {
        return OdxStatus::Invalid();
    }
    return ReduceToThumbnail(photo, layout, photoWidth, photoHeight, kernel, smallGray);
}

OdxStatus TiltCorrection::HorizonDetection(const unsigned char* edges, int edgeWidth, int edgeHeight,
                                           const double* params, double& angle)
{
    // Refusing a negative column fraction also guarantees that a map without edges, with a count
    // of 0, returns before the line fit.
    if (edges == nullptr || params == nullptr || edgeWidth < 1 || edgeHeight < 1 || !IsUnitFraction(params[0]) ||
        !IsUnitFraction(params[1])) {
        ODX_LOGE("Invalid horizon input: %d x %d.", edgeWidth, edgeHeight);
        return OdxStatus::Invalid();
    }
    if (PixelCount(edgeWidth, edgeHeight) > kCannyMaxPixels) {
        ODX_LOGE("Edge map too large: %d x %d.", edgeWidth, edgeHeight);
        return OdxStatus::Invalid();
    }
    // Set before anything else can fail, so later errors and each way of finding no horizon leave
    // this value. Only refused input leaves the caller's angle unchanged.
    angle = kNoHorizon;
    const size_t columns = static_cast<size_t>(edgeWidth);
    std::unique_ptr<int[]> xs(new (std::nothrow) int[columns]);
    std::unique_ptr<int[]> ys(new (std::nothrow) int[columns]);
    if (xs == nullptr || ys == nullptr) {
        return OdxStatus::Invalid();
    }
    // Topmost edge row of every column, -1 for none, scanning the map in memory order.
    std::fill(ys.get(), ys.get() + columns, -1);
    for (int y = 0; y < edgeHeight; ++y) {
        const unsigned char* row = edges + static_cast<size_t>(y) * columns;
        for (size_t x = 0; x < columns; ++x) {
            if (ys[x] < 0 && row[x] == kCannyEdge) {
                ys[x] = y;
            }
        }
    }
    // Keep the columns that have one, in column order; ys is compacted in place.
    int count = 0;
    int topmost = edgeHeight;
    for (int x = 0; x < edgeWidth; ++x) {
        const int y = ys[static_cast<size_t>(x)];
        if (y >= 0) {
            xs[static_cast<size_t>(count)] = x;
            // Writing in place is possible because count never exceeds x: the slot written has
            // already been read.
            ys[static_cast<size_t>(count)] = y;
            topmost = std::min(topmost, y);
            ++count;
        }
    }
    // On a 160 x 120 map, at least 41 columns need an edge, and the highest of these edges must
    // lie at row 109 or lower. One edge further up is enough to end the search here, with the
    // angle still unset.
    if (count <= params[0] * edgeWidth || topmost <= params[1] * edgeHeight) {
        return OdxStatus::Ok();
    }
    double fitted = 0.0;
    double residual = 0.0;
    if (FitLine(xs.get(), ys.get(), count, fitted, residual) != 0) {
        return OdxStatus::Invalid();
    }
    if (residual < params[2]) {
        angle = fitted;
    }
    return OdxStatus::Ok();
}

OdxStatus TiltCorrection::FitLine(const int* xs, const int* ys, int count, double& angle, double& residual)
{
    if (xs == nullptr || ys == nullptr || count < 2) {
        ODX_LOGE("Invalid line fit input: %d points.", count);
        return OdxStatus::Invalid();
    }
    // Products are formed in 64 bits so that coordinates above 46340 do not overflow.
    double sumX = 0.0;
    double sumY = 0.0;
    double sumXX = 0.0;
    double sumYY = 0.0;
    double sumXY = 0.0;
    for (int i = 0; i < count; ++i) {
        const int64_t x = xs[i];
        const int64_t y = ys[i];
        sumX += static_cast<double>(x);
        sumY += static_cast<double>(y);
        sumXX += static_cast<double>(x * x);
        sumYY += static_cast<double>(y * y);
        sumXY += static_cast<double>(x * y);
    }
    const double n = static_cast<double>(count);
    const double meanX = sumX / n;
    const double meanY = sumY / n;
    const double varianceX = sumXX / n - meanX * meanX;
    const double varianceY = sumYY / n - meanY * meanY;
    const double covariance = sumXY / n - meanX * meanY;
    // Half the arctangent gives the main axis of the point cloud, so x and y errors count alike.
    // Points (0,0) and (10,1) give variances 25 and 0.25 and covariance 2.5; half of atan2(5,
    // 24.75) is about 0.0997, or 5.71 degrees, the angle LineAngle gives for the same slope.
    // Coinciding points give 0.
    const double theta = 0.5 * std::atan2(2.0 * covariance, varianceX - varianceY);

    const double slope = std::tan(theta);
    double deviation = 0.0;
    for (int i = 0; i < count; ++i) {
        deviation += std::fabs(meanY + slope * (xs[i] - meanX) - ys[i]);
    }
    residual = (1.0 / n) * deviation;
    angle = theta * 180.0 / kPiFromFloat;
    return OdxStatus::Ok();
}

// Ok means only that the search ran; whether it found a line shows in rotAngle. The segment array
// is owned here between the two steps, and deleting null, as after a skipped search, does nothing.
OdxStatus TiltCorrection::AngleDetection(const ImageSize& size, unsigned char* edges)
{
    int lineCount = 0;
    Line* lines = nullptr;
    if (DetectHoughLine(edges, size, lineCount, lines) != 0) {
        ODX_LOGD("Detect houghline error.");
        return OdxStatus::Invalid();
    }
    FindMaxLineAndAngle(lineCount, lines, size);
    delete[] lines;
    return OdxStatus::Ok();
}

OdxStatus TiltCorrection::DetectHoughLine(unsigned char* edges, const ImageSize& size, int& lineCount, Line*& lines)
{
    lineCount = 0;
    lines = nullptr;
    ODX_LOGD("Enter.");
    // Rows of the map are `stride` bytes; the line detector reads `width` of each.
    if (edges == nullptr || size.width < 1 || size.height < 1 || size.stride < size.width) {
        ODX_LOGE("Mean value computation error.");
        return OdxStatus::Invalid();
    }
    const double mean = EdgeMean(edges, static_cast<size_t>(PixelCount(size.stride, size.height)));
    ODX_LOGD("Mean value of edge image: %.2f.", mean);
    if (mean > kBusyEdgeMean) {
        rotAngle = 0.0;
        return OdxStatus::Ok();
    }
    // The parameters scale with the map: a width of 160 gives a threshold of 48 and a length of
    // 19.2, with a gap of 3 on a sparse map and 2 otherwise. A width of 400 gives 120, 48, and a
    // gap of 5 or 3.
    const float threshold = static_cast<float>(static_cast<double>(size.width) * kHoughThresholdFactor);
    const float length = static_cast<float>(static_cast<double>(threshold) * kHoughLengthFactor);
    float gap = 0.0f;
    if (mean <= kSparseEdgeMean) {
        gap = threshold < 60.0f ? 3.0f : 5.0f;
    } else {
        gap = threshold < 80.0f ? 2.0f : 3.0f;
    }
    const float params[kHoughParamCount] = {kHoughRhoStep, kHoughThetaStep, threshold, length, gap};
    if (HoughLine(edges, BaseImageSize{size.width, size.height}, params, lines, lineCount) != 0) {
        ODX_LOGE("Hough lines error.");
        return OdxStatus::Invalid();
    }
    return OdxStatus::Ok();
}

void TiltCorrection::FindMaxLineAndAngle(int lineCount, const Line* lines, const ImageSize& size)
{
    if (lineCount > 0 && lines == nullptr) {
        ODX_LOGE("%s is nullptr.", "lines");
        lineCount = 0;
    }
    // The window for candidates is wider than the accepted range: a threshold of 10 gives 13. A
    // line at 12 degrees can thus beat a shorter one at 5, and the final range test then reports
    // no horizon instead of falling back to the shorter line.
    const double bound = rotAngleThresh * kAngleWindowFactor;
    int bestLength = -1;
    int bestIndex = -1;
    Line bestLine{};
    float bestLineLength = -1.0f;
    for (int i = 0; i < lineCount; ++i) {
        const Line& line = lines[i];
        const float angle = LineAngle(line);
        const float length = std::sqrt(static_cast<float>(SquaredLength(line)));
        const float density = LineDensity(line);
        ODX_LOGD("line %d: (%d,%d)->(%d,%d); length:%.2f; density: %.2f; angle: %.2f.", i, line.x1, line.y1, line.x2,
                 line.y2, length, density, angle);
        if (density < kMinLineDensity) {
            continue;
        }
        // Lengths are compared in whole pixels, so 100.9 and 100.2 tie and the earlier line stays.
        // The unrounded length is kept for the log only.
        const int wholeLength = static_cast<int>(length);
        if (wholeLength <= bestLength) {
            continue;
        }
        // Nearly level lines, and nearly upright ones (turned below).
        if (angle < bound || kRightAngle - std::fabs(angle) <= bound) {
            rotAngle = angle;
            bestLength = wholeLength;
            bestIndex = i;
            bestLine = line;
            bestLineLength = length;
        }
    }
    ODX_LOGD("rot angle: %.2f; longest line is %d-th line (%d,%d)->(%d,%d) lenght(%.2f).", rotAngle, bestIndex,
             bestLine.x1, bestLine.y1, bestLine.x2, bestLine.y2, bestLineLength);
    if (rotAngleThresh > 90.0 - std::fabs(rotAngle)) {
        // Turns an upright line into the tilt of the level direction: 85 becomes -5, -85 becomes 5
        // and exactly 90 becomes 0. The largest double may also come through here, but adding 90
        // is lost in rounding, and the next test sets it again.
        rotAngle += rotAngle > 0.0 ? -90.0 : 90.0;
    }
    if (std::fabs(rotAngle) > rotAngleThresh) {
        ODX_LOGD("m_dRotAngle %.2f out of bound %.2f.", rotAngle, rotAngleThresh);
        rotAngle = kNoHorizon;
    }
    ODX_LOGD("Input rot angle: %.2f.", rotAngle);
    // The winner must span about a third of the map: 52.8 pixels for a width of 160. With no
    // accepted line bestLength is still -1, so this test ends in no horizon whatever rotAngle held
    // before.
    const double shortest = static_cast<double>(size.width) * kShortestLineFactor;
    if (shortest > static_cast<double>(bestLength)) {
        ODX_LOGD("nMaxLength %d less than thres %.2f.", bestLength, shortest);
        rotAngle = kNoHorizon;
    }
}

}  // namespace norvi
