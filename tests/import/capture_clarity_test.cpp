// The comparison of a capture's views of one face: a view that shows the face less sharply
// or darker than the capture's clean views loses its landmarks' visibility, and nothing else
// changes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "local_detectors/capture_clarity.h"
#include "local_detectors/face_answer_converter.h"

namespace norvi {
namespace {

using local_detectors::CaptureClarity;
using local_detectors::FaceAnswerConverter;
using local_detectors::FaceEvidence;
using local_detectors::LandmarkVisibility;
using local_detectors::LocalAnswers;

constexpr size_t kLeftEyeSlot = 65;

// A face in a 640 x 480 frame whose landmarks all have `factor` as the frame measured them.
FaceEvidence View(const cv::Rect2f& box, float edgeWidth, float brightness, float factor = 1.0f)
{
    FaceEvidence view;
    view.frame = cv::Size(640, 480);
    view.face.box = box;
    for (size_t k = 0; k < view.face.landmarks.size(); ++k) {
        view.face.landmarks[k] = {box.x + box.width * static_cast<float>(k % 8 + 1) / 9.0f,
                                  box.y + box.height * static_cast<float>(k / 8 + 1) / 10.0f};
    }
    view.faceFactor = factor;
    view.edgeWidth = edgeWidth;
    view.brightness = brightness;
    view.factors.fill(factor);
    return view;
}

LocalAnswers Frame(const std::vector<FaceEvidence>& views)
{
    LocalAnswers answers;
    for (const FaceEvidence& view : views) {
        answers.faces.push_back(FaceAnswerConverter::Convert(view.face, view.frame.width, view.frame.height,
                                                             LandmarkVisibility::ScoresOf(view)));
        answers.faceEvidence.push_back(view);
    }
    return answers;
}

float EyeScore(const LocalAnswers& frame, size_t face = 0)
{
    return frame.faces.at(face).landmarkScores[kLeftEyeSlot];
}

const cv::Rect2f kFace(200, 100, 120, 140);

TEST(CaptureClarityTest, AViewBlurredOrDarkerThanTheCleanViewsLosesItsLandmarks)
{
    struct Case {
        const char* what;
        float edgeWidth;
        float brightness;
        bool visible;  // the library's threshold: 0.6
    };
    // Four clean views measure 5.0 to 5.2 wide (lower quartile 5.0) at 0.2 stops.
    const std::vector<Case> cases = {
        {"as sharp as the others", 5.1f, 0.2f, true},
        {"4 % wider", 5.2f, 0.2f, true},
        {"18 % wider: blurred", 5.9f, 0.2f, false},
        {"narrower (noise, clipping)", 4.2f, 0.2f, true},
        {"brighter", 5.0f, 1.0f, true},
        {"0.2 stops darker", 5.0f, 0.0f, true},
        {"a stop darker: under-exposed", 5.0f, -0.8f, false},
    };
    for (const Case& c : cases) {
        std::vector<LocalAnswers> capture;
        for (float width : {5.0f, 5.2f, 5.1f, 5.0f}) {
            capture.push_back(Frame({View(kFace + cv::Point2f(4, 2), width, 0.2f)}));
        }
        capture.push_back(Frame({View(kFace, c.edgeWidth, c.brightness)}));
        const float before = EyeScore(capture.back());
        CaptureClarity::Compare(capture);
        EXPECT_EQ(EyeScore(capture.back()) >= 0.6f, c.visible) << c.what << ": " << EyeScore(capture.back());
        EXPECT_LE(EyeScore(capture.back()), before) << c.what << ": never raised";
        for (size_t f = 0; f + 1 < capture.size(); ++f) {
            EXPECT_FLOAT_EQ(EyeScore(capture[f]), LandmarkVisibility::kHighScore) << c.what << ": clean view " << f;
        }
    }
}

TEST(CaptureClarityTest, OnlyViewsOfTheSameFaceAndEnoughCleanOnesAreCompared)
{
    const cv::Rect2f elsewhere(20, 300, 120, 140);  // another face: no overlap
    struct Case {
        const char* what;
        std::vector<std::vector<FaceEvidence>> others;  // the capture's other frames
    };
    const std::vector<Case> cases = {
        {"two clean views only (this one and one other)", {{View(kFace, 5.0f, 0.2f)}}},
        {"the clean views are of another face",
         {{View(elsewhere, 5.0f, 0.2f)}, {View(elsewhere, 5.0f, 0.2f)}, {View(elsewhere, 5.0f, 0.2f)}}},
        {"the other views are not clean (noisy frames)",
         {{View(kFace, 4.0f, 0.2f, 0.0f)}, {View(kFace, 4.0f, 0.2f, 0.0f)}, {View(kFace, 4.0f, 0.2f, 0.0f)}}},
    };
    for (const Case& c : cases) {
        std::vector<LocalAnswers> capture;
        for (const auto& views : c.others) {
            capture.push_back(Frame(views));
        }
        capture.push_back(Frame({View(kFace, 5.9f, 0.2f)}));
        const model_services::FaceDescription before = capture.back().faces[0];
        CaptureClarity::Compare(capture);
        EXPECT_EQ(std::memcmp(&capture.back().faces[0], &before, sizeof(before)), 0) << c.what;
    }
}

TEST(CaptureClarityTest, EachFaceOfAFrameIsJudgedAgainstItsOwnViews)
{
    // Two faces in every frame: a sharp one at 5.0 and a soft one at 7.0. In the last frame
    // the soft face measures 7.1 (its usual) and the sharp one 5.9 (blurred); the blurred
    // view goes, the soft face stays, and a view already poorly seen keeps its lower score.
    const cv::Rect2f soft(20, 300, 120, 140);
    std::vector<LocalAnswers> capture;
    for (int f = 0; f < 4; ++f) {
        capture.push_back(Frame({View(kFace, 5.0f, 0.0f), View(soft, 7.0f, 0.0f)}));
    }
    capture.push_back(Frame({View(kFace, 5.9f, 0.0f), View(soft, 7.1f, 0.0f)}));
    capture.push_back(Frame({View(kFace, 5.0f, 0.0f, 0.2f), View(soft, 7.0f, 0.0f)}));
    CaptureClarity::Compare(capture);
    EXPECT_FLOAT_EQ(EyeScore(capture[4], 0), LandmarkVisibility::kLowScore);
    EXPECT_FLOAT_EQ(EyeScore(capture[4], 1), LandmarkVisibility::kHighScore);
    EXPECT_FLOAT_EQ(EyeScore(capture[5], 0), LandmarkVisibility::kLowScore + 0.2f * 0.6f);
}

}  // namespace
}  // namespace norvi
