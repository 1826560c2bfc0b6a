/*
 * Finds frontal faces in a grey image and places 68 landmarks on each. LoadModel reads the
 * landmark model once into a FaceModels that finders share read-only; the constructor copies the
 * detector out of it, and Find runs that copy and then the shared predictor on its detections.
 */
#include "local_detectors/local_face_finder.h"

#include <algorithm>

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv/cv_image.h>
#include <dlib/serialize.h>

namespace norvi {
namespace local_detectors {

// The landmark model, and the face detector that each finder copies: building the detector
// from its built-in description takes a quarter of a second, copying it next to nothing.
class FaceModels {
public:
    dlib::shape_predictor predictor;
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
};

// Running dlib's detector changes its internal state, so a finder needs a copy of its own, while
// the predictor can be used through the const shared model.
struct LocalFaceFinder::Detector {
    explicit Detector(const dlib::frontal_face_detector& prototype) : detector(prototype) {}
    dlib::frontal_face_detector detector;
};

std::shared_ptr<const FaceModels> LocalFaceFinder::LoadModel(const std::string& path, std::string& error)
{
    auto model = std::make_shared<FaceModels>();
    try {
        dlib::deserialize(path) >> model->predictor;
    } catch (const std::exception& e) {
        error = "cannot read the face landmark model " + path + " (package libdlib-data): " + e.what();
        return nullptr;
    }
    // Find reads landmarks by index up to the 68th, so a model with another number of points has
    // to be refused here.
    if (model->predictor.num_parts() != static_cast<unsigned long>(kDlibLandmarkCount)) {
        error = path + " is not a 68-point landmark model";
        return nullptr;
    }
    return model;
}

// Reads model_ and not the parameter, which has been moved from by then; this relies on model_
// being declared before detector_. A null model leaves detector_ null, and Find then returns no
// faces.
LocalFaceFinder::LocalFaceFinder(std::shared_ptr<const FaceModels> model)
    : model_(std::move(model)), detector_(model_ != nullptr ? new Detector(model_->detector) : nullptr)
{
}

// Defined here because the header only declares Detector, and unique_ptr needs the complete type
// to delete it.
LocalFaceFinder::~LocalFaceFinder() = default;

std::vector<DetectedFace> LocalFaceFinder::Find(const cv::Mat& gray)
{
    std::vector<DetectedFace> faces;
    if (gray.empty() || gray.type() != CV_8UC1 || detector_ == nullptr) {
        return faces;
    }
    // Wraps the pixels of `gray` without copying them.
    const dlib::cv_image<unsigned char> image(gray);
    std::vector<dlib::rect_detection> detections;
    detector_->detector(image, detections);
    // LocalFrameAnalyser keeps the front of this list when there are too many faces, so the order
    // decides which are dropped. Ties stay in the detector's order.
    std::stable_sort(detections.begin(), detections.end(),
                     [](const dlib::rect_detection& a, const dlib::rect_detection& b) {
                         return a.detection_confidence > b.detection_confidence;
                     });
    for (const auto& detection : detections) {
        const dlib::rectangle& r = detection.rect;
        const dlib::full_object_detection shape = model_->predictor(image, r);
        DetectedFace face;
        // dlib's rectangles include their last column and row: left 10 and right 89 give a width
        // of 80. The box may reach past the image, so users of it must clip.
        face.box = cv::Rect2f(static_cast<float>(r.left()), static_cast<float>(r.top()), static_cast<float>(r.width()),
                              static_cast<float>(r.height()));
        face.confidence = static_cast<float>(detection.detection_confidence);
        for (size_t k = 0; k < face.landmarks.size(); ++k) {
            face.landmarks[k] =
                cv::Point2f(static_cast<float>(shape.part(k).x()), static_cast<float>(shape.part(k).y()));
        }
        faces.push_back(face);
    }
    return faces;
}

}  // namespace local_detectors
}  // namespace norvi
