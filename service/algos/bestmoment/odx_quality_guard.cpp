/*
 * Swaps damaged frames of a recommendation for better ones close by. For each recommended frame in
 * turn, GiveWay measures it and the frames within reach, Judge derives references from the frames
 * that share the common view and turns each frame's distance from them into fault bits, and
 * Replacement ranks the candidates with fewer faults. Judge and Replacement work from their
 * arguments alone, while Measure remembers its results so that overlapping neighbourhoods do not
 * measure a frame twice.
 */
#include "algos/bestmoment/odx_quality_guard.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <tuple>

#include "common/odx_log.h"
#include "diagnostics/odx_diagnostics_hub.h"

namespace norvi {
namespace {

// The values a neighbourhood's frames are judged against, taken from the frames that show
// its view.
struct Reference {
    float quietest = std::numeric_limits<float>::max();
    float brightness = 0.0f;     // the exposure most frames agree on
    float brightClipped = 0.0f;  // the least
    float blockiness = 0.0f;     // medians
    float flatShare = 0.0f;
    // Each direction keeps its own maximum, so the values may come from different frames.
    std::array<float, kFrameQualityDirections> sharpest{};  // of the quiet frames
};

// Taken by value because nth_element reorders the list. An even count gives the upper of the two
// middle values, so 1, 2, 3, 4 yields 3; an empty list yields 0.
float Median(std::vector<float> values)
{
    if (values.empty()) {
        return 0.0f;
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

bool Noisy(const OdxFrameQuality& q, float quietest)
{
    // Both bounds must be passed: the ratio alone would flag tiny differences between very quiet
    // frames, the margin alone ordinary spread between grainy ones. With a quietest noise of 1.0,
    // a noise of 2.0 passes the ratio but not the margin; with 10.0, a noise of 12.0 passes the
    // margin but not the ratio.
    return q.noise > OdxQualityGuard::kNoiseRatio * quietest && q.noise - quietest > OdxQualityGuard::kNoiseMargin;
}

// How many stops a brightness lies from another; below one grey level counts as one.
float StopsBetween(float brightness, float reference)
{
    // The distance has no sign: 100 against 200 is one stop, and so is 200 against 100. Raising
    // both sides to 1 also keeps a black frame from causing a division by zero or the logarithm of
    // zero.
    return std::fabs(std::log2(std::max(brightness, 1.0f) / std::max(reference, 1.0f)));
}

// The exposure most frames agree on: of the frames that do not blow clearly more highlights
// than the least blown one, the one with most others within kExposureStops of it (on a tie
// the one nearer mid-grey), and the median brightness of those. A run of badly exposed
// frames as long as the clean ones does not set it.
float AgreedBrightness(const std::vector<const OdxFrameQuality*>& frames, float leastBlown)
{
    constexpr float kMidGrey = 118.0f;
    std::vector<const OdxFrameQuality*> showing;
    for (const OdxFrameQuality* q : frames) {
        // The least blown frame passes this test itself, so the list is not empty as long as there
        // are frames.
        if (q->brightClipped - leastBlown <= OdxQualityGuard::kClippedMargin) {
            showing.push_back(q);
        }
    }
    auto agreeing = [&showing](float brightness) {
        std::vector<float> within;
        for (const OdxFrameQuality* q : showing) {
            if (StopsBetween(q->brightness, brightness) <= OdxQualityGuard::kExposureStops) {
                within.push_back(q->brightness);
            }
        }
        return within;
    };
    float best = 0.0f;
    size_t bestSupport = 0;
    for (const OdxFrameQuality* q : showing) {
        // A frame counts as its own supporter, so support is at least 1 and the first frame
        // replaces the initial zeros.
        const size_t support = agreeing(q->brightness).size();
        // For brightnesses 100, 105, 110 and 200, 205, 210 each frame has a support of 3; the tie
        // goes to 110 as the nearest to 118, and the median of its group makes 105 the agreed
        // exposure.
        if (support > bestSupport ||
            (support == bestSupport && StopsBetween(q->brightness, kMidGrey) < StopsBetween(best, kMidGrey))) {
            best = q->brightness;
            bestSupport = support;
        }
    }
    return Median(agreeing(best));
}

// Expects at least one frame. The flat share stays at 0 here, because FlatReference needs the
// finished noise and exposure references; Judge fills it in afterwards.
Reference ReferenceOf(const std::vector<const OdxFrameQuality*>& showing)
{
    Reference reference;
    reference.brightClipped = std::numeric_limits<float>::max();
    std::vector<float> blockiness;
    for (const OdxFrameQuality* q : showing) {
        reference.quietest = std::min(reference.quietest, q->noise);
        reference.brightClipped = std::min(reference.brightClipped, q->brightClipped);
        blockiness.push_back(q->blockiness);
    }
    reference.brightness = AgreedBrightness(showing, reference.brightClipped);
    reference.blockiness = Median(blockiness);
    // Noise lifts the gradients a little: the sharpest frame is looked for among the quiet
    // ones, unless every frame is noisy.
    for (bool quietOnly : {true, false}) {
        for (const OdxFrameQuality* q : showing) {
            if (quietOnly && Noisy(*q, reference.quietest)) {
                continue;
            }
            for (size_t d = 0; d < kFrameQualityDirections; ++d) {
                reference.sharpest[d] = std::max(reference.sharpest[d], q->directionalDetail[d]);
            }
        }
        // One direction with detail is enough to stop after the quiet frames. The second pass,
        // which lets noisy frames in, runs only when the first left each direction at zero.
        if (*std::max_element(reference.sharpest.begin(), reference.sharpest.end()) > 0.0f) {
            break;
        }
    }
    return reference;
}

// One soft direction is enough, since a motion blur can leave the others crisp: with a reference
// of 10 in each direction, a frame at 10 everywhere but 7.9 in one is blurred.
bool Blurred(const OdxFrameQuality& q, const Reference& reference)
{
    for (size_t d = 0; d < kFrameQualityDirections; ++d) {
        if (q.directionalDetail[d] < OdxQualityGuard::kBlurRatio * reference.sharpest[d]) {
            return true;
        }
    }
    return false;
}

bool BadlyExposed(const OdxFrameQuality& q, const Reference& reference)
{
    // Brightness counts both ways, so around a reference of 100 roughly 76 to 132 is accepted.
    // Highlights count only upwards, because their reference is already the lowest share found.
    return StopsBetween(q.brightness, reference.brightness) > OdxQualityGuard::kExposureStops ||
           q.brightClipped - reference.brightClipped > OdxQualityGuard::kClippedMargin;
}

// Noise breaks flat areas up and clipping leaves them out: the flat share a frame is judged
// by is the median of the quiet, well-exposed frames (of all, when there are none).
float FlatReference(const std::vector<const OdxFrameQuality*>& showing, const Reference& reference)
{
    std::vector<float> flat;
    for (const OdxFrameQuality* q : showing) {
        if (!Noisy(*q, reference.quietest) && !BadlyExposed(*q, reference)) {
            flat.push_back(q->flatShare);
        }
    }
    if (flat.empty()) {
        for (const OdxFrameQuality* q : showing) {
            flat.push_back(q->flatShare);
        }
    }
    return Median(flat);
}

// The exposure test has to come first, as the blur and flat tests depend on its outcome. The other
// faults are independent bits and can add up on one frame. kUnlike is not decided here: it needs
// the departures of the whole neighbourhood, which Judge has.
uint32_t FaultsOf(const OdxFrameQuality& q, float likeness, const Reference& reference)
{
    uint32_t faults = 0;
    // Blown highlights and crushed shadows take edges with them and flatten what is left: a
    // badly exposed frame is not also called blurred or flat in patches.
    if (BadlyExposed(q, reference)) {
        faults |= OdxQualityGuard::kBadlyExposed;
    } else if (Blurred(q, reference)) {
        faults |= OdxQualityGuard::kBlurred;
    }
    if (Noisy(q, reference.quietest)) {
        faults |= OdxQualityGuard::kNoisy;
    }
    if (q.blockiness > OdxQualityGuard::kBlockyRatio * reference.blockiness) {
        faults |= OdxQualityGuard::kBlocky;
    }
    if ((faults & OdxQualityGuard::kBadlyExposed) == 0 &&
        q.flatShare - reference.flatShare > OdxQualityGuard::kFlatMargin) {
        faults |= OdxQualityGuard::kFlatPatches;
    }
    if (likeness < OdxQualityGuard::kSameView) {
        faults |= OdxQualityGuard::kTurnedAway;
    }
    return faults;
}

size_t FaultCount(uint32_t faults)
{
    // Faults weigh the same whatever their bit value: blurred and noisy together are 3 and count
    // as two, while kUnlike is 64 and counts as one.
    return std::bitset<32>(faults).count();
}

bool Contains(const std::vector<int32_t>& frames, int32_t frame)
{
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

// The measure a move is reported with: the first fault the frame had.
void ReportMove(int32_t from, int32_t to, int32_t start, int32_t end, const OdxQualityGuard::Judgement& judged,
                const OdxQualityGuard::Judgement& chosen, const OdxFrameQuality& before, const OdxFrameQuality& after)
{
    struct Measure {
        uint32_t fault;
        const char* name;
        float from;
        float to;
    };
    // The order of the rows decides which measure is reported: a frame both noisy and blocky is
    // reported by its noise alone.
    const Measure measures[] = {
        {OdxQualityGuard::kBlurred, "quality guard: detail", before.detail, after.detail},
        {OdxQualityGuard::kNoisy, "quality guard: noise", before.noise, after.noise},
        {OdxQualityGuard::kBadlyExposed, "quality guard: brightness", before.brightness, after.brightness},
        {OdxQualityGuard::kBlocky, "quality guard: blockiness", before.blockiness, after.blockiness},
        {OdxQualityGuard::kFlatPatches, "quality guard: flat share", before.flatShare, after.flatShare},
        {OdxQualityGuard::kTurnedAway, "quality guard: likeness", judged.likeness, chosen.likeness},
        {OdxQualityGuard::kUnlike, "quality guard: likeness", judged.likeness, chosen.likeness},
    };
    for (const Measure& measure : measures) {
        if ((judged.faults & measure.fault) != 0) {
            OdxDiagnosticsHub::Move(
                OdxRefinementMove{from, to, start, end, measure.name, measure.from, measure.to, OdxCaptureKeys{}});
            return;
        }
    }
}

}  // namespace

// The pool is kept as a plain pointer and not owned, so it must outlive the guard's use of it.
// Null is accepted and leaves the frames unmeasured, and thus unchanged.
OdxQualityGuard::OdxQualityGuard(PublicBufMgr* pool, int32_t width, int32_t height, int32_t lastFrame)
    : pool_(pool), width_(width), height_(height), lastFrame_(lastFrame)
{
}

std::vector<int32_t> OdxQualityGuard::Guard(const std::vector<int32_t>& frames, int32_t radius)
{
    std::vector<int32_t> guarded = frames;
    for (size_t i = 0; i < guarded.size(); ++i) {
        // The list being edited doubles as the taken frames, so a frame can move neither onto an
        // earlier replacement nor onto a recommendation still waiting its turn. A frame already
        // given up is open to later ones again. A negative radius is treated as 0.
        guarded[i] = GiveWay(frames[i], std::max(radius, 0), guarded);
    }
    return guarded;
}

std::map<int32_t, OdxQualityGuard::Judgement> OdxQualityGuard::Judge(const Neighbourhood& neighbourhood)
{
    std::map<int32_t, Judgement> judged;
    if (neighbourhood.empty()) {
        return judged;
    }
    std::vector<const OdxFrameQuality*> all;
    for (const auto& entry : neighbourhood) {
        all.push_back(&entry.second);
    }
    // A uniform view (nothing in common to compare with) leaves every frame alike.
    const OdxFrameQuality consensus = ConsensusView(all);
    const bool viewless = consensus.thumbnail.empty() || cv::countNonZero(consensus.thumbnail) == 0;
    std::vector<const OdxFrameQuality*> showing;
    for (const auto& entry : neighbourhood) {
        // A likeness of 1 for each frame switches off both view faults, since there is no
        // departure left to measure; the other faults are still judged.
        const float likeness = viewless ? 1.0f : ViewSimilarity(entry.second, consensus);
        judged[entry.first].likeness = likeness;
        if (likeness >= kSameView) {
            showing.push_back(&entry.second);
        }
    }
    // When no frame is close enough to the common view, they all set the references, which keeps
    // ReferenceOf from working on an empty list.
    const std::vector<const OdxFrameQuality*>& judgedBy = showing.empty() ? all : showing;
    Reference reference = ReferenceOf(judgedBy);
    reference.flatShare = FlatReference(judgedBy, reference);
    std::vector<float> departures;
    departures.reserve(judged.size());
    for (const auto& entry : judged) {
        departures.push_back(1.0f - entry.second.likeness);
    }
    const float typicalDeparture = Median(departures);
    for (auto& entry : judged) {
        entry.second.faults = FaultsOf(neighbourhood.at(entry.first), entry.second.likeness, reference);
        // The larger of the two bounds decides: with a typical departure of 0.005 the floor of
        // 0.02 applies, with 0.01 a frame must depart by more than 0.03.
        const float departure = 1.0f - entry.second.likeness;
        // The view departs for every damage a little: only a frame with no other fault is
        // called unlike, so that the fault found names what is wrong.
        if (entry.second.faults == 0 && departure > kUnlikeFloor && departure > kUnlikeRatio * typicalDeparture) {
            entry.second.faults |= kUnlike;
        }
    }
    return judged;
}

int32_t OdxQualityGuard::Replacement(int32_t frame, int32_t radius, const Neighbourhood& neighbourhood,
                                     const std::map<int32_t, Judgement>& judged, const std::vector<int32_t>& taken)
{
    const auto own = judged.find(frame);
    if (own == judged.end() || own->second.faults == 0) {
        return frame;
    }
    const size_t ownFaults = FaultCount(own->second.faults);
    auto rank = [&](int32_t candidate) {
        const Judgement& j = judged.at(candidate);
        const int32_t distance = std::abs(candidate - frame);
        // Compared left to right with smaller being better, hence the negated likeness and detail.
        // For frame 10 and radius 1, a faultless frame 12 beats frame 11 with one fault; if both
        // have one fault, 11 wins because it lies within the radius.
        return std::make_tuple(FaultCount(j.faults), distance > radius, -j.likeness, distance,
                               -neighbourhood.at(candidate).detail);
    };
    int32_t best = frame;
    for (const auto& entry : judged) {
        const int32_t candidate = entry.first;
        // Requiring strictly fewer faults rules out moves between equally damaged frames. The
        // neighbourhood check also protects the lookup in rank, which would throw for a frame
        // without measurements.
        if (candidate == frame || Contains(taken, candidate) || FaultCount(entry.second.faults) >= ownFaults ||
            neighbourhood.count(candidate) == 0) {
            continue;
        }
        // While best is still the frame itself no candidate has been found, so the first one is
        // accepted unranked. On a complete tie the lower frame number stays, as the map is walked
        // in ascending order.
        if (best == frame || rank(candidate) < rank(best)) {
            best = candidate;
        }
    }
    return best;
}

// Joins the names in the order of the table, so the value 9 gives "blurred, blocky"; no faults
// give an empty string.
std::string OdxQualityGuard::FaultNames(uint32_t faults)
{
    std::string names;
    for (const auto& fault :
         {std::make_pair(kBlurred, "blurred"), std::make_pair(kNoisy, "noisy"),
          std::make_pair(kBadlyExposed, "badly exposed"), std::make_pair(kBlocky, "blocky"),
          std::make_pair(kFlatPatches, "flat in patches"), std::make_pair(kTurnedAway, "turned away"),
          std::make_pair(kUnlike, "unlike its neighbours")}) {
        if ((faults & fault.first) != 0) {
            names += (names.empty() ? "" : ", ") + std::string(fault.second);
        }
    }
    return names;
}

std::optional<OdxFrameQuality> OdxQualityGuard::Measure(int32_t frame)
{
    const auto known = measured_.find(frame);
    if (known != measured_.end()) {
        return known->second;
    }
    // The empty entry is stored before anything can fail, so each early return below is remembered
    // too, and this guard does not look the frame up again.
    std::optional<OdxFrameQuality>& quality = measured_[frame];
    if (pool_ == nullptr || width_ <= 0 || height_ <= 0) {
        return quality;
    }
    // Found by frame number alone, and held until measured.
    const FrameInfo info{static_cast<uint32_t>(frame), 0, 0, ODX_IMAGE_FORMAT_YUV420_NV21};
    const std::shared_ptr<ShareImageBuf> buf = pool_->GetValidBuf(info);
    const auto tensor = buf == nullptr ? nullptr : std::dynamic_pointer_cast<AISimpleTensor>(buf->tensor);
    void* luma = tensor == nullptr ? nullptr : tensor->GetBuffer();
    // Multiplied in 64 bits so that large dimensions cannot overflow. Only the luma plane at the
    // start of the NV21 buffer is read, so the buffer need not be checked for the chroma part.
    const uint64_t lumaBytes = static_cast<uint64_t>(width_) * static_cast<uint64_t>(height_);
    if (luma == nullptr || static_cast<uint64_t>(tensor->GetSize()) < lumaBytes) {
        ODX_LOGD("Frame %d has no pooled image to measure.", frame);
        return quality;
    }
    // The matrix wraps the pooled memory without copying it and takes the rows as width_ bytes
    // apart, with no padding between them.
    quality = MeasureFrameQuality(cv::Mat(height_, width_, CV_8UC1, luma));
    ODX_LOGD("Frame %d: detail %f, noise %f, brightness %f, clipped %f, blockiness %f, flat %f.", frame,
             quality->detail, quality->noise, quality->brightness, quality->clipped, quality->blockiness,
             quality->flatShare);
    return quality;
}

int32_t OdxQualityGuard::GiveWay(int32_t frame, int32_t radius, const std::vector<int32_t>& taken)
{
    // An unmeasured frame cannot be judged and stays. Passing this check, with the frame lying
    // within 0 to lastFrame_, is also what guarantees its entry for the judged.at lookup below.
    if (!Measure(frame).has_value()) {
        return frame;
    }
    // With a radius of 2 the reach is 5, so frame 9 is judged among 4 to 14 and frame 3, cut off
    // at the start, among 0 to 8.
    const int32_t reach = 2 * radius + 1;
    const int32_t start = std::max(frame - reach, 0);
    const int32_t end = std::min(frame + reach, lastFrame_);
    Neighbourhood neighbourhood;
    for (int32_t candidate = start; candidate <= end; ++candidate) {
        const std::optional<OdxFrameQuality> quality = Measure(candidate);
        // Frames without a pooled image are left out, so they neither shape the references nor
        // become candidates.
        if (quality.has_value()) {
            neighbourhood[candidate] = *quality;
        }
    }
    const std::map<int32_t, Judgement> judged = Judge(neighbourhood);
    const Judgement& own = judged.at(frame);
    if (own.faults == 0) {
        return frame;
    }
    const int32_t best = Replacement(frame, radius, neighbourhood, judged, taken);
    if (best == frame) {
        ODX_LOGD("Frame %d is %s; no better frame of its moment.", frame, FaultNames(own.faults).c_str());
        return frame;
    }
    ODX_LOGI("Frame %d gives way to frame %d of the same moment: it is %s.", frame, best,
             FaultNames(own.faults).c_str());
    ReportMove(frame, best, start, end, own, judged.at(best), neighbourhood.at(frame), neighbourhood.at(best));
    return best;
}

}  // namespace norvi
