/*
 * Reads the crop and frame size once in the constructor, then converts key points from whole-frame
 * fractions to model input pixels. ToModelSpace applies Map to each point of each person.
 */
#include "ondrix/replay/pose_crop_mapper.h"

#include <cstdio>
#include <cstdlib>

namespace ondrix_cli {
namespace {

float ParseNumber(const std::string& text)
{
    return text.empty() ? 0.0f : static_cast<float>(std::strtod(text.c_str(), nullptr));
}

}  // namespace

PoseCropMapper::PoseCropMapper(const norvi::AIContext& requestContext)
{
    frameWidth_ = ParseNumber(requestContext.GetPara("imageWidth"));
    frameHeight_ = ParseNumber(requestContext.GetPara("imageHeight"));
    const std::string crop = requestContext.GetPara("objectBbox");
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // All four numbers must parse and the sizes must be positive, since Map divides by the crop
    // size. Otherwise hasCrop_ stays false and partly read values are dropped.
    if (!crop.empty() && std::sscanf(crop.c_str(), "%d,%d,%d,%d", &left, &top, &width, &height) == 4 && width > 0 &&
        height > 0 && frameWidth_ > 0.0f && frameHeight_ > 0.0f) {
        hasCrop_ = true;
        cropLeft_ = static_cast<float>(left);
        cropTop_ = static_cast<float>(top);
        cropWidth_ = static_cast<float>(width);
        cropHeight_ = static_cast<float>(height);
    }
}

Point2 PoseCropMapper::Map(const Point2& point) const
{
    if (!KeyPointFound(point)) {
        return Point2{};
    }
    if (!hasCrop_) {
        return Point2{point.x * kModelSide, point.y * kModelSide};
    }
    // With a frame 1000 wide and a crop at 200 of width 400, x = 0.4 is pixel 400, half way across
    // the crop, and ends up at 98.
    const float x = (point.x * frameWidth_ - cropLeft_) / cropWidth_;
    const float y = (point.y * frameHeight_ - cropTop_) / cropHeight_;
    // Zero is refused too, because a zero coordinate is read as a missing point, as in
    // TrunkLength.
    if (x <= 0.0f || x > 1.0f || y <= 0.0f || y > 1.0f) {
        return Point2{};
    }
    return Point2{x * kModelSide, y * kModelSide};
}

std::vector<PersonAnswer> PoseCropMapper::ToModelSpace(const std::vector<PersonAnswer>& persons) const
{
    std::vector<PersonAnswer> mapped;
    for (const auto& person : persons) {
        // Only key points are carried over. A person with no point inside the crop still gets an
        // entry, which keeps count and order.
        PersonAnswer inCrop;
        for (size_t k = 0; k < person.keyPoints.size(); ++k) {
            inCrop.keyPoints[k] = Map(person.keyPoints[k]);
        }
        mapped.push_back(inCrop);
    }
    return mapped;
}

}  // namespace ondrix_cli
