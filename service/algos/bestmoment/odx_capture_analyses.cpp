/*
 * Gathers the input of one rating by querying the singleton history stores in turn and returning
 * their answers as a single value.
 */
#include "algos/bestmoment/odx_capture_analyses.h"

#include "statinfo/odx_stat_stores.h"

namespace norvi {

// The window limits each store separately: with 75, a store holding 80 matching entries yields 75
// and one holding 20 yields 20, so equal positions in two lists need not mean the same frame.
OdxCaptureAnalyses OdxCaptureAnalyses::ReadFromStores(OdxCaptureId capture, uint32_t window)
{
    OdxCaptureAnalyses analyses;
    analyses.scenes = SceneRecognitionStore::GetInstance().GetInfoOfCapture(capture, window);
    analyses.objects = ObjectDetectionStore::GetInstance().GetInfoOfCapture(capture, window);
    analyses.poses = PoseEstimationStore::GetInstance().GetInfoOfCapture(capture, window);
    analyses.faces = FaceStoryStore::GetInstance().GetInfoOfCapture(capture, window);
    analyses.actions = ActionDetectionStore::GetInstance().GetInfoOfCapture(capture, window);
    analyses.sharpness = SharpnessStore::GetInstance().GetInfoOfCapture(capture, window);
    analyses.sobelSharpness = SobelSharpnessStore::GetInstance().GetInfoOfCapture(capture, window);
    analyses.petLocations = PetLocationStore::GetInstance().GetInfoOfCapture(capture, window);
    analyses.petAttributes = PetAttributeStore::GetInstance().GetInfoOfCapture(capture, window);
    // Returned unsorted, because NewestEntries later cuts from the tail and relies on filing
    // order.
    return analyses;
}

}  // namespace norvi
