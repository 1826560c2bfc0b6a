/*
 * Takes a colour photo down to grey, thumbnail, edge map and line segments with scalar loops,
 * keeping the order and precision of each floating-point step because both are part of the result.
 * Thumbnail chains Grey and Reduction; CannyMap chains Gradients, Thresholds and ThinAndTrace;
 * HoughLines consumes an edge map in which 255 marks an edge. Images are row-major buffers whose
 * length the caller must match to the given width and height, since nothing here checks it. No
 * state outlives a call: the functions communicate through the buffers passed to them.
 */
#include "straightforward.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace norvi {
namespace straightforward {
namespace {

// Repeats the end samples for positions outside 0..length - 1. The length must be at least 1; for
// 0 the result would be -1.
int Clamp(int value, int length)
{
    return value < 0 ? 0 : (value >= length ? length - 1 : value);
}

// Limits before converting, because a float outside the target range has no defined conversion.
// The fraction is dropped, not rounded: 254.9 gives 254.
unsigned char ToByte(float value)
{
    return static_cast<unsigned char>(static_cast<int>(value > 255 ? 255 : (value < 0 ? 0 : value)));
}

// One 1-D pass: out(j) = sum over p of kernel[p] * line(clamp(j - half + p)), along rows
// (alongRows) or down columns.
std::vector<float> Pass(const std::vector<float>& in, BaseImageSize size, const std::vector<float>& kernel,
                        bool alongRows)
{
    const int length = static_cast<int>(kernel.size());
    // An even kernel has no middle tap, so its window reaches one sample further forward: length
    // 16 gives half 7 and covers j - 7 to j + 8.
    const int half = (length - 1) / 2;
    std::vector<float> out(in.size());
    for (int r = 0; r < size.height; ++r) {
        for (int c = 0; c < size.width; ++c) {
            float sum = 0.0f;
            for (int p = 0; p < length; ++p) {
                const int rr = alongRows ? r : Clamp(r - half + p, size.height);
                const int cc = alongRows ? Clamp(c - half + p, size.width) : c;
                // Single-precision addition depends on order, so summing the taps in another order
                // or in double could change the last bits.
                sum += kernel[static_cast<size_t>(p)] * in[static_cast<size_t>(rr) * size.width + cc];
            }
            out[static_cast<size_t>(r) * size.width + c] = sum;
        }
    }
    return out;
}

// A candidate line in 16.16 fixed point: one coordinate steps by whole pixels (x when
// xWhole), the other carries 16 fraction bits; the arithmetic wraps as 32-bit registers do.
struct FixedLine {
    uint32_t x;
    uint32_t y;
    // The steps are signed values stored modulo 2^32, so -1 is 0xFFFFFFFF and adding it moves back
    // by one.
    uint32_t dx;
    uint32_t dy;
    bool xWhole;
};

// Computes the position from the start point instead of accumulating steps. On false, col and row
// keep their previous values.
bool PixelAt(const FixedLine& line, int steps, int direction, BaseImageSize size, int& col, int& row)
{
    // For direction -1 the count wraps to 2^32 - steps, and the wrapped products below then
    // subtract the steps.
    const uint32_t count = static_cast<uint32_t>(steps) * static_cast<uint32_t>(direction);
    const uint32_t x = line.x + count * line.dx;
    const uint32_t y = line.y + count * line.dy;
    const uint32_t c = line.xWhole ? x : x >> 16;
    const uint32_t r = line.xWhole ? y >> 16 : y;
    // One unsigned comparison covers both borders: a whole coordinate of -1 becomes 4294967295,
    // and a fixed-point -0.5 shifts down to 65535, both beyond the image size for images narrower
    // and lower than that.
    if (c >= static_cast<uint32_t>(size.width) || r >= static_cast<uint32_t>(size.height)) {
        return false;
    }
    col = static_cast<int>(c);
    row = static_cast<int>(r);
    return true;
}

// The sum is formed in double, then cut toward zero: 2.5 gives 3, while -2.7 becomes -2.2 and
// gives -2.
int RoundHalfUp(float value)
{
    return static_cast<int>(static_cast<double>(value) + 0.5);
}

}  // namespace

Bytes Grey(const Bytes& bgr)
{
    Bytes grey(bgr.size() / 3);
    for (size_t i = 0; i < grey.size(); ++i) {
        // The bytes are stored blue, green, red. For 10, 20, 30 the sum is 8.97 + 11.74 + 1.14 =
        // 21.85, stored as 21.
        const double sum = bgr[3 * i + 2] * 0.299 + bgr[3 * i + 1] * 0.587 + bgr[3 * i] * 0.114;
        grey[i] = static_cast<unsigned char>(static_cast<int>(sum));
    }
    return grey;
}

Bytes Reduction(const Bytes& grey, int width, int height)
{
    static const int kHalfTaps[16] = {-15, -117, -275, -441, -567, -605, -507, -225,
                                      317, 1263, 2505, 3899, 5301, 6567, 7553, 8115};
    float taps[32];
    for (int k = 0; k < 32; ++k) {
        // The second half mirrors the first: k = 16 reads entry 15 and k = 31 reads entry 0. The
        // sixteen entries add up to 32768, so all 32 taps sum to 1 and the filter has unit gain.
        taps[k] = static_cast<float>(kHalfTaps[k < 16 ? k : 31 - k]) / 65536.0f;
    }
    // Only full blocks produce output. A width of 100 gives 12 columns; the last four input
    // columns have no output of their own but still fall under the taps of the last one.
    const int w8 = width / 8;
    const int h8 = height / 8;
    Bytes rows(static_cast<size_t>(w8) * height);
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < w8; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 32; ++k) {
                // Output c reads samples 8c - 12 to 8c + 19, which is its own block plus 12 on
                // either side. For c = 0 the first twelve reads all repeat column 0.
                sum += taps[k] * static_cast<float>(grey[static_cast<size_t>(r) * width + Clamp(8 * c - 12 + k, width)]);
            }
            // The negative taps can push the sum outside 0..255 near sharp edges, hence the
            // limiting. The column pass works on these bytes, so keeping floats here would change
            // its result.
            rows[static_cast<size_t>(r) * w8 + c] = ToByte(sum);
        }
    }
    Bytes result(static_cast<size_t>(w8) * h8);
    for (int r = 0; r < h8; ++r) {
        for (int c = 0; c < w8; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 32; ++k) {
                // The limit is the full input height, not h8, because this pass reads rows that
                // are not yet reduced vertically.
                sum += taps[k] * static_cast<float>(rows[static_cast<size_t>(Clamp(8 * r - 12 + k, height)) * w8 + c]);
            }
            result[static_cast<size_t>(r) * w8 + c] = ToByte(sum);
        }
    }
    return result;
}

Bytes Thumbnail(const Bytes& bgr, int width, int height)
{
    return Reduction(Grey(bgr), width, height);
}

void Gradients(const Bytes& image, BaseImageSize size, float sigma, std::vector<float>& gx, std::vector<float>& gy)
{
    // Sigma must be positive: 1.4 gives 16 taps, while 0 would give none and the end differences
    // below would read outside the kernel.
    const int length = static_cast<int>(std::ceil(sigma) * 8);
    std::vector<float> gauss(static_cast<size_t>(length));
    MakeGauss(sigma, gauss.data(), length);
    std::vector<float> deriv(static_cast<size_t>(length));
    // The ends have a neighbour on one side only, so they use a plain difference; the inner taps
    // use half the difference of both neighbours.
    deriv[0] = gauss[1] - gauss[0];
    deriv[static_cast<size_t>(length - 1)] = gauss[static_cast<size_t>(length - 1)] - gauss[static_cast<size_t>(length - 2)];
    for (int i = 1; i < length - 1; ++i) {
        deriv[static_cast<size_t>(i)] = 0.5f * (gauss[static_cast<size_t>(i + 1)] - gauss[static_cast<size_t>(i - 1)]);
    }
    float positive = 0.0f;
    float negative = 0.0f;
    for (float d : deriv) {
        (d > 0.0f ? positive : negative) += d;
    }
    negative = std::fabs(negative);
    // The positive taps are scaled to sum to 1 and the negative ones to -1. If either sum is
    // almost zero the kernel stays unscaled, which avoids dividing by it.
    if (std::fabs(positive) > 1e-6f && std::fabs(negative) > 1e-6f) {
        for (float& d : deriv) {
            d /= d > 0.0f ? positive : negative;
        }
    }
    // Pass multiplies taps and samples in the same direction; reversing the kernels turns that
    // into a convolution. It must follow the derivation of deriv, whose sign depends on the tap
    // order.
    std::reverse(gauss.begin(), gauss.end());
    std::reverse(deriv.begin(), deriv.end());
    const std::vector<float> pixels(image.begin(), image.end());
    // Each gradient is smoothed across its own direction first, then differentiated along it.
    gx = Pass(Pass(pixels, size, gauss, false), size, deriv, true);
    gy = Pass(Pass(pixels, size, gauss, true), size, deriv, false);
}

void Thin(Bytes& edge, const std::vector<float>& magnitude, BaseImageSize size, const std::vector<float>& gx,
          const std::vector<float>& gy)
{
    const int w = size.width;
    for (int r = 1; r < size.height - 1; ++r) {
        for (int c = 1; c < w - 1; ++c) {
            const size_t i = static_cast<size_t>(r) * w + c;
            const float m = magnitude[i];
            auto at = [&](int dr, int dc) { return magnitude[static_cast<size_t>(r + dr) * w + (c + dc)]; };
            bool maximum = false;
            // Besides dropping flat spots, this keeps the divisions below away from 0 / 0, as long
            // as the magnitude comes from the same gx and gy.
            if (m > 1.1920929e-7f) {
                const float absX = std::fabs(gx[i]);
                const float absY = std::fabs(gy[i]);
                // A zero component also counts as differing, which is harmless to the choice: t is
                // then 0 and the diagonal neighbour has no weight.
                const bool differ = gx[i] * gy[i] <= 0.0f;
                float a = 0.0f;
                float b = 0.0f;
                // Compares against magnitudes interpolated on both sides along the gradient. For
                // gx = 1 and gy = 2, t is 0.5, so a averages the upper-left and upper neighbours
                // and b the lower-right and lower ones.
                if (absY > absX) {
                    const float t = absX / absY;
                    a = t * (differ ? at(-1, 1) : at(-1, -1)) + (1.0f - t) * at(-1, 0);
                    b = t * (differ ? at(1, -1) : at(1, 1)) + (1.0f - t) * at(1, 0);
                } else {
                    const float t = absY / absX;
                    a = t * (differ ? at(-1, 1) : at(1, 1)) + (1.0f - t) * at(0, 1);
                    b = t * (differ ? at(1, -1) : at(-1, -1)) + (1.0f - t) * at(0, -1);
                }
                // Equality passes on both sides, so neighbours on a plateau of equal magnitude can
                // all stay candidates.
                maximum = m >= a && m >= b;
            }
            edge[i] = maximum ? 128 : 0;
        }
    }
}

CannyRatio Thresholds(const std::vector<float>& magnitude, float highRatio, float lowRatio)
{
    // A positive start keeps the division below from having a zero divisor when every magnitude is
    // 0.
    float maxValue = 1.1754944e-38f;
    for (float m : magnitude) {
        maxValue = std::max(maxValue, m);
    }
    int histogram[64] = {};
    const float binScale = 63.0f / maxValue;
    for (float m : magnitude) {
        const float bin = std::floor(binScale * m + 0.5f);
        // For all-zero magnitudes binScale overflows to infinity and bin becomes NaN; both tests
        // then fail and the pixel stays in bin 0.
        int index = 0;
        if (bin > 63.0f) {
            index = 63;
        } else if (bin >= 0.0f) {
            index = static_cast<int>(bin);
        }
        ++histogram[index];
    }
    const float highCount = static_cast<float>(magnitude.size()) * highRatio;
    const int target = static_cast<int>(static_cast<double>(highCount) + 0.5);
    // Used when no bin reaches the target, as with a ratio above 1: 65/64 puts the high threshold
    // above the maximum, so no pixel is strong. Otherwise bin i gives (i + 1)/64; stopping at bin
    // 15 sets a quarter of the maximum.
    float factor = 65.0f * 0.015625f;
    int cumulative = 0;
    for (int i = 0; i < 64; ++i) {
        cumulative += histogram[i];
        if (cumulative >= target) {
            factor = static_cast<float>(i + 1) * 0.015625f;
            break;
        }
    }
    const float high = maxValue * factor;
    return CannyRatio{high, high * lowRatio};
}

void ThinAndTrace(Bytes& edge, const std::vector<float>& magnitude, BaseImageSize size, const std::vector<float>& gx,
                  const std::vector<float>& gy, CannyRatio thresholds)
{
    const size_t width = static_cast<size_t>(size.width);
    // Thin does not write the border, so it is cleared here; stale values there could otherwise
    // pass for candidates.
    for (size_t i = 0; i < edge.size(); ++i) {
        const size_t row = i / width;
        const size_t col = i % width;
        if (row == 0 || col == 0 || row + 1 == static_cast<size_t>(size.height) || col + 1 == width) {
            edge[i] = kCannyNoEdge;
        }
    }
    Thin(edge, magnitude, size, gx, gy);
    const int maxCount = static_cast<int>(edge.size() / 8);
    for (int row = 0; row < size.height; ++row) {
        for (int col = 0; col < size.width; ++col) {
            const size_t index = static_cast<size_t>(row) * width + static_cast<size_t>(col);
            // A pixel that an earlier trace has already turned into an edge no longer matches, so
            // it starts no second trace.
            if (edge[index] == kCannyCandidate && magnitude[index] >= thresholds.high) {
                edge[index] = kCannyEdge;
                CannyTraceParam param{thresholds.low, 0, maxCount};
                TraceEdge(CannyCoordinate{row, col}, edge.data(), magnitude.data(), size, param);
            }
        }
    }
    // Candidates that no trace reached are still marked at this point and must go.
    for (unsigned char& pixel : edge) {
        if (pixel != kCannyEdge) {
            pixel = kCannyNoEdge;
        }
    }
}

Bytes CannyMap(const Bytes& image, BaseImageSize size, float sigma, CannyRatio ratio)
{
    Bytes edges(image.size(), 0);
    // A single-valued image has no edges. An empty one also returns here, without image[0] being
    // read, because the predicate is never called.
    if (std::all_of(image.begin(), image.end(), [&](unsigned char v) { return v == image[0]; })) {
        return edges;
    }
    std::vector<float> gx;
    std::vector<float> gy;
    Gradients(image, size, sigma, gx, gy);
    std::vector<float> magnitude(image.size());
    for (size_t i = 0; i < image.size(); ++i) {
        magnitude[i] = std::sqrt(gx[i] * gx[i] + gy[i] * gy[i]);
    }
    // Sorting the pair makes the order of the two ratios irrelevant; the low threshold is then a
    // fraction of the high one.
    const CannyRatio thresholds =
        Thresholds(magnitude, std::max(ratio.high, ratio.low), std::min(ratio.high, ratio.low));
    ThinAndTrace(edges, magnitude, size, gx, gy, thresholds);
    return edges;
}

std::vector<float> TrigTable(float rho, float theta, int numAngle)
{
    std::vector<float> trig(static_cast<size_t>(numAngle) * 2);
    // The reciprocal is rounded to single precision before widening; dividing in double would give
    // slightly different table entries.
    const double inverseRho = static_cast<double>(1.0f / rho);
    for (int n = 0; n < numAngle; ++n) {
        trig[2 * n] = static_cast<float>(std::cos(static_cast<double>(theta) * n) * inverseRho);
        trig[2 * n + 1] = static_cast<float>(std::sin(static_cast<double>(theta) * n) * inverseRho);
    }
    return trig;
}

// The offset moves negative distances into the lower half of the row. With 301 cells, a distance
// of 20.3 lands in cell 20 + 150 = 170. Voting and withdrawal both go through here, so they
// address the same cells.
int RhoIndex(const float* trig, int n, int x, int y, int numRho)
{
    const float distance = trig[2 * n] * static_cast<float>(x) + trig[2 * n + 1] * static_cast<float>(y);
    return static_cast<int>(static_cast<double>(distance) + 0.5) + (numRho - 1) / 2;
}

int SeedVotes(std::vector<int>& accum, const float* trig, int numAngle, int numRho, Point seed, int& best,
              int& bestAngle)
{
    int outside = 0;
    for (int n = 0; n < numAngle; ++n) {
        const int r = RhoIndex(trig, n, seed.x, seed.y, numRho);
        if (r < 0 || r >= numRho) {
            ++outside;
            continue;
        }
        int& cell = accum[static_cast<size_t>(n) * numRho + r];
        // Testing before the increment makes the first row win a tie: with counts 4, 3, 4 and best
        // 1, row 0 sets best to 5 and row 2 then fails.
        if (cell >= best) {
            best = cell + 1;
            bestAngle = n;
        }
        ++cell;
    }
    return outside;
}

std::vector<Line> HoughLines(Bytes& edge, BaseImageSize size, const float* params)
{
    const float rho = params[kHoughRho];
    const float theta = params[kHoughTheta];
    const int numAngle = RoundHalfUp(3.1415927f / theta);
    // Distances of either sign must fit: 100 by 50 pixels with rho 1 gives 301 cells per row.
    const int numRho = RoundHalfUp(static_cast<float>(2 * (size.width + size.height) + 1) / rho);
    const int threshold = static_cast<int>(params[kHoughThreshold]);
    const int minLength = static_cast<int>(params[kHoughMinLineLength]);
    const int maxGap = static_cast<int>(params[kHoughMaxLineGap]);
    const std::vector<float> trig = TrigTable(rho, theta, numAngle);
    std::vector<int> accum(static_cast<size_t>(numAngle) * numRho, 0);
    // Cell of (x, y) in row n, or null when the rounding puts it outside the row.
    auto cellOf = [&](int n, int x, int y) -> int* {
        const int r = RhoIndex(trig.data(), n, x, y, numRho);
        return r >= 0 && r < numRho ? &accum[static_cast<size_t>(n) * numRho + r] : nullptr;
    };
    auto pixel = [&](int col, int row) -> unsigned char& { return edge[static_cast<size_t>(row) * size.width + col]; };

    std::vector<Point> points;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            if (pixel(x, y) == 255) {
                points.push_back(Point{x, y});
            }
        }
    }
    std::vector<Line> lines;
    // The fixed start value makes the draws, and so the order and choice of lines, repeat on every
    // run.
    uint64_t random = 0xFFFFFFFFu;
    for (size_t remaining = points.size(); remaining > 0; --remaining) {
        // Multiply-with-carry: the low 32 bits are the current draw, the high 32 bits the carry
        // added to the next product.
        random = (random & 0xFFFFFFFFu) * 4164903690u + (random >> 32);
        const size_t pick = static_cast<uint32_t>(random) % remaining;
        const Point seed = points[pick];
        // Filling the hole with the last remaining point draws each point once without shifting
        // the list.
        points[pick] = points[remaining - 1];
        // The point was erased by an earlier walk, so it casts no votes.
        if (pixel(seed.x, seed.y) == 0) {
            continue;
        }
        int best = 1;
        int bestAngle = 0;
        SeedVotes(accum, trig.data(), numAngle, numRho, seed, best, bestAngle);
        if (best < threshold) {
            continue;
        }
        const float cosine = trig[2 * bestAngle];
        const float sine = trig[2 * bestAngle + 1];
        FixedLine line{};
        // The axis along which the line runs faster takes the whole steps, so no position on it is
        // skipped. The table's scale by rho cancels in the quotient. Cosine -0.6 and sine 0.8 give
        // a dy of about 49152, or 0.75 rows per column; the added 32768 is half a pixel, so the
        // shift rounds to the nearest row.
        if (std::fabs(sine) > std::fabs(cosine)) {
            if (seed.y < 1) {
                continue;
            }
            line = FixedLine{static_cast<uint32_t>(seed.x), static_cast<uint32_t>(seed.y) * 65536u + 32768u, 1u,
                             static_cast<uint32_t>(RoundHalfUp(cosine * -65536.0f / sine)), true};
        } else {
            if (seed.x < 1) {
                continue;
            }
            // The slope is divided by the absolute cosine, so the sign of the cosine moves into
            // the row step: up for zero or positive, down for negative.
            line = FixedLine{static_cast<uint32_t>(seed.x) * 65536u + 32768u, static_cast<uint32_t>(seed.y),
                             static_cast<uint32_t>(RoundHalfUp(sine * 65536.0f / std::fabs(cosine))),
                             cosine >= 0.0f ? 0u - 1u : 1u, false};
        }
        // The last edge point in each direction before a gap longer than maxGap.
        Point ends[2] = {{0, 0}, {0, 0}};
        // Both walks start on the seed, which is still 255, so each end is set at step 0 and is at
        // least the seed itself.
        for (int side = 0; side < 2; ++side) {
            const int direction = side == 0 ? 1 : -1;
            int gap = 0;
            int col = 0;
            int row = 0;
            for (int step = 0; PixelAt(line, step, direction, size, col, row); ++step) {
                if (pixel(col, row) == 255) {
                    ends[side] = Point{col, row};
                    // The gap counts consecutive empty positions only: with maxGap 3, three are
                    // bridged and the fourth ends the walk.
                    gap = 0;
                } else if (++gap > maxGap) {
                    break;
                }
            }
        }
        // Length is measured per axis, not along the diagonal: a segment spanning 30 by 30 fails a
        // minimum of 40.
        const bool good = std::abs(ends[0].x - ends[1].x) >= minLength || std::abs(ends[0].y - ends[1].y) >= minLength;
        Line found{ends[0].x, ends[0].y, ends[1].x, ends[1].y, 0, 0};
        // The second walk needs the ends and the verdict from the first. The seed position adds to
        // pixelCount on both sides, but to edgePixelCount once, since side 0 has erased it.
        for (int side = 0; side < 2; ++side) {
            int col = 0;
            int row = 0;
            for (int step = 0; PixelAt(line, step, side == 0 ? 1 : -1, size, col, row); ++step) {
                ++found.pixelCount;
                if (pixel(col, row) == 255) {
                    ++found.edgePixelCount;
                    for (int n = 0; good && n < numAngle; ++n) {
                        if (int* cell = cellOf(n, col, row)) {
                            --*cell;
                        }
                    }
                    // Erased even when the segment is too short, so its points cannot become seeds
                    // later; in that case the votes stay.
                    pixel(col, row) = 0;
                }
                // Stops at the recorded end, so the empty positions the first walk tried beyond it
                // are not counted.
                if (col == ends[side].x && row == ends[side].y) {
                    break;
                }
            }
        }
        if (good) {
            lines.push_back(found);
        }
    }
    return lines;
}

}  // namespace straightforward
}  // namespace norvi
