// Progressive probabilistic Hough transform over a two-valued edge map (0 / 255): edge points
// are drawn in a fixed pseudo-random order and vote into an (angle, distance) accumulator; when
// a cell reaches the vote threshold the segment through the point is followed in both
// directions in 16.16 fixed point, tolerating short gaps, and its points leave the map.
// The functions that return int give 0 on success and -1 on failure.
#ifndef ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_HOUGH_LINES_H
#define ONDRIX_ALGOS_HORIZON_DETECTION_TILT_CORRECTION_HOUGH_LINES_H

#include "algos/horizon_detection/tilt_correction/canny.h"

#include "common/odx_status.h"

namespace norvi {

struct Point {
    int x;
    int y;
};

// One segment: its two ends, the number of positions walked along it when its points were
// removed and how many of those were edge points (their ratio is the segment's density).
struct Line {
    int x1;
    int y1;
    int x2;
    int y2;
    int pixelCount;
    int edgePixelCount;
};
static_assert(sizeof(Line) == 24, "segment record layout");

// The working arrays of one run: the edge map, numAngle x numRho vote cells, and per angle
// the pair (cos / rho, sin / rho).
struct HoughLinePointerParam {
    unsigned char* image;
    int* accum;
    float* trig;
};

// State of one candidate segment. One of x0 / y0 is in 16.16 fixed point: y0 when xFlag is 1
// (x steps by whole pixels), x0 otherwise.
struct HoughLineProcessParam {
    int maxVal;
    int maxAngle;
    int seedY;
    int seedX;
    int x0;
    int y0;
    int dx0;
    int dy0;
    int xFlag;
    int numAngle;
    int numRho;
    int width;
    int height;
    bool goodLine;
};

// Order of the run parameters: rho (pixels), theta (radians), vote threshold, minimum line
// length, maximum line gap; the last three are truncated to int.
enum HoughParamIndex {
    kHoughRho = 0,
    kHoughTheta,
    kHoughThreshold,
    kHoughMinLineLength,
    kHoughMaxLineGap,
    kHoughParamCount
};

// Largest edge map accepted: each side must fit the integer part of a 16.16 position.
constexpr int kHoughMaxSide = 32767;
constexpr int kHoughMaxPixels = 1 << 24;
constexpr int kHoughMaxAccumulatorCells = 1 << 25;

// Finds the segments of `edge`, which is modified: every point examined as part of a segment
// becomes 0. On success `lines` is a new[] array of `count` segments that the caller frees with
// delete[] (also when count is 0); on failure it is null.
OdxStatus HoughLine(unsigned char* edge, BaseImageSize size, const float* params, Line*& lines, int& count);

OdxStatus RunLineDetect(const float* params, BaseImageSize size, const HoughLinePointerParam& pointers, Line*& lines,
                        int& count);

// Appends {x, y} of every 255 pixel, row by row, doubling `capacity` when `points` is full.
OdxStatus CollectNoneZeroPoints(const unsigned char* edge, Point*& points, BaseImageSize size, int& count,
                                int& capacity);

// Votes for the seed in every angle row; succeeds when its best cell reaches `threshold` and
// sets up the fixed-point walk along that line.
int ExtractLine(const unsigned char* edge, HoughLineProcessParam& state, int* accum, const float* trig, int threshold);

// Walks both ways from the seed to the last edge point before a gap longer than `maxGap`.
void FindGoodLineByFixedPoint(Line& line, HoughLineProcessParam& state, const unsigned char* edge, int minLength,
                              int maxGap);

// Clears the segment's points from the map, withdrawing their votes when the segment is good.
void UpdateEdgeByFixedPoint(Line& line, const HoughLineProcessParam& state, unsigned char* edge, int* accum,
                            const float* trig);

// Appends a good segment to `lines`, doubling `capacity` when it is full.
OdxStatus ReallocateMemory(const Line& line, const HoughLineProcessParam& state, int& capacity, Line*& lines,
                           int& count);

}  // namespace norvi

#endif
