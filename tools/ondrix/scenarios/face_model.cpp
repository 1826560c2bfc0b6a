/*
 * Draws a synthetic face and produces the face service's answer that belongs to it. Both start
 * from the same look and share the feature positions and the three size functions, so the
 * landmarks fall on the features that were painted. Change a proportion in the shared constants or
 * functions, not in one of the two methods, or picture and answer drift apart. Drawing works in
 * pixels, while the answer gives positions as shares of the image.
 */
#include "ondrix/scenarios/face_model.h"

#include <algorithm>
#include <cmath>

namespace ondrix_cli {
namespace {

// Landmarks the face rating measures, in the face service's numbering.
constexpr int kLeftEye = 65;
// Left and right are sides of the picture: the left landmarks get negative x offsets in Answer.
constexpr int kRightEye = 84;
constexpr int kLeftEyeTop = 68;
constexpr int kLeftEyeBottom = 74;
constexpr int kRightEyeTop = 87;
constexpr int kRightEyeBottom = 93;
constexpr int kMouthLeft = 121;
constexpr int kMouthRight = 127;
constexpr int kMouthInnerTop = 136;
constexpr int kMouthInnerBottom = 142;

// Feature positions as shares of the face width (x) and height (y) from its centre.
constexpr float kEyeSpacing = 0.20f;
// Image y grows downwards, so the negative levels of eyes and brows lie above the centre and the
// positive ones of nose and mouth below it.
constexpr float kEyeLevel = -0.08f;
constexpr float kBrowLevel = -0.18f;
constexpr float kNoseLevel = 0.10f;
constexpr float kMouthLevel = 0.27f;

// The offset is in shares of the face size from the centre, like the constants above, and becomes
// an image position only in Answer.
struct Landmark {
    int index;
    cv::Point2f offset;
};

}  // namespace

// In pixels: a face 200 wide has a mouth of 60 at smile 0 and 104 at smile 1.
float FaceModel::MouthWidth(const FaceLook& look)
{
    return (0.30f + 0.22f * look.smile) * look.size.width;
}

// A smile also opens the mouth, from 1.2% of the face height at smile 0 to 11.2% at smile 1.
float FaceModel::MouthOpening(const FaceLook& look)
{
    return (0.012f + 0.10f * look.smile) * look.size.height;
}

float FaceModel::EyeOpening(const FaceLook& look)
{
    // The floor keeps the lids slightly apart on a closed eye, so the opening never reaches zero:
    // at height 200 it runs from 0.8 to 17 pixels.
    return std::max(0.004f, 0.085f * look.eyeOpen) * look.size.height;
}

void FaceModel::Draw(Layer& layer, const FaceLook& look)
{
    const cv::Point2f c = look.centre;
    const float w = look.size.width;
    const float h = look.size.height;
    const cv::Scalar white(240, 240, 240);
    const cv::Scalar dark(35, 30, 30);
    // Hair goes first so that the skin covers its middle; it reaches 0.6 of the height above the
    // centre against 0.5 for the skin, which leaves a rim on top.
    layer.Ellipse(c + cv::Point2f(0, -0.12f * h), cv::Size2f(0.54f * w, 0.48f * h), 0, look.hair);
    layer.Ellipse(c, cv::Size2f(0.5f * w, 0.5f * h), 0, look.skin);
    for (float side : {-1.0f, 1.0f}) {
        const cv::Point2f eye = c + cv::Point2f(side * kEyeSpacing * w, kEyeLevel * h);
        const float opening = EyeOpening(look);
        layer.Ellipse(eye, cv::Size2f(0.09f * w, opening * 0.5f + 0.5f), 0, white);
        if (look.eyeOpen > 0.15f) {
            // The radius stays below half the opening, so the pupil does not stick out over the
            // lids as the eye narrows.
            layer.Circle(eye, std::min(0.045f * w, opening * 0.45f), dark);
        } else {
            layer.Line(eye - cv::Point2f(0.09f * w, 0), eye + cv::Point2f(0.09f * w, 0), 2.0f, dark);
        }
        const cv::Point2f brow = c + cv::Point2f(side * kEyeSpacing * w, kBrowLevel * h);
        layer.Line(brow - cv::Point2f(0.1f * w, 0.0f), brow + cv::Point2f(0.1f * w, -0.015f * h), 3.0f, look.hair);
    }
    const cv::Scalar shadow = look.skin * 0.75;
    layer.Line(c + cv::Point2f(0, kEyeLevel * h), c + cv::Point2f(0.02f * w, kNoseLevel * h), 2.0f, shadow);
    layer.Ellipse(c + cv::Point2f(0, kNoseLevel * h), cv::Size2f(0.06f * w, 0.025f * h), 0, shadow);
    const cv::Point2f mouth = c + cv::Point2f(0, kMouthLevel * h);
    const float mw = MouthWidth(look);
    const float mo = MouthOpening(look);
    const cv::Scalar lips(70, 60, 170);
    // The lips reach 0.02 of the height beyond the opening, the same margin Answer gives landmarks
    // 115 and 120.
    layer.Ellipse(mouth, cv::Size2f(mw * 0.5f, mo * 0.5f + 0.02f * h), 0, lips);
    layer.Ellipse(mouth, cv::Size2f(mw * 0.42f, mo * 0.5f), 0, cv::Scalar(40, 30, 60));
    if (look.smile > 0.3f) {
        layer.Ellipse(mouth + cv::Point2f(0, -mo * 0.25f), cv::Size2f(mw * 0.36f, mo * 0.2f), 0, white);
    }
    // The corners rise with the smile and stay level at smile 0.
    for (float side : {-1.0f, 1.0f}) {
        const cv::Point2f corner = mouth + cv::Point2f(side * mw * 0.5f, 0);
        layer.Line(corner, corner + cv::Point2f(side * 0.03f * w, -look.smile * 0.05f * h), 2.0f, lips);
    }
}

// Positions are divided by the image size without clamping, so a face partly outside the image
// gives values below 0 or above 1. Face and image sizes must not be zero, as both are divisors.
FaceAnswer FaceModel::Answer(const FaceLook& look, int imageWidth, int imageHeight)
{
    const float w = look.size.width;
    const float h = look.size.height;
    // Back from pixels to shares of the face, the unit of the offsets below.
    const float mw = MouthWidth(look) / w;
    const float mo = MouthOpening(look) / h;
    const float eo = EyeOpening(look) / h;
    const Landmark named[] = {
        {kLeftEye, {-kEyeSpacing, kEyeLevel}},
        {kRightEye, {kEyeSpacing, kEyeLevel}},
        {kLeftEyeTop, {-kEyeSpacing, kEyeLevel - eo * 0.5f}},
        {kLeftEyeBottom, {-kEyeSpacing, kEyeLevel + eo * 0.5f}},
        {kRightEyeTop, {kEyeSpacing, kEyeLevel - eo * 0.5f}},
        {kRightEyeBottom, {kEyeSpacing, kEyeLevel + eo * 0.5f}},
        {57, {-kEyeSpacing - 0.09f, kEyeLevel}},
        {49, {-kEyeSpacing + 0.09f, kEyeLevel}},
        {33, {-kEyeSpacing, kBrowLevel}},
        {41, {kEyeSpacing, kBrowLevel}},
        {104, {0.0f, kNoseLevel}},
        {105, {0.01f, (kEyeLevel + kNoseLevel) * 0.5f}},
        {kMouthLeft, {-mw * 0.5f, kMouthLevel}},
        {kMouthRight, {mw * 0.5f, kMouthLevel}},
        {kMouthInnerTop, {0.0f, kMouthLevel - mo * 0.5f}},
        {kMouthInnerBottom, {0.0f, kMouthLevel + mo * 0.5f}},
        {115, {0.0f, kMouthLevel - mo * 0.5f - 0.02f}},
        {120, {0.0f, kMouthLevel + mo * 0.5f + 0.02f}},
    };
    FaceAnswer face;
    face.box = Box{(look.centre.x - 0.5f * w) / imageWidth, (look.centre.y - 0.5f * h) / imageHeight,
                   (look.centre.x + 0.5f * w) / imageWidth, (look.centre.y + 0.5f * h) / imageHeight};
    face.score = 0.99f;
    face.age = look.age;
    // Smile 0 gives 0.1 and smile 1 gives 0.95.
    face.smile = std::min(0.98f, 0.1f + 0.85f * look.smile);
    // A step, not a slope: an eye open by 0.5 answers 0.04, just like a fully open one.
    face.eyeClose = look.eyeOpen < 0.3f ? 0.92f : 0.04f;
    // Every other landmark lies on the outline of the face, in order around it.
    for (int k = 0; k < kFaceLandmarkCount; ++k) {
        // Landmark 0 sits at the bottom of the face, and the next ones climb its right side.
        const float angle = 2.0f * static_cast<float>(CV_PI) * static_cast<float>(k) / kFaceLandmarkCount;
        face.landmarks[static_cast<size_t>(k)] = Point2{(look.centre.x + 0.5f * w * std::sin(angle)) / imageWidth,
                                                        (look.centre.y + 0.5f * h * std::cos(angle)) / imageHeight};
    }
    // Must follow the outline loop, which fills every index; these entries then replace their
    // outline points. The highest index is 142, so the landmark array has to be longer than that.
    for (const auto& landmark : named) {
        face.landmarks[static_cast<size_t>(landmark.index)] =
            Point2{(look.centre.x + landmark.offset.x * w) / imageWidth,
                   (look.centre.y + landmark.offset.y * h) / imageHeight};
    }
    face.landmarkScores.fill(0.95f);
    return face;
}

}  // namespace ondrix_cli
