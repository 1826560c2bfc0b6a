// What the horizon detection tests share: the tags and levels its steps log under, as the
// host's log sink receives them, and the threshold fractions the tests run Canny with.
#ifndef ONDRIX_TESTS_HORIZON_DETECTION_HORIZON_TEST_VALUES_H
#define ONDRIX_TESTS_HORIZON_DETECTION_HORIZON_TEST_VALUES_H

#include "algos/horizon_detection/tilt_correction/canny.h"

namespace norvi {

constexpr const char* kCannyTag = "OdxCanny";
constexpr const char* kHoughTag = "OdxHougeLines";
constexpr const char* kTiltTag = "OdxTiltCorrection";

constexpr int kDebugLevel = 0;
constexpr int kInfoLevel = 1;
constexpr int kErrorLevel = 3;

// The high and the low threshold as fractions of the strongest gradient.
constexpr CannyRatio kRatios{0.7f, 0.4f};

}  // namespace norvi

#endif  // ONDRIX_TESTS_HORIZON_DETECTION_HORIZON_TEST_VALUES_H
