// One rater per action class: the three ratings of a sampled frame from the pose measures
// of its main person. Each channel stands for one moment of the action; some raters write
// a channel a frame or two before or after the current one, so that the moment picked
// from that channel lies a little earlier or later than the pose that earned the value.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "algos/bestmoment/odx_capture_rating.h"
#include "common/odx_log.h"

namespace norvi {
namespace {

// Every dedicated rater lifts its values above those of the general rater.
constexpr float kDedicatedBonus = 5.0f;

using Point = PoseEstimationResult::KeyPoint;

// The pose measures of one frame; a missing measure, or one that is not a finite number,
// reads 0 (not found).
class Measures {
public:
    explicit Measures(std::map<std::string, float> stretch) : stretch_(std::move(stretch)) {}

    float operator()(const char* key) const
    {
        const auto found = stretch_.find(key);
        if (found == stretch_.end() || !std::isfinite(found->second)) {
            return 0.0f;
        }
        return found->second;
    }
    float MaxWristStretch() const { return std::max((*this)("leftWristStretch"), (*this)("rightWristStretch")); }

private:
    std::map<std::string, float> stretch_;
};

// The lower of a left/right pair whose 0 means "not found": both found, the smaller; one
// found, that one; none, no value (the channel is not written).
std::optional<float> LowerFound(float left, float right)
{
    if (left != 0.0f && right != 0.0f) {
        return std::min(left, right);
    }
    if (left != 0.0f) {
        return left;
    }
    if (right != 0.0f) {
        return right;
    }
    return std::nullopt;
}

// Writes one rating; an index outside the channel writes nothing and a value that is not
// a finite number is written as 0.
void Write(RateChannels& rates, size_t channel, int32_t index, float value)
{
    if (channel >= rates.size() || index < 0 || static_cast<size_t>(index) >= rates[channel].size()) {
        return;
    }
    rates[channel][static_cast<size_t>(index)] = std::isfinite(value) ? value : 0.0f;
}

bool Unwritten(const RateChannels& rates, size_t channel, int32_t index)
{
    if (channel >= rates.size() || index < 0 || static_cast<size_t>(index) >= rates[channel].size()) {
        return false;
    }
    return rates[channel][static_cast<size_t>(index)] == 0.0f;
}

int32_t Earlier(const ActionRatingInfo& info, int32_t frames)
{
    return std::max(info.frameIndex - frames, 0);
}

int32_t Later(const ActionRatingInfo& info, int32_t frames)
{
    return std::min(info.frameIndex + frames, info.frameCount - 1);
}

// How far a knee lies above its ankle (plus 1), from the raw key points; 0 when one of
// them is missing.
float KneeLift(const PosePoint& knee, const PosePoint& ankle)
{
    const bool found = knee.x != 0.0f && knee.y != 0.0f && ankle.x != 0.0f && ankle.y != 0.0f;
    const float lift = found ? knee.y - ankle.y + 1.0f : 0.0f;
    return std::isfinite(lift) ? lift : 0.0f;
}

// Stretched arms with the body up: the release of a shot or a swing.
float ArmsUp(const Measures& m)
{
    return 0.8f * m.MaxWristStretch() + 0.2f * m("neckStretch") + kDedicatedBonus;
}

}  // namespace

void OdxCaptureRating::RateActionJumpUp(ActionRatingInfo& info)
{
    const Measures m(info.poseStretch);
    const int32_t i = info.frameIndex;
    // The highest body, the highest wrist and the frame where the lower foot is highest.
    Write(info.rates, 0, i, 0.9f * m("neckStretch") + 0.1f * m.MaxWristStretch() + kDedicatedBonus);
    Write(info.rates, 1, i, std::max(m("leftWristHeight"), m("rightWristHeight")) + kDedicatedBonus);
    const auto ankle = LowerFound(m("leftAnkleStretch"), m("rightAnkleStretch"));
    if (ankle.has_value()) {
        Write(info.rates, 2, i, *ankle + kDedicatedBonus);
    }
}

void OdxCaptureRating::RateActionBasketballShoot(ActionRatingInfo& info)
{
    const Measures m(info.poseStretch);
    const int32_t i = info.frameIndex;
    const float release = ArmsUp(m);
    Write(info.rates, 0, i, release);
    Write(info.rates, 1, Later(info, 2), release);  // the ball on its way, two frames on
    const auto wristToHead = LowerFound(m("distLeftWristHead"), m("distRightWristHead"));
    if (wristToHead.has_value()) {
        Write(info.rates, 2, i, 1.0f - *wristToHead + kDedicatedBonus);  // the wind-up, ball at the head
    }
}

void OdxCaptureRating::RateActionJumpSplit(ActionRatingInfo& info)
{
    const Measures m(info.poseStretch);
    const int32_t i = info.frameIndex;
    Write(info.rates, 0, i, 0.2f * m("neckStretch") + 0.8f * m("kneeStretch") + kDedicatedBonus);
    const auto ankle = LowerFound(m("leftAnkleStretch"), m("rightAnkleStretch"));
    if (ankle.has_value()) {
        Write(info.rates, 1, i, *ankle + kDedicatedBonus);
    }
    Write(info.rates, 2, i, 0.8f * m("neckStretch") + 0.2f * m("kneeStretch") + kDedicatedBonus);
}

void OdxCaptureRating::RateActionGolf(ActionRatingInfo& info)
{
    const Measures m(info.poseStretch);
    const int32_t i = info.frameIndex;
    const auto wristHeight = LowerFound(m("leftWristHeight"), m("rightWristHeight"));
    if (wristHeight.has_value()) {
        Write(info.rates, 0, i, 1.0f - *wristHeight + kDedicatedBonus);  // the club at the top of the swing
    }
    Write(info.rates, 1, i, m.MaxWristStretch() + kDedicatedBonus);
    Write(info.rates, 2, i, m.MaxWristStretch() + kDedicatedBonus);
}

void OdxCaptureRating::RateActionBasketballLayup(ActionRatingInfo& info)
{
    const Measures m(info.poseStretch);
    const int32_t i = info.frameIndex;
    Write(info.rates, 0, Earlier(info, 1), 0.2f * m("neckStretch") + 0.8f * m.MaxWristStretch() + kDedicatedBonus);
    Write(info.rates, 1, i, 0.8f * m("neckStretch") + 0.2f * m.MaxWristStretch() + kDedicatedBonus);
    Write(info.rates, 2, i, std::max(m("leftAnkleStretch"), m("rightAnkleStretch")) + kDedicatedBonus);
}

void OdxCaptureRating::RateActionJumpSkateboard(ActionRatingInfo& info)
{
    const Measures m(info.poseStretch);
    const int32_t i = info.frameIndex;
    const auto ankle = LowerFound(m("leftAnkleStretch"), m("rightAnkleStretch"));
    if (ankle.has_value()) {
        Write(info.rates, 0, i, *ankle + kDedicatedBonus);
    }
    // The spread of the feet goes to one channel per leading foot; level feet to none.
    const float leftY = info.pose.points[Point::leftAnkle].y;
    const float rightY = info.pose.points[Point::rightAnkle].y;
    if (leftY > rightY) {
        Write(info.rates, 1, i, m("footStretch") + kDedicatedBonus);
    } else if (leftY < rightY) {
        Write(info.rates, 2, i, m("footStretch") + kDedicatedBonus);
    }
}

void OdxCaptureRating::RateActionSoccerKick(ActionRatingInfo& info)
{
    const Measures m(info.poseStretch);
    const int32_t i = info.frameIndex;
    const PosePoint* points = info.pose.points;
    const float kick = std::max(KneeLift(points[Point::leftKnee], points[Point::leftAnkle]),
                                KneeLift(points[Point::rightKnee], points[Point::rightAnkle])) +
                       kDedicatedBonus;
    Write(info.rates, 0, Later(info, 2), kick);  // the ball leaving, two frames on
    Write(info.rates, 1, i, kick);
    Write(info.rates, 2, i, m("footStretch") + kDedicatedBonus);
}

void OdxCaptureRating::RateActionTennis(ActionRatingInfo& info)
{
    const Measures m(info.poseStretch);
    const int32_t i = info.frameIndex;
    const float stroke = ArmsUp(m);
    Write(info.rates, 0, i, m("neckStretch") + kDedicatedBonus);
    Write(info.rates, 1, i, stroke);
    Write(info.rates, 2, Earlier(info, 2), stroke);  // the racket drawn back, two frames before
}

void OdxCaptureRating::RateActionRunning(ActionRatingInfo& info)
{
    ODX_LOGD("Start RateActionRunning.");
    RateChannels& rates = info.rates;
    if (rates.size() < 3 || rates[0].empty() || rates[1].empty() || rates[2].empty()) {
        return;
    }
    const Measures m(info.poseStretch);
    const int32_t i = info.frameIndex;
    // A wide stride near the centre of the picture; without a composition the stride counts 0.
    const float composition = m("composition");
    const float stride = composition > 0.0f ? 0.5f * (m("kneeStretch") + m("footStretch")) / composition : 0.0f;
    const float stridePose = stride + kDedicatedBonus;
    Write(rates, 0, Earlier(info, 1), stridePose);
    Write(rates, 1, i, stridePose);
    Write(rates, 2, std::min(i + 1, static_cast<int32_t>(rates[2].size()) - 1), stridePose);
}

void OdxCaptureRating::RateActionGeneral(ActionRatingInfo& info)
{
    const Measures m(info.poseStretch);
    const int32_t i = info.frameIndex;
    // A value a neighbouring frame's dedicated rater wrote here is kept.
    if (Unwritten(info.rates, 0, i)) {
        Write(info.rates, 0, i, 0.5f * m.MaxWristStretch() + 0.5f * m("neckStretch"));
    }
    if (Unwritten(info.rates, 1, i)) {
        const float ankle = std::max(m("leftAnkleStretch"), m("rightAnkleStretch"));
        Write(info.rates, 1, i, 0.5f * ankle + 0.5f * m("kneeStretch"));
    }
    if (Unwritten(info.rates, 2, i)) {
        Write(info.rates, 2, i, 0.5f * m("elbowStretch") + 0.5f * m("kneeStretch"));
    }
}

}  // namespace norvi
