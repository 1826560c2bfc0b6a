// Sharpness of the main person of a pooled frame: three focus measures (Scharr gradient,
// variance of the Laplacian, Brenner gradient) read over square patches around the 14
// body key points of the person with the longest torso, and blended.
#ifndef ONDRIX_SHARPNESS_ODX_SHARPNESS_ESTIMATION_LOCAL_H
#define ONDRIX_SHARPNESS_ODX_SHARPNESS_ESTIMATION_LOCAL_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "algos/pose_estimation/odx_pose_estimation_types.h"
#include "common/odx_common_proxy.h"

namespace norvi {

// The person whose sharpness is measured, built per call.
struct SharpnessPoseInfo {
    int32_t width = 0;             // image width in pixels
    int32_t height = 0;            // image height in pixels
    int32_t protagonistIndex = 0;  // index of the chosen person in `persons`
    float torsoLength = 0.0f;      // its neck-to-hip distance in pixels, 0 when none qualifies
    std::vector<PoseEstimationResult> persons;
};

class OdxSharpnessEstimationLocal {
public:
    static constexpr const char* kLogTag = "OdxSharpnessEstimationV2Local";
    static constexpr int32_t kPatchCount = kPoseKeyPointCount;

    // Binds the measure to the client context set up last; 1 when there is none.
    int32_t init();

    // Local sharpness of the pooled frame, 0 when it cannot be measured. `poses` is the
    // pose history; the frame's persons are its entry frameNumber / 3.
    float CalculateSharpnessLocal(int32_t frameNumber, int32_t width, int32_t height,
                                  const std::vector<PoseEstimationInfo>& poses) const;
    // The same for the persons of the frame, given directly.
    float CalculateSharpnessLocal(int32_t frameNumber, int32_t width, int32_t height,
                                  const std::vector<PoseEstimationResult>& persons) const;
    // One frame to measure and the persons it shows (not owned; they outlive the call).
    struct FrameRequest {
        int32_t frameNumber;
        const std::vector<PoseEstimationResult>* persons;
    };
    // The same for several frames at once, each measured on a thread of its own (the frames
    // are independent); the values come back in the order of the requests.
    std::vector<float> CalculateSharpnessLocal(const std::vector<FrameRequest>& frames, int32_t width,
                                               int32_t height) const;

    // The three measures, each the mean of a per-patch value over the 14 key point patches
    // of the protagonist, 0 when a patch is empty or there is no person. All three read
    // the grey frame itself: the Scharr measure blurs it (3 x 3 Gaussian) around the
    // patches. Filters run only around the patches, row by row, and give there exactly the
    // values that filtering the whole frame gives; the sums are whole numbers, exact.
    float CalculateLocalSharpnessSobel(const cv::Mat& image, SharpnessPoseInfo& info) const;
    float CalculateLocalSharpnessLaplacian(const cv::Mat& image, SharpnessPoseInfo& info) const;
    float CalculateLocalSharpnessBrenner(const cv::Mat& image, SharpnessPoseInfo& info) const;

    // Picks the person with the longest torso among those whose neck and hips were found.
    static void ChooseProtagonist(SharpnessPoseInfo& info);
    // The patch of key point `keyPoint` of the protagonist; false when it is empty.
    static bool KeyPointPatch(const SharpnessPoseInfo& info, int32_t keyPoint, cv::Rect& patch);
    // The 14 patches in key point order; false as soon as one is empty.
    static bool CollectPatches(const SharpnessPoseInfo& info, std::vector<cv::Rect>& patches);

private:
    // Called with the patches and a row y once the Scharr measure has summed that row of them.
    using PatchRowVisit = std::function<void(const std::vector<cv::Rect>&, int)>;
    float CalculateLocalSharpnessSobel(const cv::Mat& image, SharpnessPoseInfo& info,
                                       const PatchRowVisit& afterRow) const;

    std::shared_ptr<OdxCommonProxy> commonProxy_;
};

}  // namespace norvi

#endif
