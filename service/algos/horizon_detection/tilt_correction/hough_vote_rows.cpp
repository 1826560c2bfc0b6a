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

// One vote at each index; returns the largest count reached. Four running maxima keep the
// comparisons off the path of the loads, so the votes of all rows go through the cache at
// once.
template <typename Count>
Count AddVotes(Count* cells, const int* indices, int count)
{
    constexpr int kChains = 4;
    Count largest[kChains];
    std::fill(largest, largest + kChains, std::numeric_limits<Count>::min());
    int i = 0;
    for (; i + kChains <= count; i += kChains) {
        for (int j = 0; j < kChains; ++j) {
            Count& cell = cells[indices[i + j]];
            cell = static_cast<Count>(cell + 1);
            largest[j] = std::max(largest[j], cell);
        }
    }
    for (; i < count; ++i) {
        Count& cell = cells[indices[i]];
        cell = static_cast<Count>(cell + 1);
        largest[0] = std::max(largest[0], cell);
    }
    return *std::max_element(largest, largest + kChains);
}

// Position of the first of the indexed cells that holds `count`, which one of them holds.
template <typename Count>
int FirstHolding(const Count* cells, const int* indices, int count)
{
    int i = 0;
    while (cells[indices[i]] != count) {
        ++i;
    }
    return i;
}

template <typename Count>
ScratchBuffer<Count>& CellScratch()
{
    thread_local ScratchBuffer<Count> scratch;
    return scratch;
}

}  // namespace

template <typename Count>
HoughVoteRows<Count>::~HoughVoteRows()
{
    CellScratch<Count>().Trim();
}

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
void HoughVoteRows<Count>::RowsOfBlock(int first, int count, float fx, float fy, int* indices) const
{
    RowCells(cosines_.get() + first, sines_.get() + first, rowOffsets_.get() + first, count, fx, fy, indices);
}

template <typename Count>
void HoughVoteRows<Count>::Cast(const HoughLineProcessParam& state, int threshold, int& maxVal, int& maxAngle)
{
    int indices[kHoughAngleBlock];
    const float fx = static_cast<float>(state.seedX);
    const float fy = static_cast<float>(state.seedY);
    // The block of rows where the best count was last raised: the first that holds the largest.
    int bestBlock = -1;
    for (int first = 0; first < numAngle_; first += kHoughAngleBlock) {
        const int count = std::min(kHoughAngleBlock, numAngle_ - first);
        RowsOfBlock(first, count, fx, fy, indices);
        const int largest = AddVotes(cells_, indices, count);
        if (largest > maxVal) {
            maxVal = largest;
            bestBlock = first;
        }
    }
    if (bestBlock < 0 || maxVal < threshold) {
        return;
    }
    // The votes of this seed are in: the cells hold the counts they reached.
    RowsOfBlock(bestBlock, std::min(kHoughAngleBlock, numAngle_ - bestBlock), fx, fy, indices);
    maxAngle = bestBlock + FirstHolding(cells_, indices, maxVal);
}

template <typename Count>
void HoughVoteRows<Count>::Withdraw(const HoughLineProcessParam& /*state*/, int x, int y)
{
    int indices[kHoughAngleBlock];
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    for (int first = 0; first < numAngle_; first += kHoughAngleBlock) {
        const int count = std::min(kHoughAngleBlock, numAngle_ - first);
        RowsOfBlock(first, count, fx, fy, indices);
        for (int i = 0; i < count; ++i) {
            Count& cell = cells_[indices[i]];
            cell = static_cast<Count>(cell - 1);
        }
    }
}

template class HoughVoteRows<int16_t>;
template class HoughVoteRows<int32_t>;

}  // namespace norvi
