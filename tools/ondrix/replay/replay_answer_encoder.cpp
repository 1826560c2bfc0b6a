/*
 * Turns one frame's recorded answers into a writer, a callable that later fills a request's output
 * tensors. WriterFor picks the function for the service kind; that function copies the bundle's
 * values into the service's own answer type, and Bind packs the copy together with the matching
 * encoder. The answers and the request are read only while the writer is being built, so the
 * finished writer depends on neither. Where there is nothing to encode, such as a pet index out of
 * range, the result is EmptyWriter, which zeroes the outputs.
 */
#include "ondrix/replay/replay_answer_encoder.h"

#include <cstdlib>
#include <cstring>

#include "model_services/action_detection_service.h"
#include "model_services/answer_buffer.h"
#include "model_services/face_story_service.h"
#include "model_services/object_detection_service.h"
#include "model_services/pet_attribute_service.h"
#include "model_services/pet_location_service.h"
#include "model_services/pose_estimation_service.h"
#include "model_services/scene_recognition_service.h"
#include "ondrix/replay/pose_crop_mapper.h"

namespace ondrix_cli {

using norvi::AITensorVec;
using norvi::model_services::ModelRequest;
using norvi::model_services::OutputWriter;
namespace services = norvi::model_services;

namespace {

services::FaceDescription ToFaceDescription(const FaceAnswer& face)
{
    services::FaceDescription description;
    description.left = face.box.left;
    description.top = face.box.top;
    description.right = face.box.right;
    description.bottom = face.box.bottom;
    description.score = face.score;
    description.yaw = face.yaw;
    description.age = face.age;
    description.smileScore = face.smile;
    description.eyeCloseScore = face.eyeClose;
    description.surpriseScore = face.surprise;
    description.cryScore = face.cry;
    // One index walks the coordinates and their scores together, so a face needs a score for each
    // of its landmarks; the bound comes from the coordinates alone.
    for (size_t k = 0; k < face.landmarks.size(); ++k) {
        description.landmarks[k] = {face.landmarks[k].x, face.landmarks[k].y};
        description.landmarkScores[k] = face.landmarkScores[k];
    }
    return description;
}

// Binds an answer value to its encoder.
template <typename Answer>
OutputWriter Bind(Answer answer, int32_t (*encode)(const Answer&, const AITensorVec&))
{
    // The answer is moved into the closure, so the writer owns its data and can run after the
    // function that built it has returned. Answer is deduced from both arguments, so pairing a
    // value with the encoder of another type does not compile.
    return [answer = std::move(answer), encode](const AITensorVec& outputs) { return encode(answer, outputs); };
}

}  // namespace

OutputWriter ReplayAnswerEncoder::EmptyWriter()
{
    // The closure captures nothing, so it suits outputs of any number and size: both are looked up
    // when it runs.
    return [](const AITensorVec& outputs) -> int32_t {
        for (size_t i = 0; i < outputs.size(); ++i) {
            uint32_t size = 0;
            uint8_t* buffer = services::AnswerBuffer(outputs, i, 0, size);
            // An output without a buffer is skipped and the remaining ones are still zeroed; the
            // writer reports 0 in either case.
            if (buffer != nullptr) {
                std::memset(buffer, 0, size);
            }
        }
        return 0;
    };
}

OutputWriter ReplayAnswerEncoder::WriterFor(ServiceKind kind, const FrameAnswers& answers, const ModelRequest& request)
{
    switch (kind) {
        case ServiceKind::kFaceStory:
            return FaceStoryWriter(answers);
        case ServiceKind::kObjectDetection:
            return ObjectDetectionWriter(answers);
        case ServiceKind::kPoseEstimation:
            return PoseEstimationWriter(answers, request);
        case ServiceKind::kActionDetection:
            return ActionDetectionWriter(answers);
        case ServiceKind::kSceneRecognition:
            return SceneRecognitionWriter(answers);
        case ServiceKind::kPetLocation:
            return PetLocationWriter(answers);
        case ServiceKind::kPetAttribute:
            return PetAttributeWriter(answers, request);
    }
    // Reached only by a value outside the listed kinds. A new kind needs its own case above, or
    // its requests are answered with zeroes from here.
    return EmptyWriter();
}

OutputWriter ReplayAnswerEncoder::FaceStoryWriter(const FrameAnswers& answers)
{
    // A frame without faces still goes through the encoder, with an empty list, and not through
    // EmptyWriter. How "nothing found" looks in the outputs is then the encoder's decision; the
    // other list-based writers work the same way.
    services::FaceStoryAnswer faces;
    for (const auto& face : answers.faces) {
        faces.push_back(ToFaceDescription(face));
    }
    return Bind(std::move(faces), services::EncodeFaceStoryAnswer);
}

OutputWriter ReplayAnswerEncoder::ObjectDetectionWriter(const FrameAnswers& answers)
{
    services::ObjectDetectionAnswer boxes;
    for (const auto& object : answers.objects) {
        services::ObjectDescription box;
        box.left = object.box.left;
        box.top = object.box.top;
        box.right = object.box.right;
        box.bottom = object.box.bottom;
        box.score = object.score;
        box.label = object.label;
        boxes.push_back(box);
    }
    return Bind(std::move(boxes), services::EncodeObjectDetectionAnswer);
}

// Needs the request as well as the answers, because its context describes the crop the points are
// mapped into. The same person can therefore give different numbers for two requests on the same
// frame.
OutputWriter ReplayAnswerEncoder::PoseEstimationWriter(const FrameAnswers& answers, const ModelRequest& request)
{
    // The service answers in the pixels of its 196 x 196 input inside the request's crop.
    services::PoseEstimationAnswer persons;
    for (const auto& person : PoseCropMapper(request.context).ToModelSpace(answers.persons)) {
        services::PersonPose pose;
        for (size_t k = 0; k < person.keyPoints.size(); ++k) {
            pose.points[k] = {person.keyPoints[k].x, person.keyPoints[k].y};
        }
        persons.push_back(pose);
    }
    return Bind(std::move(persons), services::EncodePoseEstimationAnswer);
}

OutputWriter ReplayAnswerEncoder::ActionDetectionWriter(const FrameAnswers& answers)
{
    services::ActionDetectionAnswer candidates;
    for (const auto& action : answers.actions) {
        // The braces fill the candidate by position, so type and confidence must stay in the order
        // in which the service's struct declares them.
        candidates.push_back({action.type, action.confidence});
    }
    return Bind(std::move(candidates), services::EncodeActionDetectionAnswer);
}

OutputWriter ReplayAnswerEncoder::SceneRecognitionWriter(const FrameAnswers& answers)
{
    services::SceneRecognitionAnswer scenes;
    for (const auto& scene : answers.scenes) {
        services::SceneDescription description;
        description.label = scene.label;
        description.confidence = scene.confidence;
        scenes.push_back(description);
    }
    return Bind(std::move(scenes), services::EncodeSceneRecognitionAnswer);
}

OutputWriter ReplayAnswerEncoder::PetLocationWriter(const FrameAnswers& answers)
{
    services::PetLocationAnswer faces;
    for (const auto& face : answers.petFaces) {
        services::PetFaceDescription description;
        description.left = face.box.left;
        description.top = face.box.top;
        description.right = face.box.right;
        description.bottom = face.box.bottom;
        description.score = face.score;
        for (size_t k = 0; k < face.keyPoints.size(); ++k) {
            // Key points are passed on as the bundle holds them, without the mapping into a crop
            // that poses get.
            description.keyPoints[k] = {face.keyPoints[k].x, face.keyPoints[k].y};
        }
        faces.push_back(description);
    }
    return Bind(std::move(faces), services::EncodePetLocationAnswer);
}

OutputWriter ReplayAnswerEncoder::PetAttributeWriter(const FrameAnswers& answers, const ModelRequest& request)
{
    // One request per pet face; "curIndex" names the face.
    const long index = std::strtol(request.context.GetPara("curIndex").c_str(), nullptr, 10);
    // With two recorded attributes, index 1 picks the second, while 2 or -1 gets the empty answer.
    if (index < 0 || static_cast<size_t>(index) >= answers.petAttributes.size()) {
        return EmptyWriter();
    }
    const PetAttributeAnswer& attribute = answers.petAttributes[static_cast<size_t>(index)];
    services::PetAttributeAnswer answer;
    answer.label = attribute.label;
    answer.oConf = attribute.oConf;
    answer.rightConf = attribute.rightConf;
    return Bind(answer, services::EncodePetAttributeAnswer);
}

}  // namespace ondrix_cli
