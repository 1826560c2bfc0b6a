#include "algos/horizon_detection/tilt_correction/hough_lines.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "ai_securec.h"
#include "algos/horizon_detection/tilt_correction/hough_vote_rows.h"
#include "algos/horizon_detection/tilt_correction/scratch_buffer.h"
#include "algos/horizon_detection/tilt_correction/vector_dispatch.h"
#include "common/odx_log.h"

namespace norvi {
namespace {

constexpr const char* kLogTag = "OdxHougeLines";

constexpr float kPi = 3.1415927f;
constexpr unsigned char kEdgePoint = 255;
constexpr int kInitialPointCapacity = 15000;
constexpr int kInitialLineCapacity = 100;

// Multiply-with-carry generator: fixed multiplier and start state, so that a run is
// reproducible for a given edge map.
constexpr uint64_t kRandomMultiplier = 4164903690u;
constexpr uint64_t kRandomStartState = 0xFFFFFFFFu;

constexpr int kFixedShift = 16;
constexpr int kFixedOne = 1 << kFixedShift;
constexpr int kFixedHalf = 1 << (kFixedShift - 1);
constexpr int kForward = 1;
constexpr int kBackward = -1;

class RandomGenerator {
public:
    uint32_t Next()
    {
        state_ = (state_ & 0xFFFFFFFFu) * kRandomMultiplier + (state_ >> 32);
        return static_cast<uint32_t>(state_);
    }

private:
    uint64_t state_ = kRandomStartState;
};

// Owns a new[] array that the step functions may replace through a reference.
template <typename T>
struct OwnedArray {
    T* data = nullptr;
    OwnedArray() = default;
    OwnedArray(const OwnedArray&) = delete;
    OwnedArray& operator=(const OwnedArray&) = delete;
    ~OwnedArray() { delete[] data; }
    T* Release()
    {
        T* released = data;
        data = nullptr;
        return released;
    }
};

// Rounds by adding one half and truncating toward zero, so negative values round up.
inline int Round(double value)
{
    return static_cast<int>(value + 0.5);
}

// Whether Round(value) is an int.
bool IsRoundable(float value)
{
    const double shifted = static_cast<double>(value) + 0.5;
    return shifted > static_cast<double>(INT_MIN) - 1.0 && shifted < static_cast<double>(INT_MAX) + 1.0;
}

// Whether truncating `value` toward zero gives an int.
bool IsTruncatable(float value)
{
    return value > static_cast<float>(INT_MIN) - 1.0f && value < static_cast<float>(INT_MAX);
}

bool IsValidSize(BaseImageSize size)
{
    return size.width >= 1 && size.height >= 1;
}

bool IsWithinLimits(BaseImageSize size)
{
    const size_t pixels = static_cast<size_t>(size.width) * static_cast<size_t>(size.height);
    if (size.width > kHoughMaxSide || size.height > kHoughMaxSide || pixels > static_cast<size_t>(kHoughMaxPixels)) {
        ODX_LOGE("Edge map too large: %d x %d.", size.width, size.height);
        return false;
    }
    return true;
}

bool AreValidParams(const float* params)
{
    if (params == nullptr) {
        ODX_LOGE("%s is nullptr.", "params");
        return false;
    }
    const float rho = params[kHoughRho];
    const float theta = params[kHoughTheta];
    const bool resolutionValid = rho > 0.0f && std::isfinite(rho) && theta > 0.0f && std::isfinite(theta);
    if (!resolutionValid || !IsTruncatable(params[kHoughThreshold]) || !IsTruncatable(params[kHoughMinLineLength]) ||
        !IsTruncatable(params[kHoughMaxLineGap])) {
        ODX_LOGE("Invalid hough parameters: rho %f, theta %f, threshold %f, length %f, gap %f.", rho, theta,
                 params[kHoughThreshold], params[kHoughMinLineLength], params[kHoughMaxLineGap]);
        return false;
    }
    return true;
}

// numAngle and numRho of a run; false when the resolution is too fine to count the cells.
bool ComputeDimensions(const float* params, BaseImageSize size, int& numAngle, int& numRho)
{
    const float angleCount = kPi / params[kHoughTheta];
    const float rhoCount = static_cast<float>(2 * (size.width + size.height) + 1) / params[kHoughRho];
    if (!IsRoundable(angleCount) || !IsRoundable(rhoCount)) {
        ODX_LOGE("Hough resolution too fine: rho %f, theta %f.", params[kHoughRho], params[kHoughTheta]);
        return false;
    }
    numAngle = Round(angleCount);
    numRho = Round(rhoCount);
    return true;
}

// Marks a vote that falls outside its angle row.
constexpr int kOutside = -1;

// Accumulator offsets of the votes of point (x, y) in angle rows first ... first + count - 1:
// the distance in single precision, rounded through double as Round does, plus the start of
// the row (an int: the accumulator has at most kHoughMaxAccumulatorCells). With a coarse rho
// the rounding can put a vote just outside the row's numRho cells; such votes get kOutside,
// callers skip them, and the result is false. The loop runs across angles, so it vectorises
// without changing a single cell.
ONDRIX_VECTOR_CLONES
bool CellOffsets(const float* trig, int first, int count, int x, int y, int numRho, int* offsets)
{
    unsigned outside = 0;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const int centre = (numRho - 1) / 2;
    const float* pairs = trig + 2 * static_cast<size_t>(first);
    for (int i = 0; i < count; ++i) {
        const float distance = pairs[2 * i] * fx + pairs[2 * i + 1] * fy;
        const int cell = static_cast<int>(static_cast<double>(distance) + 0.5) + centre;
        const bool inside = static_cast<unsigned>(cell) < static_cast<unsigned>(numRho);
        offsets[i] = inside ? cell + (first + i) * numRho : kOutside;
        outside |= inside ? 0u : 1u;
    }
    return outside == 0;
}

// Adds one vote at each of `count` offsets and records the count each cell reaches (INT_MIN
// for a vote outside its row). The best row is found afterwards (KeepFirstMaximum): no load
// waits on a comparison with an earlier count, so the cache misses of all rows overlap.
void CastVotes(int* accum, const int* offsets, int count, int* counts)
{
    for (int i = 0; i < count; ++i) {
        const int offset = offsets[i];
        if (offset == kOutside) {
            counts[i] = INT_MIN;
            continue;
        }
        int& cell = accum[offset];
        cell += 1;
        counts[i] = cell;
    }
}

// CastVotes for offsets that all lie inside their rows, the common case: without the test,
// unrolled, a vote is a load, an add and two stores.
void CastInsideVotes(int* accum, const int* offsets, int count, int* counts)
{
#pragma GCC unroll 8
    for (int i = 0; i < count; ++i) {
        int& cell = accum[offsets[i]];
        cell += 1;
        counts[i] = cell;
    }
}

// The first of the counts above `maxVal` that no later count exceeds: what a row-by-row
// "count above the best: take it" leaves. `first` is the angle of counts[0].
ONDRIX_VECTOR_CLONES
void KeepFirstMaximum(const int* counts, int count, int first, int& maxVal, int& maxAngle)
{
    int largest = INT_MIN;
    for (int i = 0; i < count; ++i) {
        largest = std::max(largest, counts[i]);
    }
    if (largest <= maxVal) {
        return;
    }
    int index = 0;
    while (counts[index] != largest) {
        ++index;
    }
    maxVal = largest;
    maxAngle = first + index;
}

// The accumulator the step functions take: numAngle rows of numRho cells.
struct FullVotes {
    int* accum;
    const float* trig;

    // Adds the votes of the seed to every angle row in order, raising maxVal / maxAngle as the
    // row-by-row search does, whatever the threshold.
    void Cast(const HoughLineProcessParam& state, int /*threshold*/, int& maxVal, int& maxAngle) const
    {
        int offsets[kHoughAngleBlock];
        int counts[kHoughAngleBlock];
        const int numAngle = state.numAngle;
        for (int first = 0; first < numAngle; first += kHoughAngleBlock) {
            const int count = std::min(kHoughAngleBlock, numAngle - first);
            if (CellOffsets(trig, first, count, state.seedX, state.seedY, state.numRho, offsets)) {
                CastInsideVotes(accum, offsets, count, counts);
            } else {
                CastVotes(accum, offsets, count, counts);
            }
            KeepFirstMaximum(counts, count, first, maxVal, maxAngle);
        }
    }

    // Takes back the votes of (x, y) from every angle row.
    void Withdraw(const HoughLineProcessParam& state, int x, int y) const
    {
        int offsets[kHoughAngleBlock];
        for (int first = 0; first < state.numAngle; first += kHoughAngleBlock) {
            const int count = std::min(kHoughAngleBlock, state.numAngle - first);
            CellOffsets(trig, first, count, x, y, state.numRho, offsets);
            for (int i = 0; i < count; ++i) {
                if (offsets[i] != kOutside) {
                    --accum[offsets[i]];
                }
            }
        }
    }
};

// Centre of pixel `index` in 16.16 fixed point.
inline int FixedCentre(int index)
{
    return (index % kFixedOne) * kFixedOne + kFixedHalf;
}

// A walk along the candidate line in 16.16 fixed point. The arithmetic wraps like 32-bit
// registers, so a walk that passes zero lands far outside the image instead of overflowing.
class FixedPointWalk {
public:
    FixedPointWalk(const HoughLineProcessParam& state, int direction)
        : x_(static_cast<uint32_t>(state.x0)),
          y_(static_cast<uint32_t>(state.y0)),
          dx_(Signed(static_cast<uint32_t>(state.dx0), direction)),
          dy_(Signed(static_cast<uint32_t>(state.dy0), direction)),
          xWhole_(state.xFlag == 1),
          width_(static_cast<uint32_t>(state.width)),
          height_(static_cast<uint32_t>(state.height))
    {
    }

    // The pixel under the current position; false once the walk has left the image.
    bool Pixel(int& col, int& row) const
    {
        const uint32_t x = xWhole_ ? x_ : x_ >> kFixedShift;
        const uint32_t y = xWhole_ ? y_ >> kFixedShift : y_;
        if (x >= width_ || y >= height_) {
            return false;
        }
        col = static_cast<int>(x);
        row = static_cast<int>(y);
        return true;
    }

    void Step()
    {
        x_ += dx_;
        y_ += dy_;
    }

private:
    static uint32_t Signed(uint32_t step, int direction) { return direction == kForward ? step : 0u - step; }

    uint32_t x_;
    uint32_t y_;
    uint32_t dx_;
    uint32_t dy_;
    bool xWhole_;
    uint32_t width_;
    uint32_t height_;
};

inline size_t PixelIndex(const HoughLineProcessParam& state, int col, int row)
{
    return static_cast<size_t>(row) * static_cast<size_t>(state.width) + static_cast<size_t>(col);
}

// Follows the line to the last edge point before more than `maxGap` consecutive misses.
void WalkToLastEdgePoint(const HoughLineProcessParam& state, const unsigned char* edge, int direction, int maxGap,
                         int& endX, int& endY)
{
    FixedPointWalk walk(state, direction);
    int gap = 0;
    int col = 0;
    int row = 0;
    while (walk.Pixel(col, row)) {
        if (edge[PixelIndex(state, col, row)] == kEdgePoint) {
            endX = col;
            endY = row;
            gap = 0;
        } else if (gap >= maxGap) {
            break;
        } else {
            ++gap;
        }
        walk.Step();
    }
}

// Clears the edge points from the seed to (endX, endY), counting the positions walked.
template <class Votes>
void ClearAlongWalk(Line& line, const HoughLineProcessParam& state, unsigned char* edge, Votes& votes, int direction,
                    int endX, int endY)
{
    FixedPointWalk walk(state, direction);
    int col = 0;
    int row = 0;
    while (walk.Pixel(col, row)) {
        ++line.pixelCount;
        unsigned char& pixel = edge[PixelIndex(state, col, row)];
        if (pixel == kEdgePoint) {
            ++line.edgePixelCount;
            if (state.goodLine) {
                votes.Withdraw(state, col, row);
            }
            pixel = 0;
        }
        if (col == endX && row == endY) {
            break;
        }
        walk.Step();
    }
}

// Doubles the capacity of a new[] array, keeping its elements. On a failed copy `copyError`
// holds the memcpy_s result.
template <typename T>
bool DoubleCapacity(T*& array, int& capacity, int& copyError)
{
    copyError = 0;
    if (capacity > INT_MAX / 2) {
        ODX_LOGE("Capacity %d cannot double.", capacity);
        return false;
    }
    const int doubled = capacity * 2;
    T* bigger = new (std::nothrow) T[static_cast<size_t>(doubled)]();
    if (bigger == nullptr) {
        return false;
    }
    copyError =
        memcpy_s(bigger, static_cast<size_t>(doubled) * sizeof(T), array, static_cast<size_t>(capacity) * sizeof(T));
    if (copyError != 0) {
        delete[] bigger;
        return false;
    }
    delete[] array;
    array = bigger;
    capacity = doubled;
    return true;
}

// Whether one of the eight bytes at `pixels` is an edge point: a byte of the complement is zero.
constexpr int kWordBytes = 8;
inline bool HasEdgePoint(const unsigned char* pixels)
{
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighBits = 0x8080808080808080u;
    uint64_t word = 0;
    std::memcpy(&word, pixels, sizeof(word));
    const uint64_t complement = ~word;
    return ((complement - kOnes) & ~complement & kHighBits) != 0;
}

void FillTrigTable(float* trig, int numAngle, float rho, float theta)
{
    const double inverseRho = static_cast<double>(1.0f / rho);
    for (int n = 0; n < numAngle; ++n) {
        const double angle = static_cast<double>(theta) * n;
        trig[2 * n] = static_cast<float>(std::cos(angle) * inverseRho);
        trig[2 * n + 1] = static_cast<float>(std::sin(angle) * inverseRho);
    }
}

// ExtractLine with any accumulator.
template <class Votes>
int ExtractLineWith(const unsigned char* edge, HoughLineProcessParam& state, Votes& votes, const float* trig,
                    int threshold)
{
    if (edge == nullptr || trig == nullptr || state.width < 1 || state.height < 1 || state.numAngle < 1 ||
        state.seedX < 0 || state.seedY < 0) {
        return OdxStatus::Invalid();
    }
    const int64_t index = static_cast<int64_t>(state.seedY) * state.width + state.seedX;
    if (index >= static_cast<int64_t>(state.width) * state.height || edge[index] == 0) {
        return OdxStatus::Invalid();
    }
    int maxVal = state.maxVal;
    int maxAngle = state.maxAngle;
    votes.Cast(state, threshold, maxVal, maxAngle);
    state.maxVal = maxVal;
    state.maxAngle = maxAngle;
    if (state.maxVal < threshold) {
        return OdxStatus::Invalid();
    }
    const float sine = trig[2 * state.maxAngle + 1];
    const float cosine = trig[2 * state.maxAngle];
    state.x0 = state.seedX;
    state.y0 = state.seedY;
    if (std::fabs(sine) > std::fabs(cosine)) {
        // Mainly horizontal: x steps by whole pixels, y in fixed point.
        state.xFlag = 1;
        state.dx0 = 1;
        state.dy0 = Round(static_cast<double>(cosine * static_cast<float>(-kFixedOne) / sine));
        if (state.seedY < 1) {
            return OdxStatus::Invalid();
        }
        state.y0 = FixedCentre(state.seedY);
    } else {
        state.xFlag = 0;
        state.dy0 = cosine >= 0.0f ? -1 : 1;
        state.dx0 = Round(static_cast<double>(sine * static_cast<float>(kFixedOne) / std::fabs(cosine)));
        if (state.seedX < 1) {
            return OdxStatus::Invalid();
        }
        state.x0 = FixedCentre(state.seedX);
    }
    return 0;
}

// UpdateEdgeByFixedPoint with any accumulator.
template <class Votes>
void UpdateEdgeWith(Line& line, const HoughLineProcessParam& state, unsigned char* edge, Votes& votes)
{
    line.pixelCount = 0;
    line.edgePixelCount = 0;
    ClearAlongWalk(line, state, edge, votes, kForward, line.x1, line.y1);
    ClearAlongWalk(line, state, edge, votes, kBackward, line.x2, line.y2);
}

// The edge points of the map, row by row.
OdxStatus CollectSeeds(const unsigned char* image, BaseImageSize size, OwnedArray<Point>& points, int& pointCount)
{
    int pointCapacity = kInitialPointCapacity;
    points.data = new (std::nothrow) Point[pointCapacity]();
    if (points.data == nullptr) {
        return OdxStatus::Invalid();
    }
    return CollectNoneZeroPoints(image, points.data, size, pointCount, pointCapacity);
}

// A point in 4 bytes, x in the low half (both sides are below 32768): the seeds are drawn from
// all over their array, and half its size leaves more of the cache to the votes.
using PackedPoint = uint32_t;
constexpr int kHalfBits = 16;
constexpr PackedPoint kLowHalf = (PackedPoint{1} << kHalfBits) - 1;

std::unique_ptr<PackedPoint[]> PackPoints(const Point* points, int count)
{
    std::unique_ptr<PackedPoint[]> packed(new (std::nothrow) PackedPoint[static_cast<size_t>(std::max(count, 1))]);
    if (packed != nullptr) {
        for (int i = 0; i < count; ++i) {
            packed[i] = static_cast<PackedPoint>(points[i].x) | static_cast<PackedPoint>(points[i].y) << kHalfBits;
        }
    }
    return packed;
}

// Draws the seeds from `points` in the generator's order, votes with each and follows and
// records every segment whose cell reaches the threshold.
template <class Votes>
OdxStatus TraceSegments(const float* params, BaseImageSize size, unsigned char* image, const float* trig, Votes& votes,
                        const Point* points, int pointCount, Line*& lines, int& count)
{
    const std::unique_ptr<PackedPoint[]> seeds = PackPoints(points, pointCount);
    if (seeds == nullptr) {
        return OdxStatus::Invalid();
    }
    OwnedArray<Line> result;
    int lineCapacity = kInitialLineCapacity;
    result.data = new (std::nothrow) Line[lineCapacity]();
    if (result.data == nullptr) {
        return OdxStatus::Invalid();
    }
    ODX_LOGI("edge point count is : %d.", pointCount);
    if (pointCount == 0) {
        lines = result.Release();
        return OdxStatus::Ok();
    }
    int numAngle = 0;
    int numRho = 0;
    if (!ComputeDimensions(params, size, numAngle, numRho) || numAngle < 1 || numRho < 1) {
        return OdxStatus::Invalid();
    }
    const int threshold = static_cast<int>(params[kHoughThreshold]);
    const int minLength = static_cast<int>(params[kHoughMinLineLength]);
    const int maxGap = static_cast<int>(params[kHoughMaxLineGap]);

    int lineCount = 0;
    RandomGenerator random;
    for (int remaining = pointCount; remaining >= 1; --remaining) {
        const uint32_t pick = random.Next() % static_cast<uint32_t>(remaining);
        const PackedPoint seed = seeds[pick];
        seeds[pick] = seeds[remaining - 1];

        HoughLineProcessParam state{};
        state.maxVal = 1;
        state.seedX = static_cast<int>(seed & kLowHalf);
        state.seedY = static_cast<int>(seed >> kHalfBits);
        state.numAngle = numAngle;
        state.numRho = numRho;
        state.width = size.width;
        state.height = size.height;
        if (ExtractLineWith(image, state, votes, trig, threshold) != 0) {
            continue;
        }
        Line line{};
        FindGoodLineByFixedPoint(line, state, image, minLength, maxGap);
        UpdateEdgeWith(line, state, image, votes);
        if (ReallocateMemory(line, state, lineCapacity, result.data, lineCount) != 0) {
            return OdxStatus::Invalid();
        }
    }
    lines = result.Release();
    count = lineCount;
    return OdxStatus::Ok();
}

// A bound on the magnitude of any cell's count. A cell gains and loses each point at most once,
// and only points whose distance rounds to it: distances of at most 2 cells apart (the cell of
// rounded distance 0 takes those from -1.5 to 0.5 cells, the others 1 cell). Down a column (or
// along a row, whichever the angle's larger sine or cosine, at least 1 / sqrt 2, runs along),
// such points lie within 2 sqrt 2 rho pixels: at most floor(2 sqrt 2 rho) + 1 of them, one more
// for the rounding of the distances.
int64_t LargestCellCount(const float* params, BaseImageSize size, int pointCount)
{
    constexpr double kTwoSqrtTwo = 2.8284271247461903;
    const double perLine = std::floor(kTwoSqrtTwo * static_cast<double>(params[kHoughRho])) + 2.0;
    const double lines = static_cast<double>(std::max(size.width, size.height));
    const double bound = std::min(static_cast<double>(pointCount), perLine * lines);
    return static_cast<int64_t>(bound);
}

// The segments with the rows of reachable cells when no vote can fall outside them, with
// 16-bit counts when the map has few enough points. False when the full accumulator is needed.
template <typename Count>
bool TraceWithVoteRows(const float* params, BaseImageSize size, unsigned char* edge, const float* trig, int numAngle,
                       int numRho, OwnedArray<Point>& points, int pointCount, OdxStatus& status, Line*& lines,
                       int& count)
{
    HoughVoteRows<Count> rows;
    if (!rows.Init(trig, numAngle, numRho, size)) {
        return false;
    }
    status = TraceSegments(params, size, edge, trig, rows, points.data, pointCount, lines, count);
    return true;
}

}  // namespace

OdxStatus HoughLine(unsigned char* edge, BaseImageSize size, const float* params, Line*& lines, int& count)
{
    lines = nullptr;
    count = 0;
    if (edge == nullptr || !IsValidSize(size)) {
        ODX_LOGE("Invalid hough input: size %d x %d.", size.width, size.height);
        return OdxStatus::Invalid();
    }
    if (!IsWithinLimits(size) || !AreValidParams(params)) {
        return OdxStatus::Invalid();
    }
    ODX_LOGD("rho is: %f, theta is: %f, threashold is: %d, lineLength is: %d, lineGap is: %d.", params[kHoughRho],
             params[kHoughTheta], static_cast<int>(params[kHoughThreshold]),
             static_cast<int>(params[kHoughMinLineLength]), static_cast<int>(params[kHoughMaxLineGap]));
    int numAngle = 0;
    int numRho = 0;
    if (!ComputeDimensions(params, size, numAngle, numRho)) {
        return OdxStatus::Invalid();
    }
    ODX_LOGD("numangle is : %d,  numrho is : %d.", numAngle, numRho);
    if (numAngle < 1 || numRho < 1) {
        ODX_LOGE("Hough resolution too coarse: rho %f, theta %f.", params[kHoughRho], params[kHoughTheta]);
        return OdxStatus::Invalid();
    }
    const size_t cells = static_cast<size_t>(numAngle) * static_cast<size_t>(numRho);
    if (cells > static_cast<size_t>(kHoughMaxAccumulatorCells)) {
        ODX_LOGE("Accumulator too large: %d x %d.", numAngle, numRho);
        return OdxStatus::Invalid();
    }
    std::unique_ptr<float[]> trig(new (std::nothrow) float[static_cast<size_t>(numAngle) * 2]);
    if (trig == nullptr) {
        return OdxStatus::Invalid();
    }
    FillTrigTable(trig.get(), numAngle, params[kHoughRho], params[kHoughTheta]);
    OwnedArray<Point> points;
    int pointCount = 0;
    const OdxStatus collected = CollectSeeds(edge, size, points, pointCount);
    if (!collected.IsOk()) {
        return collected;
    }
    OdxStatus status = OdxStatus::Ok();
    const bool traced = LargestCellCount(params, size, pointCount) <= INT16_MAX
                            ? TraceWithVoteRows<int16_t>(params, size, edge, trig.get(), numAngle, numRho, points,
                                                         pointCount, status, lines, count)
                            : TraceWithVoteRows<int32_t>(params, size, edge, trig.get(), numAngle, numRho, points,
                                                         pointCount, status, lines, count);
    if (traced) {
        return status;
    }
    // The full accumulator stays with the thread between runs; it is cleared for every run.
    thread_local ScratchBuffer<int> scratch;
    const ScratchTrim<int> trim(scratch);
    int* accum = scratch.Get(cells);
    if (accum == nullptr || memset_s(accum, cells * sizeof(int), 0, cells * sizeof(int)) != 0) {
        return OdxStatus::Invalid();
    }
    FullVotes votes{accum, trig.get()};
    return TraceSegments(params, size, edge, trig.get(), votes, points.data, pointCount, lines, count);
}

OdxStatus RunLineDetect(const float* params, BaseImageSize size, const HoughLinePointerParam& pointers, Line*& lines,
                        int& count)
{
    lines = nullptr;
    count = 0;
    if (pointers.image == nullptr || pointers.accum == nullptr || pointers.trig == nullptr || !IsValidSize(size)) {
        ODX_LOGE("Invalid line detection input: size %d x %d.", size.width, size.height);
        return OdxStatus::Invalid();
    }
    if (!IsWithinLimits(size) || !AreValidParams(params)) {
        return OdxStatus::Invalid();
    }
    OwnedArray<Point> points;
    int pointCount = 0;
    const OdxStatus collected = CollectSeeds(pointers.image, size, points, pointCount);
    if (!collected.IsOk()) {
        return collected;
    }
    FullVotes votes{pointers.accum, pointers.trig};
    return TraceSegments(params, size, pointers.image, pointers.trig, votes, points.data, pointCount, lines, count);
}

OdxStatus CollectNoneZeroPoints(const unsigned char* edge, Point*& points, BaseImageSize size, int& count,
                                int& capacity)
{
    count = 0;
    if (edge == nullptr || !IsValidSize(size) || (points == nullptr && capacity > 0)) {
        ODX_LOGE("Invalid point collection input: size %d x %d.", size.width, size.height);
        return OdxStatus::Invalid();
    }
    for (int y = 0; y < size.height; ++y) {
        const unsigned char* row = edge + static_cast<size_t>(y) * static_cast<size_t>(size.width);
        for (int x = 0; x < size.width; ++x) {
            // Most of a map is empty: eight pixels without an edge point are passed at once.
            while (x + kWordBytes <= size.width && !HasEdgePoint(row + x)) {
                x += kWordBytes;
            }
            if (x == size.width || row[x] != kEdgePoint) {
                continue;
            }
            if (count >= capacity) {
                if (capacity <= 0) {
                    ODX_LOGE("allocSizePoint is zero.");
                    return OdxStatus::Invalid();
                }
                int copyError = 0;
                if (!DoubleCapacity(points, capacity, copyError)) {
                    if (copyError != 0) {
                        ODX_LOGE("memcpy_s failed, err = %d.", copyError);
                    }
                    return OdxStatus::Invalid();
                }
            }
            points[count++] = Point{x, y};
        }
    }
    return OdxStatus::Ok();
}

int ExtractLine(const unsigned char* edge, HoughLineProcessParam& state, int* accum, const float* trig, int threshold)
{
    if (accum == nullptr) {
        return OdxStatus::Invalid();
    }
    FullVotes votes{accum, trig};
    return ExtractLineWith(edge, state, votes, trig, threshold);
}

void FindGoodLineByFixedPoint(Line& line, HoughLineProcessParam& state, const unsigned char* edge, int minLength,
                              int maxGap)
{
    line.x1 = 0;
    line.y1 = 0;
    line.x2 = 0;
    line.y2 = 0;
    state.goodLine = false;
    if (edge == nullptr) {
        return;
    }
    WalkToLastEdgePoint(state, edge, kForward, maxGap, line.x1, line.y1);
    WalkToLastEdgePoint(state, edge, kBackward, maxGap, line.x2, line.y2);
    state.goodLine = std::abs(line.x1 - line.x2) >= minLength || std::abs(line.y1 - line.y2) >= minLength;
}

void UpdateEdgeByFixedPoint(Line& line, const HoughLineProcessParam& state, unsigned char* edge, int* accum,
                            const float* trig)
{
    line.pixelCount = 0;
    line.edgePixelCount = 0;
    if (edge == nullptr || (state.goodLine && (accum == nullptr || trig == nullptr))) {
        return;
    }
    FullVotes votes{accum, trig};
    UpdateEdgeWith(line, state, edge, votes);
}

OdxStatus ReallocateMemory(const Line& line, const HoughLineProcessParam& state, int& capacity, Line*& lines,
                           int& count)
{
    if (!state.goodLine) {
        return OdxStatus::Ok();
    }
    if (count < 0 || (lines == nullptr && capacity > 0)) {
        ODX_LOGE("Invalid segment array: count %d, capacity %d.", count, capacity);
        return OdxStatus::Invalid();
    }
    if (count >= capacity) {
        if (capacity <= 0) {
            ODX_LOGE("allocSizeLine is zero.");
            return OdxStatus::Invalid();
        }
        int copyError = 0;
        if (!DoubleCapacity(lines, capacity, copyError)) {
            return OdxStatus::Invalid();
        }
    }
    // Here count < capacity and capacity > 0, so lines is not null (checked above).
    lines[count++] = line;  // NOLINT(clang-analyzer-core.CallAndMessage)
    return OdxStatus::Ok();
}

}  // namespace norvi
