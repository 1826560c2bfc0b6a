// Receives the scene model service's answers: turns the first answer buffer into scene
// labels with category numbers and confidences, files them in the scene history under the
// answer's "imageFrameNum" and, for a single photo, reports the enhancement the first
// label calls for to the host listener (which continues the single-image chain from it).
// Answers are not serialised here: the only state they share, the node's last scenes,
// locks itself. Each answer holds the node for reading while it runs, so that Detach (the
// node going) waits for the answers in progress and later ones find no node.
#ifndef ONDRIX_SCENE_RECOGNITION_ODX_SCENE_RECOGNITION_LISTENER_H
#define ONDRIX_SCENE_RECOGNITION_ODX_SCENE_RECOGNITION_LISTENER_H

#include <cstdint>
#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "algos/common/odx_detachable_listener.h"
#include "algos/scene_recognition/odx_scene_recognition_types.h"
#include "common/odx_capture_tracker.h"

namespace norvi {

class OdxSceneRecognitionAlgo;

class SceneRecognitionListener : public OdxDetachableListener {
public:
    static constexpr const char* kLogTag = "OdxSceneRecognitionAlgo";
    // Five records of a 32-byte label (ending with a zero byte) and a float confidence.
    static constexpr uint32_t kRecordCount = 5;
    static constexpr uint32_t kLabelBytes = 32;
    static constexpr uint32_t kRecordBytes = kLabelBytes + sizeof(float);

    explicit SceneRecognitionListener(OdxSceneRecognitionAlgo* node) : node_(node) {}
    ~SceneRecognitionListener() override = default;
    SceneRecognitionListener(const SceneRecognitionListener&) = delete;
    SceneRecognitionListener& operator=(const SceneRecognitionListener&) = delete;

    void OnProcessDone(const AIContext& context, int32_t result, const AITensorVec& outputs) override;
    void OnServiceDied() override {}
    void Detach() override;

    // Appends the scenes of the first buffer in record order; stops at the first label
    // that is not in the table, keeping the scenes before it. Appends nothing when the
    // answer cannot be read.
    void convertResultToVec(const AITensorVec& outputs, std::vector<SceneLabel>& scenes);
    // The scenes of an answer as convertResultToVec reads them (possibly none); nothing
    // when the answer cannot be read (not two buffers of the record size, a failed copy).
    static std::optional<std::vector<SceneLabel>> DecodeScenes(const AITensorVec& outputs);

    // Scene label → category number, for every label the service knows.
    static const std::map<std::string, int32_t>& SceneRecognitionMap();

private:
    // `capture`: the capture the answered request was sent for (kNoCapture for none).
    std::vector<SceneLabel> ScenesOfAnswer(const AIContext& context, const AITensorVec& outputs, int32_t isSaving,
                                           OdxCaptureId capture);
    void ReportToHost(const std::string& firstLabel, int32_t processType, const AITensorVec& outputs);

    std::shared_mutex nodeMutex_;  // shared by the answers, taken alone by Detach
    OdxSceneRecognitionAlgo* node_;
};

}  // namespace norvi

#endif
