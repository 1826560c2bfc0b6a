// What the rating of one capture knows of its analyses: the entries of every history
// store that the rating reads, copied once when the capture is rated. The rating works
// on this value alone, so a capture is rated on one consistent view of its analyses and
// the rating can be exercised on hand-made captures without any store.
//
// Each list holds the store's entries filed for the capture read and for no capture, the
// newest `window` of them, in filing order, as OdxStatInfo::GetInfoOfCapture hands them
// out. The capture is named by the reader; no capture scope of the thread is consulted.
#ifndef ONDRIX_BESTMOMENT_ODX_CAPTURE_ANALYSES_H
#define ONDRIX_BESTMOMENT_ODX_CAPTURE_ANALYSES_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "algos/action_detection/odx_action_detection_types.h"
#include "algos/facestory/odx_facestory_types.h"
#include "algos/object_detection/odx_object_detection_types.h"
#include "algos/pet_detection/odx_pet_types.h"
#include "algos/pose_estimation/odx_pose_estimation_types.h"
#include "algos/scene_recognition/odx_scene_recognition_types.h"
#include "algos/sharpness_estimation_v2/odx_sharpness_types.h"
#include "common/odx_capture_tracker.h"

namespace norvi {

struct OdxCaptureAnalyses {
    std::vector<SceneRecognitionInfo> scenes;
    std::vector<OdxObjectDetectionInfo> objects;
    std::vector<PoseEstimationInfo> poses;
    std::vector<FaceStoryInfo> faces;
    std::vector<ActionDetectionInfo> actions;
    std::vector<SharpnessInfo> sharpness;
    std::vector<SobelSharpnessInfo> sobelSharpness;
    std::vector<PetLocationInfo> petLocations;
    std::vector<PetAttributeInfo> petAttributes;

    // The newest `window` entries of `capture` (and of no capture) of each store, read
    // once each; for kNoCapture, the newest `window` of all.
    static OdxCaptureAnalyses ReadFromStores(OdxCaptureId capture, uint32_t window);
};

// The `count` newest of `entries` (oldest first): what GetInfo(count) of the store they
// were read from would have handed out.
template <typename Info>
std::vector<Info> NewestEntries(const std::vector<Info>& entries, uint32_t count)
{
    const size_t kept = std::min(entries.size(), static_cast<size_t>(count));
    return std::vector<Info>(entries.end() - static_cast<std::ptrdiff_t>(kept), entries.end());
}

}  // namespace norvi

#endif
