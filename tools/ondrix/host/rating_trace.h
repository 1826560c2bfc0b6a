// What the library explained about a run, as its diagnostics observer reported it.
#ifndef ONDRIX_TOOLS_RATING_TRACE_H
#define ONDRIX_TOOLS_RATING_TRACE_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ondrix_cli {

struct RefinementStep {
    int32_t from = 0;
    int32_t to = 0;
    int32_t windowStart = 0;
    int32_t windowEnd = 0;
    std::string measure;
    float fromValue = 0.0f;
    float toValue = 0.0f;
};

struct RatingTrace {
    bool available = false;  // false: the library offers no diagnostics
    std::string path;        // "fireworks", "non-support", "single-face", ... empty when none was reported
    std::string reason;
    int32_t mainAction = -1;
    bool sharpnessFallback = false;
    std::array<std::string, 3> channelNames{{"channel 1", "channel 2", "channel 3"}};
    std::map<int32_t, std::array<float, 3>> channels;  // frame number → the three values
    std::map<int32_t, float> sharpness;                 // frame number → global sharpness
    std::vector<RefinementStep> moves;
};

}  // namespace ondrix_cli

#endif
