/*
 * Picks up to three frames that show pets well, rating the sampled frames by their faces and
 * falling back to sharpness when attributes or picks are too few. GetPetRecommendResult first sets
 * the sampling grid in frameCount_ and frameIds_, which the later steps depend on, then aligns
 * both histories with it, condenses the faces of a frame into a few numbers and turns these into
 * three rating channels. A channel supplies at most one frame, and face area fills the gaps.
 * Ratings and areas are indexed by grid position, sharpness by frame number, and frameIds_
 * translates between them. The searches zero entries in place, so these vectors are used up.
 */
#include "algos/bestmoment/odx_petsnaps_algo.h"

#include <algorithm>
#include <cmath>

#include "common/odx_log.h"
#include "diagnostics/odx_diagnostics_hub.h"

namespace norvi {
namespace {

// Every search for the largest value starts below any rating or sharpness.
constexpr float kArgMaxStart = -100.0f;
constexpr size_t kMinAttributeEntries = 3;
constexpr int32_t kRecommendCount = 3;
// Neighbours on each side of a sharpness pick that cannot be picked after it.
constexpr int32_t kSharpnessSuppression = 2;

// The area and border limits apply to box coordinates on a scale where the frame runs from 0 to 1:
// a box of 0.05 by 0.03 has area 0.0015 and passes, one of 0.03 by 0.03 has 0.0009 and does not.
constexpr float kMinFaceArea = 0.001f;
constexpr float kFaceBorderMin = 0.05f;
constexpr float kFaceBorderMax = 0.95f;
constexpr float kSideFaceRightConf = 0.3f;
constexpr float kFrontalOConf = 0.7f;
constexpr float kFrontalBoost = 10.0f;
constexpr float kFilterMeanThresh = 0.4f;
constexpr float kPi = 3.1415927f;

// Index of the largest value in [begin, end): the first one wins a tie, and `begin` is
// the answer when no value exceeds the start value (or the range is empty).
size_t ArgMax(const std::vector<float>& values, size_t begin, size_t end)
{
    float best = kArgMaxStart;
    size_t bestIndex = begin;
    for (size_t i = begin; i < end && i < values.size(); ++i) {
        // A NaN compares false here, so it is passed over and can never become the answer.
        if (values[i] > best) {
            best = values[i];
            bestIndex = i;
        }
    }
    return bestIndex;
}

// The largest value whose index is not chosen yet. Chosen indices met on the way are
// zeroed so that the next search passes over them. -1 when the best remaining value is 0.
int32_t TakeBest(std::vector<float>& values, const std::set<int32_t>& chosen)
{
    if (values.empty()) {
        return -1;
    }
    size_t best = ArgMax(values, 0, values.size());
    // A rating can be negative, and a zeroed entry outranks it: with values {0.9, -0.2} and index
    // 0 chosen, index 0 is zeroed, wins again with 0 and ends the search with -1. The break is
    // also what stops the loop once all candidates are used up.
    while (chosen.count(static_cast<int32_t>(best)) != 0) {
        values[best] = 0.0f;
        best = ArgMax(values, 0, values.size());
        if (values[best] == 0.0f) {
            break;
        }
    }
    return values[best] == 0.0f ? -1 : static_cast<int32_t>(best);
}

// Keeps NaN and infinity out of the ratings: one NaN would spoil the mean in GetFaceFilterRate,
// and an infinity would win every search.
float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0f;
}

// One history element per sampled frame: the element with that frame number when the
// cursor stands on it, else an element without faces. The cursor only moves on a match.
template <typename Info>
std::vector<Info> SyncOnGrid(const std::vector<Info>& history, const std::vector<int32_t>& frameIds)
{
    std::vector<Info> synced;
    synced.reserve(frameIds.size());
    size_t cursor = 0;
    for (const int32_t frameId : frameIds) {
        const auto frame = static_cast<uint32_t>(frameId);
        // This needs a history in ascending frame order with one element per grid frame. An
        // element that matches no remaining grid frame holds the cursor, and the frames after it
        // then come out without faces.
        if (cursor < history.size() && history[cursor].frameNumber == frame) {
            synced.push_back(history[cursor]);
            ++cursor;
        } else {
            Info empty;
            empty.frameNumber = frame;
            synced.push_back(empty);
        }
    }
    return synced;
}

// The limits themselves count as inside. A NaN coordinate fails its comparison, so such a box is
// never well placed.
bool IsWellPlaced(const PetLocationResult& face, float area)
{
    return area >= kMinFaceArea && face.left >= kFaceBorderMin && face.top >= kFaceBorderMin &&
           face.right <= kFaceBorderMax && face.bottom <= kFaceBorderMax;
}

// Holds components that fit in 32 bits, in 64-bit fields so that AngleBetween can multiply them
// without casts.
struct KeyPointVector {
    int64_t x;
    int64_t y;
};

// A float that truncates toward zero to an int32 of magnitude below 2^31, so that the
// squared lengths and dot products of two such components fit in 64 bits.
bool FitsInt32(float value)
{
    const double v = value;
    // The lower bound is strict because two squares of -2^31 would add up to 2^63, one more than
    // an int64 can hold.
    return std::isfinite(v) && v > -2147483648.0 && v < 2147483648.0;
}

// to − from, each component truncated toward zero to int32. False when a component is
// not a number or out of range, which leaves the triangle without a defined angle.
bool KeyPointDifference(const PetKeyPoint& to, const PetKeyPoint& from, KeyPointVector& out)
{
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    if (!FitsInt32(dx) || !FitsInt32(dy)) {
        return false;
    }
    // A difference of (12.9, -3.7) becomes (12, -3), and one below a whole unit becomes 0. Key
    // points therefore have to be on a scale such as pixels; on a 0 to 1 scale nearly all vectors
    // would have length zero and no angle.
    out.x = static_cast<int32_t>(dx);
    out.y = static_cast<int32_t>(dy);
    return true;
}

// Angle between two vectors in degrees; false for a zero-length vector. Products are
// formed in 64 bits so that large coordinates cannot overflow, and the cosine is kept
// inside [-1, 1] against rounding on nearly collinear vectors.
bool AngleBetween(const KeyPointVector& a, const KeyPointVector& b, float& degrees)
{
    const int64_t lengthA = a.x * a.x + a.y * a.y;
    const int64_t lengthB = b.x * b.x + b.y * b.y;
    if (lengthA == 0 || lengthB == 0) {
        return false;
    }
    const int64_t dot = a.x * b.x + a.y * b.y;
    double cosine =
        static_cast<double>(dot) / (std::sqrt(static_cast<double>(lengthA)) * std::sqrt(static_cast<double>(lengthB)));
    cosine = std::min(1.0, std::max(-1.0, cosine));
    degrees = static_cast<float>(std::acos(cosine)) / kPi * 180.0f;
    return true;
}

}  // namespace

// The value is only stored here; GetPetRecommendResult checks its range before anything is sized
// by it.
OdxPetSnapsAlgo::OdxPetSnapsAlgo(int32_t lastFrame) : frameCount_(0), lastFrame_(lastFrame) {}

OdxStatus OdxPetSnapsAlgo::GetPetRecommendResult(BestMomentResult& result,
                                                 const std::vector<PetLocationInfo>& locations,
                                                 const std::vector<PetAttributeInfo>& attributes,
                                                 const std::vector<SharpnessInfo>& sharpnessInfos)
{
    ODX_LOGD("Enter lastFrame: %d.", lastFrame_);
    if (lastFrame_ < kFrameStep) {
        return OdxStatus::Failed();
    }
    if (lastFrame_ > kMaxLastFrame) {
        ODX_LOGE("Last frame %d out of range.", lastFrame_);
        return OdxStatus::Failed();
    }
    // Frame 0 and each full step after it get a grid position; frames past the last full step are
    // reachable only through sharpness.
    frameCount_ = lastFrame_ / kFrameStep + 1;
    std::vector<float> sharpness(static_cast<size_t>(lastFrame_) + 1, 0.0f);
    std::vector<float> oValues(frameCount_, 0.0f);
    std::vector<float> rValues(frameCount_, 0.0f);
    // Must run before the two sync calls below, since it fills frameIds_, and before the sharpness
    // fallback, which reads the values it stores.
    BaseAlgoSync(sharpnessInfos, sharpness);
    if (attributes.size() < kMinAttributeEntries) {
        ODX_LOGD("petattr num less three, use sharpness.");
        GetSharpnessRateResult(result, sharpness, kRecommendCount);
        return OdxStatus::Ok();
    }

    std::vector<PetLocationInfo> syncedLocations;
    std::vector<PetAttributeInfo> syncedAttributes;
    PetLocationRsltSync(locations, syncedLocations);
    PetAttributeRsltSync(syncedLocations, attributes, syncedAttributes);

    // Rows by grid position: 0 is the asymmetry of the upper key points, 1 that of the lower ones,
    // 2 the mean face area.
    Rows faceRateBasis(3, std::vector<float>(frameCount_, 0.0f));
    ConvertBaseInfo(syncedLocations, syncedAttributes, oValues, rValues, faceRateBasis);
    for (int32_t i = 0; i < frameCount_; ++i) {
        ODX_LOGD("baseinfo o:%f, r:%f, er1:%f, er2:%f.", oValues[i], rValues[i], faceRateBasis[0][i],
                 faceRateBasis[1][i]);
    }

    Rows ratings(3, std::vector<float>(frameCount_, 0.0f));
    float maxRightConf = kArgMaxStart;
    for (const float r : rValues) {
        if (r > maxRightConf) {
            maxRightConf = r;
        }
    }
    // Still at the start value only when no entry exceeds it; 0 then leads to the area rating.
    if (maxRightConf == kArgMaxStart) {
        maxRightConf = 0.0f;
    }
    ODX_LOGD("maxrightconf %f.", maxRightConf);
    // With no frame reaching this confidence, a filter on it would have nothing to separate, so
    // face size decides instead.
    if (maxRightConf < kSideFaceRightConf) {
        GetAreaRate(oValues, faceRateBasis[2], ratings);
    } else {
        GetFaceFilterRate(oValues, rValues, faceRateBasis, maxRightConf, ratings);
    }
    // Has to come before the picks are made, because CvtRating2Result zeroes entries of the
    // ratings while it searches.
    OdxDiagnosticsHub::Channels(ratings, &frameIds_);
    CvtRating2Result(ratings, result, faceRateBasis[2], sharpness);
    return OdxStatus::Ok();
}

// Rebuilds the grid from scratch, so the object can be used for several calls, and stores
// sharpness under the frame number itself, on the grid or off it. Frames beyond lastFrame_ are
// dropped, a repeated frame number keeps its last value, and a frame without a measurement stays
// 0.
void OdxPetSnapsAlgo::BaseAlgoSync(const std::vector<SharpnessInfo>& infos, std::vector<float>& sharpness)
{
    frameIds_.clear();
    for (int32_t i = 0; i < frameCount_; ++i) {
        frameIds_.push_back(kFrameStep * i);
    }
    ODX_LOGD("Get sharpness info cnt %lu.", static_cast<unsigned long>(infos.size()));
    for (const auto& info : infos) {
        if (info.frameNumber <= static_cast<uint32_t>(lastFrame_) && info.frameNumber < sharpness.size()) {
            sharpness[info.frameNumber] = info.result.globalSharpness;
        }
    }
}

void OdxPetSnapsAlgo::PetLocationRsltSync(const std::vector<PetLocationInfo>& locations,
                                          std::vector<PetLocationInfo>& synced) const
{
    ODX_LOGD("Pet loc cnt %d.", static_cast<int>(locations.size()));
    synced = SyncOnGrid(locations, frameIds_);
}

void OdxPetSnapsAlgo::PetAttributeRsltSync(const std::vector<PetLocationInfo>& syncedLocations,
                                           const std::vector<PetAttributeInfo>& attributes,
                                           std::vector<PetAttributeInfo>& synced) const
{
    ODX_LOGD("Pet attr cnt %d.", static_cast<int>(attributes.size()));
    synced = SyncOnGrid(attributes, frameIds_);
    // Attributes are only usable face by face: a list that does not pair up with the
    // frame's faces is replaced by one default record per face.
    for (size_t i = 0; i < synced.size(); ++i) {
        const size_t faces = i < syncedLocations.size() ? syncedLocations[i].result.size() : 0;
        // Also covers a frame that has attributes but no faces: its list becomes empty.
        if (synced[i].result.size() != faces) {
            synced[i].result.assign(faces, PetAttributeResult{});
        }
    }
}

void OdxPetSnapsAlgo::ConvertBaseInfo(const std::vector<PetLocationInfo>& syncedLocations,
                                      const std::vector<PetAttributeInfo>& syncedAttributes,
                                      std::vector<float>& oValues, std::vector<float>& rValues,
                                      Rows& faceRateBasis) const
{
    const PetAttributeInfo noAttributes{};
    const size_t frames = std::min(syncedLocations.size(), static_cast<size_t>(frameCount_));
    for (size_t i = 0; i < frames; ++i) {
        const PetAttributeInfo& attribute = i < syncedAttributes.size() ? syncedAttributes[i] : noAttributes;
        const FrameBasis basis = CondenseFaces(syncedLocations[i], attribute);
        oValues[i] = basis.o;
        rValues[i] = basis.r;
        faceRateBasis[0][i] = basis.up;
        faceRateBasis[1][i] = basis.down;
        faceRateBasis[2][i] = basis.meanArea;
    }
}

OdxPetSnapsAlgo::FrameBasis OdxPetSnapsAlgo::CondenseFaces(const PetLocationInfo& location,
                                                           const PetAttributeInfo& attribute) const
{
    FrameBasis basis;
    float areaSum = 0.0f;
    const auto& faces = location.result;
    for (size_t j = 0; j < faces.size(); ++j) {
        const PetLocationResult& face = faces[j];
        const PetAttributeResult conf = j < attribute.result.size() ? attribute.result[j] : PetAttributeResult{};
        float area = (face.right - face.left) * (face.bottom - face.top);
        if (IsWellPlaced(face, area)) {
            basis.up += area * EstimateFacePose(face, "up");
            basis.down += area * EstimateFacePose(face, "down");
            basis.o += area * FiniteOrZero(conf.oConf);
            basis.r += area * FiniteOrZero(conf.rightConf);
        } else {
            // A face cut by the border (or too small to judge) counts as fully asymmetric.
            // An inverted or non-numeric box has no area at all.
            area = std::isfinite(area) && area > 0.0f ? area : 0.0f;
            // Adding the bare area equals an asymmetry of 1. The o and r sums get nothing, so such
            // a face lends the frame no confidence, though its area still counts in the mean.
            basis.up += area;
            basis.down += area;
        }
        areaSum += area;
    }
    // Without any area the division would be 0 / 0; the frame keeps its initial values.
    if (areaSum != 0.0f) {
        basis.meanArea = areaSum / static_cast<float>(faces.size());
        basis.o /= basis.meanArea;
        basis.up /= basis.meanArea;
        basis.r /= basis.meanArea;
        basis.down /= basis.meanArea;
    }
    basis.o = FiniteOrZero(basis.o);
    basis.r = FiniteOrZero(basis.r);
    basis.up = FiniteOrZero(basis.up);
    basis.down = FiniteOrZero(basis.down);
    basis.meanArea = FiniteOrZero(basis.meanArea);
    return basis;
}

// Measures asymmetry by comparing two angles: 0 when they are equal, 1 when one of them vanishes.
// Angles of 60 and 45 degrees give 15 / 60 = 0.25. Where no angle can be formed the answer is 1,
// the worst value, so unusable key points never improve a rating.
float OdxPetSnapsAlgo::EstimateFacePose(const PetLocationResult& face, const std::string& mode) const
{
    const PetKeyPoint* p = face.keyPoints;
    KeyPointVector a1{};
    KeyPointVector a2{};
    KeyPointVector b1{};
    KeyPointVector b2{};
    bool valid;
    if (mode == "up") {
        // The angles of the triangle p[0], p[1], p[2] at its corners p[0] and p[1].
        valid = KeyPointDifference(p[2], p[0], a1) && KeyPointDifference(p[1], p[0], a2) &&
                KeyPointDifference(p[0], p[1], b1) && KeyPointDifference(p[2], p[1], b2);
    } else {
        // Both angles have their corner at p[2]: one spans p[0] and p[3], the other p[1] and p[4].
        // Any mode other than "up" ends here.
        valid = KeyPointDifference(p[0], p[2], a1) && KeyPointDifference(p[3], p[2], a2) &&
                KeyPointDifference(p[1], p[2], b1) && KeyPointDifference(p[4], p[2], b2);
    }
    float angle1 = 0.0f;
    float angle2 = 0.0f;
    if (!valid || !AngleBetween(a1, a2, angle1) || !AngleBetween(b1, b2, angle2)) {
        return 1.0f;
    }
    const float largest = std::max(angle1, angle2);
    if (largest == 0.0f) {
        return 1.0f;
    }
    return std::fabs(angle2 - angle1) / largest;
}

// Channels 0 and 2 are alike on purpose of the search: the second skips the frame already chosen
// and yields the next largest. With areas {0.02, 0.05, 0.03} and only the first frame above
// kFrontalOConf, channel 0 picks index 1, channel 1 holds {0.2, 0.05, 0.03} and picks index 0, and
// channel 2 picks index 2.
void OdxPetSnapsAlgo::GetAreaRate(const std::vector<float>& oValues, const std::vector<float>& areas,
                                  Rows& ratings) const
{
    ODX_LOGD("All pets are sideFace.");
    for (int32_t i = 0; i < frameCount_; ++i) {
        const float area = areas[i];
        ratings[0][i] = area;
        ratings[1][i] = FiniteOrZero(oValues[i] > kFrontalOConf ? kFrontalBoost * area : area);
        ratings[2][i] = area;
    }
}

void OdxPetSnapsAlgo::GetFaceFilterRate(const std::vector<float>& oValues, const std::vector<float>& rValues,
                                        const Rows& faceRateBasis, float maxRightConf, Rows& ratings) const
{
    float rSum = 0.0f;
    for (const float r : rValues) {
        rSum += r;
    }
    // Frames without faces count as 0 and pull the mean down.
    const float mean = rSum / static_cast<float>(frameCount_);
    // A low mean is raised by half the maximum, so that weak frames do not pass merely because
    // most are weak: mean 0.2 and maximum 0.8 give 0.6, while a mean of 0.5 is used as it is.
    const float faceFilterThresh = mean > kFilterMeanThresh ? mean : mean + 0.5f * maxRightConf;
    ODX_LOGD("facefilter thresh %f.", faceFilterThresh);
    for (int32_t i = 0; i < frameCount_; ++i) {
        const float o = oValues[i];
        const float r = rValues[i];
        const float e1 = faceRateBasis[0][i];
        const float e2 = faceRateBasis[1][i];
        const bool filtered = r < faceFilterThresh;
        // A rating of 0 means "not a candidate", since TakeBest never returns an entry of 0.
        ratings[0][i] = filtered ? 0.0f : 1.0f - e1;
        ratings[2][i] = filtered ? 0.0f : 1.0f - 0.5f * (e1 + e2);
        // A frame with high o skips the filter in this channel. With r = 0.8 and e2 = 0.25 it
        // rates 10 * 0.8 * 0.75 = 6, against 0.6 without the boost.
        if (o > kFrontalOConf) {
            ratings[1][i] = FiniteOrZero(kFrontalBoost * r * (1.0f - e2));
        } else {
            ratings[1][i] = filtered ? 0.0f : FiniteOrZero(r * (1.0f - e2));
        }
    }
}

void OdxPetSnapsAlgo::GetSharpnessRateResult(BestMomentResult& result, std::vector<float>& sharpness,
                                             const int32_t count) const
{
    std::set<int32_t> chosen;
    for (int32_t n = 0; n < count && !sharpness.empty(); ++n) {
        const auto best = static_cast<int32_t>(ArgMax(sharpness, 0, sharpness.size()));
        // Once everything is zeroed, ArgMax keeps answering 0, and the set stops frame 0 from
        // being listed twice. Fewer than `count` frames can result: with no sharpness measured at
        // all, only frame 0 is added.
        if (chosen.insert(best).second) {
            result.bestFrames.push_back(best);
        }
        // Spreads the picks out: after frame 10, frames 8 to 12 are zeroed. The window is clamped
        // to the vector at both ends.
        const int32_t first = std::max(best - kSharpnessSuppression, 0);
        const int32_t last =
            std::min({best + kSharpnessSuppression, lastFrame_, static_cast<int32_t>(sharpness.size()) - 1});
        for (int32_t f = first; f <= last; ++f) {
            sharpness[f] = 0.0f;
        }
    }
}

void OdxPetSnapsAlgo::CvtRating2Result(Rows& ratings, BestMomentResult& result, std::vector<float>& areas,
                                       std::vector<float>& sharpness) const
{
    std::vector<int32_t> picks = GetArgMaxRate(ratings, areas);
    ODX_LOGD("Pet snaps rec number %d.", static_cast<int>(picks.size()));
    // An incomplete set is dropped as a whole, not topped up; the sharpness search then starts
    // afresh.
    if (picks.size() < static_cast<size_t>(kRecommendCount)) {
        ODX_LOGD("petsnaps rec failed, use sharpness.");
        GetSharpnessRateResult(result, sharpness, kRecommendCount);
        return;
    }
    for (int32_t& pick : picks) {
        const int32_t rated = pick;
        // The windows of two picks reach one frame to each side, so the picks stay distinct as
        // long as grid frames are at least three apart.
        pick = SharpestNeighbour(pick, sharpness);
        OdxDiagnosticsHub::SharpnessMove(rated, pick, sharpness);
    }
    result.bestFrames.insert(result.bestFrames.end(), picks.begin(), picks.end());
}

int32_t OdxPetSnapsAlgo::SharpestNeighbour(int32_t frame, const std::vector<float>& sharpness) const
{
    const int32_t start = std::max(frame - 1, 0);
    const int32_t end = std::min(frame + 1, lastFrame_);
    ODX_LOGD("Start: %d, end: %d.", start, end);
    // Where the neighbours measure exactly as sharp as the pick (no sharpness measured at
    // all, or a uniform stretch), nothing speaks for a neighbour and the analysed frame stays.
    const auto first = sharpness.begin() + start;
    const auto last = sharpness.begin() + std::min<int32_t>(end + 1, static_cast<int32_t>(sharpness.size()));
    // Without this check ArgMax would give a tie to the first frame: three equal values around
    // frame 20 would move the pick to 19.
    if (first < last && std::all_of(first, last, [first](float v) { return v == *first; })) {
        return frame;
    }
    return static_cast<int32_t>(ArgMax(sharpness, static_cast<size_t>(start), static_cast<size_t>(end) + 1));
}

std::vector<int32_t> OdxPetSnapsAlgo::GetArgMaxRate(Rows& ratings, std::vector<float>& areas) const
{
    std::set<int32_t> chosen;
    std::vector<int32_t> picks;
    for (auto& channel : ratings) {
        const int32_t best = TakeBest(channel, chosen);
        if (best >= 0) {
            // `chosen` holds grid positions, which are shared by all channels and by the areas,
            // while `picks` holds frame numbers. Mixing them up would make the searches skip the
            // wrong entries.
            chosen.insert(best);
            picks.push_back(frameIds_[best]);
        }
    }
    if (picks.size() < static_cast<size_t>(kRecommendCount)) {
        PadFrameId(chosen, areas, picks);
    }
    return picks;
}

// Fills up to kRecommendCount with the largest faces not chosen yet; one pick leads to two rounds.
// It stops early when no area above 0 is left, and the short list then makes CvtRating2Result use
// sharpness.
void OdxPetSnapsAlgo::PadFrameId(std::set<int32_t>& chosen, std::vector<float>& areas,
                                 std::vector<int32_t>& picks) const
{
    ODX_LOGD("Add frames according area.");
    if (picks.size() > 2) {
        return;
    }
    const int32_t rounds = std::max(kRecommendCount - static_cast<int32_t>(picks.size()), 1);
    for (int32_t n = 0; n < rounds; ++n) {
        const int32_t best = TakeBest(areas, chosen);
        if (best < 0) {
            return;
        }
        chosen.insert(best);
        picks.push_back(frameIds_[best]);
    }
}

}  // namespace norvi
