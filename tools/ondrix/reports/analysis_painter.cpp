/*
 * Paints a frame's answers onto an image that may be a scaled copy of the frame. Boxes and pose
 * points are normalised and scale with the image's size; pet key points are in frame pixels and
 * scale with the ratio of image to frame. Paint draws persons, poses, faces and pets in that
 * order, so later marks cover earlier ones. Line widths and text sizes follow the image width down
 * to a lower limit. HasAnything repeats the conditions under which Paint draws, so the two have to
 * change together.
 */
#include "ondrix/reports/analysis_painter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "ondrix/reports/face_state.h"

namespace ondrix_cli {

// OpenCV takes the channels as blue, green, red, so (40, 40, 230) below is a red.
const cv::Scalar AnalysisPainter::kFaceColour(60, 200, 60);
const cv::Scalar AnalysisPainter::kClosedEyesColour(40, 40, 230);
const cv::Scalar AnalysisPainter::kSmileColour(0, 200, 255);
const cv::Scalar AnalysisPainter::kPersonColour(230, 160, 40);
const cv::Scalar AnalysisPainter::kPoseColour(230, 80, 220);
const cv::Scalar AnalysisPainter::kPetColour(40, 140, 255);

namespace {

// Pairs of key points (in the detector's order) joined by a limb.
const std::pair<int, int> kLimbs[] = {{0, 1},   {1, 2},   {3, 4},  {4, 5},  {6, 7}, {7, 8}, {9, 10},
                                      {10, 11}, {12, 13}, {13, 0}, {13, 3}, {0, 6}, {3, 9}, {6, 9}};

// Sorts the corners first, so a box whose left and right are swapped gives the same rectangle:
// 0.25 and 0.75 on an image 200 pixels wide become x 50 and width 100 either way round. Width and
// height are at least 1, so a degenerate box still shows. The result is not clipped to the image.
cv::Rect BoxRect(const Box& box, const cv::Mat& image)
{
    const int left = static_cast<int>(std::lround(std::min(box.left, box.right) * image.cols));
    const int top = static_cast<int>(std::lround(std::min(box.top, box.bottom) * image.rows));
    const int right = static_cast<int>(std::lround(std::max(box.left, box.right) * image.cols));
    const int bottom = static_cast<int>(std::lround(std::max(box.top, box.bottom) * image.rows));
    return cv::Rect(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

int LineWidth(const cv::Mat& image)
{
    // An image 960 pixels wide gets lines of 4; below 720 the width stays at 2.
    return std::max(2, image.cols / 240);
}

// A label on a dark patch; no wider than `maxWidth` where the smallest readable size allows
// (so that the labels of faces side by side do not run into each other).
void Label(cv::Mat& image, const std::string& text, cv::Point origin, const cv::Scalar& colour, int maxWidth = 0)
{
    // Full scale is reached at a width of 900 pixels; at 315 and below the lower limit of 0.35
    // applies.
    double scale = std::max(0.35, image.cols / 900.0);
    int baseline = 0;
    cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline);
    if (maxWidth > 0 && size.width > maxWidth) {
        // A text 120 pixels wide with a limit of 60 halves its scale, from 0.8 to 0.4. From 0.5 it
        // would fall to 0.25 and is held at 0.3, so the label may then exceed the limit. The size
        // is measured again because the clamping and the patch depend on it.
        scale = std::max(0.3, scale * maxWidth / size.width);
        size = cv::getTextSize(text, cv::FONT_HERSHEY_SIMPLEX, scale, 1, &baseline);
    }
    // The origin is the left end of the text's baseline. The outer max wins, so a text wider than
    // the image starts at its left edge, and a label above a box at the top edge is pushed down
    // into view.
    origin.x = std::max(0, std::min(origin.x, image.cols - size.width - 2));
    origin.y = std::max(size.height + 2, std::min(origin.y, image.rows - 2));
    cv::rectangle(image, cv::Rect(origin.x - 1, origin.y - size.height - 2, size.width + 3, size.height + 4),
                  cv::Scalar(0, 0, 0), cv::FILLED);
    cv::putText(image, text, origin, cv::FONT_HERSHEY_SIMPLEX, scale, colour, 1, cv::LINE_AA);
}

void PaintFace(cv::Mat& image, const FaceAnswer& face)
{
    const cv::Rect rect = BoxRect(face.box, image);
    const bool closed = FaceState::EyesClosed(face);
    cv::rectangle(image, rect, closed ? AnalysisPainter::kClosedEyesColour : AnalysisPainter::kFaceColour,
                  LineWidth(image));
    // "closed" or "open" for the eyes, ":)" for a smile.
    const std::string marks = std::string(closed ? "closed" : "open") + (FaceState::Smiling(face) ? " :)" : "");
    // Closed eyes decide the colour even when the face smiles; the ":)" is still added to the
    // text. The label may be half as wide again as the box, so a box of 40 pixels allows 60.
    Label(image, marks, cv::Point(rect.x, rect.y - 3),
          closed ? AnalysisPainter::kClosedEyesColour
                 : (FaceState::Smiling(face) ? AnalysisPainter::kSmileColour : AnalysisPainter::kFaceColour),
          rect.width + rect.width / 2);
}

void PaintPose(cv::Mat& image, const PersonAnswer& person)
{
    auto at = [&](int i) {
        return cv::Point(static_cast<int>(std::lround(person.keyPoints[i].x * image.cols)),
                         static_cast<int>(std::lround(person.keyPoints[i].y * image.rows)));
    };
    for (const auto& limb : kLimbs) {
        // A limb is drawn only when both its ends were found; a single found end still gets its
        // dot below.
        if (KeyPointFound(person.keyPoints[limb.first]) && KeyPointFound(person.keyPoints[limb.second])) {
            cv::line(image, at(limb.first), at(limb.second), AnalysisPainter::kPoseColour, LineWidth(image),
                     cv::LINE_AA);
        }
    }
    // The dots come after the limbs so that they lie on top of the line ends. A point that belongs
    // to no limb shows as a dot alone.
    for (int i = 0; i < kPoseKeyPointCount; ++i) {
        if (KeyPointFound(person.keyPoints[i])) {
            cv::circle(image, at(i), LineWidth(image) + 1, AnalysisPainter::kPoseColour, cv::FILLED, cv::LINE_AA);
        }
    }
}

void PaintPet(cv::Mat& image, const PetFaceAnswer& pet, cv::Size frameSize)
{
    const cv::Rect rect = BoxRect(pet.box, image);
    cv::rectangle(image, rect, AnalysisPainter::kPetColour, LineWidth(image));
    Label(image, "pet face", cv::Point(rect.x, rect.y - 3), AnalysisPainter::kPetColour);
    // A frame 4000 pixels wide shown at 400 gives 0.1, so a key point at x 1500 lands at 150. An
    // unknown frame size gives 0 instead of a division by zero, which puts the points in the top
    // left corner.
    const double sx = frameSize.width > 0 ? static_cast<double>(image.cols) / frameSize.width : 0.0;
    const double sy = frameSize.height > 0 ? static_cast<double>(image.rows) / frameSize.height : 0.0;
    for (const Point2& point : pet.keyPoints) {
        if (KeyPointFound(point)) {
            cv::circle(
                image,
                cv::Point(static_cast<int>(std::lround(point.x * sx)), static_cast<int>(std::lround(point.y * sy))),
                LineWidth(image) + 1, AnalysisPainter::kPetColour, cv::FILLED, cv::LINE_AA);
        }
    }
}

}  // namespace

bool AnalysisPainter::HasAnything(const FrameAnswers& answers)
{
    // Objects count only when labelled as a person, as in Paint: a frame with nothing but other
    // objects, actions or scenes has nothing to draw.
    const bool persons = std::any_of(answers.objects.begin(), answers.objects.end(),
                                     [](const ObjectAnswer& object) { return object.label == kPersonLabel; });
    return persons || !answers.faces.empty() || !answers.persons.empty() || !answers.petFaces.empty();
}

void AnalysisPainter::Paint(cv::Mat& image, const FrameAnswers& answers, cv::Size frameSize)
{
    for (const ObjectAnswer& object : answers.objects) {
        if (object.label == kPersonLabel) {
            const cv::Rect rect = BoxRect(object.box, image);
            cv::rectangle(image, rect, kPersonColour, LineWidth(image));
            // Written at the lower edge of the box, whereas face labels go above the face box,
            // which helps to keep the two apart.
            Label(image, "person", cv::Point(rect.x, rect.y + rect.height - 3), kPersonColour);
        }
    }
    for (const PersonAnswer& person : answers.persons) {
        PaintPose(image, person);
    }
    for (const FaceAnswer& face : answers.faces) {
        PaintFace(image, face);
    }
    for (const PetFaceAnswer& pet : answers.petFaces) {
        PaintPet(image, pet, frameSize);
    }
}

}  // namespace ondrix_cli
