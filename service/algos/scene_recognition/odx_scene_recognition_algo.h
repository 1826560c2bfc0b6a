// The scene recognition node: sends each frame, with the caller's own context, to the
// scene model service. SceneRecognitionListener files the scene labels of each answer
// under the frame number the answer's context carries and, for a single photo, tells the
// host how to enhance it.
//
// The context says which frame an answer is for, not which capture: the node remembers
// the capture of each request of a capture frame by the output buffer it went out with,
// which the service writes the answer into and hands back, so that the scenes are filed
// for their own capture even when they arrive after the next capture has begun.
#ifndef ONDRIX_SCENE_RECOGNITION_ODX_SCENE_RECOGNITION_ALGO_H
#define ONDRIX_SCENE_RECOGNITION_ODX_SCENE_RECOGNITION_ALGO_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "algos/common/odx_model_algo_base.h"
#include "algos/scene_recognition/odx_scene_recognition_types.h"
#include "common/odx_capture_tracker.h"

namespace norvi {

class OdxSceneRecognitionAlgo : public OdxModelAlgoBase {
public:
    static constexpr const char* kLogTag = "OdxSceneRecognitionAlgo";
    static constexpr const char* kServiceType = "AIEngineSceneRecognitionV2";
    // Each of the two answer buffers; only the first holds scenes.
    static constexpr uint32_t kOutputBytes = 180;
    static constexpr uint32_t kOutputCount = 2;

    OdxSceneRecognitionAlgo();
    ~OdxSceneRecognitionAlgo() override;

    static AINNNodeDescription GetDescription();

    // The client is initialised with the host's default configuration and the sensor
    // position, not with the configuration given here. No run status: a node whose Init
    // went through the client's listener step accepts frames.
    int32_t Init(const AIConfig& config, const std::vector<AIModelDescription>& models) override;
    int32_t SetListener(std::shared_ptr<IAIListener> listener) override;
    // Sends the first input with the caller's context unchanged; the answer's context
    // carries the frame's "imageFrameNum" back. No frame number is queued; the capture of
    // a capture frame is remembered with the request's output buffer.
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout) override;
    // The capture of the request whose answer came in `outputs`, forgotten here;
    // kNoCapture for a single image or an answer in buffers the node did not send.
    OdxCaptureId TakeCaptureOfAnswer(const AITensorVec& outputs);

    // The request goes out with the caller's context: nothing is added.
    void AddConfigToContext(AIContext& modelContext) override;
    AITensorVec CreateOutputTensorVec() override;

    // The scenes of the last answer converted while the photo was not being saved. Answers
    // may arrive on several threads at once, hence the lock.
    std::vector<SceneLabel> GetLastScenes();
    void SetLastScenes(const std::vector<SceneLabel>& scenes);

protected:
    std::shared_ptr<OdxDetachableListener> CreateModelListener() override;

private:
    // A request of a capture frame still out.
    struct CaptureRequest {
        std::weak_ptr<IAITensor> answerBuffer;  // expired once the service let go of it
        OdxCaptureId capture = kNoCapture;
    };
    // At most this many requests are remembered; older ones are never answered.
    static constexpr size_t kRememberedRequests = 75;

    // The capture of the frame being sent: the one it was pooled under, or kNoCapture.
    OdxCaptureId CaptureOfRequest(const AIContext& context) const;
    void RememberCapture(const AITensorVec& outputs, OdxCaptureId capture);
    void ForgetRequest(const AITensorVec& outputs);

    std::mutex lastScenesMutex_;
    std::vector<SceneLabel> lastScenes_;
    std::mutex requestsMutex_;  // sent on the host thread, answered on the service's threads
    std::vector<CaptureRequest> captureRequests_;
};

std::shared_ptr<IAINNNode> NNNode_OdxSceneRecognitionAlgo_Creator();

}  // namespace norvi

#endif
