// The outcome of one rated capture, and its history element.
#ifndef ONDRIX_BESTMOMENT_TYPES_H
#define ONDRIX_BESTMOMENT_TYPES_H

#include <cstdint>
#include <vector>

namespace norvi {

struct BestMomentResult {
    std::vector<int32_t> bestFrames;
    std::vector<int32_t> rankedFrames;
};

struct BestMomentInfo {
    BestMomentResult result;
    uint32_t frameNumber;
};

}  // namespace norvi

#endif
