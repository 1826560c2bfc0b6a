// Finds the frame a model request belongs to from what the request carries: the bytes
// of its first input (the frame's 4:2:0 image, hashed) or, failing that, its frame keys.
// Nothing here depends on when a request arrives.
#ifndef ONDRIX_TOOLS_FRAME_MATCHER_H
#define ONDRIX_TOOLS_FRAME_MATCHER_H

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "model_services/model_service_script.h"

namespace ondrix_cli {

class FrameMatcher {
public:
    // `imageHash` is Hash() of the frame's 4:2:0 bytes; only the hash is kept.
    void AddFrame(uint32_t frameNumber, uint64_t imageHash);

    // The frame whose image the request's first input holds. Frames with identical
    // pixels share one hash; among them the request's "frameNumber" key decides, else the
    // earliest. Without a matching image the "frameNumber" or "imageFrameNum" key of the
    // request is used when it names a known frame. False when nothing matches.
    bool Match(const norvi::model_services::ModelRequest& request, uint32_t& frameNumber) const;

    static uint64_t Hash(const std::vector<uint8_t>& bytes);

private:
    bool FrameFromKeys(const norvi::AIContext& context, uint32_t& frameNumber) const;

    std::map<uint64_t, std::vector<uint32_t>> framesByHash_;
    std::set<uint32_t> frames_;
};

}  // namespace ondrix_cli

#endif
