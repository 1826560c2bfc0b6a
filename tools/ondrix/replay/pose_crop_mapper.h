// The pose service works inside the crop that the request names ("objectBbox": left, top,
// width, height in pixels) and answers in the pixels of its 196 x 196 input. This maps
// the bundle's key points (normalised to the whole frame) into that space; points outside
// the crop are reported as not found, as a service that cannot see them would.
#ifndef ONDRIX_TOOLS_POSE_CROP_MAPPER_H
#define ONDRIX_TOOLS_POSE_CROP_MAPPER_H

#include <vector>

#include "ai_context.h"
#include "ondrix/bundles/capture_bundle.h"

namespace ondrix_cli {

class PoseCropMapper {
public:
    static constexpr float kModelSide = 196.0f;

    // Reads the crop and the frame size from the request's model context; without a crop
    // the model input covers the whole frame.
    explicit PoseCropMapper(const norvi::AIContext& requestContext);

    bool HasCrop() const { return hasCrop_; }
    std::vector<PersonAnswer> ToModelSpace(const std::vector<PersonAnswer>& persons) const;

private:
    Point2 Map(const Point2& point) const;

    bool hasCrop_ = false;
    float frameWidth_ = 0.0f;
    float frameHeight_ = 0.0f;
    float cropLeft_ = 0.0f;
    float cropTop_ = 0.0f;
    float cropWidth_ = 0.0f;
    float cropHeight_ = 0.0f;
};

}  // namespace ondrix_cli

#endif
