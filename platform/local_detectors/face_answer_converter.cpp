#include "local_detectors/face_answer_converter.h"

#include <algorithm>
#include <cmath>

namespace norvi {
namespace local_detectors {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kOpenEyeRatio = 0.25f;
constexpr float kClosedEyeRatio = 0.15f;
constexpr float kNeutralMouthRatio = 0.80f;
constexpr float kBroadSmileMouthRatio = 1.05f;

cv::Point2f Mean(const DetectedFace& face, const std::vector<int>& indices)
{
    cv::Point2f sum(0.0f, 0.0f);
    for (int index : indices) {
        sum += face.landmarks[static_cast<size_t>(index)];
    }
    return sum * (1.0f / static_cast<float>(indices.size()));
}

float Distance(const cv::Point2f& a, const cv::Point2f& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Eye of the 68-point numbering given by its first point: six points from the outer corner.
float EyeRatio(const DetectedFace& face, int first)
{
    const auto& p = face.landmarks;
    const size_t i = static_cast<size_t>(first);
    const float width = Distance(p[i], p[i + 3]);
    if (width <= 0.0f) {
        return 0.0f;
    }
    return (Distance(p[i + 1], p[i + 5]) + Distance(p[i + 2], p[i + 4])) / (2.0f * width);
}

float Clamp01(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}

}  // namespace

const std::vector<std::pair<int, std::vector<int>>>& FaceAnswerConverter::SlotSources()
{
    // The eye at the image's left is the 68-point eye 36..41, the other 42..47. Eye centres,
    // lids, mouth corners and inner lips are the pairs the library measures with; the nose,
    // brow and jaw slots it checks for visibility take the nearest 68-point landmark.
    static const std::vector<std::pair<int, std::vector<int>>> sources = {
        {65, {36, 37, 38, 39, 40, 41}}, {84, {42, 43, 44, 45, 46, 47}},  // eye centres
        {68, {37, 38}}, {74, {40, 41}},                                  // lids of the left eye
        {87, {43, 44}}, {93, {46, 47}},                                  // lids of the right eye
        {121, {48}}, {127, {54}},                                        // mouth corners
        {136, {62}}, {142, {66}},                                        // inner lips
        {104, {27}}, {105, {28}}, {115, {31}}, {120, {35}},              // nose
        {33, {17}}, {41, {21}}, {49, {22}}, {57, {26}},                  // brows
        {0, {0}}, {6, {3}}, {9, {5}}, {23, {12}}, {27, {14}},            // jaw
    };
    return sources;
}

float FaceAnswerConverter::EstimateYaw(const DetectedFace& face)
{
    const float left = face.landmarks[0].x;
    const float right = face.landmarks[16].x;
    const float width = right - left;
    if (width <= 0.0f) {
        return 0.0f;
    }
    const float offset = 2.0f * (face.landmarks[30].x - left) / width - 1.0f;  // -1..1
    return std::asin(std::min(1.0f, std::max(-1.0f, offset))) * 180.0f / kPi;
}

float FaceAnswerConverter::EyeAspectRatio(const DetectedFace& face)
{
    return 0.5f * (EyeRatio(face, 36) + EyeRatio(face, 42));
}

float FaceAnswerConverter::EyeCloseScore(float eyeAspectRatio)
{
    return Clamp01((kOpenEyeRatio - eyeAspectRatio) / (kOpenEyeRatio - kClosedEyeRatio));
}

float FaceAnswerConverter::SmileScore(const DetectedFace& face)
{
    const float eyes = Distance(Mean(face, {36, 37, 38, 39, 40, 41}), Mean(face, {42, 43, 44, 45, 46, 47}));
    if (eyes <= 0.0f) {
        return 0.0f;
    }
    const float ratio = Distance(face.landmarks[48], face.landmarks[54]) / eyes;
    return Clamp01((ratio - kNeutralMouthRatio) / (kBroadSmileMouthRatio - kNeutralMouthRatio));
}

model_services::FaceDescription FaceAnswerConverter::Convert(const DetectedFace& face, int imageWidth,
                                                             int imageHeight)
{
    LandmarkVisibility::Scores filled;
    filled.fill(kFilledLandmarkScore);
    return Convert(face, imageWidth, imageHeight, filled);
}

model_services::FaceDescription FaceAnswerConverter::Convert(const DetectedFace& face, int imageWidth,
                                                             int imageHeight,
                                                             const LandmarkVisibility::Scores& visibility)
{
    const float sx = imageWidth > 0 ? 1.0f / static_cast<float>(imageWidth) : 0.0f;
    const float sy = imageHeight > 0 ? 1.0f / static_cast<float>(imageHeight) : 0.0f;
    model_services::FaceDescription description;
    description.left = Clamp01(face.box.x * sx);
    description.top = Clamp01(face.box.y * sy);
    description.right = Clamp01((face.box.x + face.box.width) * sx);
    description.bottom = Clamp01((face.box.y + face.box.height) * sy);
    // Any detection scores at least 0.5: the margin is 0 at the detector's threshold.
    description.score = 1.0f / (1.0f + std::exp(-std::max(0.0f, face.confidence)));
    description.yaw = EstimateYaw(face);
    description.age = kNeutralAge;
    description.smileScore = SmileScore(face);
    description.eyeCloseScore = EyeCloseScore(EyeAspectRatio(face));
    description.surpriseScore = 0.0f;
    description.cryScore = 0.0f;
    for (const auto& slot : SlotSources()) {
        const cv::Point2f point = Mean(face, slot.second);
        const size_t k = static_cast<size_t>(slot.first);
        description.landmarks[k] = {Clamp01(point.x * sx), Clamp01(point.y * sy)};
        // In double, so that sources of one score give exactly that score.
        double score = 0.0;
        for (int source : slot.second) {
            score += visibility[static_cast<size_t>(source)];
        }
        description.landmarkScores[k] = static_cast<float>(score / static_cast<double>(slot.second.size()));
    }
    return description;
}

}  // namespace local_detectors
}  // namespace norvi
