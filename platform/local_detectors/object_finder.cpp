/*
 * Finds objects by running the shared model on the stretched frame and turning its flat list of
 * numbers into boxes in frame pixels. Find rejects unusable pictures and hands the raw output to
 * Decode, which filters by score and class, clips, sorts and then drops repeats. The sort has to
 * come before the merging, because the first box kept wins over later ones.
 */
#include "local_detectors/object_finder.h"

#include <algorithm>

namespace norvi {
namespace local_detectors {
namespace {

const char* const kInputName = "tower_0/images";
const char* const kDetectionsName = "tower_0/detections";

bool Wanted(int cocoClass)
{
    return cocoClass == kCocoPerson || cocoClass == kCocoCat || cocoClass == kCocoDog;
}

// Intersection over union: two 10 x 10 boxes shifted by 5 pixels share 50 of 150, so 0.33, and
// both would stay. Two empty boxes give 0 instead of a division by zero.
float Overlap(const cv::Rect2f& a, const cv::Rect2f& b)
{
    const float common = (a & b).area();
    const float all = a.area() + b.area() - common;
    return all > 0.0f ? common / all : 0.0f;
}

}  // namespace

ObjectFinder::ObjectFinder(std::shared_ptr<const OnnxModel> model) : model_(std::move(model)) {}

std::vector<FoundObject> ObjectFinder::Decode(const std::vector<float>& detections, cv::Size image)
{
    std::vector<FoundObject> candidates;
    // Each axis has its own scale because the frame was stretched: 1280 x 720 gives 2.5 and
    // 1.40625.
    const float sx = static_cast<float>(image.width) / kInputSide;
    const float sy = static_cast<float>(image.height) / kInputSide;
    const cv::Rect2f frame(0.0f, 0.0f, static_cast<float>(image.width), static_cast<float>(image.height));
    for (size_t i = 0; i + kDetectionFields <= detections.size() && i < kDetections * kDetectionFields;
         i += kDetectionFields) {
        const float* d = &detections[i];
        const int cocoClass = static_cast<int>(d[5] + 0.5f);
        if (!(d[4] >= kMinScore) || !Wanted(cocoClass)) {  // also drops a score that is not a number
            continue;
        }
        // A box wholly outside the frame becomes empty here and is dropped below.
        const cv::Rect2f box = cv::Rect2f(cv::Point2f(d[0] * sx, d[1] * sy), cv::Point2f(d[2] * sx, d[3] * sy)) & frame;
        if (box.width > 0.0f && box.height > 0.0f) {
            candidates.push_back({box, d[4], cocoClass});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const FoundObject& a, const FoundObject& b) { return a.score > b.score; });
    std::vector<FoundObject> kept;
    for (const FoundObject& candidate : candidates) {
        // Compared with kept boxes only, so a dropped box cannot suppress another.
        const bool seen = std::any_of(kept.begin(), kept.end(), [&candidate](const FoundObject& k) {
            return k.cocoClass == candidate.cocoClass && Overlap(k.box, candidate.box) >= kSameObjectOverlap;
        });
        if (!seen) {
            kept.push_back(candidate);
        }
    }
    return kept;
}

std::vector<FoundObject> ObjectFinder::Find(const cv::Mat& bgr) const
{
    if (bgr.empty() || bgr.type() != CV_8UC3) {
        return {};
    }
    return Decode(
        model_->RunOnPicture(kInputName, bgr, kInputSide, ModelInput::Type::kFloat, kDetectionsName, "object detector"),
        bgr.size());
}

}  // namespace local_detectors
}  // namespace norvi
