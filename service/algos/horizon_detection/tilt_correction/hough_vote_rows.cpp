#include "algos/horizon_detection/tilt_correction/hough_vote_rows.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "algos/horizon_detection/tilt_correction/scratch_buffer.h"
#include "algos/horizon_detection/tilt_correction/vector_dispatch.h"

namespace norvi {
namespace {

// The distance cell of (x, y) in a row, before the centre is added: the distance in single
// precision rounded through double, half up.
inline int RoundedDistance(float cosine, float sine, float fx, float fy)
{
    const float distance = cosine * fx + sine * fy;
    return static_cast<int>(static_cast<double>(distance) + 0.5);
}

// Index into the cells of the votes of (fx, fy) in `count` rows. Runs across rows, so it
// vectorises; every lane rounds as RoundedDistance does.
ONDRIX_VECTOR_CLONES
void RowCells(const float* cosines, const float* sines, const int* rowOffsets, int count, float fx, float fy,
              int* indices)
{
    for (int i = 0; i < count; ++i) {
        const float distance = cosines[i] * fx + sines[i] * fy;
        indices[i] = static_cast<int>(static_cast<double>(distance) + 0.5) + rowOffsets[i];
    }
}

// A count and the position of its row in a block in one number: the larger count wins, and of
// equal counts the earlier row. Wide enough for any count and kHoughAngleBlock rows.
template <typename Count>
using RankedCount = typename std::conditional<sizeof(Count) == sizeof(int16_t), int32_t, int64_t>::type;

constexpr int kRankPositions = 256;
static_assert(kHoughAngleBlock <= kRankPositions, "a row's position in its block fits the rank");

template <typename Count>
inline RankedCount<Count> Ranked(Count count, int position)
{
    return static_cast<RankedCount<Count>>(count) * kRankPositions + (kRankPositions - 1 - position);
}

// One vote at each index; returns the best of the counts reached, ranked with its row. Four
// running maxima keep the comparisons off the path of the loads, so the votes of all rows go
// through the cache at once, one store each.
template <typename Count>
RankedCount<Count> AddVotes(Count* cells, const int* indices, int count)
{
    constexpr int kChains = 4;
    RankedCount<Count> best[kChains];
    std::fill(best, best + kChains, std::numeric_limits<RankedCount<Count>>::min());
    int i = 0;
    for (; i + kChains <= count; i += kChains) {
        for (int j = 0; j < kChains; ++j) {
            Count& cell = cells[indices[i + j]];
            cell = static_cast<Count>(cell + 1);
            best[j] = std::max(best[j], Ranked(cell, i + j));
        }
    }
    for (; i < count; ++i) {
        Count& cell = cells[indices[i]];
        cell = static_cast<Count>(cell + 1);
        best[0] = std::max(best[0], Ranked(cell, i));
    }
    return *std::max_element(best, best + kChains);
}

// Raises maxVal / maxAngle to the best of a block whose first row is `first`, when it is larger.
template <typename Count>
void KeepBest(RankedCount<Count> best, int first, int& maxVal, int& maxAngle)
{
    const int position = kRankPositions - 1 - static_cast<int>(best & (kRankPositions - 1));
    const RankedCount<Count> count = (best - (best & (kRankPositions - 1))) / kRankPositions;
    if (count > maxVal) {
        maxVal = static_cast<int>(count);
        maxAngle = first + position;
    }
}

template <typename Count>
ScratchBuffer<Count>& CellScratch()
{
    thread_local ScratchBuffer<Count> scratch;
    return scratch;
}

}  // namespace

template <typename Count>
bool HoughVoteRows<Count>::Init(const float* trig, int numAngle, int numRho, BaseImageSize size)
{
    const size_t angles = static_cast<size_t>(numAngle);
    cosines_.reset(new (std::nothrow) float[angles]);
    sines_.reset(new (std::nothrow) float[angles]);
    rowOffsets_.reset(new (std::nothrow) int[angles]);
    if (cosines_ == nullptr || sines_ == nullptr || rowOffsets_ == nullptr) {
        return false;
    }
    const int centre = (numRho - 1) / 2;
    const float right = static_cast<float>(size.width - 1);
    const float bottom = static_cast<float>(size.height - 1);
    size_t cells = 0;
    for (size_t n = 0; n < angles; ++n) {
        const float cosine = trig[2 * n];
        const float sine = trig[2 * n + 1];
        const int corners[4] = {RoundedDistance(cosine, sine, 0.0f, 0.0f), RoundedDistance(cosine, sine, right, 0.0f),
                                RoundedDistance(cosine, sine, 0.0f, bottom),
                                RoundedDistance(cosine, sine, right, bottom)};
        const int lowest = *std::min_element(corners, corners + 4);
        const int highest = *std::max_element(corners, corners + 4);
        if (lowest + centre < 0 || highest + centre >= numRho) {
            return false;
        }
        cosines_[n] = cosine;
        sines_[n] = sine;
        rowOffsets_[n] = static_cast<int>(cells) - lowest;
        cells += static_cast<size_t>(highest - lowest + 1);
    }
    cells_ = CellScratch<Count>().Get(cells);
    if (cells_ == nullptr) {
        return false;
    }
    std::memset(cells_, 0, cells * sizeof(Count));
    numAngle_ = numAngle;
    return true;
}

template <typename Count>
void HoughVoteRows<Count>::Cast(const HoughLineProcessParam& state, int& maxVal, int& maxAngle)
{
    int indices[kHoughAngleBlock];
    const float fx = static_cast<float>(state.seedX);
    const float fy = static_cast<float>(state.seedY);
    for (int first = 0; first < numAngle_; first += kHoughAngleBlock) {
        const int count = std::min(kHoughAngleBlock, numAngle_ - first);
        RowCells(cosines_.get() + first, sines_.get() + first, rowOffsets_.get() + first, count, fx, fy, indices);
        KeepBest<Count>(AddVotes(cells_, indices, count), first, maxVal, maxAngle);
    }
}

template <typename Count>
void HoughVoteRows<Count>::Withdraw(const HoughLineProcessParam& /*state*/, int x, int y)
{
    int indices[kHoughAngleBlock];
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    for (int first = 0; first < numAngle_; first += kHoughAngleBlock) {
        const int count = std::min(kHoughAngleBlock, numAngle_ - first);
        RowCells(cosines_.get() + first, sines_.get() + first, rowOffsets_.get() + first, count, fx, fy, indices);
        for (int i = 0; i < count; ++i) {
            Count& cell = cells_[indices[i]];
            cell = static_cast<Count>(cell - 1);
        }
    }
}

template class HoughVoteRows<int16_t>;
template class HoughVoteRows<int32_t>;

}  // namespace norvi
