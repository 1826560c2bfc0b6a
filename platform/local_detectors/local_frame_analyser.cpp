/*
 * Runs the face, object and pose finders on one frame and gathers their results as service
 * answers. Prepare makes a resized copy for the finders and keeps a grey picture at the original
 * size for the visibility measures. Results are found in working pixels and scaled back before
 * they are measured or converted. FindFaces and FindObjects then fill separate lists of the same
 * LocalAnswers, pushing related entries together so that their indices match.
 */
#include "local_detectors/local_frame_analyser.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "local_detectors/box_answer_converter.h"
#include "local_detectors/face_answer_converter.h"
#include "local_detectors/key_point_mapper.h"
#include "local_detectors/key_point_visibility.h"
#include "local_detectors/landmark_visibility.h"

namespace norvi {
namespace local_detectors {
namespace {

constexpr size_t kMaxFaces = model_services::kFaceSlots;
constexpr size_t kMaxObjects = model_services::kObjectSlots;
constexpr size_t kMaxPetFaces = model_services::kPetFaceSlots;

// Working pixels back to the original frame's: at scale 0.5, a box 100 wide at x = 40 becomes 200
// wide at x = 80.
cv::Rect2f Unscale(const cv::Rect2f& box, float scale)
{
    return cv::Rect2f(box.x / scale, box.y / scale, box.width / scale, box.height / scale);
}

int32_t LabelOf(int cocoClass)
{
    return cocoClass == kCocoCat ? kCatLabel : cocoClass == kCocoDog ? kDogLabel : kPersonLabel;
}

}  // namespace

LocalFrameAnalyser::LocalFrameAnalyser(std::shared_ptr<const FaceModels> landmarks, const NeuralModels& models)
    : faces_(std::move(landmarks)), objects_(models.objects), poses_(models.poses)
{
}

WorkingFrame LocalFrameAnalyser::Prepare(const cv::Mat& bgr)
{
    WorkingFrame frame;
    frame.original = bgr.size();
    // A frame with a long side of 2560 gets 0.5 and one of 640 gets 2, so small frames are
    // enlarged for the finders. An empty frame would divide by zero; Analyse turns it away first.
    frame.scale = static_cast<float>(kWorkingLongSide) / static_cast<float>(std::max(bgr.cols, bgr.rows));
    cv::resize(bgr, frame.bgr, cv::Size(), frame.scale, frame.scale,
               frame.scale < 1.0f ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::cvtColor(frame.bgr, frame.gray, cv::COLOR_BGR2GRAY);
    // Blur and noise are measured on the unscaled pixels, because resizing would smooth or spread
    // them.
    cv::cvtColor(bgr, frame.originalGray, cv::COLOR_BGR2GRAY);
    frame.clarity = PictureClarity::MeasureFrame(frame.originalGray);
    return frame;
}

LocalAnswers LocalFrameAnalyser::Analyse(const cv::Mat& bgr)
{
    LocalAnswers answers;
    if (bgr.empty() || bgr.type() != CV_8UC3) {
        return answers;
    }
    const WorkingFrame frame = Prepare(bgr);
    FindFaces(frame, answers);
    FindObjects(frame, answers);
    return answers;
}

void LocalFrameAnalyser::FindFaces(const WorkingFrame& frame, LocalAnswers& answers)
{
    // Taken by value, since the box and landmarks are rescaled in place. The finder returns the
    // most confident faces first, so stopping at the limit drops the weakest.
    for (DetectedFace face : faces_.Find(frame.gray)) {
        if (answers.faces.size() == kMaxFaces) {
            break;
        }
        face.box = Unscale(face.box, frame.scale);
        for (auto& point : face.landmarks) {
            point *= 1.0f / frame.scale;
        }
        FaceEvidence evidence = LandmarkVisibility::Measure(frame.originalGray, face, frame.clarity);
        answers.faces.push_back(FaceAnswerConverter::Convert(face, frame.original.width, frame.original.height,
                                                             LandmarkVisibility::ScoresOf(evidence)));
        // Pushed in step with answers.faces, so one index finds both a face and its evidence.
        answers.faceEvidence.push_back(std::move(evidence));
    }
}

void LocalFrameAnalyser::FindObjects(const WorkingFrame& frame, LocalAnswers& answers)
{
    const int width = frame.original.width;
    const int height = frame.original.height;
    // Pets wait until all persons are in, so persons take the object slots first and persons[i]
    // belongs to objects[i].
    std::vector<FoundObject> pets;
    for (const FoundObject& found : objects_.Find(frame.bgr)) {
        if (found.cocoClass != kCocoPerson) {
            pets.push_back(found);
            continue;
        }
        // Tested before the pose estimate, so no model run is spent on a person who has no slot
        // left.
        if (answers.objects.size() == kMaxObjects) {
            continue;
        }
        BodyKeyPoints keyPoints = poses_.Estimate(frame.bgr, found.box);
        // Judged on the model's own scores, before Apply dims them: a badly shown person may lose
        // key points but keeps the object entry.
        if (!PoseFinder::IsRealPerson(keyPoints)) {
            continue;
        }
        const cv::Rect2f box = Unscale(found.box, frame.scale);
        // Box and picture are both in original pixels here, whereas Estimate above needed the box
        // in working pixels.
        keyPoints = KeyPointVisibility::Apply(keyPoints,
                                              KeyPointVisibility::PersonFactor(frame.originalGray, box, frame.clarity));
        for (auto& point : keyPoints.points) {
            point *= 1.0f / frame.scale;
        }
        answers.objects.push_back(BoxAnswerConverter::Object(box, found.score, kPersonLabel, width, height));
        answers.persons.push_back(KeyPointMapper::ToPose(keyPoints, frame.original));
    }
    for (const FoundObject& pet : pets) {
        // A pet adds an object and a pet face together, so either limit ends the loop. With 10
        // object slots and 5 pet slots, 8 persons leave room for 2 pets, and a frame without
        // persons takes 5.
        if (answers.objects.size() == kMaxObjects || answers.petFaces.size() == kMaxPetFaces) {
            break;
        }
        const cv::Rect2f body = Unscale(pet.box, frame.scale);
        answers.objects.push_back(BoxAnswerConverter::Object(body, pet.score, LabelOf(pet.cocoClass), width, height));
        answers.petFaces.push_back(
            BoxAnswerConverter::PetFace(BoxAnswerConverter::PetFaceInBody(body), pet.score, width, height));
    }
}

}  // namespace local_detectors
}  // namespace norvi
