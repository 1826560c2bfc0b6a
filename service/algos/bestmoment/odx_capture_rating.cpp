// From rating channels to recommended frames, and the rating paths that need neither a
// pose nor a face: fireworks and "non support" (image sharpness), several persons jumping
// together and several persons moving (person boxes).
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "algos/bestmoment/odx_capture_rating.h"
#include "common/odx_log.h"
#include "diagnostics/odx_diagnostics_hub.h"

namespace norvi {
namespace {

constexpr size_t kRecommendedFrames = 3;
// Top-up step and neighbour suppression of the sharpness choice, in frames.
constexpr int32_t kTopUpStep = 3;
constexpr int32_t kSharpnessSuppression = 2;
// Firework moments: before and after the sharpest frame, in frames.
constexpr int32_t kFireworkOffset = 3;
constexpr float kSearchStart = -100.0f;
constexpr float kTopBorder = 0.005f;
constexpr float kTopBorderPenalty = 0.01f;
// The box-count histograms cover 0 .. 10 boxes.
constexpr size_t kBoxCountBins = 11;

bool Contains(const std::vector<int32_t>& frames, int32_t frame)
{
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

// The most frequent box count per element over 0 .. 10 boxes (ties keep the smaller
// count); elements with more boxes are not counted.
int32_t UsualBoxCount(const std::vector<OdxObjectDetectionInfo>& elements)
{
    std::vector<int32_t> histogram(kBoxCountBins, 0);
    for (const OdxObjectDetectionInfo& element : elements) {
        if (element.result.size() < kBoxCountBins) {
            ++histogram[element.result.size()];
        }
    }
    return OdxCaptureRating::GetArgMaxInt(histogram);
}

}  // namespace

OdxCaptureRating::OdxCaptureRating(const OdxCaptureAnalyses& analyses, OdxRatingOptions options)
    : analyses_(analyses), options_(std::move(options))
{
}

void OdxRatingOptions::LayOutSampledGrid()
{
    const int32_t interval = std::max<int32_t>(frameInterval, 1);
    frameCount = lastFrame < 0 ? 0 : lastFrame / interval + 1;
    sampledFrames.clear();
    for (int32_t i = 0; i < frameCount; ++i) {
        sampledFrames.push_back(i * frameInterval);
    }
}

RateChannels OdxCaptureRating::MakeChannels(int32_t length)
{
    return RateChannels(kChannelCount, std::vector<float>(static_cast<size_t>(std::max(length, 0)), 0.0f));
}

int32_t OdxCaptureRating::SampledFrameNumber(size_t index) const
{
    if (index < options_.sampledFrames.size()) {
        return options_.sampledFrames[index];
    }
    return static_cast<int32_t>(index) * options_.frameInterval;
}

float OdxCaptureRating::GetEuclideanDist(float x1, float y1, float x2, float y2)
{
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

int32_t OdxCaptureRating::GetArgMaxFloat(const std::vector<float>& values)
{
    int32_t index = 0;
    float best = kSearchStart;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] > best) {
            best = values[i];
            index = static_cast<int32_t>(i);
        }
    }
    return index;
}

int32_t OdxCaptureRating::GetArgMaxInt(const std::vector<int32_t>& values)
{
    int32_t index = 0;
    int32_t best = std::numeric_limits<int32_t>::min();
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] > best) {
            best = values[i];
            index = static_cast<int32_t>(i);
        }
    }
    return index;
}

bool OdxCaptureRating::SortFloatPair(const std::pair<int32_t, float>& first, const std::pair<int32_t, float>& second)
{
    return first.second > second.second;
}

std::vector<int32_t> OdxCaptureRating::GetArgMaxRate(RateChannels& rates, bool indexByFrame) const
{
    std::set<int32_t> used;
    std::vector<int32_t> frames;
    for (std::vector<float>& channel : rates) {
        if (channel.empty()) {
            continue;
        }
        int32_t best = GetArgMaxFloat(channel);
        // A frame already taken by an earlier channel is struck from this one.
        while (used.count(best) != 0) {
            channel[static_cast<size_t>(best)] = 0.0f;
            best = GetArgMaxFloat(channel);
            if (channel[static_cast<size_t>(best)] == 0.0f) {
                break;
            }
        }
        // Nothing left to rate (0), or a rating that is not a number, recommends nothing.
        const float value = channel[static_cast<size_t>(best)];
        if (value != 0.0f && !std::isnan(value)) {
            used.insert(best);
            frames.push_back(indexByFrame ? best : SampledFrameNumber(static_cast<size_t>(best)));
        }
    }
    return frames;
}

void OdxCaptureRating::CvtRating2Result(RateChannels& rates, BestMomentResult& result, int32_t radius,
                                        bool indexByFrame) const
{
    OdxDiagnosticsHub::Channels(rates, indexByFrame ? nullptr : &options_.sampledFrames);
    std::vector<int32_t> top = GetArgMaxRate(rates, indexByFrame);
    if (top.empty()) {
        return;
    }
    if (radius >= 1) {
        RefineByLocalSharpness(top, radius);
    }
    for (int32_t frame : top) {
        if (!Contains(result.bestFrames, frame)) {
            result.bestFrames.push_back(frame);
        }
    }
    TopUpRecommendation(result);
    result.rankedFrames = GetArgSortRate(rates, indexByFrame);
}

bool OdxCaptureRating::RatesAllFramesAlike(const RateChannels& rates)
{
    bool someRated = false;
    for (const std::vector<float>& channel : rates) {
        if (channel.size() < 2) {
            return false;
        }
        const float first = channel.front();
        if (!std::all_of(channel.begin(), channel.end(), [first](float value) { return value == first; })) {
            return false;
        }
        someRated = someRated || first != 0.0f;
    }
    return someRated;
}

bool OdxCaptureRating::RefusesAlikeRatings(const RateChannels& rates) const
{
    if (!RatesAllFramesAlike(rates)) {
        return false;
    }
    OdxDiagnosticsHub::Channels(rates, &options_.sampledFrames);
    ODX_LOGI("Every frame rated alike, no recommendation from the ratings.");
    return true;
}

void OdxCaptureRating::RefineByLocalSharpness(std::vector<int32_t>& frames, int32_t radius) const
{
    // Each winner moves to the locally sharpest frame of its neighbourhood, unless another
    // winner already stands there or moves there first.
    const std::map<int32_t, std::vector<PoseEstimationResult>> persons = CapturePersonsBySampledFrame();
    const std::map<int32_t, float> sharpness = MeasureNeighbourhoods(frames, radius, persons);
    std::vector<int32_t> refined;
    refined.reserve(frames.size());
    for (int32_t frame : frames) {
        refined.push_back(SharpestFrameAround(frame, radius, sharpness));
    }
    const std::vector<int32_t> distinct = KeepFramesDistinct(frames, refined);
    OdxDiagnosticsHub::RefinementMoves(frames, distinct, radius, options_.lastFrame);
    frames = distinct;
}

std::map<int32_t, float> OdxCaptureRating::MeasureNeighbourhoods(
    const std::vector<int32_t>& frames, int32_t radius,
    const std::map<int32_t, std::vector<PoseEstimationResult>>& persons) const
{
    // The frames of all neighbourhoods are measured once each, in parallel.
    std::vector<OdxSharpnessEstimationLocal::FrameRequest> requests;
    for (int32_t frame : frames) {
        for (int32_t candidate = std::max(frame - radius, 0); candidate <= std::min(options_.lastFrame, frame + radius);
             ++candidate) {
            const bool seen = std::any_of(requests.begin(), requests.end(), [candidate](const auto& request) {
                return request.frameNumber == candidate;
            });
            if (!seen) {
                requests.push_back({candidate, PersonsOfFrame(candidate, persons)});
            }
        }
    }
    // Without a measure (or with one that answers short) a frame measures 0.
    std::vector<float> values;
    if (options_.measureLocalSharpness) {
        values = options_.measureLocalSharpness(requests);
    }
    values.resize(requests.size(), 0.0f);
    std::map<int32_t, float> sharpness;
    for (size_t i = 0; i < requests.size(); ++i) {
        sharpness[requests[i].frameNumber] = values[i];
    }
    return sharpness;
}

int32_t OdxCaptureRating::SharpestFrameAround(int32_t frame, int32_t radius,
                                              const std::map<int32_t, float>& sharpness) const
{
    const int32_t start = std::max(frame - radius, 0);
    const int32_t end = std::min(options_.lastFrame, frame + radius);
    ODX_LOGD("CvtRateing2Result start: %d, end: %d.", start, end);
    if (end < start) {
        return frame;  // a frame past the capture has no neighbourhood to search
    }
    std::vector<float> values;
    values.reserve(static_cast<size_t>(end - start) + 1);
    for (int32_t candidate = start; candidate <= end; ++candidate) {
        values.push_back(sharpness.at(candidate));
        OdxDiagnosticsHub::RefinementCandidate(frame, candidate, values.back());
    }
    // Where no frame measures sharper than the others (nobody measurable: all 0), nothing
    // speaks for a neighbour and the winner stays.
    const bool allEqual = std::all_of(values.begin(), values.end(), [&](float v) { return v == values.front(); });
    if (allEqual) {
        return frame;
    }
    return start + GetArgMaxFloat(values);
}

const std::vector<PoseEstimationResult>* OdxCaptureRating::PersonsOfFrame(
    int32_t frame, const std::map<int32_t, std::vector<PoseEstimationResult>>& persons) const
{
    // A frame between two sampled frames shows the persons of the sampled frame before it.
    // Without a pose entry of this capture for it there is nobody to measure (and no pooled
    // image needs to be looked up).
    const int32_t interval = std::max<int32_t>(options_.frameInterval, 1);
    const auto sampled = persons.find(frame / interval * interval);
    return sampled == persons.end() ? nullptr : &sampled->second;
}

std::vector<int32_t> OdxCaptureRating::KeepFramesDistinct(const std::vector<int32_t>& original,
                                                          std::vector<int32_t> adjusted)
{
    if (adjusted.size() != original.size()) {
        return original;
    }
    // A moved pick goes back where it was when it lands on a pick that stays, or on one
    // that an earlier pick moved to. Every step puts one pick back for good, so this ends,
    // and it ends with distinct frames whenever the original ones were.
    bool changed = true;
    while (changed) {
        changed = false;
        for (size_t k = 0; k < adjusted.size(); ++k) {
            if (adjusted[k] == original[k]) {
                continue;
            }
            for (size_t j = 0; j < adjusted.size(); ++j) {
                const bool stays = adjusted[j] == original[j];
                if (j != k && adjusted[j] == adjusted[k] && (stays || j < k)) {
                    adjusted[k] = original[k];
                    changed = true;
                    break;
                }
            }
        }
    }
    return adjusted;
}

void OdxCaptureRating::TopUpRecommendation(BestMomentResult& result) const
{
    // Short results are filled up three frames before the earliest or after the latest.
    const int32_t lastFrame = options_.lastFrame;
    for (size_t attempt = result.bestFrames.size(); attempt < kRecommendedFrames; ++attempt) {
        const auto range = std::minmax_element(result.bestFrames.begin(), result.bestFrames.end());
        const int32_t smallest = *range.first;
        const int32_t largest = *range.second;
        if (smallest >= kTopUpStep) {
            result.bestFrames.push_back(smallest - kTopUpStep);
        } else if (largest + kTopUpStep <= lastFrame) {
            result.bestFrames.push_back(largest + kTopUpStep);
        } else {
            break;
        }
    }
}

std::vector<int32_t> OdxCaptureRating::GetArgSortRate(const RateChannels& rates, bool indexByFrame) const
{
    std::vector<int32_t> ranked;
    if (rates.empty()) {
        return ranked;
    }
    const std::vector<float>& channel = rates[0];
    const size_t count =
        std::min(channel.size(), static_cast<size_t>(std::max(indexByFrame ? FrameSpan() : options_.frameCount, 0)));
    std::vector<std::pair<int32_t, float>> pairs;
    pairs.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const int32_t frame = indexByFrame ? static_cast<int32_t>(i) : SampledFrameNumber(i);
        // The sort needs a strict order: a not-a-number rating ranks last.
        const float rate = std::isnan(channel[i]) ? -std::numeric_limits<float>::infinity() : channel[i];
        pairs.emplace_back(frame, rate);
    }
    std::sort(pairs.begin(), pairs.end(), SortFloatPair);
    ranked.reserve(pairs.size());
    for (const auto& pair : pairs) {
        ranked.push_back(pair.first);
    }
    return ranked;
}

std::vector<float> OdxCaptureRating::GetSharpnessRate(bool global) const
{
    const std::vector<SharpnessInfo> infos = NewestEntries(analyses_.sharpness, kHistoryCount);
    ODX_LOGD("Get Sharpness Info Cnt %lu.", static_cast<unsigned long>(infos.size()));
    std::vector<float> rate(static_cast<size_t>(FrameSpan()), 0.0f);
    for (const SharpnessInfo& info : infos) {
        if (info.frameNumber < rate.size()) {
            rate[info.frameNumber] = global ? info.result.globalSharpness : info.result.localSharpness;
            ODX_LOGD("global sharpness: %f, local sharpness: %f, %d.", info.result.globalSharpness,
                     info.result.localSharpness, static_cast<int>(info.frameNumber));
        }
    }
    return rate;
}

void OdxCaptureRating::GetNonSupportRateResult(BestMomentResult& result, int32_t count) const
{
    std::vector<float> rate = GetSharpnessRate(true);
    if (rate.empty()) {
        return;
    }
    const int32_t lastFrame = static_cast<int32_t>(rate.size()) - 1;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t best = GetArgMaxFloat(rate);
        if (!Contains(result.bestFrames, best)) {
            result.bestFrames.push_back(best);
        }
        // The next pick lies at least three frames away.
        const int32_t from = std::max(best - kSharpnessSuppression, 0);
        const int32_t to = std::min(best + kSharpnessSuppression, lastFrame);
        std::fill(rate.begin() + from, rate.begin() + to + 1, 0.0f);
    }
}

void OdxCaptureRating::GetFireWorkRateResult(BestMomentResult& result) const
{
    ODX_LOGD("Start GetFireWorkRateResult.");
    const std::vector<SobelSharpnessInfo> infos = InFrameOrder(analyses_.sobelSharpness, kHistoryCount);
    const int32_t lastFrame = options_.lastFrame;
    RateChannels rates = MakeChannels(FrameSpan());
    // The store holds one element per frame from frame 0 on: its position is the frame.
    const int32_t frames = std::min(FrameSpan(), static_cast<int32_t>(infos.size()));
    for (int32_t frame = 0; frame < frames; ++frame) {
        const float value = infos[static_cast<size_t>(frame)].sharpness;
        ODX_LOGD("FireWork sobel sharpness: %f, frame number: %d.", value, frame);
        rates[0][static_cast<size_t>(std::max(frame - kFireworkOffset, 0))] = value;
        rates[1][static_cast<size_t>(frame)] = value;
        rates[2][static_cast<size_t>(std::min(frame + kFireworkOffset, lastFrame))] = value;
    }
    CvtRating2Result(rates, result, kRefineRadius, true);
}

void OdxCaptureRating::PenalizeTopBorder(RateChannels& rates, int32_t count, bool indexByFrame) const
{
    // Read by position: the entries in frame order, however the answers came.
    const std::vector<OdxObjectDetectionInfo> infos =
        InFrameOrder(analyses_.objects, static_cast<uint32_t>(FrameSpan()));
    const size_t step = indexByFrame ? 1 : static_cast<size_t>(std::max<int32_t>(options_.frameInterval, 1));
    for (int32_t i = 0; i < count; ++i) {
        const size_t position = static_cast<size_t>(i) * step;
        if (position >= infos.size()) {
            break;
        }
        const std::vector<DetectionBox>& boxes = infos[position].result;
        const bool touchesTop =
            std::any_of(boxes.begin(), boxes.end(), [](const DetectionBox& box) { return box.top < kTopBorder; });
        if (!touchesTop) {
            continue;
        }
        for (std::vector<float>& channel : rates) {
            if (static_cast<size_t>(i) < channel.size()) {
                channel[static_cast<size_t>(i)] *= kTopBorderPenalty;
            }
        }
    }
}

void OdxCaptureRating::GetMutltipleJumpRateResult(BestMomentResult& result) const
{
    ODX_LOGD("Enter multiple jump mode.");
    const std::vector<OdxObjectDetectionInfo> infos =
        NewestEntries(analyses_.objects, static_cast<uint32_t>(FrameSpan()));
    const int32_t usualCount = UsualBoxCount(infos);
    RateChannels rates = MakeChannels(FrameSpan());
    for (const OdxObjectDetectionInfo& info : infos) {
        if (info.result.size() != static_cast<size_t>(usualCount) || info.frameNumber >= rates[0].size()) {
            continue;
        }
        // Heads high together, and the lowest foot and the lowest head as high as possible.
        float headTotal = 0.0f;
        float footMin = 1.0f;
        float headMin = 1.0f;
        for (const DetectionBox& box : info.result) {
            headTotal += 1.0f - box.top;
            footMin = std::min(footMin, 1.0f - box.bottom);
            headMin = std::min(headMin, 1.0f - box.top);
        }
        rates[0][info.frameNumber] = headTotal;
        rates[1][info.frameNumber] = footMin;
        rates[2][info.frameNumber] = headMin;
        ODX_LOGD("FrameNumber: %d, PersonCnt: %d, heightHeadTotal: %f, heightFootMin: %f, heightHeadMin: %f.",
                 static_cast<int>(info.frameNumber), usualCount, headTotal, footMin, headMin);
    }
    PenalizeTopBorder(rates, FrameSpan(), true);
    CvtRating2Result(rates, result, kRefineRadius, true);
    ODX_LOGD("End.");
}

void OdxCaptureRating::GetMutltipleMotionRateResult(const std::vector<OdxObjectDetectionInfo>& objects,
                                                    BestMomentResult& result) const
{
    ODX_LOGD("Enter multiple motion mode.");
    RateChannels rates = MakeChannels(options_.frameCount);
    const size_t frames = std::min(rates[0].size(), objects.size());
    for (size_t i = 0; i < frames; ++i) {
        const std::vector<DetectionBox>& boxes = objects[i].result;
        float headMax = 0.0f;
        float widthMax = 0.0f;
        float headSum = 0.0f;
        for (const DetectionBox& box : boxes) {
            headMax = std::max(headMax, 1.0f - box.top);
            widthMax = std::max(widthMax, box.right - box.left);
            headSum += 1.0f - box.top;
        }
        const float headAverage = boxes.empty() ? 0.0f : headSum / static_cast<float>(boxes.size());
        rates[0][i] = headMax;
        rates[1][i] = widthMax;
        rates[2][i] = headAverage;
        ODX_LOGD("FrameNumber: %d, PersonCnt: %d, heightHeadMax: %f, widthMax: %f, heightHeadAvg: %f.",
                 SampledFrameNumber(i), static_cast<int>(boxes.size()), headMax, widthMax, headAverage);
    }
    PenalizeTopBorder(rates, options_.frameCount, false);
    CvtRating2Result(rates, result, kRefineRadius, false);
    ODX_LOGD("End.");
}

}  // namespace norvi
