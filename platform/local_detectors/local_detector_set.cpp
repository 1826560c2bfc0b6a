#include "local_detectors/local_detector_set.h"

#include <algorithm>
#include <fstream>
#include <mutex>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include "local_detectors/box_answer_converter.h"
#include "local_detectors/face_answer_converter.h"
#include "local_detectors/local_face_finder.h"
#include "local_detectors/local_model_files.h"
#include "local_detectors/parallel_frames.h"

namespace norvi {
namespace local_detectors {
namespace {

constexpr size_t kMaxFaces = model_services::kFaceSlots;
constexpr size_t kMaxObjects = model_services::kObjectSlots;
constexpr size_t kMaxPetFaces = model_services::kPetFaceSlots;
// HOG people detector: window stride, padding and pyramid step as OpenCV's people sample uses.
const cv::Size kHogStride(8, 8);
constexpr double kHogPyramidStep = 1.05;
constexpr double kHogGroupThreshold = 2.0;
// Cat face cascade: pyramid step, neighbours that confirm a face and the smallest face.
constexpr double kCatPyramidStep = 1.1;
constexpr int kCatNeighbours = 3;
const cv::Size kCatMinFace(48, 48);

cv::Rect2f Unscale(const cv::Rect2f& box, float scale)
{
    return cv::Rect2f(box.x / scale, box.y / scale, box.width / scale, box.height / scale);
}

}  // namespace

// Detectors of one thread: the dlib and OpenCV detectors keep scratch state per call.
class LocalDetectorSet::Worker {
public:
    Worker(std::shared_ptr<const FaceLandmarkModel> landmarks, const std::string& catCascadePath)
        : faces_(std::move(landmarks))
    {
        hog_.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
        cats_.load(catCascadePath);
    }

    LocalAnswers Analyse(const cv::Mat& bgr)
    {
        LocalAnswers answers;
        if (bgr.empty()) {
            return answers;
        }
        const float scale = static_cast<float>(kWorkingLongSide) / static_cast<float>(std::max(bgr.cols, bgr.rows));
        cv::Mat working;
        cv::resize(bgr, working, cv::Size(), scale, scale, scale < 1.0f ? cv::INTER_AREA : cv::INTER_LINEAR);
        cv::Mat gray;
        cv::cvtColor(working, gray, cv::COLOR_BGR2GRAY);
        FindFaces(gray, scale, bgr.size(), answers);
        FindPersons(working, scale, bgr.size(), answers);
        FindCats(gray, scale, bgr.size(), answers);
        return answers;
    }

private:
    void FindFaces(const cv::Mat& gray, float scale, const cv::Size& size, LocalAnswers& answers)
    {
        for (DetectedFace face : faces_.Find(gray)) {
            if (answers.faces.size() == kMaxFaces) {
                break;
            }
            face.box = Unscale(face.box, scale);
            for (auto& point : face.landmarks) {
                point *= 1.0f / scale;
            }
            answers.faces.push_back(FaceAnswerConverter::Convert(face, size.width, size.height));
        }
    }

    void FindPersons(const cv::Mat& working, float scale, const cv::Size& size, LocalAnswers& answers)
    {
        std::vector<cv::Rect> boxes;
        std::vector<double> weights;
        hog_.detectMultiScale(working, boxes, weights, 0.0, kHogStride, cv::Size(), kHogPyramidStep,
                              kHogGroupThreshold);
        std::vector<size_t> order(boxes.size());
        for (size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        auto weight = [&weights](size_t i) { return i < weights.size() ? weights[i] : 0.0; };
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weight(a) > weight(b); });
        for (size_t i : order) {
            if (answers.objects.size() == kMaxObjects) {
                break;
            }
            const float score = BoxAnswerConverter::ScoreOfMargin(static_cast<float>(weight(i)));
            answers.objects.push_back(BoxAnswerConverter::Object(Unscale(cv::Rect2f(boxes[i]), scale), score,
                                                                 kPersonLabel, size.width, size.height));
        }
    }

    void FindCats(const cv::Mat& gray, float scale, const cv::Size& size, LocalAnswers& answers)
    {
        if (cats_.empty()) {
            return;
        }
        cv::Mat equalised;
        cv::equalizeHist(gray, equalised);
        std::vector<cv::Rect> boxes;
        std::vector<int> neighbours;
        cats_.detectMultiScale(equalised, boxes, neighbours, kCatPyramidStep, kCatNeighbours, 0, kCatMinFace);
        for (size_t i = 0; i < boxes.size() && answers.petFaces.size() < kMaxPetFaces; ++i) {
            // More confirming neighbours, more confidence: 0.5 at the minimum of three.
            const float n = i < neighbours.size() ? static_cast<float>(neighbours[i]) : kCatNeighbours;
            const float score = n / (n + static_cast<float>(kCatNeighbours));
            const cv::Rect2f box = Unscale(cv::Rect2f(boxes[i]), scale);
            answers.petFaces.push_back(BoxAnswerConverter::PetFace(box, score, size.width, size.height));
            if (answers.objects.size() < kMaxObjects) {
                answers.objects.push_back(BoxAnswerConverter::Object(box, score, kCatLabel, size.width, size.height));
            }
        }
    }

    LocalFaceFinder faces_;
    cv::HOGDescriptor hog_;
    cv::CascadeClassifier cats_;
};

bool LocalDetectorSet::Load(std::string& error)
{
    landmarks_ = LocalFaceFinder::LoadModel(LocalModelFiles::FaceLandmarks(), error);
    if (landmarks_ == nullptr) {
        return false;
    }
    catCascadePath_ = LocalModelFiles::CatFaceCascade();
    cv::CascadeClassifier probe;
    if (!std::ifstream(catCascadePath_) || !probe.load(catCascadePath_)) {
        error = "cannot read the cat face cascade " + catCascadePath_ + " (package opencv-data)";
        return false;
    }
    return true;
}

LocalAnswers LocalDetectorSet::Detect(const cv::Mat& bgr) const
{
    Worker worker(landmarks_, catCascadePath_);
    return worker.Analyse(bgr);
}

std::vector<LocalAnswers> LocalDetectorSet::DetectFrames(const std::vector<cv::Mat>& frames,
                                                         const std::function<void()>& progress) const
{
    std::vector<LocalAnswers> answers(frames.size());
    std::vector<std::unique_ptr<Worker>> workers(ParallelFrames::WorkerCount(frames.size()));
    std::mutex progressMutex;
    ParallelFrames::Run(frames.size(), [&](size_t frame, size_t w) {
        if (workers[w] == nullptr) {
            workers[w].reset(new Worker(landmarks_, catCascadePath_));
        }
        answers[frame] = workers[w]->Analyse(frames[frame]);
        if (progress) {
            std::lock_guard<std::mutex> lock(progressMutex);
            progress();
        }
    });
    return answers;
}

}  // namespace local_detectors
}  // namespace norvi
