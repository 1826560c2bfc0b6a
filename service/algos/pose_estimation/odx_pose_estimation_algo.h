// The pose node: on the "ODProcessDone" of every sampled frame of a capture of people (every
// third frame, every fourth at the lower frequency) it picks the main person among the person
// boxes of the latest object result, sends the whole pooled frame to the pose service with
// a square crop around that person in the model context, and lets PoseEstimationListener
// map the key points of the answer back to the whole image.
#ifndef ONDRIX_POSE_ESTIMATION_ODX_POSE_ESTIMATION_ALGO_H
#define ONDRIX_POSE_ESTIMATION_ODX_POSE_ESTIMATION_ALGO_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "algos/common/odx_event_driven_algo_base.h"
#include "algos/object_detection/odx_object_detection_types.h"
#include "algos/pose_estimation/odx_pose_crop_history.h"
#include "common/odx_frame_info.h"
#include "common/odx_names.h"

#include "common/odx_status.h"

namespace norvi {

class OdxPoseEstimationAlgo : public OdxEventDrivenAlgoBase {
public:
    static constexpr const char* kLogTag = "OdxPoseEstimationAlgo";
    static constexpr const char* kServiceType = "AiPoseEstimationService";
    static constexpr const char* kDoneEvent = events::kPosesDone;
    // The person count (int32) and ten records of 14 key points.
    static constexpr uint32_t kOutputBytes = 1124;
    static constexpr uint32_t kRequestTimeout = 2000;
    // Frames 0, 3, 6, ... are analysed (0, 4, 8, ... in a capture at the lower frequency).
    static constexpr int32_t kFrameStep = 3;

    OdxPoseEstimationAlgo();
    ~OdxPoseEstimationAlgo() override;

    static AINNNodeDescription GetDescription();

    // Keeps the frame's size and format for the event that follows; sends nothing.
    int32_t Process(AIContext& context, AITensorVec& inputs, AITensorVec& outputs, uint32_t timeout) override;
    // On "ODProcessDone": sends the frame when it is a sampled frame of a capture of people.
    OdxStatus OnFrameEvent(const OdxFrameEvent& event) override;

    // The frame as a 4:2:0 input after choosing the main person; empty when there is no
    // object result yet or the pooled frame cannot be copied.
    AITensorVec CreateInputTensorVec(int32_t frameNumber);
    AITensorVec CreateOutputTensorVec() override;
    // The model context of the current frame and crop.
    void AddConfigToContext(AIContext& modelContext) override;
    // The frame keys a pose request needs, taken from a frame context.
    AIContext ConvertAIConfig(const AIContext& context);

    // Area of each box, 0 for boxes whose centre lies in the outer tenth on either side.
    static std::vector<float> GetBboxAreas(const OdxObjectDetectionInfo& persons);
    // Index of the first largest value above -1000; 0 when there is none.
    static int32_t GetArgMaxFloat(const std::vector<float>& values);
    // The person to crop: the one followed so far unless it has not been the largest
    // twice in a row, else `index`.
    int32_t GetNearestBbox(const OdxObjectDetectionInfo& persons, int32_t index);
    // Makes the square crop around person `index` the current crop and the crop of the frame.
    void UpdateBbox(const OdxObjectDetectionInfo& persons, int32_t index, int32_t frameNumber);
    // Copies the pooled image into the input tensor; 1 when either is missing or their sizes differ.
    OdxStatus CopyBuffer(const std::shared_ptr<IAITensor>& tensor, const std::shared_ptr<ShareImageBuf>& image);

    // The crop the frame was sent with; false when it was sent without one of its own.
    bool FindFrameCrop(int32_t frameNumber, PoseCrop& crop);
    // The current crop in pixels (left, top, width, height); empty before the first.
    std::vector<int32_t> GetObjectBbox();

protected:
    std::shared_ptr<OdxDetachableListener> CreateModelListener() override;
    std::shared_ptr<OdxEventDrivenListener> CreateEventListener() override;
    // A frame without its pose gets no action analysis.
    const char* GivenUpAnalysis(const OdxPendingRequest& request) const override;
    void ResetFrameState() override;

private:
    struct FrameParameters {
        int32_t width = 0;
        int32_t height = 0;
        std::string format;
        int32_t step = kFrameStep;
    };

    FrameParameters CurrentFrame();
    // The parameters a request for this frame is made with: those of the latest Process, or
    // before the node's first Process the pooled frame's own (kept until that Process).
    FrameParameters ParametersOfFrame(uint32_t frameNumber);
    AITensorVec CreateInputTensorVec(int32_t frameNumber, const FrameParameters& frame);
    // The sampling step of the capture, as its first frame fixed it; the latest frame's
    // step for a capture the client no longer knows.
    int32_t CaptureStep(OdxCaptureId capture, const FrameParameters& frame) const;
    // The object result the frame's crop comes from; false when the store holds none.
    static bool FrameObjects(uint32_t frameNumber, OdxObjectDetectionInfo& objects);
    void SelectMainPerson(const OdxObjectDetectionInfo& objects, int32_t frameNumber);
    std::shared_ptr<IAITensor> CopyPooledFrame(int32_t frameNumber, const FrameParameters& frame);
    void FillModelContext(AIContext& modelContext, const FrameParameters& frame);

    // Written by Process on the host thread, read on the event worker.
    std::mutex frameMutex_;
    bool frameSeen_ = false;  // a Process has run since Init
    int32_t imageWidth_ = 0;
    int32_t imageHeight_ = 0;
    std::string imageFormat_;
    // The sampling interval of the capture of the latest frame (its "usingLowerFreq").
    int32_t frameStep_ = kFrameStep;

    // Written on the event worker, read by the answers on the service's thread.
    std::mutex cropMutex_;
    std::vector<int32_t> objectBbox_;
    // Origin and size of each frame's crop; the origin of the latest one is objectBbox_'s.
    PoseCropHistory cropSizes_;
    float lastCenterX_ = 0.0f;
    int32_t switchCount_ = 0;
};

std::shared_ptr<IAINNNode> NNNode_OdxPoseEstimationAlgo_Creator();

}  // namespace norvi

#endif
