/*
 * Picks a round step for a value range, widens the range to whole steps and lists the ticks. Label
 * then formats a value with the decimals that step calls for, so it needs the step For has set.
 */
#include "ondrix/reports/nice_ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ondrix_cli {
namespace {

// Scales the step to between 1 and 10, then rounds up: 23.65 is 2.365 times 10 and becomes 50, so
// 0 to 94.6 in 4 steps gives 0, 50, 100.
double RoundStep(double rough)
{
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / power;
    const double nice = fraction <= 1.0 ? 1.0 : fraction <= 2.0 ? 2.0 : fraction <= 5.0 ? 5.0 : 10.0;
    return nice * power;
}

}  // namespace

NiceTicks NiceTicks::For(double low, double high, int count)
{
    NiceTicks ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || high < low) {
        low = 0.0;
        high = 1.0;
    }
    if (high - low < 1e-12) {
        high = low + (std::fabs(low) > 1e-12 ? std::fabs(low) : 1.0);
    }
    ticks.step = RoundStep((high - low) / std::max(1, count));
    ticks.low = std::floor(low / ticks.step + 1e-9) * ticks.step;
    ticks.high = std::ceil(high / ticks.step - 1e-9) * ticks.step;
    const int steps = static_cast<int>(std::lround((ticks.high - ticks.low) / ticks.step));
    for (int k = 0; k <= steps; ++k) {
        const double value = ticks.low + k * ticks.step;
        // Snaps rounding residue and negative zero to 0, which could otherwise be labelled "-0".
        ticks.values.push_back(std::fabs(value) < ticks.step * 1e-9 ? 0.0 : value);
    }
    return ticks;
}

std::string NiceTicks::Label(double value) const
{
    const int digits = std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
    char text[32];
    if (std::fabs(value) >= 1e5) {
        std::snprintf(text, sizeof(text), "%.3g", value);
    } else {
        std::snprintf(text, sizeof(text), "%.*f", digits, value);
    }
    return text;
}

}  // namespace ondrix_cli
