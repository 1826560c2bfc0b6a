// Canny edge detector over an 8-bit grey image: separable Gaussian smoothing with a
// derivative kernel, gradient magnitude, thresholds from a 64-bin magnitude histogram,
// interpolated non-maximum suppression and budgeted hysteresis tracing.
// Images are row-major, `width` elements per row, no gaps; pixel (r, c) is r * width + c.
// The functions that return int give 0 on success and -1 on failure.
#ifndef ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_CANNY_H
#define ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_CANNY_H

#include "common/odx_status.h"

namespace norvi {

struct BaseImageSize {
    int width;
    int height;
};

// Input of Canny: two fractions in (0, 1), in either order.
// Output of SelectThresholds: the high and the low magnitude threshold.
struct CannyRatio {
    float high;
    float low;
};

// Smoothing and derivative kernel, both of the same length.
struct CannyKernel {
    float* gauss;
    float* deriv;
};

// Caller-owned arrays of width * height floats receiving the two gradient images.
struct CannyGrad {
    float* gradX;
    float* gradY;
};

struct CannyCoordinate {
    int row;
    int col;
};

// State of one hysteresis trace: `count` trace steps taken out of a budget of `maxCount`.
struct CannyTraceParam {
    float lowThreshold;
    int count;
    int maxCount;
};

// Edge-map values.
constexpr unsigned char kCannyNoEdge = 0;
constexpr unsigned char kCannyCandidate = 128;
constexpr unsigned char kCannyEdge = 255;

// Largest image Canny accepts, in pixels; its scratch memory is 12 bytes per pixel.
constexpr int kCannyMaxPixels = 1 << 24;

// Fills `edge` (width * height bytes) with 0 and 255. After a failure the map is unusable.
OdxStatus Canny(const unsigned char* image, BaseImageSize size, float sigma, CannyRatio ratio, unsigned char* edge);

// X and Y gradients of the image smoothed with a Gaussian of the given sigma.
OdxStatus SmoothGradient(const unsigned char* image, BaseImageSize size, float sigma, const CannyGrad& grad);

// Normalised Gaussian of `length` taps centred on tap (length - 1) / 2, rounded down.
int MakeGauss(float sigma, float* kernel, const int& length);

// Gaussian down every column, then the derivative along every row.
OdxStatus CalculatGradientX(const unsigned char* image, float* output, int kernelLength, BaseImageSize size,
                            const CannyKernel& kernel);

// Gaussian along every row, then the derivative down every column.
OdxStatus CalculatGradientY(const unsigned char* image, float* output, int kernelLength, BaseImageSize size,
                            const CannyKernel& kernel);

OdxStatus SelectThresholds(const float* magnitude, int count, CannyRatio& thresholds, float highRatio, float lowRatio);

// Non-maximum suppression, then hysteresis from every strong candidate.
OdxStatus ThinAndThrehold(unsigned char* edge, const CannyGrad& grad, const float* magnitude, BaseImageSize size,
                          CannyRatio thresholds);

// Marks the interior pixels that are local maxima along their gradient with 128, the others 0.
void Thin(unsigned char* edge, const float* magnitude, BaseImageSize size, const float* gradX, const float* gradY);

// Depth-first trace from `position`: every 8-connected candidate (128) whose magnitude reaches
// the low threshold becomes 255, within the step budget of `param`.
void TraceEdge(const CannyCoordinate& position, unsigned char* edge, const float* magnitude, const BaseImageSize& size,
               CannyTraceParam& param);

}  // namespace norvi

#endif
