#include "algos/horizon_detection/tilt_correction/canny.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "algos/horizon_detection/tilt_correction/scratch_buffer.h"
#include "algos/horizon_detection/tilt_correction/tap_sums.h"
#include "algos/horizon_detection/tilt_correction/vector_dispatch.h"
#include "common/odx_log.h"

namespace norvi {
namespace {

constexpr const char* kLogTag = "OdxCanny";

constexpr float kFloatEpsilon = 1.1920929e-7f;
constexpr float kSmallestNormalFloat = 1.1754944e-38f;
constexpr float kSqrtTwoPi = 2.5066283f;
constexpr float kKernelSumEpsilon = 1e-6f;
// Kernel length is ceil(sigma) * 8; this keeps it at 2048 taps or fewer.
constexpr float kMaxSigma = 256.0f;
constexpr int kKernelTapsPerSigma = 8;

constexpr int kHistogramBins = 64;
constexpr float kHistogramBinWidth = 0.015625f;  // 1 / 64
constexpr int kTraceBudgetDivisor = 8;

// Neighbour offsets in the order a trace visits them: east first, then clockwise.
constexpr int kNeighbourCount = 8;
constexpr int kNeighbourRow[kNeighbourCount] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kNeighbourCol[kNeighbourCount] = {1, 1, 0, -1, -1, -1, 0, 1};

template <typename T>
std::unique_ptr<T[]> Allocate(size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

using FloatScratch = ScratchBuffer<float>;

// Smoothed rows of a gradient pass.
FloatScratch& SmoothingScratch()
{
    thread_local FloatScratch scratch;
    return scratch;
}

// The image as floats, converted once for the four filter passes instead of once per tap.
FloatScratch& ImageScratch()
{
    thread_local FloatScratch scratch;
    return scratch;
}

ONDRIX_VECTOR_CLONES
void ToFloat(const unsigned char* image, float* samples, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<float>(image[i]);
    }
}

// Gradients and magnitude of a Canny call, three arrays back to back.
FloatScratch& GradientScratch()
{
    thread_local FloatScratch scratch;
    return scratch;
}

size_t PixelCount(BaseImageSize size)
{
    return static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
}

bool HasPixels(BaseImageSize size)
{
    return size.width >= 1 && size.height >= 1;
}

// Logs and refuses images whose scratch arrays would be unreasonably large.
bool IsWithinPixelLimit(BaseImageSize size)
{
    if (PixelCount(size) > static_cast<size_t>(kCannyMaxPixels)) {
        ODX_LOGE("Image too large: %d x %d.", size.width, size.height);
        return false;
    }
    return true;
}

bool IsOpenFraction(float value)
{
    return value > 0.0f && value < 1.0f;
}

// A uniform image has no gradient; the filters only leave rounding residue there, equal at
// every pixel, which would otherwise tie as a maximum everywhere and pass the thresholds.
bool IsUniform(const unsigned char* image, size_t pixels)
{
    return std::all_of(image, image + pixels, [first = image[0]](unsigned char value) { return value == first; });
}

bool IsInside(int row, int col, const BaseImageSize& size)
{
    return row >= 0 && row < size.height && col >= 0 && col < size.width;
}

// Index of the sample at `position` on a line of `length` samples; the end samples repeat.
inline int ClampedIndex(int position, int length)
{
    return std::min(std::max(position, 0), length - 1);
}

// Output sample j of a line: the sum over p of kernel[p] * line[j - half + p], ends repeated.
template <typename Sample>
float ClampedSum(const Sample* line, int width, int j, const float* kernel, int length, int half)
{
    float sum = 0.0f;
    for (int p = 0; p < length; ++p) {
        sum += kernel[p] * static_cast<float>(line[ClampedIndex(j - half + p, width)]);
    }
    return sum;
}

// Every output sample j of every row is the sum over p of kernel[p] * row[j - half + p],
// accumulated in tap order in single precision. The samples whose taps all lie inside the row
// are summed tap by tap across the row, each sum still in tap order.
template <typename Sample>
void FilterRows(const Sample* src, float* dst, BaseImageSize size, const float* kernel, int length)
{
    const int half = (length - 1) / 2;
    const int width = size.width;
    const int innerBegin = std::min(half, width);
    const int innerEnd = std::max(innerBegin, width - length + half + 1);
    std::vector<const Sample*> sources(static_cast<size_t>(length));
    for (int row = 0; row < size.height; ++row) {
        const Sample* line = src + static_cast<size_t>(row) * static_cast<size_t>(width);
        float* out = dst + static_cast<size_t>(row) * static_cast<size_t>(width);
        for (int j = 0; j < innerBegin; ++j) {
            out[j] = ClampedSum(line, width, j, kernel, length, half);
        }
        if (innerEnd > innerBegin) {
            for (int p = 0; p < length; ++p) {
                sources[static_cast<size_t>(p)] = line + innerBegin - half + p;
            }
            AccumulateTaps(out + innerBegin, sources.data(), kernel, length,
                           static_cast<size_t>(innerEnd - innerBegin));
        }
        for (int j = innerEnd; j < width; ++j) {
            out[j] = ClampedSum(line, width, j, kernel, length, half);
        }
    }
}

// The same filter down every column. Whole rows are accumulated at once so that memory is
// read in order; each output still sums its taps in tap order.
template <typename Sample>
void FilterColumns(const Sample* src, float* dst, BaseImageSize size, const float* kernel, int length)
{
    const int half = (length - 1) / 2;
    const size_t width = static_cast<size_t>(size.width);
    std::vector<const Sample*> sources(static_cast<size_t>(length));
    for (int row = 0; row < size.height; ++row) {
        for (int p = 0; p < length; ++p) {
            sources[static_cast<size_t>(p)] =
                src + static_cast<size_t>(ClampedIndex(row - half + p, size.height)) * width;
        }
        AccumulateTaps(dst + static_cast<size_t>(row) * width, sources.data(), kernel, length, width);
    }
}

template <typename Sample>
OdxStatus SeparableGradient(const Sample* image, float* output, int kernelLength, BaseImageSize size,
                            const CannyKernel& kernel, bool derivativeAlongRows)
{
    if (!HasPixels(size)) {
        ODX_LOGE("New size is zreo.");
        return OdxStatus::Invalid();
    }
    if (image == nullptr || output == nullptr || kernel.gauss == nullptr || kernel.deriv == nullptr ||
        kernelLength < 1) {
        ODX_LOGE("Invalid gradient input: kernel length %d.", kernelLength);
        return OdxStatus::Invalid();
    }
    if (!IsWithinPixelLimit(size)) {
        return OdxStatus::Invalid();
    }
    FloatScratch& scratch = SmoothingScratch();
    const ScratchTrim<float> trim(scratch);
    float* smoothed = scratch.Get(PixelCount(size));
    if (smoothed == nullptr) {
        ODX_LOGE("%s is nullptr.", "err smooth gradient. pTmp");
        return OdxStatus::Invalid();
    }
    if (derivativeAlongRows) {
        FilterColumns(image, smoothed, size, kernel.gauss, kernelLength);
        FilterRows(smoothed, output, size, kernel.deriv, kernelLength);
    } else {
        FilterRows(image, smoothed, size, kernel.gauss, kernelLength);
        FilterColumns(smoothed, output, size, kernel.deriv, kernelLength);
    }
    return OdxStatus::Ok();
}

// Central differences of the Gaussian, one-sided at both ends.
void FillDerivative(const float* gauss, float* deriv, int length)
{
    deriv[0] = gauss[1] - gauss[0];
    deriv[length - 1] = gauss[length - 1] - gauss[length - 2];
    for (int i = 1; i < length - 1; ++i) {
        deriv[i] = 0.5f * (gauss[i + 1] - gauss[i - 1]);
    }
}

// Scales the positive lobe to sum 1 and the other lobe to sum -1, so that the response
// to a step does not depend on the truncation of the kernel.
void NormaliseDerivative(float* deriv, int length)
{
    float positive = 0.0f;
    float negative = 0.0f;
    for (int i = 0; i < length; ++i) {
        if (deriv[i] > 0.0f) {
            positive += deriv[i];
        } else {
            negative += deriv[i];
        }
    }
    negative = std::fabs(negative);
    if (std::fabs(positive) <= kKernelSumEpsilon || std::fabs(negative) <= kKernelSumEpsilon) {
        return;
    }
    for (int i = 0; i < length; ++i) {
        deriv[i] /= deriv[i] > 0.0f ? positive : negative;
    }
}

// The filter passes correlate; reversing the taps makes them convolve.
void ReverseKernel(float* kernel, int length)
{
    std::reverse(kernel, kernel + length);
}

// `condition ? chosen : other`, written on the bits so that the vectoriser sees a blend and
// not a branch that guards a load.
inline float Choose(bool condition, float chosen, float other)
{
    uint32_t chosenBits = 0;
    uint32_t otherBits = 0;
    std::memcpy(&chosenBits, &chosen, sizeof(chosenBits));
    std::memcpy(&otherBits, &other, sizeof(otherBits));
    const uint32_t mask = 0u - static_cast<uint32_t>(condition);
    const uint32_t bits = (chosenBits & mask) | (otherBits & ~mask);
    float result = 0.0f;
    std::memcpy(&result, &bits, sizeof(result));
    return result;
}

// Value of the magnitude between a straight neighbour and a diagonal one, at fraction t.
inline float Interpolate(float t, float diagonal, float straight)
{
    return t * diagonal + (1.0f - t) * straight;
}

// Non-maximum suppression of `count` neighbouring interior pixels of a row: a pixel stays a
// candidate when its magnitude is at least as large as the magnitude interpolated on both sides
// along its gradient direction (rows grow downwards, so north is the row above). Written
// without branches, so that it runs across the pixels: each orientation's operands are chosen
// by selection and every pixel does the arithmetic of its own orientation in the same order (a
// pixel whose magnitude is too small is 0 whatever its interpolation gives).
ONDRIX_VECTOR_CLONES
void ThinRow(unsigned char* edge, const float* magnitude, const float* gradX, const float* gradY, int width,
             size_t count)
{
    const ptrdiff_t stride = width;
    for (size_t i = 0; i < count; ++i) {
        const float* centre = magnitude + i;
        const float m = centre[0];
        const float north = centre[-stride];
        const float south = centre[stride];
        const float east = centre[1];
        const float west = centre[-1];
        const float northEast = centre[-stride + 1];
        const float northWest = centre[-stride - 1];
        const float southEast = centre[stride + 1];
        const float southWest = centre[stride - 1];
        const float gx = gradX[i];
        const float gy = gradY[i];
        const float absX = std::fabs(gx);
        const float absY = std::fabs(gy);
        const bool signsDiffer = gx * gy <= 0.0f;
        const bool vertical = absY > absX;
        const float t = Choose(vertical, absX, absY) / Choose(vertical, absY, absX);
        const float straightAhead = Choose(vertical, north, east);
        const float straightBehind = Choose(vertical, south, west);
        const float diagonalAhead = Choose(signsDiffer, northEast, Choose(vertical, northWest, southEast));
        const float diagonalBehind = Choose(signsDiffer, southWest, Choose(vertical, southEast, northWest));
        const float ahead = Interpolate(t, diagonalAhead, straightAhead);
        const float behind = Interpolate(t, diagonalBehind, straightBehind);
        const bool maximum = (m > kFloatEpsilon) & (m >= ahead) & (m >= behind);
        edge[i] = static_cast<unsigned char>(kCannyCandidate * static_cast<unsigned char>(maximum));
    }
}

// Length of every gradient vector; the square root is exactly rounded in every version.
ONDRIX_VECTOR_CLONES
void Magnitude(const float* gradX, const float* gradY, float* magnitude, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        magnitude[i] = std::sqrt(gradX[i] * gradX[i] + gradY[i] * gradY[i]);
    }
}

// The largest of the magnitudes and the smallest normal float; not-a-number never wins. Zeros
// never win either, so the lanes may be combined in any order.
constexpr size_t kMaxLanes = 16;

ONDRIX_VECTOR_CLONES
float LargestMagnitude(const float* magnitude, size_t count)
{
    float lanes[kMaxLanes];
    std::fill(lanes, lanes + kMaxLanes, kSmallestNormalFloat);
    size_t i = 0;
    for (; i + kMaxLanes <= count; i += kMaxLanes) {
        for (size_t j = 0; j < kMaxLanes; ++j) {
            lanes[j] = std::max(lanes[j], magnitude[i + j]);
        }
    }
    float largest = kSmallestNormalFloat;
    for (; i < count; ++i) {
        largest = std::max(largest, magnitude[i]);
    }
    for (size_t j = 0; j < kMaxLanes; ++j) {
        largest = std::max(largest, lanes[j]);
    }
    return largest;
}

// Histogram bins are found a block at a time across the magnitudes, then counted.
constexpr size_t kBinBlock = 1024;

// Bin of every magnitude: binScale * magnitude rounded half up, clamped to the bins; a
// not-a-number goes to bin 0.
ONDRIX_VECTOR_CLONES
void BinIndices(const float* magnitude, float binScale, unsigned char* bins, size_t count)
{
    constexpr float kLastBin = static_cast<float>(kHistogramBins - 1);
    for (size_t i = 0; i < count; ++i) {
        const float bin = std::floor(binScale * magnitude[i] + 0.5f);
        const float clamped = bin > kLastBin ? kLastBin : (bin >= 0.0f ? bin : 0.0f);
        bins[i] = static_cast<unsigned char>(static_cast<int>(clamped));
    }
}

// Adds the number of magnitudes in each bin to `histogram`. Most magnitudes share a few bins:
// four partial histograms, added at the end, keep each count from waiting on the one before.
void CountBins(const float* magnitude, size_t count, float binScale, int* histogram)
{
    constexpr size_t kPartials = 4;
    int partial[kPartials][kHistogramBins] = {};
    unsigned char bins[kBinBlock];
    for (size_t first = 0; first < count; first += kBinBlock) {
        const size_t block = std::min(kBinBlock, count - first);
        BinIndices(magnitude + first, binScale, bins, block);
        size_t i = 0;
        for (; i + kPartials <= block; i += kPartials) {
            for (size_t j = 0; j < kPartials; ++j) {
                ++partial[j][bins[i + j]];
            }
        }
        for (; i < block; ++i) {
            ++partial[0][bins[i]];
        }
    }
    for (size_t j = 0; j < kPartials; ++j) {
        for (int bin = 0; bin < kHistogramBins; ++bin) {
            histogram[bin] += partial[j][bin];
        }
    }
}

// Every pixel that is not an edge becomes 0.
ONDRIX_VECTOR_CLONES
void KeepOnlyEdges(unsigned char* edge, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        edge[i] = edge[i] == kCannyEdge ? kCannyEdge : kCannyNoEdge;
    }
}

// A candidate whose magnitude reaches the high threshold, in the map between thinning and
// tracing; still a candidate to the trace (candidate values differ in the lowest bit only).
constexpr unsigned char kStrongCandidate = kCannyCandidate | 1;

inline bool IsCandidate(unsigned char value)
{
    return (value | 1) == kStrongCandidate;
}

ONDRIX_VECTOR_CLONES
void MarkStrong(unsigned char* edge, const float* magnitude, float high, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        edge[i] = edge[i] == kCannyCandidate && magnitude[i] >= high ? kStrongCandidate : edge[i];
    }
}

const unsigned char* FindStrong(const unsigned char* from, const unsigned char* end)
{
    const void* found = std::memchr(from, kStrongCandidate, static_cast<size_t>(end - from));
    return found == nullptr ? end : static_cast<const unsigned char*>(found);
}

void ClearBorder(unsigned char* edge, BaseImageSize size)
{
    const size_t width = static_cast<size_t>(size.width);
    std::fill(edge, edge + width, kCannyNoEdge);
    unsigned char* lastRow = edge + static_cast<size_t>(size.height - 1) * width;
    std::fill(lastRow, lastRow + width, kCannyNoEdge);
    for (int row = 0; row < size.height; ++row) {
        unsigned char* line = edge + static_cast<size_t>(row) * width;
        line[0] = kCannyNoEdge;
        line[width - 1] = kCannyNoEdge;
    }
}

// Depth-first hysteresis with an explicit stack instead of recursion: a chain of edge pixels
// can be width * height / 8 long, far deeper than a worker thread's stack allows. Frames are
// expanded neighbour by neighbour, so pixels are visited and budget steps taken exactly as a
// recursive trace would.
class EdgeTracer {
public:
    // False only when the stack cannot grow; the map then holds a partial trace. Neighbours
    // outside the map are passed over.
    bool Trace(const CannyCoordinate& start, unsigned char* edge, const float* magnitude, const BaseImageSize& size,
               CannyTraceParam& param)
    {
        return Run<true>(start, edge, magnitude, size, param);
    }

    // The same for a map whose candidates, strong ones among them, all lie off its border, as
    // Thin leaves them: every neighbour of a candidate is inside, so none is tested.
    bool TraceInterior(const CannyCoordinate& start, unsigned char* edge, const float* magnitude,
                       const BaseImageSize& size, CannyTraceParam& param)
    {
        return Run<false>(start, edge, magnitude, size, param);
    }

private:
    struct Frame {
        size_t index;  // of the pixel in the map
        int next;      // the next neighbour to look at
    };

    template <bool kBounded>
    bool Run(const CannyCoordinate& start, unsigned char* edge, const float* magnitude, const BaseImageSize& size,
             CannyTraceParam& param)
    {
        const size_t width = static_cast<size_t>(size.width);
        ptrdiff_t offsets[kNeighbourCount];
        for (int n = 0; n < kNeighbourCount; ++n) {
            offsets[n] = static_cast<ptrdiff_t>(kNeighbourRow[n]) * static_cast<ptrdiff_t>(width) + kNeighbourCol[n];
        }
        depth_ = 0;
        if (!Enter(static_cast<size_t>(start.row) * width + static_cast<size_t>(start.col), param)) {
            return false;
        }
        while (depth_ > 0) {
            Frame& frame = frames_[depth_ - 1];
            const int row = kBounded ? static_cast<int>(frame.index / width) : 0;
            const int col = kBounded ? static_cast<int>(frame.index % width) : 0;
            int neighbour = frame.next;
            size_t found = 0;
            bool isFound = false;
            for (; neighbour < kNeighbourCount && !isFound; ++neighbour) {
                if (kBounded && !IsInside(row + kNeighbourRow[neighbour], col + kNeighbourCol[neighbour], size)) {
                    continue;
                }
                const size_t index = frame.index + static_cast<size_t>(offsets[neighbour]);
                const bool candidate = kBounded ? edge[index] == kCannyCandidate : IsCandidate(edge[index]);
                isFound = candidate && magnitude[index] >= param.lowThreshold;
                found = index;
            }
            if (!isFound) {
                --depth_;
                continue;
            }
            frame.next = neighbour;
            edge[found] = kCannyEdge;
            if (!Enter(found, param)) {
                return false;
            }
        }
        return true;
    }

    // Every entry takes one step of the budget, even the ones that no longer expand; the
    // step is not given back when the pixel is done.
    bool Enter(size_t index, CannyTraceParam& param)
    {
        const int taken = param.count;
        if (param.count < INT_MAX) {
            ++param.count;
        }
        if (taken >= param.maxCount) {
            return true;
        }
        if (depth_ == capacity_ && !Grow()) {
            return false;
        }
        frames_[depth_++] = Frame{index, 0};
        return true;
    }

    bool Grow()
    {
        constexpr size_t kInitialCapacity = 256;
        const size_t capacity = capacity_ == 0 ? kInitialCapacity : capacity_ * 2;
        std::unique_ptr<Frame[]> frames = Allocate<Frame>(capacity);
        if (frames == nullptr) {
            return false;
        }
        std::copy(frames_.get(), frames_.get() + depth_, frames.get());
        frames_ = std::move(frames);
        capacity_ = capacity;
        return true;
    }

    std::unique_ptr<Frame[]> frames_;
    size_t capacity_ = 0;
    size_t depth_ = 0;
};

}  // namespace

OdxStatus Canny(const unsigned char* image, BaseImageSize size, float sigma, CannyRatio ratio, unsigned char* edge)
{
    if (edge == nullptr || image == nullptr || !(sigma > 0.0f) || !HasPixels(size) || !IsOpenFraction(ratio.low) ||
        !IsOpenFraction(ratio.high)) {
        ODX_LOGE("Invalid canny input: size %d x %d, sigma %f, ratios %f %f.", size.width, size.height, sigma,
                 ratio.high, ratio.low);
        return OdxStatus::Invalid();
    }
    if (!IsWithinPixelLimit(size)) {
        return OdxStatus::Invalid();
    }
    const size_t pixels = PixelCount(size);
    FloatScratch& scratch = GradientScratch();
    const ScratchTrim<float> trim(scratch);
    float* gradX = scratch.Get(3 * pixels);
    if (gradX == nullptr) {
        return OdxStatus::Invalid();
    }
    float* gradY = gradX + pixels;
    float* magnitude = gradY + pixels;
    const CannyGrad grad{gradX, gradY};
    if (SmoothGradient(image, size, sigma, grad) != 0) {
        return OdxStatus::Invalid();
    }
    Magnitude(gradX, gradY, magnitude, pixels);
    CannyRatio thresholds{0.0f, 0.0f};
    if (SelectThresholds(magnitude, static_cast<int>(pixels), thresholds, std::max(ratio.high, ratio.low),
                         std::min(ratio.high, ratio.low)) != 0) {
        return OdxStatus::Invalid();
    }
    if (IsUniform(image, pixels)) {
        std::fill(edge, edge + pixels, kCannyNoEdge);
        return OdxStatus::Ok();
    }
    return ThinAndThrehold(edge, grad, magnitude, size, thresholds).IsOk() ? OdxStatus::Ok() : OdxStatus::Invalid();
}

OdxStatus SmoothGradient(const unsigned char* image, BaseImageSize size, float sigma, const CannyGrad& grad)
{
    if (!(sigma > 0.0f) || image == nullptr || !HasPixels(size) || grad.gradX == nullptr || grad.gradY == nullptr) {
        ODX_LOGE("Error smooth gradient.");
        return OdxStatus::Invalid();
    }
    if (!(sigma <= kMaxSigma)) {
        ODX_LOGE("Sigma too large: %f.", sigma);
        return OdxStatus::Invalid();
    }
    if (!IsWithinPixelLimit(size)) {
        return OdxStatus::Invalid();
    }
    const int length = static_cast<int>(std::ceil(sigma) * kKernelTapsPerSigma);
    std::unique_ptr<float[]> gauss = Allocate<float>(static_cast<size_t>(length));
    if (MakeGauss(sigma, gauss.get(), length) != 0) {
        ODX_LOGE("MakeGauss failed.");
        return OdxStatus::Invalid();
    }
    std::unique_ptr<float[]> deriv = Allocate<float>(static_cast<size_t>(length));
    if (deriv == nullptr) {
        ODX_LOGE("%s is nullptr.", "pdKernel");
        return OdxStatus::Invalid();
    }
    FillDerivative(gauss.get(), deriv.get(), length);
    NormaliseDerivative(deriv.get(), length);
    ReverseKernel(gauss.get(), length);
    ReverseKernel(deriv.get(), length);
    const CannyKernel kernel{gauss.get(), deriv.get()};
    FloatScratch& scratch = ImageScratch();
    const ScratchTrim<float> trim(scratch);
    float* samples = scratch.Get(PixelCount(size));
    if (samples == nullptr) {
        return OdxStatus::Invalid();
    }
    ToFloat(image, samples, PixelCount(size));
    if (SeparableGradient(samples, grad.gradX, length, size, kernel, true) != 0) {
        return OdxStatus::Invalid();
    }
    return SeparableGradient(samples, grad.gradY, length, size, kernel, false);
}

int MakeGauss(float sigma, float* kernel, const int& length)
{
    if (!(sigma > 0.0f)) {
        ODX_LOGE("Err smooth gradient. sigma %f.", sigma);
        return OdxStatus::Invalid();
    }
    if (kernel == nullptr) {
        ODX_LOGE("%s is nullptr.", "pKernel");
        return OdxStatus::Invalid();
    }
    if (length <= 0) {
        return 0;
    }
    const int centre = static_cast<int>(static_cast<float>(length - 1) * 0.5f);
    const float scale = 1.0f / (sigma * kSqrtTwoPi);
    const float exponentScale = 1.0f / (2.0f * sigma * sigma);
    float sum = 0.0f;
    for (int i = 0; i < length; ++i) {
        const float x = static_cast<float>(i - centre);
        kernel[i] = scale * std::exp(exponentScale * (-x * x));
        sum += kernel[i];
    }
    if (sum > kFloatEpsilon) {
        for (int i = 0; i < length; ++i) {
            kernel[i] /= sum;
        }
    }
    return 0;
}

OdxStatus CalculatGradientX(const unsigned char* image, float* output, int kernelLength, BaseImageSize size,
                            const CannyKernel& kernel)
{
    return SeparableGradient(image, output, kernelLength, size, kernel, true);
}

OdxStatus CalculatGradientY(const unsigned char* image, float* output, int kernelLength, BaseImageSize size,
                            const CannyKernel& kernel)
{
    return SeparableGradient(image, output, kernelLength, size, kernel, false);
}

OdxStatus SelectThresholds(const float* magnitude, int count, CannyRatio& thresholds, float highRatio, float lowRatio)
{
    if (!IsOpenFraction(lowRatio) || !IsOpenFraction(highRatio) || magnitude == nullptr || count < 1) {
        ODX_LOGE("Invalid threshold input: count %d, ratios %f %f.", count, highRatio, lowRatio);
        return OdxStatus::Invalid();
    }
    const float maxValue = LargestMagnitude(magnitude, static_cast<size_t>(count));
    if (count < 2 || !(maxValue > 0.0f)) {
        ODX_LOGE("Too few magnitudes for thresholds: %d.", count);
        return OdxStatus::Invalid();
    }
    const float binScale = static_cast<float>(kHistogramBins - 1) / maxValue;
    int cumulative[kHistogramBins] = {};
    CountBins(magnitude, static_cast<size_t>(count), binScale, cumulative);
    for (int i = 1; i < kHistogramBins; ++i) {
        cumulative[i] += cumulative[i - 1];
    }
    const float highCount = static_cast<float>(cumulative[kHistogramBins - 1]) * highRatio;
    const int target = static_cast<int>(static_cast<double>(highCount) + 0.5);
    float factor = static_cast<float>(kHistogramBins + 1) * kHistogramBinWidth;
    for (int i = 0; i < kHistogramBins; ++i) {
        if (cumulative[i] >= target) {
            factor = static_cast<float>(i + 1) * kHistogramBinWidth;
            break;
        }
    }
    thresholds.high = maxValue * factor;
    thresholds.low = thresholds.high * lowRatio;
    return OdxStatus::Ok();
}

OdxStatus ThinAndThrehold(unsigned char* edge, const CannyGrad& grad, const float* magnitude, BaseImageSize size,
                          CannyRatio thresholds)
{
    if (edge == nullptr || grad.gradX == nullptr || grad.gradY == nullptr || magnitude == nullptr || !HasPixels(size)) {
        ODX_LOGE("Invalid thinning input: size %d x %d.", size.width, size.height);
        return OdxStatus::Invalid();
    }
    if (!IsWithinPixelLimit(size)) {
        return OdxStatus::Invalid();
    }
    ClearBorder(edge, size);
    Thin(edge, magnitude, size, grad.gradX, grad.gradY);

    const size_t pixels = PixelCount(size);
    const int maxCount = static_cast<int>(pixels / kTraceBudgetDivisor);
    // Traces start from the strong candidates in row order. A trace only turns candidates into
    // edges, so a candidate marked strong is a seed unless an earlier trace reached it.
    MarkStrong(edge, magnitude, thresholds.high, pixels);
    EdgeTracer tracer;
    const size_t width = static_cast<size_t>(size.width);
    for (const unsigned char* found = FindStrong(edge, edge + pixels); found != edge + pixels;
         found = FindStrong(found + 1, edge + pixels)) {
        const size_t index = static_cast<size_t>(found - edge);
        edge[index] = kCannyEdge;
        CannyTraceParam param{thresholds.low, 0, maxCount};
        const CannyCoordinate seed{static_cast<int>(index / width), static_cast<int>(index % width)};
        if (!tracer.TraceInterior(seed, edge, magnitude, size, param)) {
            ODX_LOGE("Trace stack allocation failed.");
            return OdxStatus::Invalid();
        }
    }
    KeepOnlyEdges(edge, pixels);
    return OdxStatus::Ok();
}

void Thin(unsigned char* edge, const float* magnitude, BaseImageSize size, const float* gradX, const float* gradY)
{
    if (edge == nullptr || magnitude == nullptr || gradX == nullptr || gradY == nullptr || size.height < 3 ||
        size.width < 3) {
        return;
    }
    const size_t width = static_cast<size_t>(size.width);
    for (int row = 1; row < size.height - 1; ++row) {
        const size_t start = static_cast<size_t>(row) * width + 1;
        ThinRow(edge + start, magnitude + start, gradX + start, gradY + start, size.width, width - 2);
    }
}

void TraceEdge(const CannyCoordinate& position, unsigned char* edge, const float* magnitude, const BaseImageSize& size,
               CannyTraceParam& param)
{
    if (edge == nullptr || magnitude == nullptr || !IsInside(position.row, position.col, size)) {
        ODX_LOGE("Invalid trace input: (%d, %d) in %d x %d.", position.row, position.col, size.width, size.height);
        return;
    }
    EdgeTracer tracer;
    if (!tracer.Trace(position, edge, magnitude, size, param)) {
        ODX_LOGE("Trace stack allocation failed.");
    }
}

}  // namespace norvi
