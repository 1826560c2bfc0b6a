// Classification of a capture of people and the choice of its rating path: fireworks,
// nobody in the picture, faces (one main face or a group), one person in action, several
// persons jumping together or several persons moving.
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include "algos/bestmoment/odx_capture_rating.h"
#include "common/odx_log.h"
#include "diagnostics/odx_diagnostics_hub.h"

namespace norvi {
namespace {

// Finds out what kind of capture it has and passes it to the rater for that kind.
// GetRecommendFrameNumber builds a second rater on a freshly laid out grid of sampled frames.
// RateOnSampledGrid then aligns the analyses on that grid, picks a main pose and a main face for
// each frame, and runs the mode tests in a fixed order in which the first match decides. The face
// and multi-person tests take their shares of options_.frameCount, so the grid must be laid out
// before they run. Coordinates are handled as fractions of the picture.
constexpr int32_t kRecommendedFrames = 3;

// Labels after the fifth of a frame are ignored, even if one of them names fireworks with enough
// confidence.
constexpr size_t kSceneLabelsExamined = 5;
constexpr const char* kFireworksLabel = "FIREWORKS";
constexpr int32_t kMinFireworksConfidence = 600;
// Inclusive: two firework frames out of four are enough.
constexpr float kFireworkRatio = 0.5f;

constexpr float kMinFaceArea = 0.001f;
constexpr float kMinPersonHeight = 0.14f;
constexpr float kChildAge = 12.0f;
constexpr float kLargeFaceArea = 0.025f;
// The face and multi-person tests need strictly more than this share, so 3 of 5 frames pass and 2
// of 4 do not. IsMultipleJumping rejects only below it, so there exactly half is enough.
constexpr float kMajority = 0.5f;
// A still group: faces of this band of the width, moving less than this per frame.
constexpr float kGroupMinX = 0.15f;
constexpr float kGroupMaxX = 0.85f;
constexpr float kStillGroupMovement = 0.02f;
// Similar faces and several persons: this band of the width.
constexpr float kCrowdMinX = 0.1f;
constexpr float kCrowdMaxX = 0.9f;
constexpr float kSimilarFaceAreas = 2.0f;
constexpr size_t kMinGroup = 2;
// Below both, nobody moves enough for the action paths.
constexpr float kStillPoseVariance = 0.08f;
constexpr float kStillPersonMotion = 0.06f;
// Several persons jumping: rise of each person relative to its height.
constexpr float kMinJumpRise = 0.25f;
// Bins for frames with 0 to 10 boxes.
constexpr size_t kBoxCountBins = 11;

using Centre = std::pair<float, float>;

// Orders by x alone; y plays no part. The caller keeps only centres that passed Within, so x is a
// real number here and the ordering stays valid for std::sort.
bool SortDoubleFloatPair(const Centre& a, const Centre& b)
{
    return a.first < b.first;
}

// Both ends belong to the band. A value that is not a number fails both comparisons and counts as
// outside.
bool Within(float value, float low, float high)
{
    return value >= low && value <= high;
}

float CentreX(float left, float right)
{
    return (left + right) / 2.0f;
}

float BoxHeight(const DetectionBox& box)
{
    return std::fabs(box.bottom - box.top);
}

// |dx| + |dy| of two centres.
float CentreShift(const Centre& a, const Centre& b)
{
    return std::fabs(a.first - b.first) + std::fabs(a.second - b.second);
}

Centre BoxCentre(const DetectionBox& box)
{
    return {CentreX(box.left, box.right), (box.top + box.bottom) / 2.0f};
}

bool IsFireworkFrame(const SceneRecognitionInfo& scene)
{
    const size_t examined = std::min(scene.result.size(), kSceneLabelsExamined);
    for (size_t k = 0; k < examined; ++k) {
        const SceneLabel& label = scene.result[k];
        if (std::get<0>(label) == kFireworksLabel && std::get<2>(label) >= kMinFireworksConfidence) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The rating runs on a temporary rater with its own copy of the options, so this const method
// leaves options_ as it was.
bool OdxCaptureRating::GetRecommendFrameNumber(BestMomentResult& result) const
{
    ODX_LOGD("Enter.");
    // The sampled frames are those of this capture, whatever the options held before.
    OdxRatingOptions sampled = options_;
    sampled.LayOutSampledGrid();
    return OdxCaptureRating(analyses_, std::move(sampled)).RateOnSampledGrid(result);
}

// Returns false on each path except the last, where the result of GetActionRateResult is passed
// on. A new path has to be placed with care, because every test relies on the earlier ones having
// failed.
bool OdxCaptureRating::RateOnSampledGrid(BestMomentResult& result) const
{
    // The scenes are not aligned on the grid: the firework share is taken of the scenes returned
    // here, not of options_.frameCount.
    const std::vector<SceneRecognitionInfo> scenes = InFrameOrder(analyses_.scenes, kHistoryCount);
    // BaseAlgoSync gives each of these four lists one element per sampled frame, left without
    // results where the analysis has none for that frame. The same index therefore means the same
    // frame in all four.
    std::vector<PoseEstimationInfo> poses;
    std::vector<ActionDetectionInfo> actions;
    std::vector<FaceStoryInfo> faces;
    std::vector<OdxObjectDetectionInfo> objects;
    (void)BaseAlgoSync(poses, actions, faces, objects);

    // Must come before the non-support test: fireworks with nobody in the picture would otherwise
    // be rated by sharpness.
    if (IsFireworkMode(scenes)) {
        OdxDiagnosticsHub::RatingPath("fireworks", "fireworks recognised in enough sampled frames");
        GetFireWorkRateResult(result);
        return false;
    }
    if (IsNonSupportMode(faces, objects)) {
        ODX_LOGD("Enter non support mode.");
        OdxDiagnosticsHub::RatingPath("non-support", "no face and no person to rate; rated by sharpness");
        GetNonSupportRateResult(result, kRecommendedFrames);
        return false;
    }

    // Both lists keep one entry per sampled frame. A frame without a person or face gets an empty
    // placeholder, which the later tests have to tell from a real one.
    const std::vector<PoseEstimationResult> mainPoses = GetMaxPoseInfo(poses);
    const std::vector<vq::aiFSResult> mainFaces = GetMaxFaceInfo(faces);
    std::vector<BestMomemtEmotionType> emotions;
    emotions.reserve(mainFaces.size());
    for (const vq::aiFSResult& face : mainFaces) {
        emotions.push_back(GetFaceEmotion(face));
    }
    const BestMomemtEmotionType mainEmotion = EmotionResultFilter(emotions);
    std::vector<ActionDetectionResult> actionResults;
    actionResults.reserve(actions.size());
    for (const ActionDetectionInfo& action : actions) {
        actionResults.push_back(action.result);
    }
    const int32_t mainAction = ActionResultFilter(actionResults);
    const float poseVariance = GetPoseVariance(mainPoses);
    const float personMotion = GetPersonMotion(objects);
    ODX_LOGD("Main Action: %d, Main Emotion: %d, Pose Variance: %f, Person Motion: %f.", static_cast<int>(mainAction),
             static_cast<int>(mainEmotion), poseVariance, personMotion);

    // A rated action rules out the group and still-person reasons below, but a child's face or a
    // large face still takes precedence over it.
    const bool ratedAction = options_.validActions.count(mainAction) != 0;
    // Why the faces decide (null: they do not); evaluated in the order of the conditions.
    const char* faceReason = IsChildFace(mainFaces)      ? "a child's face"
                             : IsLargeFace(mainFaces)    ? "a large face"
                             : ratedAction               ? nullptr
                             : IsMultipleFaceMode(faces) ? "several faces and no rated action"
                             : (poseVariance < kStillPoseVariance && personMotion < kStillPersonMotion)
                                 ? "a still person, no rated action"
                                 : nullptr;
    // The reason only settles that faces are rated; IsMultipleFace then chooses between group and
    // single face by its own, different conditions. A capture chosen for its several faces can
    // thus still end on the single-face path, for example when one face is three times as large as
    // the next.
    if (faceReason != nullptr) {
        if (IsMultipleFace(faces)) {
            OdxDiagnosticsHub::RatingPath("multiple-faces", faceReason, mainAction);
            GetMultipleFaceRateResult(faces, result);
            return false;
        }
        OdxDiagnosticsHub::RatingPath("single-face", faceReason, mainAction);
        GetSingleFaceRateResult(mainFaces, emotions, result);
        return false;
    }

    // Tested before the action path, so that a group jump is not rated as one person's jump. For
    // other main actions the jump analysis is not run at all.
    if ((mainAction == BM_ACTION_GENERAL || mainAction == BM_ACTION_JUMP_UP) && IsMultipleJumping()) {
        OdxDiagnosticsHub::RatingPath("multiple-jump", "several persons jumping together", mainAction);
        GetMutltipleJumpRateResult(result);
        return false;
    }
    // Without a rated action this point is reached only if the pose variance or the person motion
    // is at or above its limit, since still captures have already gone to the faces.
    if (!ratedAction && IsMultiplePerson(objects)) {
        OdxDiagnosticsHub::RatingPath("multiple-motion", "several persons moving, no rated action", mainAction);
        GetMutltipleMotionRateResult(objects, result);
        return false;
    }
    // One person in action; without a rated action every frame goes to the general rater.
    OdxDiagnosticsHub::RatingPath("action", ratedAction ? "one person in a rated action" : "one person moving",
                                  mainAction);
    return GetActionRateResult(mainPoses, actionResults, mainFaces, mainAction, result);
}

bool OdxCaptureRating::IsFireworkMode(const std::vector<SceneRecognitionInfo>& scenes) const
{
    if (scenes.empty()) {
        return false;
    }
    const size_t fireworkFrames = static_cast<size_t>(std::count_if(scenes.begin(), scenes.end(), IsFireworkFrame));
    const float ratio = static_cast<float>(fireworkFrames) / static_cast<float>(scenes.size());
    ODX_LOGD("fireworkFrameRatio: %f.", ratio);
    return ratio >= kFireworkRatio;
}

// A single large enough face or person in one sampled frame makes the capture ratable. Empty lists
// give true.
bool OdxCaptureRating::IsNonSupportMode(const std::vector<FaceStoryInfo>& faces,
                                        const std::vector<OdxObjectDetectionInfo>& objects) const
{
    const bool anyFace = std::any_of(faces.begin(), faces.end(), [](const FaceStoryInfo& frame) {
        return std::any_of(frame.result.begin(), frame.result.end(),
                           [](const vq::aiFSResult& face) { return GetFaceArea(face) > kMinFaceArea; });
    });
    const bool anyPerson = std::any_of(objects.begin(), objects.end(), [](const OdxObjectDetectionInfo& frame) {
        return std::any_of(frame.result.begin(), frame.result.end(),
                           [](const DetectionBox& box) { return BoxHeight(box) > kMinPersonHeight; });
    });
    if (anyFace || anyPerson) {
        return false;
    }
    ODX_LOGD("IsNonSupportMode true.");
    return true;
}

bool OdxCaptureRating::IsChildFace(const std::vector<vq::aiFSResult>& mainFaces) const
{
    if (options_.frameCount <= 0) {
        return false;
    }
    // The placeholder of a frame without a face is all zero, so its age of 0 would pass as a
    // child; the score test keeps it out.
    const auto children = std::count_if(mainFaces.begin(), mainFaces.end(), [](const vq::aiFSResult& face) {
        return face.score > 0.0f && face.age < kChildAge;
    });
    const float share = static_cast<float>(children) / static_cast<float>(options_.frameCount);
    if (share > kMajority) {
        ODX_LOGD("IsChildFace True: %f.", share);
        return true;
    }
    return false;
}

// Frames without a face have area 0 and never count as large, yet they stay in the divisor. A box
// of 0.2 by 0.15 has area 0.03 and counts; one of 0.2 by 0.1 has 0.02 and does not.
bool OdxCaptureRating::IsLargeFace(const std::vector<vq::aiFSResult>& mainFaces) const
{
    if (options_.frameCount <= 0) {
        return false;
    }
    const auto large = std::count_if(mainFaces.begin(), mainFaces.end(),
                                     [](const vq::aiFSResult& face) { return GetFaceArea(face) >= kLargeFaceArea; });
    const float share = static_cast<float>(large) / static_cast<float>(options_.frameCount);
    if (share > kMajority) {
        ODX_LOGD("IsLargeFace True: %f.", share);
        return true;
    }
    return false;
}

// Counts pairs of neighbouring frames that show the same number of faces, at least two, and
// averages their movement. N frames have only N - 1 pairs but the share is taken of N, so two
// frames can never pass. Face counts of 2, 2, 3, 2, 2 give two matching pairs, 2 / 5 = 0.4, and
// the result is false.
bool OdxCaptureRating::IsMultipleFaceMode(const std::vector<FaceStoryInfo>& faces) const
{
    int32_t stableFrames = 0;
    float movement = 0.0f;
    std::vector<Centre> previous;
    for (size_t i = 0; i < faces.size(); ++i) {
        std::vector<Centre> centres;
        for (const vq::aiFSResult& face : faces[i].result) {
            const float x = CentreX(face.left, face.right);
            if (Within(x, kGroupMinX, kGroupMaxX)) {
                centres.emplace_back(x, (face.top + face.bottom) / 2.0f);
            }
        }
        // Sorting from left to right lets the k-th face of one frame be compared with the k-th of
        // the next; no identity is tracked.
        std::sort(centres.begin(), centres.end(), SortDoubleFloatPair);
        ODX_LOGD("frameIdx: %d, facecnt: %d.", SampledFrameNumber(i), static_cast<int>(centres.size()));
        // The same group as in the previous frame (none before the first): how far its
        // faces moved, face by face.
        if (centres.size() >= kMinGroup && centres.size() == previous.size()) {
            float shift = 0.0f;
            for (size_t k = 0; k < centres.size(); ++k) {
                shift += CentreShift(centres[k], previous[k]);
            }
            movement += shift / static_cast<float>(centres.size());
            ++stableFrames;
        }
        // Replaced even when the group did not match, so that a comparison never reaches back over
        // a frame in between.
        previous = std::move(centres);
    }
    const float ratio =
        options_.frameCount > 0 ? static_cast<float>(stableFrames) / static_cast<float>(options_.frameCount) : 0.0f;
    // The lower bound of 1 prevents a division by zero when no pair matched; the ratio is then 0
    // and the result false anyway.
    const float meanMovement = movement / static_cast<float>(std::max(stableFrames, 1));
    ODX_LOGD("IsMultipleFace: %f, %f.", ratio, meanMovement);
    return ratio > kMajority && meanMovement < kStillGroupMovement;
}

bool OdxCaptureRating::IsMultipleFace(const std::vector<FaceStoryInfo>& faces) const
{
    if (options_.frameCount <= 0) {
        return false;
    }
    int32_t groupFrames = 0;
    for (const FaceStoryInfo& frame : faces) {
        std::vector<float> areas;
        for (const vq::aiFSResult& face : frame.result) {
            if (Within(CentreX(face.left, face.right), kCrowdMinX, kCrowdMaxX)) {
                areas.push_back(GetFaceArea(face));
            }
        }
        // After the ascending sort the last two entries are the two largest faces, and only these
        // are compared. Areas 0.03 and 0.05 pass, as 0.05 is at most 0.06; 0.02 and 0.05 do not,
        // as 0.05 exceeds 0.04.
        std::sort(areas.begin(), areas.end());
        // A group of similar faces: no face more than twice as large as the next one.
        if (areas.size() >= kMinGroup && areas[areas.size() - 1] <= kSimilarFaceAreas * areas[areas.size() - 2]) {
            ++groupFrames;
        }
    }
    return static_cast<float>(groupFrames) / static_cast<float>(options_.frameCount) > kMajority;
}

// Only the position of a box matters here, not its size. The boxes are already limited to persons
// by ObjectRsltSync.
bool OdxCaptureRating::IsMultiplePerson(const std::vector<OdxObjectDetectionInfo>& objects) const
{
    ODX_LOGD("Enter.");
    if (options_.frameCount <= 0) {
        return false;
    }
    const auto crowdedFrames = std::count_if(objects.begin(), objects.end(), [](const OdxObjectDetectionInfo& frame) {
        const auto centred = std::count_if(frame.result.begin(), frame.result.end(), [](const DetectionBox& box) {
            return Within(CentreX(box.left, box.right), kCrowdMinX, kCrowdMaxX);
        });
        return static_cast<size_t>(centred) >= kMinGroup;
    });
    return static_cast<float>(crowdedFrames) / static_cast<float>(options_.frameCount) > kMajority;
}

// Sums the mean shift of the paired boxes over neighbouring frames and divides by the frame count,
// not by the number of pairs. With five frames and a shift of 0.1 in each of the four pairs the
// result is 0.4 / 5 = 0.08, above the still limit of 0.06.
float OdxCaptureRating::GetPersonMotion(const std::vector<OdxObjectDetectionInfo>& objects) const
{
    if (options_.frameCount < 2) {
        return 0.0f;
    }
    float motion = 0.0f;
    for (size_t i = 1; i < objects.size(); ++i) {
        // Copies, because sorting must not disturb the caller's lists.
        std::vector<DetectionBox> before = objects[i - 1].result;
        std::vector<DetectionBox> after = objects[i].result;
        std::sort(before.begin(), before.end(), SortObjectPair);
        std::sort(after.begin(), after.end(), SortObjectPair);
        // Persons are paired from left to right.
        const size_t paired = std::min(before.size(), after.size());
        // With no person in one of the two frames there is nothing to compare, and the division
        // below would be by zero.
        if (paired == 0) {
            continue;
        }
        float shift = 0.0f;
        for (size_t k = 0; k < paired; ++k) {
            shift += CentreShift(BoxCentre(before[k]), BoxCentre(after[k]));
        }
        // Boxes with coordinates that are not numbers tell nothing about the motion.
        const float pairMotion = shift / static_cast<float>(paired);
        motion += std::isfinite(pairMotion) ? pairMotion : 0.0f;
    }
    const float perFrame = motion / static_cast<float>(options_.frameCount);
    return std::isfinite(perFrame) ? perFrame : 0.0f;
}

// Mean distance of the shared key points in units of the torso length of the first pose, which
// makes near and distant persons comparable. A mean distance of 0.02 with a torso of 0.2 gives
// 0.1. As only the first pose sets the scale, swapping the arguments can change the result.
float OdxCaptureRating::GetPoseDiff(const PoseEstimationResult& a, const PoseEstimationResult& b)
{
    const float scale = GetPoseHeight(a);
    float distance = 0.0f;
    int32_t counted = 0;
    for (int k = 0; k < kPoseKeyPointCount; ++k) {
        // A zero coordinate marks a key point as not found, as in GetPoseHeight; it makes the
        // product below zero and drops the point.
        const PosePoint& p = a.points[k];
        const PosePoint& q = b.points[k];
        // Only key points found in both poses count.
        if (p.x * p.y * q.x * q.y > 0.0f) {
            distance += GetEuclideanDist(p.x, p.y, q.x, q.y);
            ++counted;
        }
    }
    // Zero when the first pose has no measurable torso or no key point is shared. Such a pair
    // counts as no movement.
    const float norm = scale * static_cast<float>(counted);
    if (norm == 0.0f) {
        return 0.0f;
    }
    const float diff = distance / norm;
    return std::isfinite(diff) ? diff : 0.0f;
}

// The mean difference of successive poses, not a statistical variance. Pairs with an empty pose
// add 0 but stay in the divisor: with five poses, the middle one empty and the other two pairs at
// 0.1, the result is 0.2 / 4 = 0.05.
float OdxCaptureRating::GetPoseVariance(const std::vector<PoseEstimationResult>& poses)
{
    if (poses.size() < 2) {
        return 0.0f;
    }
    float sum = 0.0f;
    for (size_t i = 1; i < poses.size(); ++i) {
        sum += GetPoseDiff(poses[i - 1], poses[i]);
    }
    const float variance = sum / static_cast<float>(poses.size() - 1);
    return std::isfinite(variance) ? variance : 0.0f;
}

// Works on the stored detections of the capture's span instead of the aligned lists. The most
// frequent box count is taken as the number of persons, and only frames with exactly that count
// are measured.
bool OdxCaptureRating::IsMultipleJumping() const
{
    const std::vector<OdxObjectDetectionInfo> infos =
        NewestEntries(analyses_.objects, static_cast<uint32_t>(FrameSpan()));
    std::vector<int32_t> histogram(kBoxCountBins, 0);
    for (const OdxObjectDetectionInfo& info : infos) {
        // Frames with more boxes than there are bins are left out of the histogram, which also
        // keeps the index in range. They still count in infos.size() below.
        if (info.result.size() < kBoxCountBins) {
            ++histogram[info.result.size()];
        }
        for (const DetectionBox& box : info.result) {
            ODX_LOGD("FrameNumber: %d, Object: %f-%f-%f-%f.", static_cast<int>(info.frameNumber), box.left, box.top,
                     box.right, box.bottom);
        }
    }
    const size_t persons = static_cast<size_t>(GetArgMaxInt(histogram));
    if (infos.empty() || persons < kMinGroup) {
        return false;
    }
    // Per box position: how high its top gets, how low, and its mean height.
    std::vector<float> highest(persons, 0.0f);
    // Heights are measured as 1 - top, so they grow upwards. Starting from 0 and 1, any height
    // within the picture replaces both values in the first regular frame.
    std::vector<float> lowest(persons, 1.0f);
    std::vector<float> heights(persons, 0.0f);
    int32_t regularFrames = 0;
    for (const OdxObjectDetectionInfo& info : infos) {
        if (info.result.size() != persons) {
            continue;
        }
        ++regularFrames;
        // Box k is taken as the same person in every regular frame, in the stored order; nothing
        // is sorted here.
        for (size_t k = 0; k < persons; ++k) {
            const DetectionBox& box = info.result[k];
            highest[k] = std::max(highest[k], 1.0f - box.top);
            lowest[k] = std::min(lowest[k], 1.0f - box.top);
            heights[k] += box.bottom - box.top;
        }
    }
    // Also guarantees at least one regular frame for the division below.
    if (static_cast<float>(regularFrames) / static_cast<float>(infos.size()) < kMajority) {
        return false;
    }
    for (size_t k = 0; k < persons; ++k) {
        // For a mean height of 0.5, a top moving between 0.50 and 0.35 is a rise of 0.15 / 0.5 =
        // 0.3 and passes; a rise of 0.1 gives 0.2 and fails. The range covers all regular frames,
        // so the persons need not peak in the same one. The negated comparisons below also reject
        // values that are not numbers.
        const float meanHeight = heights[k] / static_cast<float>(regularFrames);
        // Every person rises by a quarter of its height at least.
        if (!(meanHeight > 0.0f) || !((highest[k] - lowest[k]) / meanHeight >= kMinJumpRise)) {
            return false;
        }
    }
    return true;
}

}  // namespace norvi
