// The ten process-wide history stores of the library.
#ifndef ONDRIX_STATINFO_ODX_STAT_STORES_H
#define ONDRIX_STATINFO_ODX_STAT_STORES_H

#include "algos/action_detection/odx_action_detection_types.h"
#include "algos/bestmoment/odx_bestmoment_types.h"
#include "algos/facestory/odx_facestory_types.h"
#include "algos/object_detection/odx_object_detection_types.h"
#include "algos/pet_detection/odx_pet_types.h"
#include "algos/pose_estimation/odx_pose_estimation_types.h"
#include "algos/scene_recognition/odx_scene_recognition_types.h"
#include "algos/sharpness_estimation_v2/odx_sharpness_types.h"
#include "statinfo/odx_stat_info.h"

namespace norvi {

using FaceStoryStore = OdxStatInfo<FaceStoryInfo, std::vector<vq::aiFSResult>>;
using ObjectDetectionStore = OdxStatInfo<OdxObjectDetectionInfo, std::vector<DetectionBox>>;
using PoseEstimationStore = OdxStatInfo<PoseEstimationInfo, std::vector<PoseEstimationResult>>;
using ActionDetectionStore = OdxStatInfo<ActionDetectionInfo, ActionDetectionResult>;
using SceneRecognitionStore = OdxStatInfo<SceneRecognitionInfo, std::vector<SceneLabel>>;
using SharpnessStore = OdxStatInfo<SharpnessInfo, SharpnessResult>;
using SobelSharpnessStore = OdxStatInfo<SobelSharpnessInfo, float>;
using BestMomentStore = OdxStatInfo<BestMomentInfo, BestMomentResult>;
using PetLocationStore = OdxStatInfo<PetLocationInfo, std::vector<PetLocationResult>>;
using PetAttributeStore = OdxStatInfo<PetAttributeInfo, std::vector<PetAttributeResult>>;

// Calls `apply` with each of the ten stores, in this order.
template <typename Apply>
void ForEachStatStore(Apply apply)
{
    apply(FaceStoryStore::GetInstance());
    apply(ObjectDetectionStore::GetInstance());
    apply(PoseEstimationStore::GetInstance());
    apply(ActionDetectionStore::GetInstance());
    apply(SceneRecognitionStore::GetInstance());
    apply(SharpnessStore::GetInstance());
    apply(SobelSharpnessStore::GetInstance());
    apply(BestMomentStore::GetInstance());
    apply(PetLocationStore::GetInstance());
    apply(PetAttributeStore::GetInstance());
}

// Empties all ten stores. Also creates any store not yet used, which the client registry
// relies on so that the stores outlive it at process exit.
inline void ClearAllStatInfo()
{
    ForEachStatStore([](auto& store) { store.Clear(); });
}

// Drops the entries of the client's captures from all ten stores.
inline void ReleaseClientStatInfo(OdxCaptureClient client)
{
    ForEachStatStore([client](auto& store) { store.ReleaseClient(client); });
}

}  // namespace norvi

#endif
