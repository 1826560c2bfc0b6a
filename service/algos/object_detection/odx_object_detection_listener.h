// Receives the object model service's answers. What happens to the boxes depends on the
// capture path of the client's current frame:
//   - a cover image of a capture: the host learns whether the picture shows only pets;
//   - a single photo (auto-optimise): the host learns whether a person is in it, from the
//     preview's boxes while the photo is being saved;
//   - a frame of a capture: the boxes go into the object history and "ODProcessDone"
//     starts the analyses that need them.
#ifndef ONDRIX_OBJECT_DETECTION_ODX_OBJECT_DETECTION_LISTENER_H
#define ONDRIX_OBJECT_DETECTION_ODX_OBJECT_DETECTION_LISTENER_H

#include <cstdint>
#include <optional>
#include <vector>

#include "algos/common/odx_frame_number_queue.h"
#include "algos/common/odx_model_listener.h"
#include "algos/object_detection/odx_object_detection_types.h"

namespace norvi {

class OdxObjectDetectionAlgo;

class OdxObjectDetectionListener : public OdxModelListener<OdxObjectDetectionAlgo> {
public:
    static constexpr const char* kLogTag = "OdxObjectDetectionListener";

    explicit OdxObjectDetectionListener(OdxObjectDetectionAlgo* node);
    ~OdxObjectDetectionListener() override = default;

    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override;
    // Appends the boxes of the slots that hold a detection; nothing when the answer cannot
    // be read.
    void ConvertResult(const AITensorVec& outputs, std::vector<DetectionBox>& boxes);
    // The boxes of the slots that hold a detection (possibly none); nothing when the answer
    // cannot be read (not one output, no buffer, a buffer shorter than the slots).
    static std::optional<std::vector<DetectionBox>> DecodeBoxes(const AITensorVec& outputs);

    // The three reports, run inside OnProcessDone under the listener's mutex.
    // Single photo: the preview's boxes stand in while the photo is saved.
    void OnAutoOptimizeProcessDone(std::vector<DetectionBox>& boxes);
    void OnCoverImageProcessDone(bool personFound);
    void OnBestMomentCoverProcessDone(const std::vector<DetectionBox>& boxes);
    // Single photo, an answer that could not be read: no person in it, and the preview's
    // boxes kept for a photo being saved.
    void OnUnreadableAutoOptimizeAnswer();

private:
    void StoreAndAnnounce(const std::vector<DetectionBox>& boxes, const OdxPendingRequest& request);
    // "ODProcessDone" for the frame, naming the kind of capture it was sent in.
    void Announce(const OdxPendingRequest& request);
};

}  // namespace norvi

#endif
