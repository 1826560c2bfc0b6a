/*
 * Runs the face, person and cat detectors over one frame and gathers their results in one
 * LocalAnswers. Analyse scales the frame once, and the three Find methods read that same working
 * copy, each mapping its boxes back to original pixels before the converters see them. Persons and
 * cats share the object list, so the order of the calls decides who gets its slots.
 */
#include "local_detectors/local_frame_analyser.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "local_detectors/box_answer_converter.h"
#include "local_detectors/face_answer_converter.h"

namespace norvi {
namespace local_detectors {
namespace {

constexpr size_t kMaxFaces = model_services::kFaceSlots;
constexpr size_t kMaxObjects = model_services::kObjectSlots;
constexpr size_t kMaxPetFaces = model_services::kPetFaceSlots;
// HOG people detector: the window stride of OpenCV's people sample, a coarser pyramid step
// (1.1 instead of 1.05 halves the cost and still finds the test footage's pedestrians).
const cv::Size kHogStride(8, 8);
constexpr double kHogPyramidStep = 1.1;
constexpr double kHogGroupThreshold = 2.0;
// Cat face cascade, run at 3/8 of the working size (a seventh of the cost): pyramid step,
// neighbours that confirm a face and the smallest face there (64 pixels at working size).
constexpr double kCatPyramidStep = 1.15;
constexpr int kCatNeighbours = 3;
const cv::Size kCatMinFace(24, 24);
constexpr float kCatScale = 0.375f;
// A face of the Haar cascade counts only where the LBP cascade, trained apart, finds one too:
// alone, the Haar cascade keeps finding cat faces in road markings of the test footage.
constexpr int kCatCheckNeighbours = 2;
constexpr double kCatCheckOverlap = 0.3;

// Intersection over union, from 0 for disjoint boxes to 1 for equal ones. Two 24x24 boxes shifted
// sideways by 12 share 288 pixels of a union of 864, which gives 0.33 and just passes
// kCatCheckOverlap.
double Overlap(const cv::Rect& a, const cv::Rect& b)
{
    const double common = (a & b).area();
    return common / (a.area() + b.area() - common);
}

bool Confirmed(const cv::Rect& box, const std::vector<cv::Rect>& checks)
{
    for (const cv::Rect& check : checks) {
        if (Overlap(box, check) >= kCatCheckOverlap) {
            return true;
        }
    }
    return false;
}

// Maps a box from a scaled image back to its source: at scale 0.5, a width of 128 becomes 256.
cv::Rect2f Unscale(const cv::Rect2f& box, float scale)
{
    return cv::Rect2f(box.x / scale, box.y / scale, box.width / scale, box.height / scale);
}

}  // namespace

LocalFrameAnalyser::LocalFrameAnalyser(std::shared_ptr<const FaceModels> landmarks,
                                       const CatCascadeFiles& catCascades)
    : faces_(std::move(landmarks))
{
    // The default people detector's coefficients fit the 64x128 window of a default-constructed
    // HOGDescriptor, so hog_ must keep its default geometry.
    hog_.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    // A cascade that fails to load stays empty, which FindCats tests before using either one.
    cats_.load(catCascades.haar);
    catCheck_.load(catCascades.lbp);
}

// Scales the long side to kWorkingLongSide in both directions: 1920x1080 shrinks to 1280x720 and
// 640x480 grows to 1280x960. The image must not be empty, since the scale divides by its long
// side; Analyse checks that first.
WorkingFrame LocalFrameAnalyser::Prepare(const cv::Mat& bgr)
{
    WorkingFrame frame;
    frame.original = bgr.size();
    frame.scale = static_cast<float>(kWorkingLongSide) / static_cast<float>(std::max(bgr.cols, bgr.rows));
    // Area averaging avoids aliasing when shrinking; enlarging interpolates linearly.
    cv::resize(bgr, frame.bgr, cv::Size(), frame.scale, frame.scale,
               frame.scale < 1.0f ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::cvtColor(frame.bgr, frame.gray, cv::COLOR_BGR2GRAY);
    return frame;
}

LocalAnswers LocalFrameAnalyser::Analyse(const cv::Mat& bgr)
{
    LocalAnswers answers;
    if (bgr.empty()) {
        return answers;
    }
    const WorkingFrame frame = Prepare(bgr);
    FindFaces(frame, answers);
    // Persons go before cats: both append to answers.objects up to one limit, so cats get only the
    // slots that persons leave.
    FindPersons(frame, answers);
    FindCats(frame, answers);
    return answers;
}

void LocalFrameAnalyser::FindFaces(const WorkingFrame& frame, LocalAnswers& answers)
{
    // Taken by value because the box and landmarks are rescaled in place. Find returns the most
    // confident first, so stopping at the limit drops the weakest faces.
    for (DetectedFace face : faces_.Find(frame.gray)) {
        if (answers.faces.size() == kMaxFaces) {
            break;
        }
        face.box = Unscale(face.box, frame.scale);
        for (auto& point : face.landmarks) {
            point *= 1.0f / frame.scale;
        }
        answers.faces.push_back(FaceAnswerConverter::Convert(face, frame.original.width, frame.original.height));
    }
}

void LocalFrameAnalyser::FindPersons(const WorkingFrame& frame, LocalAnswers& answers)
{
    std::vector<cv::Rect> boxes;
    std::vector<double> weights;
    hog_.detectMultiScale(frame.bgr, boxes, weights, 0.0, kHogStride, cv::Size(), kHogPyramidStep,
                          kHogGroupThreshold);
    // Sorts indices instead of boxes, so that each box stays paired with its weight.
    std::vector<size_t> order(boxes.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // A box without a weight counts as margin 0 instead of reading past the end.
    auto weight = [&weights](size_t i) { return i < weights.size() ? weights[i] : 0.0; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return weight(a) > weight(b); });
    for (size_t i : order) {
        if (answers.objects.size() == kMaxObjects) {
            break;
        }
        const float score = BoxAnswerConverter::ScoreOfMargin(static_cast<float>(weight(i)));
        answers.objects.push_back(BoxAnswerConverter::Object(Unscale(cv::Rect2f(boxes[i]), frame.scale), score,
                                                             kPersonLabel, frame.original.width,
                                                             frame.original.height));
    }
}

void LocalFrameAnalyser::FindCats(const WorkingFrame& frame, LocalAnswers& answers)
{
    // OpenCV raises an error when an empty cascade is asked to detect, so a missing file means no
    // cats here rather than an exception.
    if (cats_.empty() || catCheck_.empty()) {
        return;
    }
    cv::Mat half;
    // Shrinks by kCatScale, despite the variable's name: 1280x720 becomes 480x270.
    cv::resize(frame.gray, half, cv::Size(), kCatScale, kCatScale, cv::INTER_AREA);
    cv::Mat equalised;
    cv::equalizeHist(half, equalised);
    std::vector<cv::Rect> boxes;
    std::vector<int> neighbours;
    cats_.detectMultiScale(equalised, boxes, neighbours, kCatPyramidStep, kCatNeighbours, 0, kCatMinFace);
    std::vector<cv::Rect> checks;
    // Without a Haar candidate there is nothing to confirm, so the second cascade's pass is saved.
    if (!boxes.empty()) {
        catCheck_.detectMultiScale(equalised, checks, kCatPyramidStep, kCatCheckNeighbours, 0, kCatMinFace);
    }
    const int width = frame.original.width;
    const int height = frame.original.height;
    // Candidates are taken in the cascade's order, not by score. Unconfirmed ones use up no slot.
    for (size_t i = 0; i < boxes.size() && answers.petFaces.size() < kMaxPetFaces; ++i) {
        if (!Confirmed(boxes[i], checks)) {
            continue;
        }
        // More confirming neighbours, more confidence: 0.5 at the minimum of three.
        const float n = i < neighbours.size() ? static_cast<float>(neighbours[i]) : kCatNeighbours;
        // Stays below 1 however many neighbours agree: 3 give 0.5, 9 give 0.75.
        const float score = n / (n + static_cast<float>(kCatNeighbours));
        // Undoes both reductions at once. For a frame 1920 wide the factor is 0.667 * 0.375 =
        // 0.25, so a box 24 wide here is 96 wide in the original.
        const cv::Rect2f box = Unscale(cv::Rect2f(boxes[i]), frame.scale * kCatScale);
        answers.petFaces.push_back(BoxAnswerConverter::PetFace(box, score, width, height));
        // A full object list does not stop the loop; further cats are still reported as pet faces.
        if (answers.objects.size() < kMaxObjects) {
            answers.objects.push_back(BoxAnswerConverter::Object(box, score, kCatLabel, width, height));
        }
    }
}

}  // namespace local_detectors
}  // namespace norvi
