/*
 * Fills gaps in a capture's answers: it runs the detector module over the frames, converts the
 * results to the bundle's types and records in `sources` where each service's answers came from.
 * Fill calls Detect and then EstimateActions. An entry of kNone in `sources` is what permits
 * writing, so answers that already have a source are left alone. Both steps change the caller's
 * FrameAnswers and `sources` in place, and both return false without touching them when there is
 * nothing to do.
 */
#include "ondrix/import/local_answer_filler.h"

#include <string>

#include "local_detectors/action_estimator.h"
#include "local_detectors/box_answer_converter.h"
#include "ondrix/command_line/progress_bar.h"
#include "ondrix/import/detector_module_loader.h"

namespace ondrix_cli {
namespace {

namespace services = norvi::model_services;

Box BoxOf(float left, float top, float right, float bottom)
{
    Box box;
    box.left = left;
    box.top = top;
    box.right = right;
    box.bottom = bottom;
    return box;
}

FaceAnswer FaceOf(const services::FaceDescription& description)
{
    FaceAnswer face;
    face.box = BoxOf(description.left, description.top, description.right, description.bottom);
    face.score = description.score;
    face.yaw = description.yaw;
    face.age = description.age;
    face.smile = description.smileScore;
    face.eyeClose = description.eyeCloseScore;
    face.surprise = description.surpriseScore;
    face.cry = description.cryScore;
    // The bundle type's array sizes set the loop bounds here and in the other converters, so the
    // service types must have at least as many points.
    for (size_t k = 0; k < face.landmarks.size(); ++k) {
        face.landmarks[k] = {description.landmarks[k].x, description.landmarks[k].y};
        face.landmarkScores[k] = description.landmarkScores[k];
    }
    return face;
}

ObjectAnswer ObjectOf(const services::ObjectDescription& description)
{
    ObjectAnswer object;
    object.box = BoxOf(description.left, description.top, description.right, description.bottom);
    object.score = description.score;
    object.label = description.label;
    return object;
}

PersonAnswer PersonOf(const services::PersonPose& pose)
{
    PersonAnswer person;
    for (size_t k = 0; k < person.keyPoints.size(); ++k) {
        person.keyPoints[k] = {pose.points[k].x, pose.points[k].y};
    }
    return person;
}

// The reverse of PersonOf: the action estimator takes the services' pose type, while recorded and
// detected poses are both held as PersonAnswer.
services::PersonPose PoseOf(const PersonAnswer& person)
{
    services::PersonPose pose;
    for (size_t k = 0; k < pose.points.size(); ++k) {
        pose.points[k] = {person.keyPoints[k].x, person.keyPoints[k].y};
    }
    return pose;
}

PetFaceAnswer PetFaceOf(const services::PetFaceDescription& description)
{
    PetFaceAnswer face;
    face.box = BoxOf(description.left, description.top, description.right, description.bottom);
    face.score = description.score;
    for (size_t k = 0; k < face.keyPoints.size(); ++k) {
        face.keyPoints[k] = {description.keyPoints[k].x, description.keyPoints[k].y};
    }
    return face;
}

}  // namespace

// Action detection is absent because its answers are estimated from poses. A kind added here also
// needs its own copying branch in Detect; without one it would be marked kLocal with no answers
// stored.
bool LocalAnswerFiller::HasLocalDetector(ServiceKind kind)
{
    return kind == ServiceKind::kFaceStory || kind == ServiceKind::kObjectDetection ||
           kind == ServiceKind::kPoseEstimation || kind == ServiceKind::kPetLocation;
}

FrameAnswers LocalAnswerFiller::ToFrameAnswers(const norvi::local_detectors::LocalAnswers& local)
{
    FrameAnswers answers;
    for (const auto& face : local.faces) {
        answers.faces.push_back(FaceOf(face));
    }
    for (const auto& object : local.objects) {
        answers.objects.push_back(ObjectOf(object));
    }
    for (const auto& pose : local.persons) {
        answers.persons.push_back(PersonOf(pose));
    }
    for (const auto& face : local.petFaces) {
        answers.petFaces.push_back(PetFaceOf(face));
    }
    return answers;
}

std::string LocalAnswerFiller::Summary(const std::vector<FrameAnswers*>& answers)
{
    size_t faces = 0;
    size_t persons = 0;
    size_t petFaces = 0;
    for (const FrameAnswers* frame : answers) {
        faces += frame->faces.size();
        petFaces += frame->petFaces.size();
        for (const auto& object : frame->objects) {
            // Persons are counted from the object answers by label, not from the poses, so the
            // number can differ from that of the tracked poses.
            persons += object.label == norvi::local_detectors::kPersonLabel ? 1 : 0;
        }
    }
    return std::to_string(faces) + " faces, " + std::to_string(persons) + " persons and " + std::to_string(petFaces) +
           " pet faces in " + std::to_string(answers.size()) + (answers.size() == 1 ? " frame" : " frames");
}

bool LocalAnswerFiller::EstimateActions(const std::vector<FrameAnswers*>& answers, AnswerSources& sources)
{
    // A reference, because the entry is updated at the end; the pose source is only read and is
    // therefore copied.
    AnswerSource& actions = sources[static_cast<size_t>(ServiceKind::kActionDetection)];
    const AnswerSource poses = sources[static_cast<size_t>(ServiceKind::kPoseEstimation)];
    // Poses from any source will do, recorded or local. A photo has a single frame and so gets no
    // actions, and its source stays kNone.
    if (actions != AnswerSource::kNone || poses == AnswerSource::kNone || answers.size() < 2) {
        return false;
    }
    std::vector<services::PoseEstimationAnswer> persons;
    for (const FrameAnswers* frame : answers) {
        // An entry is added even for a frame without persons, so that position i in the
        // estimator's input remains frame i.
        persons.emplace_back();
        for (const PersonAnswer& person : frame->persons) {
            persons.back().push_back(PoseOf(person));
        }
    }
    const auto estimated = norvi::local_detectors::ActionEstimator::Estimate(persons);
    for (size_t i = 0; i < answers.size(); ++i) {
        // Leftover actions are dropped first, so the frame ends up with the estimated ones alone.
        answers[i]->actions.clear();
        for (const auto& candidate : estimated[i]) {
            answers[i]->actions.push_back({candidate.actionType, candidate.confidence});
        }
    }
    actions = AnswerSource::kEstimated;
    return true;
}

bool LocalAnswerFiller::Fill(const std::vector<cv::Mat>& frames, const std::vector<FrameAnswers*>& answers,
                             AnswerSources& sources, bool showProgress)
{
    // Detect must run first: it can mark poses as kLocal, which is what lets EstimateActions work
    // in the same call. Both results are kept in variables, since a direct || would skip the
    // estimate whenever detection ran.
    const bool detected = Detect(frames, answers, sources, showProgress);
    const bool estimated = EstimateActions(answers, sources);
    return detected || estimated;
}

bool LocalAnswerFiller::Detect(const std::vector<cv::Mat>& frames, const std::vector<FrameAnswers*>& answers,
                               AnswerSources& sources, bool showProgress)
{
    // Captures `sources` by reference and so sees its current state; the entries must stay kNone
    // until the copying loop below is done.
    auto wanted = [&sources](ServiceKind kind) { return sources[static_cast<size_t>(kind)] == AnswerSource::kNone; };
    bool anyWanted = false;
    for (int k = 0; k < kServiceKindCount; ++k) {
        anyWanted = anyWanted || (HasLocalDetector(static_cast<ServiceKind>(k)) && wanted(static_cast<ServiceKind>(k)));
    }
    if (!anyWanted) {
        return false;
    }
    // The module is loaded only after the check above, so a capture whose detectable services all
    // have answers does not need the library at all.
    const DetectorModule& detectors = DetectorModuleLoader::Get();
    ProgressBar progress(frames.size(), showProgress && ProgressBar::StderrIsTerminal(), "detecting");
    size_t done = 0;
    const auto found = detectors.DetectFrames(frames, [&progress, &done]() { progress.Update(++done); });
    progress.Finish();
    // Stops at the shorter list, so neither is read past its end if the counts differ.
    for (size_t i = 0; i < found.size() && i < answers.size(); ++i) {
        const FrameAnswers local = ToFrameAnswers(found[i]);
        // The detectors' result covers several services at once; each part is copied only where
        // that service had no source, which protects recorded answers.
        if (wanted(ServiceKind::kFaceStory)) {
            answers[i]->faces = local.faces;
        }
        if (wanted(ServiceKind::kObjectDetection)) {
            answers[i]->objects = local.objects;
        }
        if (wanted(ServiceKind::kPoseEstimation)) {
            answers[i]->persons = local.persons;
        }
        if (wanted(ServiceKind::kPetLocation)) {
            answers[i]->petFaces = local.petFaces;
        }
    }
    // Marking waits until all frames are copied. Set inside the loop, it would make wanted() false
    // after the first frame and leave the others empty.
    for (int k = 0; k < kServiceKindCount; ++k) {
        if (HasLocalDetector(static_cast<ServiceKind>(k)) && sources[static_cast<size_t>(k)] == AnswerSource::kNone) {
            sources[static_cast<size_t>(k)] = AnswerSource::kLocal;
        }
    }
    return true;
}

}  // namespace ondrix_cli
