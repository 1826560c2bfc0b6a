#include "algos/bestmoment/odx_capture_analyses.h"

#include "statinfo/odx_stat_stores.h"

namespace norvi {

OdxCaptureAnalyses OdxCaptureAnalyses::ReadFromStores(uint32_t window)
{
    OdxCaptureAnalyses analyses;
    analyses.scenes = SceneRecognitionStore::GetInstance().GetInfo(window);
    analyses.objects = ObjectDetectionStore::GetInstance().GetInfo(window);
    analyses.poses = PoseEstimationStore::GetInstance().GetInfo(window);
    analyses.faces = FaceStoryStore::GetInstance().GetInfo(window);
    analyses.actions = ActionDetectionStore::GetInstance().GetInfo(window);
    analyses.sharpness = SharpnessStore::GetInstance().GetInfo(window);
    analyses.sobelSharpness = SobelSharpnessStore::GetInstance().GetInfo(window);
    analyses.petLocations = PetLocationStore::GetInstance().GetInfo(window);
    analyses.petAttributes = PetAttributeStore::GetInstance().GetInfo(window);
    return analyses;
}

}  // namespace norvi
