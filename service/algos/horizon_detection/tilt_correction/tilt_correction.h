// Estimates how far a photo is rotated from level by finding its horizon on a grey thumbnail
// eight times smaller in each direction: first a horizon along the lower edge of an otherwise
// empty edge map, fitted with a straight line; failing that, the longest dense, nearly level
// (or nearly upright) Hough line of the Canny edge map.
#ifndef ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_TILT_CORRECTION_H
#define ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_TILT_CORRECTION_H

#include "algos/horizon_detection/tilt_correction/hough_lines.h"
#include "algos/horizon_detection/tilt_correction/thumbnail_reduction.h"

#include "common/odx_status.h"

namespace norvi {

struct ImageSize {
    int width;
    int height;
    int stride;  // bytes per row
};

class TiltCorrection {
public:
    // `photo` holds width * height pixels of 3 bytes (blue, green, red), rows packed; it is
    // not owned. The stride is kept but not used by the computation.
    TiltCorrection(const unsigned char* photo, int photoWidth, int photoHeight, int photoStride);

    void SetRotAngleThresh(double degrees);

    // -1 on error, 0 when the line search ran, 1 when a horizon was found along the lower edge.
    OdxStatus DetectRotAngle();

    // The correction to apply, in degrees: the negated estimate.
    double GetRotAngle() const;
    bool GetHasHorizon() const;

    // Steps of DetectRotAngle. Only a scale of 8 is supported.
    static OdxStatus BGR2SmallGray(const unsigned char* image, unsigned char* smallGray, int imageWidth,
                                   int imageHeight, int scale);
    static OdxStatus Bicubic8(const unsigned char* gray, unsigned char* smallGray, int grayWidth, int grayHeight);
    // Separable reduction by 8 with a 32-tap kernel.
    static OdxStatus RunBicubic(const unsigned char* gray, unsigned char* smallGray, int grayWidth, int grayHeight,
                                const float* kernel);
    // params: fraction of columns, height fraction, largest mean residual. `angle` stays the
    // largest double unless a horizon runs along the lower edge.
    static OdxStatus HorizonDetection(const unsigned char* edges, int edgeWidth, int edgeHeight, const double* params,
                                      double& angle);
    // Orthogonal regression of the points; angle in degrees, mean vertical residual in pixels.
    static OdxStatus FitLine(const int* xs, const int* ys, int count, double& angle, double& residual);

    OdxStatus AngleDetection(const ImageSize& size, unsigned char* edges);
    // On success `lines` is a new[] array of `lineCount` segments for the caller to delete[]
    // (null when the edge map is too busy to search).
    OdxStatus DetectHoughLine(unsigned char* edges, const ImageSize& size, int& lineCount, Line*& lines);
    void FindMaxLineAndAngle(int lineCount, const Line* lines, const ImageSize& size);

private:
    static constexpr const char* kLogTag = "OdxTiltCorrection";

    // The reduction of either layout, logging a refused photo as the grey steps do.
    static OdxStatus ReduceLogged(const unsigned char* photo, PhotoLayout layout, unsigned char* smallGray,
                                  int photoWidth, int photoHeight);
    static OdxStatus RunReduction(const unsigned char* photo, PhotoLayout layout, unsigned char* smallGray,
                                  int photoWidth, int photoHeight, const float* kernel);

    const unsigned char* image;
    int width;
    int height;
    int stride;
    double rotAngle;
    double rotAngleThresh;
};

}  // namespace norvi

#endif
