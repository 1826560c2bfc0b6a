/*
 * Renders a cat whose head turn drives everything that changes between frames except the noise.
 * YawAt gives the angle, Project places the facial features for it, and RenderCapture uses those
 * points both for drawing and for the pet face answer. Blur and frontal scores follow the same
 * angle, so the sharp, symmetric view and the best scores meet at kFacingCamera.
 */
#include "ondrix/scenarios/pet_scenario.h"

#include <algorithm>
#include <cmath>

#include "ondrix/scenarios/scene_painter.h"

namespace ondrix_cli {
namespace {

constexpr float kMaxYaw = 70.0f;
constexpr float kTurnFrames = 18.0f;
constexpr float kHeadRadius = 55.0f;
constexpr int32_t kCatLabel = 2;
const cv::Point2f kHeadCentre(320.0f, 150.0f);
const cv::Scalar kFur(70, 120, 175);

struct Feature {
    cv::Point3f position;  // on the head, in head radii; z towards the camera
};

// Key point order of the pet location service: left eye, right eye, nose, left and right
// mouth corner (left and right as seen in the picture).
const Feature kFeatures[kPetKeyPointCount] = {
    {{-0.38f, -0.12f, 0.85f}}, {{0.38f, -0.12f, 0.85f}}, {{0.0f, 0.22f, 1.0f}},
    {{-0.22f, 0.42f, 0.85f}},  {{0.22f, 0.42f, 0.85f}},
};

// Rotates the point about the head's vertical axis and drops the depth, so there is no perspective
// and y does not depend on the yaw. The nose, at z = 1, sits at x = 320 when facing the camera and
// at 347.5 for a yaw of 30 degrees.
cv::Point2f Project(const cv::Point3f& p, float yawDegrees)
{
    const float yaw = yawDegrees * static_cast<float>(CV_PI) / 180.0f;
    const float x = p.x * std::cos(yaw) + p.z * std::sin(yaw);
    return kHeadCentre + cv::Point2f(x * kHeadRadius, p.y * kHeadRadius);
}

}  // namespace

float PetScenario::YawAt(int frame)
{
    const float d = static_cast<float>(frame - kFacingCamera);
    const float share = std::min(1.0f, std::fabs(d) / kTurnFrames);
    // Squaring the share slows the turn near the camera: nine frames before it the yaw is -17.5
    // degrees, a quarter of the maximum. Up to frame 9 it is held at -70.
    return (d < 0 ? -1.0f : 1.0f) * kMaxYaw * share * share;
}

SynthCapture PetScenario::RenderCapture() const
{
    SynthCapture capture;
    capture.bestMomentScene = 1;
    const cv::Mat background = ScenePainter::WallAndFloor(kWidth, kHeight, 0.78f, 41);
    for (int f = 0; f < kFrames; ++f) {
        const float yaw = YawAt(f);
        Layer body(kWidth, kHeight);
        body.Ellipse(cv::Point2f(320, 272), cv::Size2f(115, 82), 0, kFur);
        body.Line(cv::Point2f(420, 300), cv::Point2f(480, 230), 16.0f, kFur);
        // The head has its own layer so that its motion blur leaves the body sharp. The ears go in
        // before the head circle, which covers their bases.
        Layer head(kWidth, kHeight);
        for (float side : {-1.0f, 1.0f}) {
            const cv::Point2f base = Project({side * 0.55f, -0.7f, 0.3f}, yaw);
            head.Line(base, base + cv::Point2f(side * 12.0f, -40.0f), 30.0f, kFur);
        }
        head.Circle(kHeadCentre, kHeadRadius, kFur);
        std::array<Point2, kPetKeyPointCount> keyPoints{};
        for (size_t k = 0; k < kPetKeyPointCount; ++k) {
            const cv::Point2f p = Project(kFeatures[k].position, yaw);
            keyPoints[k] = Point2{p.x, p.y};
        }
        for (size_t eye = 0; eye < 2; ++eye) {
            const cv::Point2f p(keyPoints[eye].x, keyPoints[eye].y);
            // Narrows the eyes as the head turns, to 0.34 of their width at 70 degrees. The floor
            // of 0.25 takes effect only if kMaxYaw is raised beyond about 75.
            const float squeeze = std::max(0.25f, std::cos(yaw * static_cast<float>(CV_PI) / 180.0f));
            head.Ellipse(p, cv::Size2f(11.0f * squeeze, 9.0f), 0, cv::Scalar(60, 170, 70));
            head.Ellipse(p, cv::Size2f(3.0f * squeeze, 8.0f), 0, cv::Scalar(20, 20, 20));
        }
        head.Circle(cv::Point2f(keyPoints[2].x, keyPoints[2].y), 6.0f, cv::Scalar(150, 130, 230));
        head.Line(cv::Point2f(keyPoints[3].x, keyPoints[3].y), cv::Point2f(keyPoints[2].x, keyPoints[2].y + 10.0f),
                  2.0f, cv::Scalar(40, 50, 70));
        head.Line(cv::Point2f(keyPoints[4].x, keyPoints[4].y), cv::Point2f(keyPoints[2].x, keyPoints[2].y + 10.0f),
                  2.0f, cv::Scalar(40, 50, 70));
        const float turnSpeed = (YawAt(f + 1) - YawAt(f - 1)) * 0.5f * static_cast<float>(CV_PI) / 180.0f;
        // Angular speed in radians times the radius gives the movement of the head's front in
        // pixels. At frame 18 the blur is about 2.2 px, at frame 27 about 0.1. Frames 0 to 8 have
        // none either, but show the profile.
        ScenePainter::MotionBlur(head, turnSpeed * kHeadRadius * ScenePainter::kExposure, 0.0f);

        SynthFrame frame;
        frame.bgr = background.clone();
        ScenePainter::Composite(frame.bgr, body);
        ScenePainter::Composite(frame.bgr, head);
        ScenePainter::AddSensorNoise(frame.bgr, 2.0f, 4000 + static_cast<uint64_t>(f));

        const float frontal = std::cos(yaw * static_cast<float>(CV_PI) / 180.0f);
        PetFaceAnswer face;
        // The box stays the same in every frame because the head circle does not move; only the
        // features on it do.
        face.box = Box{(kHeadCentre.x - kHeadRadius) / kWidth, (kHeadCentre.y - kHeadRadius) / kHeight,
                       (kHeadCentre.x + kHeadRadius) / kWidth, (kHeadCentre.y + 0.9f * kHeadRadius) / kHeight};
        face.score = 0.95f;
        face.keyPoints = keyPoints;
        frame.answers.petFaces = {face};
        // The yaw is under 15 degrees from frame 19 to 35, where the second value is 0.9. The
        // cubed cosine separates those frames further: 1 at frame 27, about 0.92 at frame 19 and
        // 0.04 in profile.
        frame.answers.petAttributes = {{0, std::fabs(yaw) < 15.0f ? 0.9f : 0.3f, frontal * frontal * frontal}};
        frame.answers.objects = {{Box{0.3f, 0.2f, 0.76f, 0.98f}, 0.94f, kCatLabel}};
        frame.answers.scenes = {{"CAT", 900.0f}};
        capture.frames.push_back(std::move(frame));
    }
    capture.truth.present = true;
    capture.truth.description = "the cat looking straight at the camera (frame " + std::to_string(kFacingCamera) + ")";
    capture.truth.frame = kFacingCamera;
    capture.truth.tolerance = 3;
    capture.truth.rank = 0;
    capture.truth.mode = "pets";
    return capture;
}

}  // namespace ondrix_cli
