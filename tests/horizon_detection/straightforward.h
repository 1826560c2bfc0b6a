// The photo steps of the tilt estimate written the plain way, one output value at a time, as
// the reference that the vectorised library code must equal bit for bit: the grey level per
// pixel in double precision, the 32-tap reduction by 8, the two smoothed gradients of the
// Canny detector, its thresholds, its whole edge map, the distance cell of a Hough vote and the
// whole Hough transform.
#ifndef ONDRIX_TESTS_HORIZON_DETECTION_STRAIGHTFORWARD_H
#define ONDRIX_TESTS_HORIZON_DETECTION_STRAIGHTFORWARD_H

#include <vector>

#include "algos/horizon_detection/tilt_correction/canny.h"
#include "algos/horizon_detection/tilt_correction/hough_lines.h"

namespace norvi {
namespace straightforward {

using Bytes = std::vector<unsigned char>;

// (int)(0.299 red + 0.587 green + 0.114 blue) in double precision, red added first.
Bytes Grey(const Bytes& bgr);
// For every output pixel the sum of 32 taps times the samples from 12 before its 8-pixel block
// on, ends repeated, in single precision and tap order; rows first, each row rounded to bytes.
Bytes Reduction(const Bytes& grey, int width, int height);
// The grey thumbnail of a blue, green, red photo.
Bytes Thumbnail(const Bytes& bgr, int width, int height);
// The X and Y gradients of SmoothGradient: Gaussian and derivative kernels as defined, each
// 1-D pass one clamped sum per output sample.
void Gradients(const Bytes& image, BaseImageSize size, float sigma, std::vector<float>& gx, std::vector<float>& gy);
// Non-maximum suppression of the interior, pixel by pixel with the two orientations as
// branches: 128 for a candidate, 0 otherwise; the border is left as it is.
void Thin(Bytes& edge, const std::vector<float>& magnitude, BaseImageSize size, const std::vector<float>& gx,
          const std::vector<float>& gy);
// High and low threshold: the 64-bin histogram of the magnitudes counted one by one.
CannyRatio Thresholds(const std::vector<float>& magnitude, float highRatio, float lowRatio);
// Border cleared, Thin, then a trace (the library's TraceEdge) from every strong candidate
// met in a scan of every pixel; everything but the edges becomes 0.
void ThinAndTrace(Bytes& edge, const std::vector<float>& magnitude, BaseImageSize size, const std::vector<float>& gx,
                  const std::vector<float>& gy, CannyRatio thresholds);
// The whole Canny edge map from those gradients, thresholds and trace.
Bytes CannyMap(const Bytes& image, BaseImageSize size, float sigma, CannyRatio ratio);
// Per angle row n the pair (cos / rho, sin / rho) of angle n * theta, as HoughLine forms it.
std::vector<float> TrigTable(float rho, float theta, int numAngle);
// Distance cell of (x, y) in angle row n: the single-precision distance rounded through double.
int RhoIndex(const float* trig, int n, int x, int y, int numRho);
// The votes of `seed` into every angle row in order: a row whose cell holds at least `best`
// becomes the best row, best its count + 1; then the cell gains one. Returns how many votes
// fell outside their row.
int SeedVotes(std::vector<int>& accum, const float* trig, int numAngle, int numRho, Point seed, int& best,
              int& bestAngle);
// The probabilistic Hough transform written out step by step: one vote per angle row with
// the "count above the best: take it" search, the walk along the line one position at a time
// and the withdrawal of every vote of a good line. `edge` is consumed as by HoughLine.
std::vector<Line> HoughLines(Bytes& edge, BaseImageSize size, const float* params);

}  // namespace straightforward
}  // namespace norvi

#endif
