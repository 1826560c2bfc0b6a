// Vote accumulator of the Hough transform that keeps, in every angle row, only the distance
// cells a point of the map can reach. A point's cell never falls as x or y grows along a
// nonnegative cosine or sine (and never rises along a negative one): every rounding on the way
// is monotonic, so the four corners of the map bound each row. The rows of a 500 x 375 map keep
// about a third of the full accumulator's cells, and with 16-bit counts they fit the
// processor's second-level cache. Cells, offsets and maxima are those of the full accumulator.
#ifndef ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_HOUGH_VOTE_ROWS_H
#define ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_HOUGH_VOTE_ROWS_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "algos/horizon_detection/tilt_correction/hough_lines.h"

namespace norvi {

// Angle rows whose cells are found together.
constexpr int kHoughAngleBlock = 256;

// Count is int16_t where no cell's count can pass 32767 (a cell gains and loses each point at
// most once), int32_t otherwise.
template <typename Count>
class HoughVoteRows {
public:
    HoughVoteRows() = default;
    HoughVoteRows(const HoughVoteRows&) = delete;
    HoughVoteRows& operator=(const HoughVoteRows&) = delete;
    // Hands the cells back to the system when they are more than a thread keeps.
    ~HoughVoteRows();

    // `trig` holds numAngle pairs (cos / rho, sin / rho). False when a corner's vote falls
    // outside the numRho cells of its row (the full accumulator skips such votes; it is then
    // the one to use) or when memory cannot be had. The cells are zeroed; the thread keeps
    // them for its next run unless they are many.
    bool Init(const float* trig, int numAngle, int numRho, BaseImageSize size);

    // Adds one vote of the seed to every row and raises maxVal as a row-by-row search that
    // takes a count only when it exceeds the best does. maxAngle is that search's too when
    // maxVal reaches `threshold`; below it, where no segment is followed, it is left alone.
    void Cast(const HoughLineProcessParam& state, int threshold, int& maxVal, int& maxAngle);

    // Takes back one vote of (x, y) from every row.
    void Withdraw(const HoughLineProcessParam& state, int x, int y);

private:
    // Indices into cells_ of the cells of (fx, fy) in `count` rows from `first` on.
    void RowsOfBlock(int first, int count, float fx, float fy, int* indices) const;

    std::unique_ptr<float[]> cosines_;
    std::unique_ptr<float[]> sines_;
    // Index into cells_ of the cell at rounded distance 0 (before the centre is added) of each row.
    std::unique_ptr<int[]> rowOffsets_;
    Count* cells_ = nullptr;
    int numAngle_ = 0;
};

}  // namespace norvi

#endif
