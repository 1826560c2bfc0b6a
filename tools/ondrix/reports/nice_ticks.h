// Round tick values for a plot's value axis: steps of 1, 2 or 5 times a power of ten, so
// that a reader sees 0, 50, 100 rather than 0, 47.3, 94.6.
#ifndef ONDRIX_TOOLS_NICE_TICKS_H
#define ONDRIX_TOOLS_NICE_TICKS_H

#include <string>
#include <vector>

namespace ondrix_cli {

struct NiceTicks {
    double low = 0.0;   // the axis starts here (a tick, at or below the smallest value)
    double high = 1.0;  // and ends here (a tick, at or above the largest value)
    double step = 0.25;
    std::vector<double> values;

    // At most about `count` + 1 ticks covering [low, high]; an empty or flat range gets 0 .. 1
    // (or a unit around the value).
    static NiceTicks For(double low, double high, int count = 5);
    // The tick as text with no more digits than the step needs: "0.25", "50", "1e+04".
    std::string Label(double value) const;
};

}  // namespace ondrix_cli

#endif
