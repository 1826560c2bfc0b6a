// The gradient energy of a luma plane: the sum over its pixels of the saturated absolute
// horizontal and vertical Scharr responses of the plane blurred by the 3 x 3 Gaussian, with
// OpenCV's default border (reflect-101) for both filters. It is the sum the global sharpness
// takes of cv::GaussianBlur, cv::Scharr and cv::convertScaleAbs, computed in one pass over
// the rows: only three blurred rows exist at a time, kept in buffers that later calls reuse,
// so a frame allocates nothing and writes no image of its own size. The same sums over
// rectangles of a plane serve the local measures, which read the responses of a few patches.
#ifndef ONDRIX_SHARPNESS_ODX_GRADIENT_ENERGY_H
#define ONDRIX_SHARPNESS_ODX_GRADIENT_ENERGY_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace norvi {

class OdxGradientEnergy {
public:
    // The energy of a plane of `width` x `height` bytes whose rows lie `stride` bytes apart
    // (both sides at least 1, the stride at least the width). Every term is a whole number,
    // so the sum is exact.
    uint64_t Sum(const uint8_t* plane, int width, int height, size_t stride);

    struct Rect {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };
    // The energy of the pixels of each rectangle (each non-empty and inside the plane), of
    // the whole plane's blur and responses; only the pixels the rectangles' responses read
    // (one row and one column around each) are blurred.
    std::vector<uint64_t> RectSums(const uint8_t* plane, int width, int height, size_t stride,
                                   const std::vector<Rect>& rects);
    // The same, calling afterRow(y) once each row y of the rectangles has been summed: the
    // plane's rows y - 1 .. y + 2 have just been read, so a measure of its own over them finds
    // them in the cache.
    std::vector<uint64_t> RectSums(const uint8_t* plane, int width, int height, size_t stride,
                                   const std::vector<Rect>& rects, const std::function<void(int)>& afterRow);

private:
    // Columns begin .. end - 1 of a row.
    struct Span {
        int begin;
        int end;
    };
    // Calls blur(row) for each row before any visit reads it, and visit(y, above, row, below)
    // for rows y0 .. y1 - 1 with the padded blurred rows around each (reflected at the
    // plane's top and bottom); false for a plane it cannot read.
    template <typename Blur, typename Visit>
    bool VisitRows(const uint8_t* plane, int width, int height, size_t stride, int y0, int y1, Blur blur, Visit visit);
    // The columns of blurred row `row` that the responses of the rectangles read, in order
    // and disjoint (a column beyond the plane stands for its reflection inside it).
    const std::vector<Span>& BlurSpans(const std::vector<Rect>& rects, int row);
    // Blurs columns x0 .. x1 - 1 of plane row `row` into the ring slot of that row, and the
    // reflected column beside a span that meets the plane's edge.
    void BlurSpan(const uint8_t* plane, int row, size_t stride, int x0, int x1);
    const uint8_t* BlurredRow(int row) const;

    int width_ = 0;
    int height_ = 0;
    // The vertical 1-2-1 sums of the row being blurred, one reflected column on each side.
    std::vector<uint16_t> columnSums_;
    // Three blurred rows, each width + 2 bytes: row r lives in slot r % 3.
    std::vector<uint8_t> blurred_;
    std::vector<Span> spans_;
};

}  // namespace norvi

#endif
