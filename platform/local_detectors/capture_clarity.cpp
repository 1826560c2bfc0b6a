/*
 * Gathers, for each face view, the clean views of the same face across the capture, derives a
 * reference edge width and brightness from them, and turns the view's shortfall into a factor. All
 * factors are computed first; a second pass then reconverts only the faces whose factor is below
 * 1. Both passes rely on the evidence keeping its order, because factors are matched to faces by
 * index.
 */
#include "local_detectors/capture_clarity.h"

#include <algorithm>
#include <cmath>

#include "local_detectors/face_answer_converter.h"

namespace norvi {
namespace local_detectors {
namespace {

// Two 10 by 10 boxes shifted sideways by 5 share 50 of 150, so they give one third; two empty
// boxes give 0 instead of dividing by zero.
float Overlap(const cv::Rect2f& a, const cv::Rect2f& b)
{
    const float common = (a & b).area();
    const float either = a.area() + b.area() - common;
    return either > 0.0f ? common / either : 0.0f;
}

// The value a `share` (0..1) of the way up the sorted values, to the nearest.
float Quantile(std::vector<float> values, float share)
{
    // The values must not be empty, or the size minus one would wrap. Of four values, a share of
    // 0.25 rounds 0.75 to index 1.
    const size_t at = static_cast<size_t>(std::lround(share * static_cast<float>(values.size() - 1)));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// The clean views of `view` in the capture: of each frame, its face overlapping `view` most
// (at least kSameFace), when the frame's own measures find it clean.
std::vector<const FaceEvidence*> CleanViews(const FaceEvidence& view, const std::vector<LocalAnswers>& frames)
{
    std::vector<const FaceEvidence*> clean;
    for (const LocalAnswers& frame : frames) {
        const FaceEvidence* same = nullptr;
        // Starting at the threshold rejects weaker overlaps without a separate test.
        float best = CaptureClarity::kSameFace;
        for (const FaceEvidence& other : frame.faceEvidence) {
            const float overlap = Overlap(view.face.box, other.face.box);
            if (overlap >= best) {
                best = overlap;
                same = &other;
            }
        }
        // Only the best match is tested: if it is not clean, the frame contributes nothing, even
        // when another face also overlaps enough. A view can be among its own references, since
        // its own frame is searched too.
        if (same != nullptr && same->faceFactor >= 1.0f) {
            clean.push_back(same);
        }
    }
    return clean;
}

}  // namespace

float CaptureClarity::Factor(const FaceEvidence& view, float cleanEdgeWidth, float cleanBrightness)
{
    // Without a positive reference width the ratio is 1, so blur does not lower the factor.
    const float ratio = cleanEdgeWidth > 0.0f ? view.edgeWidth / cleanEdgeWidth : 1.0f;
    return std::min(PictureClarity::Ramp(ratio, kSharpRatio, kBlurredRatio),
                    PictureClarity::Ramp(view.brightness - cleanBrightness, kDimStops, kDarkStops));
}

void CaptureClarity::Compare(std::vector<LocalAnswers>& frames)
{
    // Every factor is taken from the frames as detected, before any is rewritten.
    std::vector<std::vector<float>> factors(frames.size());
    for (size_t f = 0; f < frames.size(); ++f) {
        for (const FaceEvidence& view : frames[f].faceEvidence) {
            const std::vector<const FaceEvidence*> clean = CleanViews(view, frames);
            // With too few clean views the factor stays 1, which leaves the answer as it was.
            float factor = 1.0f;
            if (clean.size() >= kFewestCleanViews) {
                std::vector<float> widths;
                std::vector<float> brightness;
                for (const FaceEvidence* other : clean) {
                    widths.push_back(other->edgeWidth);
                    brightness.push_back(other->brightness);
                }
                factor = Factor(view, Quantile(widths, kSharpQuantile), Quantile(brightness, 0.5f));
            }
            factors[f].push_back(factor);
        }
    }
    for (size_t f = 0; f < frames.size(); ++f) {
        LocalAnswers& frame = frames[f];
        // The second bound matters when a frame holds fewer answers than evidence entries.
        for (size_t k = 0; k < frame.faceEvidence.size() && k < frame.faces.size(); ++k) {
            const FaceEvidence& view = frame.faceEvidence[k];
            if (factors[f][k] < 1.0f) {
                frame.faces[k] = FaceAnswerConverter::Convert(view.face, view.frame.width, view.frame.height,
                                                              LandmarkVisibility::ScoresOf(view, factors[f][k]));
            }
        }
    }
}

}  // namespace local_detectors
}  // namespace norvi
