/*
 * Keeps two indexes filled by AddFrame, one from image hash to frame numbers and one of known
 * numbers, and answers Match from them. The image is tried first, and the request's keys settle
 * ties or step in when no image fits. Frames have to be added before a request for them can match.
 */
#include "ondrix/replay/frame_matcher.h"

#include <cstdlib>
#include <string>

namespace ondrix_cli {
namespace {

// Leaves value untouched on failure. Empty text, text without a number and numbers beyond 32 bits
// are refused.
bool ParseFrameNumber(const std::string& text, uint32_t& value)
{
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    const unsigned long number = std::strtoul(text.c_str(), &end, 10);
    if (end == text.c_str() || number > UINT32_MAX) {
        return false;
    }
    value = static_cast<uint32_t>(number);
    return true;
}

}  // namespace

uint64_t FrameMatcher::Hash(const std::vector<uint8_t>& bytes)
{
    // FNV-1a, 64 bits: plenty to tell the frames of one capture apart. Through a plain
    // pointer, which stays a tight loop where the program is not optimised.
    uint64_t hash = 14695981039346656037ULL;
    const uint8_t* const end = bytes.data() + bytes.size();
    for (const uint8_t* byte = bytes.data(); byte != end; ++byte) {
        hash ^= *byte;
        hash *= 1099511628211ULL;
    }
    return hash ^ bytes.size();
}

void FrameMatcher::AddFrame(uint32_t frameNumber, uint64_t imageHash)
{
    // Numbers with the same hash keep the order of the calls, and Match takes the front one on a
    // tie, so frames should be added in ascending order.
    framesByHash_[imageHash].push_back(frameNumber);
    frames_.insert(frameNumber);
}

bool FrameMatcher::FrameFromKeys(const norvi::AIContext& context, uint32_t& frameNumber) const
{
    // The second key is read only when the first is unusable or names an unknown frame.
    for (const char* key : {"frameNumber", "imageFrameNum"}) {
        uint32_t value = 0;
        if (ParseFrameNumber(context.GetPara(key), value) && frames_.count(value) != 0) {
            frameNumber = value;
            return true;
        }
    }
    return false;
}

bool FrameMatcher::Match(const norvi::model_services::ModelRequest& request, uint32_t& frameNumber) const
{
    if (!request.inputs.empty() && !request.inputs[0].empty()) {
        auto it = framesByHash_.find(Hash(request.inputs[0]));
        if (it != framesByHash_.end()) {
            uint32_t keyed = 0;
            // If frames 4 and 9 have identical pixels, a key of 9 selects 9, while a missing key
            // or one naming another frame selects 4.
            const bool hasKey = FrameFromKeys(request.context, keyed);
            for (uint32_t candidate : it->second) {
                if (hasKey && candidate == keyed) {
                    frameNumber = candidate;
                    return true;
                }
            }
            frameNumber = it->second.front();
            return true;
        }
    }
    return FrameFromKeys(request.context, frameNumber);
}

}  // namespace ondrix_cli
