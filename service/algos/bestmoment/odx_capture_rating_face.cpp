// The face paths: landmark measures corrected for head yaw and normalised by the distance
// between the eyes, eyes and emotion of a face, the emotion raters, and the rating of the
// main face (single-face mode) or of all centred faces (multiple-face mode).
#include <algorithm>
#include <cmath>

#include "algos/bestmoment/odx_capture_rating.h"
#include "common/odx_log.h"

namespace norvi {
namespace {

constexpr float kPi = 3.1415927f;
// Shared by YawPenalty, which lowers a rating by 0.1 per bucket, and by CorrectedDistance, which
// takes the lower edge of the bucket as the head's angle; changing the width shifts both.
constexpr float kYawBucketDegrees = 10.0f;
// Faces turned further than this bucket are not measured from landmarks.
constexpr int32_t kMaxMeasurableYawBucket = 8;
// Buckets 0 to 9 give penalties from 1.0 down to 0.1. It is one above the measurable limit, so
// bucket 9 still has a penalty although its landmark distances are already 0.
constexpr int32_t kMaxPenalisedYawBucket = 9;
// Stands for every yaw too large (or not a number) to be bucketed.
constexpr int32_t kUnmeasurableYawBucket = 1000;
constexpr float kMinLandmarkScore = 0.6f;
constexpr float kVisibleLandmarkScore = 0.6f;
constexpr float kVisibilityStep = 0.1f;
constexpr float kChildAge = 12.0f;
constexpr float kEmotionScore = 0.7f;
constexpr float kEyeCloseScore = 0.5f;
constexpr float kNarrowEye = 0.1f;
// Openings are compared as fractions of the eye distance, so this limit and kNarrowEye hold for
// faces of any size in the picture.
constexpr float kClosedEye = 0.025f;
constexpr float kClosedEyeFactor = 0.99f;
constexpr float kMinEyeDist = 1e-6f;
// Multiple-face mode: the band of centred faces, the occlusion limit and the group bonus.
constexpr float kCentredMinX = 0.15f;
constexpr float kCentredMaxX = 0.85f;
constexpr float kMinVisibility = 0.8f;
constexpr float kGroupBonus = 15.0f;
constexpr float kClosedEyesMalus = 10.0f;
constexpr float kOccludedMalus = 5.0f;
constexpr size_t kFaceCountBins = 6;
constexpr int32_t kChannelCount = OdxCaptureRating::kChannelCount;

// Landmark pairs of the measures.
constexpr int kEyeLeftCorner = 65;
constexpr int kEyeRightCorner = 84;
constexpr int kLeftEyeTop = 68;
constexpr int kLeftEyeBottom = 74;
constexpr int kRightEyeTop = 87;
constexpr int kRightEyeBottom = 93;
constexpr int kMouthLeft = 121;
constexpr int kMouthRight = 127;
constexpr int kMouthTop = 136;
constexpr int kMouthBottom = 142;

// Keeps NaN and infinity out of the ratings, because comparisons with NaN are false and would
// upset a later search for the best frame.
float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// The finite check is needed as well, since NaN != 0 is true and a NaN score would otherwise pass
// as a face.
bool HasFace(const vq::aiFSResult& face)
{
    return face.score != 0.0f && std::isfinite(face.score);
}

// Left and right turns share a bucket because the sign is dropped: a yaw of -35 gives 35 / 10 =
// 3.5, bucket 3.
int32_t YawBucket(const vq::aiFSResult& face)
{
    const float buckets = std::fabs(face.yaw) / kYawBucketDegrees;
    // Written as a negated comparison so that a NaN yaw lands here too; converting NaN or a huge
    // float to int32_t would be undefined behaviour.
    if (!(buckets < static_cast<float>(kUnmeasurableYawBucket))) {
        return kUnmeasurableYawBucket;
    }
    return static_cast<int32_t>(buckets);
}

// Falls linearly with the turn of the head: bucket 3 gives 1 - 30 / 100 = 0.7, bucket 9 gives 0.1,
// and anything beyond, including the unmeasurable bucket, gives 0.
float YawPenalty(int32_t bucket)
{
    if (bucket > kMaxPenalisedYawBucket) {
        return 0.0f;
    }
    return 1.0f - static_cast<float>(bucket) * kYawBucketDegrees / 100.0f;
}

// Distance of two landmarks with the horizontal part stretched back for the head's yaw; 0
// when the face is turned too far or one of the landmarks is not reliably seen.
float CorrectedDistance(const vq::aiFSResult& face, int p, int q)
{
    const int32_t bucket = YawBucket(face);
    // The bucket limit keeps the cosine below well away from zero: bucket 8 divides by cos 80°,
    // about 0.17, whereas bucket 9 would divide by almost nothing. The negated score tests also
    // reject NaN scores.
    if (bucket > kMaxMeasurableYawBucket || !(face.landmarkScores[p] > kMinLandmarkScore) ||
        !(face.landmarkScores[q] > kMinLandmarkScore)) {
        return 0.0f;
    }
    const float dy = face.landmarks[p].y - face.landmarks[q].y;
    // Turning the head shortens only horizontal distances, so dy stays as it is. A yaw of 65 falls
    // in bucket 6, and dividing by cos 60° = 0.5 doubles dx.
    const float dx = (face.landmarks[p].x - face.landmarks[q].x) /
                     std::cos(static_cast<float>(bucket) * kYawBucketDegrees * kPi / 180.0f);
    return FiniteOrZero(std::sqrt(dy * dy + dx * dx));
}

// Everything a rater needs of one face.
struct FaceMeasures {
    // Divisor for the other distances; 0 means it could not be measured, and RateFace then returns
    // zeros.
    float eyeDist;
    float leftEyeOpen;
    float rightEyeOpen;
    float mouthWidth;
    float mouthOpen;
    // Share of the configured landmarks that are seen, in steps of a tenth; higher is better,
    // despite the name of GetFaceOcclusion, which supplies it.
    float visibility;
    float yawPenalty;
    bool eyesClosed;
    bool child;
};

// Collects the measures once per face, so that RateFace depends only on these numbers and a weight
// table. An age that is NaN compares false and makes the face an adult.
FaceMeasures Measure(const vq::aiFSResult& face, const std::vector<int32_t>& landmarks)
{
    FaceMeasures m;
    m.eyeDist = OdxCaptureRating::GetFaceEyeDist(face);
    m.leftEyeOpen = OdxCaptureRating::GetFaceLeftEyeOpen(face);
    m.rightEyeOpen = OdxCaptureRating::GetFaceRightEyeOpen(face);
    m.mouthWidth = OdxCaptureRating::GetFaceMouthDist(face);
    m.mouthOpen = OdxCaptureRating::GetFaceMouthOpen(face);
    m.visibility = OdxCaptureRating::GetFaceOcclusion(face, landmarks);
    m.yawPenalty = YawPenalty(YawBucket(face));
    m.eyesClosed = OdxCaptureRating::GetFaceEyeClose(face);
    m.child = face.age < kChildAge;
    return m;
}

// One channel: the weighted sum of the mouth (P = width + opening, M = width - opening,
// W = width) and eye (Q = both openings) measures.
struct ChannelWeights {
    float open;    // P
    float narrow;  // M
    float width;   // W
    float eyes;    // Q
};

struct RaterWeights {
    ChannelWeights channels[kChannelCount];
};

// The factor sets the scale on which frames of one capture compete. With equal measures,
// kTurnedAway stays at or below a hundredth of kVisibility, so an adult smile outranks an adult
// face rated by the cry, surprise or other weights, while kVisibilityTimesTen lifts a child's
// emotion further.
enum class Factor {
    kVisibility,          // V
    kVisibilityTimesTen,  // 10 V
    kTurnedAway,          // V * 0.01 Y
    kYaw,                 // V * Y
};

struct EmotionRating {
    Factor factor;
    bool eyesMatter;  // closed eyes cut the ratings to a hundredth
    RaterWeights weights;
};

// Each channel is factor * weighted sum / eye distance. For an open-eyed adult smile with
// visibility 1, mouth width 0.06, mouth opening 0.02, both eye openings 0.01 and eye distance
// 0.08, open is 0.08 and eyes is 0.02, so rate0 = (0.8 * 0.08 + 0.2 * 0.02) / 0.08 = 0.85.
std::vector<float> RateFace(const FaceMeasures& m, const EmotionRating& rating)
{
    std::vector<float> rates(kChannelCount, 0.0f);
    // Guards the division below; the negated form also catches NaN. The face then gets 0 in every
    // channel, whatever its emotion.
    if (!(m.eyeDist > 0.0f)) {
        return rates;
    }
    float factor = m.visibility;
    switch (rating.factor) {
        case Factor::kVisibility:
            break;
        case Factor::kVisibilityTimesTen:
            factor = 10.0f * m.visibility;
            break;
        case Factor::kTurnedAway:
            factor = m.visibility * 0.01f * m.yawPenalty;
            break;
        case Factor::kYaw:
            factor = m.visibility * m.yawPenalty;
            break;
    }
    if (rating.eyesMatter) {
        // Closed eyes leave 1 - 0.99 = 0.01 of the rating, so such a frame can still be ordered
        // against others instead of dropping to 0.
        factor *= 1.0f - kClosedEyeFactor * (m.eyesClosed ? 1.0f : 0.0f);
    }
    const float open = m.mouthWidth + m.mouthOpen;
    // Grows with a wide mouth and shrinks as it opens, so channels weighted by it favour a closed
    // or barely open mouth; it goes negative when the opening exceeds the width.
    const float narrow = m.mouthWidth - m.mouthOpen;
    const float eyes = m.leftEyeOpen + m.rightEyeOpen;
    for (int c = 0; c < kChannelCount; ++c) {
        const ChannelWeights& w = rating.weights.channels[c];
        const float sum = w.open * open + w.narrow * narrow + w.width * m.mouthWidth + w.eyes * eyes;
        rates[static_cast<size_t>(c)] = FiniteOrZero(factor * sum / m.eyeDist);
    }
    return rates;
}

// The age of the face in this very frame picks the table, so a face whose estimated age moves
// around 12 can switch between adult and child scales within one capture.
std::vector<float> RateEmotion(const vq::aiFSResult& face, const std::vector<int32_t>& landmarks,
                               const EmotionRating& adult, const EmotionRating& child)
{
    const FaceMeasures m = Measure(face, landmarks);
    return RateFace(m, m.child ? child : adult);
}

// Weights {P, M, W, Q} of rate0, rate1 and rate2.
const EmotionRating kSmileAdult{
    Factor::kVisibility, true, {{{0.8f, 0, 0, 0.2f}, {0.2f, 0, 0, 0.8f}, {0, 0.6f, 0, 0.4f}}}};
const EmotionRating kSmileChild{
    Factor::kVisibilityTimesTen, false, {{{1.0f, 0, 0, 0}, {0.8f, 0, 0, 0.2f}, {0, 0.8f, 0, 0.2f}}}};
// GetFaceEmotion reports crying and surprise only for children, but EmotionResultFilter can put
// the main emotion on a frame whose face reads as an adult, and then the adult tables for these
// emotions apply.
const EmotionRating kCryAdult{
    Factor::kTurnedAway, true, {{{0, 0, 0.2f, 0.8f}, {0.8f, 0, 0, 0.2f}, {0, 0.8f, 0, 0.2f}}}};
// The negative eye weight in rate0 lowers the rating as the eyes open, so rate0 prefers a wide
// open mouth with narrowed eyes.
const EmotionRating kCryChild{
    Factor::kVisibilityTimesTen, false, {{{0.8f, 0, 0, -0.2f}, {0.8f, 0, 0, 0.2f}, {1.0f, 0, 0, 0}}}};
const EmotionRating kSurpriseAdult{
    Factor::kTurnedAway, true, {{{0, 0, 0.2f, 0.8f}, {0.6f, 0, 0, 0.4f}, {0, 0.6f, 0, 0.4f}}}};
const EmotionRating kSurpriseChild{
    Factor::kVisibilityTimesTen, false, {{{0.5f, 0, 0, 0.5f}, {1.0f, 0, 0, 0}, {0, 0, 0, 1.0f}}}};
const EmotionRating kOtherAdult{
    Factor::kTurnedAway, true, {{{0, 0, 0.2f, 0.8f}, {0.6f, 0, 0, 0.4f}, {0, 0.6f, 0, 0.4f}}}};
// The only child table where closed eyes and the yaw penalty count. Without the extra 0.01 of
// kOtherAdult, it rates a hundred times higher at equal weighted sums.
const EmotionRating kOtherChild{Factor::kYaw, true, {{{0, 0, 0.2f, 0.8f}, {0.7f, 0, 0, 0.3f}, {0, 0.7f, 0, 0.3f}}}};

float CentreX(const vq::aiFSResult& face)
{
    return (face.left + face.right) / 2.0f;
}

}  // namespace

// The scale for all the other face measures. A result of 0 means not measurable, so callers have
// to test it before dividing by it.
float OdxCaptureRating::GetFaceEyeDist(const vq::aiFSResult& face)
{
    return CorrectedDistance(face, kEyeLeftCorner, kEyeRightCorner);
}

float OdxCaptureRating::GetFaceLeftEyeOpen(const vq::aiFSResult& face)
{
    return CorrectedDistance(face, kLeftEyeTop, kLeftEyeBottom);
}

float OdxCaptureRating::GetFaceRightEyeOpen(const vq::aiFSResult& face)
{
    return CorrectedDistance(face, kRightEyeTop, kRightEyeBottom);
}

float OdxCaptureRating::GetFaceMouthDist(const vq::aiFSResult& face)
{
    return CorrectedDistance(face, kMouthLeft, kMouthRight);
}

float OdxCaptureRating::GetFaceMouthOpen(const vq::aiFSResult& face)
{
    return CorrectedDistance(face, kMouthTop, kMouthBottom);
}

// Returns how much is visible, not how much is hidden: 1 means every listed landmark is seen. An
// empty list gives 0, which callers read as fully hidden.
float OdxCaptureRating::GetFaceOcclusion(const vq::aiFSResult& face, std::vector<int32_t> landmarks)
{
    if (landmarks.empty()) {
        return 0.0f;
    }
    int32_t visible = 0;
    for (int32_t k : landmarks) {
        // The range check comes first to keep a bad index from reading outside the score array.
        // Such an index still counts in the divisor below and so lowers the share like a hidden
        // landmark.
        if (k >= 0 && k < vq::kFaceLandmarkCount && face.landmarkScores[k] >= kVisibleLandmarkScore) {
            ++visible;
        }
    }
    // The share of visible landmarks, cut down to a tenth.
    const float share = static_cast<float>(visible) / static_cast<float>(landmarks.size());
    // The conversion to int32_t drops the remainder: 17 of 20 landmarks give 0.85, which becomes 8
    // steps and then 0.8.
    return static_cast<float>(static_cast<int32_t>(share / kVisibilityStep)) * kVisibilityStep;
}

// Combines the detector's score with the measured openings. With an eye distance of 0.08, a left
// opening of 0.006 is a ratio of 0.075: narrow enough to confirm a score of 0.55, but not to call
// the eyes closed when the score is 0.4.
bool OdxCaptureRating::GetFaceEyeClose(const vq::aiFSResult& face)
{
    const float eyeDist = GetFaceEyeDist(face);
    const bool valid = eyeDist > 0.0f && YawBucket(face) <= kMaxMeasurableYawBucket;
    // The ratio is formed only when the eye distance is positive; otherwise the 0 is a
    // placeholder, and both tests below look at valid before they use it.
    const float left = valid ? GetFaceLeftEyeOpen(face) / eyeDist : 0.0f;
    const float right = valid ? GetFaceRightEyeOpen(face) / eyeDist : 0.0f;
    // One narrow eye is enough to confirm the score. When the face cannot be measured, the score
    // decides alone.
    const bool likelyClosed =
        face.eyeCloseScore > kEyeCloseScore && (!valid || left <= kNarrowEye || right <= kNarrowEye);
    // Works without the score but demands more: both eyes under the much tighter limit.
    const bool seenClosed = valid && left < kClosedEye && right < kClosedEye;
    return likelyClosed || seenClosed;
}

// The order of the tests is the priority: a child scoring above 0.7 for both surprise and smile is
// reported as surprised. From age 12 on, only a smile is recognised.
BestMomemtEmotionType OdxCaptureRating::GetFaceEmotion(const vq::aiFSResult& face)
{
    if (!HasFace(face)) {
        return BM_EMOTION_OTHER;
    }
    const bool child = face.age < kChildAge;
    if (child && face.surpriseScore > kEmotionScore) {
        return BM_EMOTION_SURPRISE;
    }
    if (child && face.cryScore > kEmotionScore) {
        return BM_EMOTION_CRY;
    }
    if (face.smileScore > kEmotionScore) {
        return BM_EMOTION_SMILE;
    }
    return BM_EMOTION_OTHER;
}

// Leaves at most one real emotion in the list, which it edits in place. Smile, smile, cry, other
// becomes smile, smile, smile, other; smile, cry, other has no repeated emotion and becomes all
// other.
BestMomemtEmotionType OdxCaptureRating::EmotionResultFilter(std::vector<BestMomemtEmotionType>& emotions)
{
    std::vector<int32_t> histogram(4, 0);
    for (BestMomemtEmotionType emotion : emotions) {
        if (emotion >= BM_EMOTION_OTHER && emotion <= BM_EMOTION_SURPRISE) {
            ++histogram[static_cast<size_t>(emotion)];
        }
    }
    histogram[BM_EMOTION_OTHER] = 0;  // only a real emotion can be the main one
    int32_t main = GetArgMaxInt(histogram);
    // A single occurrence is not an emotion of the capture.
    if (histogram[static_cast<size_t>(main)] < 2) {
        main = BM_EMOTION_OTHER;
    }
    // Frames without an emotion are left alone, so the main emotion is never spread to frames that
    // showed none.
    for (BestMomemtEmotionType& emotion : emotions) {
        if (emotion != BM_EMOTION_OTHER) {
            emotion = static_cast<BestMomemtEmotionType>(main);
        }
    }
    return static_cast<BestMomemtEmotionType>(main);
}

std::vector<float> OdxCaptureRating::RateEmotionSmile(const vq::aiFSResult& face, std::vector<int32_t> landmarks)
{
    return RateEmotion(face, landmarks, kSmileAdult, kSmileChild);
}

std::vector<float> OdxCaptureRating::RateEmotionCry(const vq::aiFSResult& face, std::vector<int32_t> landmarks)
{
    return RateEmotion(face, landmarks, kCryAdult, kCryChild);
}

std::vector<float> OdxCaptureRating::RateEmotionSurprise(const vq::aiFSResult& face, std::vector<int32_t> landmarks)
{
    return RateEmotion(face, landmarks, kSurpriseAdult, kSurpriseChild);
}

std::vector<float> OdxCaptureRating::RateEmotionOther(const vq::aiFSResult& face, std::vector<int32_t> landmarks)
{
    return RateEmotion(face, landmarks, kOtherAdult, kOtherChild);
}

// Rates the main face frame by frame with the rater registered for that frame's emotion, then lets
// CvtRating2Result turn the channels into the result. The emotions list is matched to the faces by
// index and may be shorter; frames past its end count as other.
void OdxCaptureRating::GetSingleFaceRateResult(const std::vector<vq::aiFSResult>& mainFaces,
                                               const std::vector<BestMomemtEmotionType>& emotions,
                                               BestMomentResult& result) const
{
    ODX_LOGD("Enter single face mode.");
    RateChannels rates = MakeChannels(options_.frameCount);
    // Bounds the loop by both the channels and the faces, so a frameCount that differs from the
    // number of faces cannot index past either.
    const size_t frames = std::min(rates[0].size(), mainFaces.size());
    for (size_t i = 0; i < frames; ++i) {
        const vq::aiFSResult& face = mainFaces[i];
        if (!HasFace(face)) {
            // The frame keeps the values MakeChannels gave it.
            continue;
        }
        const BestMomemtEmotionType emotion = i < emotions.size() ? emotions[i] : BM_EMOTION_OTHER;
        const auto rater = options_.emotionRaters.find(emotion);
        // An emotion without a registered rater is rated like a face without emotion, instead of
        // being skipped.
        const EmotionRater rate = rater != options_.emotionRaters.end() ? rater->second : &RateEmotionOther;
        const std::vector<float> values = rate(face, options_.landmarks);
        for (size_t c = 0; c < rates.size() && c < values.size(); ++c) {
            rates[c][i] = values[c];
        }
        ODX_LOGD("frameNumber: %d, rate0: %f, rate1: %f, rate2: %f.", SampledFrameNumber(i), rates[0][i], rates[1][i],
                 rates[2][i]);
        PrintFaceInfo(face);
    }
    CvtRating2Result(rates, result, kRefineRadius, false);
    ODX_LOGD("End.");
}

// Two passes over the frames: the first finds the usual group size, the second rates the frames of
// that size. Summed ratings grow with the number of faces, so comparing groups of different size
// would favour the bigger one.
void OdxCaptureRating::GetMultipleFaceRateResult(const std::vector<FaceStoryInfo>& faces,
                                                 BestMomentResult& result) const
{
    ODX_LOGD("Enter multiple face mode.");
    RateChannels rates = MakeChannels(options_.frameCount);
    const size_t frames = std::min(rates[0].size(), faces.size());
    // The usual number of faces of the capture; frames showing another number are not rated.
    std::vector<int32_t> histogram(kFaceCountBins, 0);
    for (size_t i = 0; i < frames; ++i) {
        // Group sizes 0 to 5 have a bin. Larger groups are not counted, and as the usual count is
        // at most 5, the second pass skips them too.
        if (faces[i].result.size() < kFaceCountBins) {
            ++histogram[faces[i].result.size()];
        }
    }
    const size_t usualCount = static_cast<size_t>(GetArgMaxInt(histogram));
    for (size_t i = 0; i < frames; ++i) {
        const std::vector<vq::aiFSResult>& group = faces[i].result;
        if (group.size() != usualCount) {
            continue;
        }
        bool anyClosed = false;
        bool anyOccluded = false;
        for (size_t k = 0; k < group.size(); ++k) {
            const vq::aiFSResult& face = group[k];
            const float centreX = CentreX(face);
            // Faces near the left or right border add no rating and do not affect the closed or
            // occluded flags; a centre that is NaN fails the test and is skipped as well.
            if (!(centreX >= kCentredMinX && centreX <= kCentredMaxX)) {
                continue;
            }
            // The flags hold for the whole frame: one hidden face marks the group, and later faces
            // are then no longer checked for it.
            anyOccluded = anyOccluded || GetFaceOcclusion(face, options_.landmarks) < kMinVisibility;
            anyClosed = anyClosed || GetFaceEyeClose(face);
            // Only smiles are told apart here; crying or surprised children are rated as other.
            const bool smiling = HasFace(face) && GetFaceEmotion(face) == BM_EMOTION_SMILE;
            const std::vector<float> values =
                smiling ? RateEmotionSmile(face, options_.landmarks) : RateEmotionOther(face, options_.landmarks);
            for (size_t c = 0; c < rates.size() && c < values.size(); ++c) {
                // Adds up over the faces, unlike the assignment in single-face mode.
                rates[c][i] += values[c];
            }
            ODX_LOGD("frameNumber: %d, idx: %d.", SampledFrameNumber(i), static_cast<int>(k));
            PrintFaceInfo(face);
        }
        // The whole group with open eyes and unhidden faces is worth most.
        const float bonus = kGroupBonus - (anyClosed ? kClosedEyesMalus : 0.0f) - (anyOccluded ? kOccludedMalus : 0.0f);
        // The same amount goes to every channel: 15 with nothing wrong, 10 with a hidden face, 5
        // with closed eyes and 0 with both. It is added once per frame, not per face.
        for (std::vector<float>& channel : rates) {
            channel[i] += bonus;
        }
        ODX_LOGD("frameNumber: %d, mClose: %d, mOcclude: %d, rate0: %f, rate1: %f, rate2: %f.", SampledFrameNumber(i),
                 anyClosed ? 1 : 0, anyOccluded ? 1 : 0, rates[0][i], rates[1][i], rates[2][i]);
    }
    CvtRating2Result(rates, result, kRefineRadius, false);
}

// Logging only; it recomputes the measures from the face and changes no rating. The yaw is logged
// as the lower edge of its bucket, so 35 appears as 30, and the occlusion value is the visible
// share.
void OdxCaptureRating::PrintFaceInfo(const vq::aiFSResult& face) const
{
    const float eyeDist = GetFaceEyeDist(face);
    // The opening ratios in the message divide by this distance, so a face without a usable one is
    // not logged.
    if (!(std::fabs(eyeDist) > kMinEyeDist)) {
        return;
    }
    const int32_t bucket = YawBucket(face);
    const float leftEyeOpen = GetFaceLeftEyeOpen(face);
    const float rightEyeOpen = GetFaceRightEyeOpen(face);
    ODX_LOGD(
        "face: %f-%f-%f-%f, age: %f, yaw: %f, yawpenalty: %f, eyeclose: %d, "
        "occlusion: %f, eyeDist: %f, leftEyeOpen:%f, leftEyeOpenRatio:%f, rightEyeOpen: %f, "
        "rightEyeOpenRatio: %f, "
        "mouthDist: %f, mouthOpen: %f.",
        face.left, face.right, face.top, face.bottom, face.age, static_cast<float>(bucket) * kYawBucketDegrees,
        YawPenalty(bucket), GetFaceEyeClose(face) ? 1 : 0, GetFaceOcclusion(face, options_.landmarks), eyeDist,
        leftEyeOpen, leftEyeOpen / eyeDist, rightEyeOpen, rightEyeOpen / eyeDist, GetFaceMouthDist(face),
        GetFaceMouthOpen(face));
}

}  // namespace norvi
