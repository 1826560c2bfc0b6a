// The one place where a bundle's answer for a frame becomes the bytes a model service
// writes into the request's outputs: each service type has one function here that turns
// the bundle's values into a call of that type's encoder in platform/model_services/.
// A request without an answer is answered empty (every output zero), the way a real
// service answers a picture in which it finds nothing.
#ifndef ONDRIX_TOOLS_REPLAY_ANSWER_ENCODER_H
#define ONDRIX_TOOLS_REPLAY_ANSWER_ENCODER_H

#include "model_services/model_service_script.h"
#include "ondrix/bundles/capture_bundle.h"

namespace ondrix_cli {

class ReplayAnswerEncoder {
public:
    // The writer that fills the request's outputs with the frame's answer.
    static norvi::model_services::OutputWriter WriterFor(ServiceKind kind, const FrameAnswers& answers,
                                                         const norvi::model_services::ModelRequest& request);
    // Zeroes every output: the empty answer of every layout.
    static norvi::model_services::OutputWriter EmptyWriter();

private:
    static norvi::model_services::OutputWriter FaceStoryWriter(const FrameAnswers& answers);
    static norvi::model_services::OutputWriter ObjectDetectionWriter(const FrameAnswers& answers);
    static norvi::model_services::OutputWriter PoseEstimationWriter(const FrameAnswers& answers,
                                                                    const norvi::model_services::ModelRequest& request);
    static norvi::model_services::OutputWriter ActionDetectionWriter(const FrameAnswers& answers);
    static norvi::model_services::OutputWriter SceneRecognitionWriter(const FrameAnswers& answers);
    static norvi::model_services::OutputWriter PetLocationWriter(const FrameAnswers& answers);
    static norvi::model_services::OutputWriter PetAttributeWriter(const FrameAnswers& answers,
                                                                  const norvi::model_services::ModelRequest& request);
};

}  // namespace ondrix_cli

#endif
