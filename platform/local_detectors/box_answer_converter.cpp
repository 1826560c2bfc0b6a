/*
 * Scales pixel boxes to fractions of the frame and derives a pet's face box and key points from
 * fixed proportions. A pet face reuses the object conversion for its box, while its key points are
 * computed from the original pixel box.
 */
#include "local_detectors/box_answer_converter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace norvi {
namespace local_detectors {
namespace {

// Where the five key points sit in a frontal cat face box, as fractions of its width and height.
constexpr std::array<std::array<float, 2>, model_services::kPetFaceKeyPoints> kPetKeyPointsInBox = {{
    {0.30f, 0.42f},  // left eye
    {0.70f, 0.42f},  // right eye
    {0.50f, 0.62f},  // nose
    {0.38f, 0.78f},  // left mouth corner
    {0.62f, 0.78f},  // right mouth corner
}};

float Clamp01(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}

}  // namespace

float BoxAnswerConverter::ScoreOfMargin(float margin)
{
    // Negative margins are raised to 0 and so score 0.5; a margin of 2 gives about 0.88.
    return 1.0f / (1.0f + std::exp(-std::max(0.0f, margin)));
}

model_services::ObjectDescription BoxAnswerConverter::Object(const cv::Rect2f& box, float score, int32_t label,
                                                             int imageWidth, int imageHeight)
{
    model_services::ObjectDescription object;
    // Both image sides must be positive, as they are divisors. Clamping each edge separately cuts
    // a box at the frame's border: x -10 with width 110 in a 200 pixel wide frame becomes 0 to
    // 0.5.
    object.left = Clamp01(box.x / static_cast<float>(imageWidth));
    object.top = Clamp01(box.y / static_cast<float>(imageHeight));
    object.right = Clamp01((box.x + box.width) / static_cast<float>(imageWidth));
    object.bottom = Clamp01((box.y + box.height) / static_cast<float>(imageHeight));
    object.score = score;
    object.label = label;
    return object;
}

cv::Rect2f BoxAnswerConverter::PetFaceInBody(const cv::Rect2f& body)
{
    // A body from x 100 with width 200 gives a face from x 140 to 260.
    return cv::Rect2f(body.x + 0.2f * body.width, body.y, 0.6f * body.width, 0.5f * body.height);
}

model_services::PetFaceDescription BoxAnswerConverter::PetFace(const cv::Rect2f& box, float score, int imageWidth,
                                                               int imageHeight)
{
    // The cat label only fills a required argument; it is not copied into the face.
    const model_services::ObjectDescription normalised = Object(box, score, kCatLabel, imageWidth, imageHeight);
    model_services::PetFaceDescription face;
    face.left = normalised.left;
    face.top = normalised.top;
    face.right = normalised.right;
    face.bottom = normalised.bottom;
    face.score = score;
    for (size_t k = 0; k < kPetKeyPointsInBox.size(); ++k) {
        // These points are not clamped, so they can lie outside the frame when the box does.
        face.keyPoints[k] = {box.x + kPetKeyPointsInBox[k][0] * box.width,
                             box.y + kPetKeyPointsInBox[k][1] * box.height};
    }
    return face;
}

}  // namespace local_detectors
}  // namespace norvi
