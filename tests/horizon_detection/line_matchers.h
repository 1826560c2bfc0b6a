// Comparison and printing of segments for the horizon detection tests.
#ifndef ONDRIX_TESTS_HORIZON_DETECTION_LINE_MATCHERS_H
#define ONDRIX_TESTS_HORIZON_DETECTION_LINE_MATCHERS_H

#include <ostream>
#include <tuple>

#include "algos/horizon_detection/tilt_correction/hough_lines.h"

namespace norvi {

inline bool operator==(const Line& a, const Line& b)
{
    return std::tie(a.x1, a.y1, a.x2, a.y2, a.pixelCount, a.edgePixelCount) ==
           std::tie(b.x1, b.y1, b.x2, b.y2, b.pixelCount, b.edgePixelCount);
}

// Orders segments by their ends, to compare results whose order depends on the draws.
inline bool operator<(const Line& a, const Line& b)
{
    return std::tie(a.x1, a.y1, a.x2, a.y2) < std::tie(b.x1, b.y1, b.x2, b.y2);
}

inline std::ostream& operator<<(std::ostream& out, const Line& line)
{
    return out << "(" << line.x1 << "," << line.y1 << ")->(" << line.x2 << "," << line.y2 << ") " << line.pixelCount
               << "/" << line.edgePixelCount;
}

}  // namespace norvi

#endif
