// The whole-frame sharpness the library's global sharpness node computes (mean saturated
// Scharr response of the lightly blurred luma plane), measured here for the report's plot
// of every frame: the library stores the value without logging it.
#ifndef ONDRIX_TOOLS_SHARPNESS_METER_H
#define ONDRIX_TOOLS_SHARPNESS_METER_H

#include <cstdint>
#include <vector>

namespace ondrix_cli {

class SharpnessMeter {
public:
    static float Measure(const std::vector<uint8_t>& nv21, int width, int height);
};

}  // namespace ondrix_cli

#endif
