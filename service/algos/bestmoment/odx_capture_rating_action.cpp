// The action path: the action vocabulary, the smoothing of the per-frame action list, the
// pose measures the raters work with, the penalties and the post-processing of the frames
// chosen for an action.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "algos/bestmoment/odx_capture_rating.h"
#include "common/odx_log.h"

namespace norvi {
namespace {

constexpr float kMinActionConfidence = 0.6f;
// Action types 0 .. 14 are counted; others are neither counted nor kept.
constexpr int32_t kActionTypeBins = 15;
constexpr int32_t kMinMainActionInSegment = 2;
constexpr float kMinEyeCloseFaceArea = 0.005f;
constexpr float kEyeCloseScore = 0.6f;
constexpr float kPenalty = 0.01f;
// A main person whose neck lies outside this band of the width is cut by the border.
constexpr float kMinNeckX = 0.1f;
constexpr float kMaxNeckX = 0.9f;
constexpr float kCompositionStep = 0.1f;
// Bounds the composition step of key points far outside the image before it is truncated.
constexpr float kMaxCompositionSteps = 1.0e6f;
// Two frames of a shot this far apart belong to different moments.
constexpr int32_t kDistantFrames = 10;
constexpr int32_t kShootFollowThrough = 6;

using Point = PoseEstimationResult::KeyPoint;

// A coordinate that is not a number or infinite is treated like a missing one (0).
PoseEstimationResult WithoutGarbage(PoseEstimationResult pose)
{
    for (PosePoint& point : pose.points) {
        point.x = std::isfinite(point.x) ? point.x : 0.0f;
        point.y = std::isfinite(point.y) ? point.y : 0.0f;
    }
    return pose;
}

bool Found(const PosePoint& point)
{
    return point.x != 0.0f || point.y != 0.0f;
}

bool BothFound(const PosePoint& a, const PosePoint& b)
{
    return a.x != 0.0f && a.y != 0.0f && b.x != 0.0f && b.y != 0.0f;
}

float DistanceWhenBothFound(const PosePoint& a, const PosePoint& b)
{
    return BothFound(a, b) ? OdxCaptureRating::GetEuclideanDist(a.x, a.y, b.x, b.y) : 0.0f;
}

// 1 for a neck within one step of the centre, one more per step towards the border.
float Composition(const PosePoint& neck)
{
    const float steps = std::min(std::fabs(neck.x - 0.5f) / kCompositionStep, kMaxCompositionSteps);
    return static_cast<float>(static_cast<int32_t>(steps) + 1);
}

void ScaleFrame(RateChannels& rates, int32_t index, float factor)
{
    for (std::vector<float>& channel : rates) {
        if (static_cast<size_t>(index) < channel.size()) {
            channel[static_cast<size_t>(index)] *= factor;
        }
    }
}

float Rate(const RateChannels& rates, size_t channel, int32_t index)
{
    if (channel >= rates.size() || static_cast<size_t>(index) >= rates[channel].size()) {
        return 0.0f;
    }
    return rates[channel][static_cast<size_t>(index)];
}

void ClearBefore(std::vector<float>& channel, size_t index)
{
    std::fill(channel.begin(), channel.begin() + static_cast<std::ptrdiff_t>(std::min(index, channel.size())), 0.0f);
}

void ClearFrom(std::vector<float>& channel, size_t index)
{
    std::fill(channel.begin() + static_cast<std::ptrdiff_t>(std::min(index, channel.size())), channel.end(), 0.0f);
}

bool NeckOffCentre(const PoseEstimationResult& pose)
{
    const float x = pose.points[Point::neck].x;
    return !(x >= kMinNeckX && x <= kMaxNeckX);  // a garbage neck counts as off the picture
}

// The most frequent type of entries [from, to) over 0 .. 14, ties keeping the smaller
// type, and how often `type` occurs there.
struct TypeCount {
    int32_t mostFrequent;
    int32_t occurrences;
};

TypeCount CountTypes(const std::vector<ActionDetectionResult>& actions, size_t from, size_t to, int32_t type)
{
    std::vector<int32_t> histogram(kActionTypeBins, 0);
    for (size_t k = from; k < to; ++k) {
        const int32_t t = actions[k].actionType;
        if (t >= 0 && t < kActionTypeBins) {
            ++histogram[static_cast<size_t>(t)];
        }
    }
    const int32_t occurrences = (type >= 0 && type < kActionTypeBins) ? histogram[static_cast<size_t>(type)] : 0;
    return {OdxCaptureRating::GetArgMaxInt(histogram), occurrences};
}

// End of the segment that starts at `start`: it goes on while at least one of the next two
// entries is non-zero and ends just before the first pair of zero entries.
size_t SegmentEnd(const std::vector<ActionDetectionResult>& actions, size_t start)
{
    for (size_t j = start; j + 2 < actions.size(); ++j) {
        if (actions[j + 1].actionType == 0 && actions[j + 2].actionType == 0) {
            return j + 1;
        }
    }
    return actions.size();
}

}  // namespace

bool OdxCaptureRating::IsEyeCloseValid(const vq::aiFSResult& face)
{
    return face.score > 0.0f && GetFaceArea(face) >= kMinEyeCloseFaceArea && face.eyeCloseScore > kEyeCloseScore;
}

BestMomentActionType OdxCaptureRating::ActionResultFilter(std::vector<ActionDetectionResult>& actions) const
{
    std::vector<int32_t> histogram(kActionTypeBins, 0);
    for (ActionDetectionResult& action : actions) {
        // A confidence that is not a number is no confidence.
        if (!(action.confidence >= kMinActionConfidence)) {
            action.actionType = BM_ACTION_GENERAL;
        }
        if (action.actionType >= 0 && action.actionType < kActionTypeBins) {
            ++histogram[static_cast<size_t>(action.actionType)];
        }
    }
    // The main action is the most frequent of the types 1 .. 14; with bin 0 cleared the
    // arg-max is 0 when none of them occurs.
    histogram[0] = 0;
    const int32_t main = GetArgMaxInt(histogram);

    // Only windows around convincing segments of the main action survive.
    const size_t count = actions.size();
    const size_t lookBack = static_cast<size_t>(std::max<int32_t>(options_.actionLookBack, 0));
    const size_t lookAhead = static_cast<size_t>(std::max<int32_t>(options_.actionLookAhead, 0));
    size_t i = 0;
    while (i < count) {
        if (actions[i].actionType == 0) {
            ++i;
            continue;
        }
        const size_t end = SegmentEnd(actions, i);
        const TypeCount types = CountTypes(actions, i, end, main);
        for (size_t k = i; k < end; ++k) {
            actions[k].actionType = BM_ACTION_GENERAL;
        }
        if (main != BM_ACTION_GENERAL && types.mostFrequent == main && types.occurrences >= kMinMainActionInSegment) {
            const size_t from = i > lookBack ? i - lookBack : 0;
            const size_t to = std::min(i + lookAhead, count);
            for (size_t k = from; k < to; ++k) {
                actions[k].actionType = main;
            }
        }
        i = end + 1;
    }
    return static_cast<BestMomentActionType>(main);
}

std::map<std::string, float> OdxCaptureRating::GetPoseStretch(PoseEstimationResult pose)
{
    const PoseEstimationResult p = WithoutGarbage(pose);
    const PosePoint& neck = p.points[Point::neck];
    const PosePoint& leftWrist = p.points[Point::leftWrist];
    const PosePoint& rightWrist = p.points[Point::rightWrist];
    const PosePoint& leftAnkle = p.points[Point::leftAnkle];
    const PosePoint& rightAnkle = p.points[Point::rightAnkle];
    const PosePoint& head = p.points[Point::head];

    std::map<std::string, float> stretch;
    // Wrists above the neck stretch more than 1; y grows downwards.
    stretch["leftWristStretch"] = Found(leftWrist) ? neck.y - leftWrist.y + 1.0f : 0.0f;
    stretch["rightWristStretch"] = Found(rightWrist) ? neck.y - rightWrist.y + 1.0f : 0.0f;
    stretch["leftWristHeight"] = Found(leftWrist) ? 1.0f - leftWrist.y : 0.0f;
    stretch["rightWristHeight"] = Found(rightWrist) ? 1.0f - rightWrist.y : 0.0f;
    stretch["leftAnkleStretch"] = Found(leftAnkle) ? 1.0f - leftAnkle.y : 0.0f;
    stretch["rightAnkleStretch"] = Found(rightAnkle) ? 1.0f - rightAnkle.y : 0.0f;
    stretch["kneeStretch"] = DistanceWhenBothFound(p.points[Point::rightKnee], p.points[Point::leftKnee]);
    stretch["neckStretch"] = 1.0f - neck.y;
    stretch["footStretch"] = DistanceWhenBothFound(rightAnkle, leftAnkle);
    stretch["distLeftWristHead"] = DistanceWhenBothFound(leftWrist, head);
    stretch["distRightWristHead"] = DistanceWhenBothFound(rightWrist, head);
    stretch["elbowStretch"] = DistanceWhenBothFound(p.points[Point::rightElbow], p.points[Point::leftElbow]);
    stretch["composition"] = Composition(neck);
    // Key points far outside the picture must not overflow into a rating.
    for (auto& measure : stretch) {
        if (!std::isfinite(measure.second)) {
            measure.second = 0.0f;
        }
    }
    return stretch;
}

bool OdxCaptureRating::GetActionRateResult(const std::vector<PoseEstimationResult>& mainPoses,
                                           const std::vector<ActionDetectionResult>& actions,
                                           const std::vector<vq::aiFSResult>& mainFaces, int32_t mainAction,
                                           BestMomentResult& result) const
{
    ODX_LOGD("Enter Action Mode.");
    const int32_t frameCount = options_.frameCount;
    ActionRatingInfo info;
    info.frameCount = frameCount;
    info.rates = MakeChannels(frameCount);
    for (int32_t i = 0; i < frameCount; ++i) {
        const size_t index = static_cast<size_t>(i);
        info.frameIndex = i;
        info.pose = index < mainPoses.size() ? mainPoses[index] : PoseEstimationResult{};
        info.poseStretch = GetPoseStretch(info.pose);
        const ActionDetectionResult action = index < actions.size() ? actions[index] : ActionDetectionResult{0, 0.0f};
        const auto rater = options_.actionRaters.find(static_cast<BestMomentActionType>(action.actionType));
        if (options_.validActions.count(action.actionType) != 0 && rater != options_.actionRaters.end()) {
            rater->second(info);
        } else {
            RateActionGeneral(info);
            // Closed eyes spoil a moment without a recognised action.
            if (index < mainFaces.size() && IsEyeCloseValid(mainFaces[index])) {
                ScaleFrame(info.rates, i, kPenalty);
            }
        }
        if (NeckOffCentre(info.pose)) {
            ScaleFrame(info.rates, i, kPenalty);
        }
        ODX_LOGD("mFrameNumber: %d, rate0: %f, rate1: %f, rate2: %f.", SampledFrameNumber(index),
                 Rate(info.rates, 0, i), Rate(info.rates, 1, i), Rate(info.rates, 2, i));
        PrintPoseInfo(info.pose, action);
    }
    ActionRatePostProcess(info.rates, static_cast<BestMomentActionType>(mainAction));
    PenalizeTopBorder(info.rates, frameCount, false);
    // Without a measurable pose every frame gets the raters' constants: picking by them
    // would pick by frame index, so the capture goes to the sharpness fallback instead.
    const bool alike = RefusesAlikeRatings(info.rates);
    if (!alike) {
        CvtRating2Result(info.rates, result, kRefineRadius, false);
        ActionFramePostProcess(result, static_cast<BestMomentActionType>(mainAction));
    }
    ODX_LOGD("End.");
    return alike;
}

void OdxCaptureRating::ActionRatePostProcess(RateChannels& rates, BestMomentActionType action)
{
    if (rates.size() < static_cast<size_t>(kChannelCount)) {
        return;
    }
    const size_t peak = static_cast<size_t>(GetArgMaxFloat(rates[0]));
    if (action == BM_ACTION_GOLF) {
        // The follow-through is looked for after the peak of the swing, the back-swing before it.
        ClearBefore(rates[1], peak);
        ClearFrom(rates[2], peak);
    } else if (action == BM_ACTION_BASKETBALL_SHOOT) {
        // The wind-up comes before the release.
        ClearFrom(rates[2], peak);
    }
}

void OdxCaptureRating::ActionFramePostProcess(BestMomentResult& result, BestMomentActionType action)
{
    const std::vector<int32_t>& frames = result.bestFrames;
    if (frames.size() < 3) {
        return;
    }
    std::vector<int32_t> adjusted = frames;
    if (action == BM_ACTION_JUMP_SKATEBOARD) {
        if (std::abs(frames[1] - frames[0]) >= kDistantFrames) {
            adjusted[0] = frames[1];
            adjusted[1] = (frames[1] + frames[2]) / 2;
        }
    } else if (action == BM_ACTION_BASKETBALL_SHOOT) {
        const int32_t last = frames.back();
        if (last >= 1 && frames[0] - last >= kDistantFrames) {
            adjusted[0] = frames[2] + kShootFollowThrough;
        }
    }
    // The recommended frames stay distinct: a move onto a frame already recommended is dropped.
    result.bestFrames = KeepFramesDistinct(frames, adjusted);
}

void OdxCaptureRating::PrintPoseInfo(const PoseEstimationResult& pose, const ActionDetectionResult& action)
{
    std::string points;
    char coordinate[64];
    for (int k = 0; k < kPoseKeyPointCount; ++k) {
        for (float value : {pose.points[k].x, pose.points[k].y}) {
            (void)snprintf(coordinate, sizeof(coordinate), "%f", static_cast<double>(value));
            if (!points.empty()) {
                points += '-';
            }
            points += coordinate;
        }
    }
    ODX_LOGD("Action: %d, Pose: %s", static_cast<int>(action.actionType), points.c_str());
}

}  // namespace norvi
