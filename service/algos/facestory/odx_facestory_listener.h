// Receives the face model service's answers: converts the output buffer into face
// records, files them in the face history store and announces the frame on the client's
// event bus.
#ifndef ONDRIX_FACESTORY_ODX_FACESTORY_LISTENER_H
#define ONDRIX_FACESTORY_ODX_FACESTORY_LISTENER_H

#include <cstdint>
#include <optional>
#include <vector>

#include "algos/common/odx_frame_number_queue.h"
#include "algos/common/odx_model_listener.h"
#include "algos/facestory/odx_facestory_types.h"

namespace norvi {

class OdxFaceStoryAlgo;

class FaceStoryListener : public OdxModelListener<OdxFaceStoryAlgo> {
public:
    static constexpr const char* kLogTag = "OdxFaceStoryListener";
    // Single images (processType 0 and 2) keep their faces under this one number.
    static constexpr uint32_t kSingleImageFrameNumber = 0x5AA5;
    static constexpr int32_t kMaxFaces = 10;

    explicit FaceStoryListener(OdxFaceStoryAlgo* node);
    ~FaceStoryListener() override = default;

    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override;
    // Appends the faces of the answer buffer; nothing when the answer cannot be read.
    void ConvertResult(const AITensorVec& outputs, std::vector<vq::aiFSResult>& faces);
    // The faces of the answer buffer (possibly none, at most kMaxFaces); nothing when the
    // answer cannot be read (not one output, no buffer, a buffer shorter than the answer).
    static std::optional<std::vector<vq::aiFSResult>> DecodeFaces(const AITensorVec& outputs);

private:
    void Announce(int32_t processType, const OdxPendingRequest& request);
};

}  // namespace norvi

#endif
