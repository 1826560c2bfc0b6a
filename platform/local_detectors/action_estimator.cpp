/*
 * Reduces each frame's poses to the hip height, ankle height and trunk length of the tallest
 * person, then looks for a jump by comparing a frame with sampled earlier ones. The whole track is
 * reduced before any frame is judged, and a frame without a usable body keeps its place as an
 * empty entry, so indices stay frame numbers. Image y grows downwards, so the lowest position is
 * the largest y and a rise is a positive difference.
 */
#include "local_detectors/action_estimator.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace norvi {
namespace local_detectors {
namespace {

// Slots of the service's 14 key points.
constexpr size_t kRightHip = 6;
constexpr size_t kRightAnkle = 8;
constexpr size_t kLeftHip = 9;
constexpr size_t kLeftAnkle = 11;
constexpr size_t kNeck = 13;

// What a frame's main person shows: the heights (image y, downwards) of the hips' and the
// ankles' middles, and the trunk length; empty when any of them is not found.
struct BodyLine {
    float hips = 0.0f;
    float ankles = 0.0f;
    float trunk = 0.0f;
};

// A point counts as missing only when both coordinates are exactly 0.
bool Found(const model_services::PoseKeyPoint& p)
{
    return p.x != 0.0f || p.y != 0.0f;
}

float Tallness(const model_services::PersonPose& pose)
{
    // These start values give -1 when no point is found, which ranks such a person below one with
    // a single found point (0).
    float top = 1.0f;
    float bottom = 0.0f;
    for (const auto& p : pose.points) {
        if (Found(p)) {
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
    }
    return bottom - top;
}

std::optional<BodyLine> LineOf(const model_services::PoseEstimationAnswer& persons)
{
    if (persons.empty()) {
        return std::nullopt;
    }
    const auto main = std::max_element(persons.begin(), persons.end(),
                                       [](const auto& a, const auto& b) { return Tallness(a) < Tallness(b); });
    const auto& p = main->points;
    for (size_t slot : {kRightHip, kLeftHip, kRightAnkle, kLeftAnkle, kNeck}) {
        if (!Found(p[slot])) {
            return std::nullopt;
        }
    }
    BodyLine line;
    const float hipX = (p[kRightHip].x + p[kLeftHip].x) / 2.0f;
    line.hips = (p[kRightHip].y + p[kLeftHip].y) / 2.0f;
    line.ankles = (p[kRightAnkle].y + p[kLeftAnkle].y) / 2.0f;
    line.trunk = std::hypot(p[kNeck].x - hipX, p[kNeck].y - line.hips);
    return line;
}

model_services::ActionDetectionAnswer ActionAt(const std::vector<std::optional<BodyLine>>& lines, size_t frame)
{
    // Past this check the frame itself supplies a trunk at k = 0, so the median below never
    // indexes an empty vector.
    if (!lines[frame]) {
        return {};
    }
    float lowestHips = lines[frame]->hips;
    float lowestAnkles = lines[frame]->ankles;
    std::vector<float> trunks;
    for (int k = 0; k < ActionEstimator::kWindow; ++k) {
        // Signed arithmetic lets the start of the track show as a negative index: frame 10 looks
        // at 10, 7, 4 and 1, then stops at -2.
        const long i = static_cast<long>(frame) - static_cast<long>(k) * ActionEstimator::kSampleStep;
        if (i < 0) {
            break;
        }
        if (const auto& line = lines[static_cast<size_t>(i)]) {
            lowestHips = std::max(lowestHips, line->hips);
            lowestAnkles = std::max(lowestAnkles, line->ankles);
            trunks.push_back(line->trunk);
        }
    }
    // For an even count this picks the upper of the two middle values, such as the third smallest
    // of four.
    std::nth_element(trunks.begin(), trunks.begin() + static_cast<long>(trunks.size() / 2), trunks.end());
    const float trunk = trunks[trunks.size() / 2];
    const float hipRise = lowestHips - lines[frame]->hips;
    const float ankleRise = lowestAnkles - lines[frame]->ankles;
    const float needed = ActionEstimator::kJumpRise * trunk;
    // A trunk of 0.25 needs a rise of 0.1 from both hips and ankles; a hip rise of 0.15 then gives
    // confidence 0.6. The ankles only gate the result.
    if (trunk <= 0.0f || hipRise < needed || ankleRise < needed) {
        return {};
    }
    return {{ActionEstimator::kJumpUp, std::min(1.0f, hipRise / trunk)}};
}

}  // namespace

std::vector<model_services::ActionDetectionAnswer> ActionEstimator::Estimate(
    const std::vector<model_services::PoseEstimationAnswer>& persons)
{
    std::vector<std::optional<BodyLine>> lines;
    for (const auto& frame : persons) {
        lines.push_back(LineOf(frame));
    }
    std::vector<model_services::ActionDetectionAnswer> actions;
    for (size_t i = 0; i < lines.size(); ++i) {
        actions.push_back(ActionAt(lines, i));
    }
    return actions;
}

}  // namespace local_detectors
}  // namespace norvi
