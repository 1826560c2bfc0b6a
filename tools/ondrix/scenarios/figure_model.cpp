/*
 * Turns a pose of normalised key points into a drawn person and the matching detector-style
 * answers. Draw and PersonBox leave out key points that were not found, while sizes come from the
 * style in pixels. Draw takes its head from HeadFace, so a face answer built from HeadFace with
 * the same pose, image size and style describes the face that was drawn.
 */
#include "ondrix/scenarios/figure_model.h"

#include <algorithm>

namespace ondrix_cli {
namespace {

// The values index PersonAnswer::keyPoints, so their order is fixed: JumpScenario::PoseAt fills
// the same slots by number, with the right hip at 6, the head at 12 and the neck at 13.
enum KeyPoint {
    kRightShoulder,
    kRightElbow,
    kRightWrist,
    kLeftShoulder,
    kLeftElbow,
    kLeftWrist,
    kRightHip,
    kRightKnee,
    kRightAnkle,
    kLeftHip,
    kLeftKnee,
    kLeftAnkle,
    kHead,
    kNeck,
};

cv::Point2f Pixel(const Point2& p, int width, int height)
{
    return cv::Point2f(p.x * width, p.y * height);
}

}  // namespace

void FigureModel::Draw(Layer& layer, const PersonAnswer& pose, int width, int height, const FigureStyle& style)
{
    const auto& k = pose.keyPoints;
    auto limb = [&](int a, int b, float scale, const cv::Scalar& colour) {
        if (KeyPointFound(k[a]) && KeyPointFound(k[b])) {
            layer.Line(Pixel(k[a], width, height), Pixel(k[b], width, height), style.limbWidth * scale, colour);
        }
    };
    // Legs first, then the trunk, the arms and the head on top.
    limb(kRightHip, kRightKnee, 1.2f, style.trousers);
    limb(kRightKnee, kRightAnkle, 1.1f, style.trousers);
    limb(kLeftHip, kLeftKnee, 1.2f, style.trousers);
    limb(kLeftKnee, kLeftAnkle, 1.1f, style.trousers);
    if (KeyPointFound(k[kRightShoulder]) && KeyPointFound(k[kLeftShoulder]) && KeyPointFound(k[kRightHip]) &&
        KeyPointFound(k[kLeftHip])) {
        const cv::Point2f shoulders =
            (Pixel(k[kRightShoulder], width, height) + Pixel(k[kLeftShoulder], width, height)) * 0.5f;
        const cv::Point2f hips = (Pixel(k[kRightHip], width, height) + Pixel(k[kLeftHip], width, height)) * 0.5f;
        const float trunkWidth =
            cv::norm(Pixel(k[kRightShoulder], width, height) - Pixel(k[kLeftShoulder], width, height));
        // The floor of two limb widths, 18 px by default, keeps the trunk solid when the shoulders
        // nearly coincide, as in a side view.
        layer.Line(shoulders, hips, std::max(style.limbWidth * 2.0f, trunkWidth), style.shirt);
    } else if (KeyPointFound(k[kRightShoulder]) && KeyPointFound(k[kLeftShoulder])) {
        const cv::Point2f a = Pixel(k[kRightShoulder], width, height);
        const cv::Point2f b = Pixel(k[kLeftShoulder], width, height);
        const float shoulderWidth = static_cast<float>(cv::norm(a - b));
        // With a hip missing, the trunk's size comes from the shoulders alone: 50 px apart, they
        // put the ellipse's centre 30 px below their midpoint.
        layer.Ellipse((a + b) * 0.5f + cv::Point2f(0, shoulderWidth * 0.6f),
                      cv::Size2f(shoulderWidth * 0.65f, shoulderWidth * 0.7f), 0, style.shirt);
    }
    limb(kRightShoulder, kRightElbow, 1.0f, style.shirt);
    limb(kRightElbow, kRightWrist, 0.9f, style.skin);
    limb(kLeftShoulder, kLeftElbow, 1.0f, style.shirt);
    limb(kLeftElbow, kLeftWrist, 0.9f, style.skin);
    limb(kNeck, kHead, 0.8f, style.skin);
    if (KeyPointFound(k[kHead])) {
        FaceModel::Draw(layer, HeadFace(pose, width, height, style));
    }
}

FaceLook FigureModel::HeadFace(const PersonAnswer& pose, int width, int height, const FigureStyle& style)
{
    FaceLook face;
    face.centre = Pixel(pose.keyPoints[kHead], width, height);
    face.size = cv::Size2f(style.headRadius * 1.6f, style.headRadius * 2.0f);
    face.skin = style.skin;
    return face;
}

ObjectAnswer FigureModel::PersonBox(const PersonAnswer& pose, int width, int height, const FigureStyle& style)
{
    // The edges start inside out, so the first key point found sets all four.
    float left = 1.0f;
    float top = 1.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    for (const auto& point : pose.keyPoints) {
        if (KeyPointFound(point)) {
            left = std::min(left, point.x);
            right = std::max(right, point.x);
            top = std::min(top, point.y);
            bottom = std::max(bottom, point.y);
        }
    }
    // Key points lie inside the body, so the box needs a margin. With the default style at 640 ×
    // 360 it is 25 / 640 = 0.039 sideways and 17.6 / 360 = 0.049 above the head.
    const float marginX = (style.headRadius + style.limbWidth) / width;
    const float marginY = style.headRadius * 1.1f / height;
    ObjectAnswer box;
    box.box = Box{std::max(0.0f, left - marginX), std::max(0.0f, top - marginY), std::min(1.0f, right + marginX),
                  std::min(1.0f, bottom + style.limbWidth / height)};
    box.score = 0.95f;
    box.label = 1;
    return box;
}

}  // namespace ondrix_cli
