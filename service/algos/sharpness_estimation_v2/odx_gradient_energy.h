// The gradient energy of a luma plane: the sum over its pixels of the saturated absolute
// horizontal and vertical Scharr responses of the plane blurred by the 3 x 3 Gaussian, with
// OpenCV's default border (reflect-101) for both filters. It is the sum the global sharpness
// takes of cv::GaussianBlur, cv::Scharr and cv::convertScaleAbs, computed in one pass over
// the rows: only three blurred rows exist at a time, kept in buffers that later calls reuse,
// so a frame allocates nothing and writes no image of its own size.
#ifndef ONDRIX_SHARPNESS_ODX_GRADIENT_ENERGY_H
#define ONDRIX_SHARPNESS_ODX_GRADIENT_ENERGY_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace norvi {

class OdxGradientEnergy {
public:
    // The energy of a plane of `width` x `height` bytes whose rows lie `stride` bytes apart
    // (both sides at least 1, the stride at least the width). Every term is a whole number,
    // so the sum is exact.
    uint64_t Sum(const uint8_t* plane, int width, int height, size_t stride);

private:
    // Blurs plane row `row` into the ring slot of that row, with one reflected column on
    // each side.
    void BlurRow(const uint8_t* plane, int row, size_t stride);
    const uint8_t* BlurredRow(int row) const;

    int width_ = 0;
    int height_ = 0;
    // The vertical 1-2-1 sums of the row being blurred, one reflected column on each side.
    std::vector<uint16_t> columnSums_;
    // Three blurred rows, each width + 2 bytes: row r lives in slot r % 3.
    std::vector<uint8_t> blurred_;
};

}  // namespace norvi

#endif
