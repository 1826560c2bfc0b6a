#include "algos/sharpness_estimation_v2/odx_gradient_energy.h"

#include <algorithm>

#include "algos/horizon_detection/tilt_correction/vector_dispatch.h"

namespace norvi {
namespace {

// Reflect-101 index into 0..length-1 for indices one step outside it.
int Reflect(int index, int length)
{
    if (length == 1) {
        return 0;
    }
    if (index < 0) {
        return -index;
    }
    return index >= length ? 2 * length - 2 - index : index;
}

// Vertical 1-2-1 sums of three rows into sums[1..width] (at most 1020, exact in 16 bits).
ONDRIX_VECTOR_CLONES
void ColumnSums(const uint8_t* above, const uint8_t* row, const uint8_t* below, int width, uint16_t* sums)
{
    for (int x = 0; x < width; ++x) {
        sums[x + 1] = static_cast<uint16_t>(above[x] + 2 * row[x] + below[x]);
    }
}

// Horizontal 1-2-1 of the padded column sums, rounded as OpenCV's fixed-point 3 x 3 Gaussian
// of 8-bit images rounds: the weights are 1/16 multiples, so the blur is (sum + 8) >> 4.
ONDRIX_VECTOR_CLONES
void BlurSums(const uint16_t* sums, int width, uint8_t* blurred)
{
    for (int x = 0; x < width; ++x) {
        blurred[x + 1] = static_cast<uint8_t>((sums[x] + 2 * sums[x + 1] + sums[x + 2] + 8) >> 4);
    }
}

// min(|value|, 255) of a response, in 16-bit lanes once vectorised.
inline int16_t SaturatedMagnitude(int16_t value)
{
    const int16_t negated = static_cast<int16_t>(-value);
    const int16_t magnitude = value > negated ? value : negated;
    return magnitude < 255 ? magnitude : static_cast<int16_t>(255);
}

// Pixels whose two saturated magnitudes (at most 510 together) a 16-bit sum holds.
constexpr int kChunkPixels = 128;

// Sum over one row of min(|Gx|, 255) + min(|Gy|, 255), from the three padded blurred rows
// around it. Each response is at most 16 * 255 in magnitude, a chunk's sum at most
// 510 * 128 < 2^16 and a row's at most 510 times the width: each fits its type.
ONDRIX_VECTOR_CLONES
uint32_t RowEnergy(const uint8_t* above, const uint8_t* row, const uint8_t* below, int width)
{
    uint32_t energy = 0;
    for (int start = 0; start < width; start += kChunkPixels) {
        const int end = std::min(width, start + kChunkPixels);
        uint16_t chunk = 0;
        for (int x = start; x < end; ++x) {
            const auto gx = static_cast<int16_t>(3 * (above[x + 2] - above[x]) + 10 * (row[x + 2] - row[x]) +
                                                 3 * (below[x + 2] - below[x]));
            const auto gy = static_cast<int16_t>(3 * (below[x] - above[x]) + 10 * (below[x + 1] - above[x + 1]) +
                                                 3 * (below[x + 2] - above[x + 2]));
            chunk = static_cast<uint16_t>(chunk + SaturatedMagnitude(gx) + SaturatedMagnitude(gy));
        }
        energy += chunk;
    }
    return energy;
}

// Fills the reflected column on each side of a padded row of `width` values.
template <typename T>
void ReflectEnds(T* padded, int width)
{
    padded[0] = padded[1 + Reflect(-1, width)];
    padded[width + 1] = padded[1 + Reflect(width, width)];
}

}  // namespace

template <typename Blur, typename Visit>
bool OdxGradientEnergy::VisitRows(const uint8_t* plane, int width, int height, size_t stride, int y0, int y1, Blur blur,
                                  Visit visit)
{
    if (plane == nullptr || width < 1 || height < 1 || stride < static_cast<size_t>(width) || y0 < 0 || y1 > height ||
        y0 >= y1) {
        return false;
    }
    width_ = width;
    height_ = height;
    const size_t padded = static_cast<size_t>(width) + 2;
    // Grown, never shrunk: a frame of the size seen before allocates nothing.
    columnSums_.resize(std::max(columnSums_.size(), padded));
    blurred_.resize(std::max(blurred_.size(), 3 * padded));
    // The first row and the one above it first (row 1 stands above row 0, reflected, and
    // comes with row 0's turn); then each row's lower neighbour just before its turn, into
    // the slot of the row above its upper neighbour, which no later row reads.
    if (y0 > 0) {
        blur(y0 - 1);
    }
    blur(y0);
    for (int y = y0; y < y1; ++y) {
        if (y + 1 < height) {
            blur(y + 1);
        }
        visit(y, BlurredRow(Reflect(y - 1, height)), BlurredRow(y), BlurredRow(Reflect(y + 1, height)));
    }
    return true;
}

uint64_t OdxGradientEnergy::Sum(const uint8_t* plane, int width, int height, size_t stride)
{
    uint64_t total = 0;
    (void)VisitRows(
        plane, width, height, stride, 0, height, [&](int row) { BlurSpan(plane, row, stride, 0, width); },
        [&](int /*y*/, const uint8_t* above, const uint8_t* row, const uint8_t* below) {
            total += RowEnergy(above, row, below, width);
        });
    return total;
}

std::vector<uint64_t> OdxGradientEnergy::RectSums(const uint8_t* plane, int width, int height, size_t stride,
                                                  const std::vector<Rect>& rects)
{
    return RectSums(plane, width, height, stride, rects, nullptr);
}

std::vector<uint64_t> OdxGradientEnergy::RectSums(const uint8_t* plane, int width, int height, size_t stride,
                                                  const std::vector<Rect>& rects,
                                                  const std::function<void(int)>& afterRow)
{
    std::vector<uint64_t> sums(rects.size(), 0);
    int y0 = height;
    int y1 = 0;
    for (const Rect& rect : rects) {
        if (rect.x < 0 || rect.y < 0 || rect.width < 1 || rect.height < 1 || rect.x + rect.width > width ||
            rect.y + rect.height > height) {
            return sums;
        }
        y0 = std::min(y0, rect.y);
        y1 = std::max(y1, rect.y + rect.height);
    }
    // Each blurred row only where a rectangle's responses read it; a padded blurred row holds
    // pixel x at x + 1, so a rectangle's responses start at its x.
    (void)VisitRows(
        plane, width, height, stride, y0, y1,
        [&](int row) {
            for (const Span& span : BlurSpans(rects, row)) {
                BlurSpan(plane, row, stride, span.begin, span.end);
            }
        },
        [&](int y, const uint8_t* above, const uint8_t* row, const uint8_t* below) {
            for (size_t k = 0; k < rects.size(); ++k) {
                const Rect& rect = rects[k];
                if (y >= rect.y && y < rect.y + rect.height) {
                    sums[k] += RowEnergy(above + rect.x, row + rect.x, below + rect.x, rect.width);
                }
            }
            if (afterRow) {
                afterRow(y);
            }
        });
    return sums;
}

const std::vector<OdxGradientEnergy::Span>& OdxGradientEnergy::BlurSpans(const std::vector<Rect>& rects, int row)
{
    spans_.clear();
    for (const Rect& rect : rects) {
        // The responses of rows rect.y .. rect.y + height - 1 read the blurred rows one above
        // and one below them, one column beyond each side.
        if (row < rect.y - 1 || row > rect.y + rect.height) {
            continue;
        }
        Span span{rect.x - 1, rect.x + rect.width + 1};
        // A column beyond the plane's edge is its reflection, one column inside.
        if (span.begin < 0) {
            span.begin = 0;
            span.end = std::max(span.end, std::min(2, width_));
        }
        if (span.end > width_) {
            span.end = width_;
            span.begin = std::min(span.begin, std::max(width_ - 2, 0));
        }
        spans_.push_back(span);
    }
    std::sort(spans_.begin(), spans_.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    // Overlapping spans, and spans a few columns apart, are blurred as one.
    constexpr int kJoinedGap = 16;
    size_t joined = 0;
    for (size_t i = 1; i < spans_.size(); ++i) {
        if (spans_[i].begin <= spans_[joined].end + kJoinedGap) {
            spans_[joined].end = std::max(spans_[joined].end, spans_[i].end);
        } else {
            spans_[++joined] = spans_[i];
        }
    }
    spans_.resize(spans_.empty() ? 0 : joined + 1);
    return spans_;
}

void OdxGradientEnergy::BlurSpan(const uint8_t* plane, int row, size_t stride, int x0, int x1)
{
    const auto rowOf = [&](int index) { return plane + static_cast<size_t>(Reflect(index, height_)) * stride; };
    // Columns x0 - 1 .. x1 of the vertical sums, inside the plane; the reflected ones beside
    // it are copies.
    const int s0 = std::max(x0 - 1, 0);
    const int s1 = std::min(x1 + 1, width_);
    uint16_t* sums = columnSums_.data();
    ColumnSums(rowOf(row - 1) + s0, rowOf(row) + s0, rowOf(row + 1) + s0, s1 - s0, sums + s0);
    uint8_t* blurred = blurred_.data() + static_cast<size_t>(row % 3) * (static_cast<size_t>(width_) + 2);
    if (x0 == 0) {
        sums[0] = sums[1 + Reflect(-1, width_)];
    }
    if (x1 == width_) {
        sums[width_ + 1] = sums[1 + Reflect(width_, width_)];
    }
    BlurSums(sums + x0, x1 - x0, blurred + x0);
    if (x0 == 0) {
        blurred[0] = blurred[1 + Reflect(-1, width_)];
    }
    if (x1 == width_) {
        blurred[width_ + 1] = blurred[1 + Reflect(width_, width_)];
    }
}

const uint8_t* OdxGradientEnergy::BlurredRow(int row) const
{
    return blurred_.data() + static_cast<size_t>(row % 3) * (static_cast<size_t>(width_) + 2);
}

}  // namespace norvi
