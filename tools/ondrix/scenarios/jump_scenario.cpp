/*
 * Renders a jump in which pixels and model answers come from one pose per frame. Airborne and
 * Crouch turn the frame number into two curves, PoseAt bends the skeleton by them, and
 * RenderCapture draws that pose and derives its motion blur from the same curves. Changing a curve
 * therefore moves the figure, its sharpness and the reported actions together.
 */
#include "ondrix/scenarios/jump_scenario.h"

#include <algorithm>
#include <cmath>

#include "ondrix/scenarios/figure_model.h"
#include "ondrix/scenarios/scene_painter.h"

namespace ondrix_cli {
namespace {

constexpr float kJumpHeight = 0.18f;
constexpr float kStandingNeckY = 0.40f;
constexpr int32_t kJumpUp = 1;

// Share of the jump done: 0 on the ground, 1 at the top.
float Airborne(int frame)
{
    if (frame <= JumpScenario::kTakeOff || frame >= JumpScenario::kLanding) {
        return 0.0f;
    }
    // A parabola around the apex: half is 8 frames, so frame 32 gives t = -0.5 and a share of
    // 0.75. It is above 0 from frame 29 to 43.
    const float half = (JumpScenario::kLanding - JumpScenario::kTakeOff) * 0.5f;
    const float t = (frame - JumpScenario::kApex) / half;
    return 1.0f - t * t;
}

Point2 Offset(Point2 base, float dx, float dy)
{
    return Point2{base.x + dx, base.y + dy};
}

}  // namespace

float JumpScenario::Lift(int frame)
{
    return kJumpHeight * Airborne(frame);
}

float JumpScenario::Crouch(int frame)
{
    // The bend grows from 0 at frame 22 to 5/6 at frame 27 and is gone at take-off; after landing
    // it runs backwards, from 5/6 at frame 45 to 0 at frame 50.
    if (frame >= kTakeOff - 6 && frame < kTakeOff) {
        return (frame - (kTakeOff - 6)) / 6.0f;
    }
    if (frame > kLanding && frame <= kLanding + 6) {
        return (kLanding + 6 - frame) / 6.0f;
    }
    return 0.0f;
}

PersonAnswer JumpScenario::PoseAt(int frame)
{
    const float crouch = Crouch(frame);
    const float raise = Airborne(frame);
    // Image y grows downwards, so a crouch adds to the neck's y and the lift subtracts from it.
    // The other points are offsets from the neck, directly or through a neighbour, and so move
    // with it.
    const Point2 neck{0.5f, kStandingNeckY + 0.05f * crouch - Lift(frame)};
    PersonAnswer pose;
    auto& k = pose.keyPoints;
    k[13] = neck;
    k[12] = Offset(neck, 0.0f, -0.075f);
    for (int side = 0; side < 2; ++side) {
        // Right side first (image left: the person faces the camera).
        const float s = side == 0 ? -1.0f : 1.0f;
        const size_t shoulder = side == 0 ? 0 : 3;
        const size_t hip = side == 0 ? 6 : 9;
        k[shoulder] = Offset(neck, s * 0.04f, 0.02f);
        // A positive offset hangs the arm below the shoulder, a negative one raises it: the elbow
        // goes from 0.09 below on the ground to 0.05 above at the apex.
        const float elbowDy = 0.09f * (1.0f - raise) - 0.05f * raise;
        const float wristDy = 0.08f * (1.0f - raise) - 0.05f * raise;
        k[shoulder + 1] = Offset(k[shoulder], s * (0.03f + 0.01f * raise), elbowDy);
        k[shoulder + 2] = Offset(k[shoulder + 1], s * (0.005f + 0.005f * raise), wristDy);
        k[hip] = Offset(neck, s * 0.028f, 0.21f - 0.02f * crouch);
        k[hip + 1] = Offset(k[hip], s * (0.005f + 0.025f * crouch + 0.01f * raise), 0.14f - 0.05f * crouch - 0.02f * raise);
        k[hip + 2] = Offset(k[hip + 1], -s * 0.01f * crouch, 0.14f - 0.03f * crouch);
    }
    return pose;
}

std::vector<ActionAnswer> JumpScenario::ActionsAt(int frame)
{
    // The action model looks at the last twelve analysed poses (every third frame): it
    // calls the sequence a jump once two of them are in the air.
    int airborne = 0;
    for (int g = frame - 33; g <= frame; ++g) {
        if (g >= 0 && g % 3 == 0 && Airborne(g) > 0.0f) {
            ++airborne;
        }
    }
    // The analysed frames in the air are 30, 33, 36, 39 and 42, so the jump is first reported at
    // frame 33 and stays reported to the end of the capture.
    if (airborne >= 2) {
        return {{kJumpUp, 0.92f}, {0, 0.06f}};
    }
    return {{0, 0.85f}, {kJumpUp, 0.1f}};
}

SynthCapture JumpScenario::RenderCapture() const
{
    SynthCapture capture;
    const cv::Mat background = ScenePainter::WallAndFloor(kWidth, kHeight, 0.72f, 11);
    FigureStyle style;
    style.limbWidth = 9.0f;
    style.headRadius = 16.0f;
    for (int f = 0; f < kFrames; ++f) {
        const PersonAnswer pose = PoseAt(f);
        Layer figure(kWidth, kHeight);
        FigureModel::Draw(figure, pose, kWidth, kHeight, style);
        // Half the difference between the neighbouring frames gives the upward speed in image
        // heights per frame. At frame 29 it is 0.039, a blur of 8.5 px; at the apex the neighbours
        // are equally high and the blur is 0.
        const float speed = (Lift(f + 1) - Lift(f - 1)) * 0.5f + 0.05f * (Crouch(f - 1) - Crouch(f + 1)) * 0.5f;
        ScenePainter::MotionBlur(figure, 0.0f, speed * kHeight * ScenePainter::kExposure);
        SynthFrame frame;
        // Composite writes into the image, and copying a cv::Mat shares its pixels. Without the
        // clone every earlier figure would stay in the background.
        frame.bgr = background.clone();
        ScenePainter::Composite(frame.bgr, figure);
        ScenePainter::AddSensorNoise(frame.bgr, 2.0f, 1000 + static_cast<uint64_t>(f));

        FaceAnswer face = FaceModel::Answer(FigureModel::HeadFace(pose, kWidth, kHeight, style), kWidth, kHeight);
        face.age = 28.0f;
        frame.answers.faces = {face};
        frame.answers.objects = {FigureModel::PersonBox(pose, kWidth, kHeight, style)};
        frame.answers.persons = {pose};
        frame.answers.actions = ActionsAt(f);
        frame.answers.scenes = {{"PLAYGROUND", 700.0f}};
        capture.frames.push_back(std::move(frame));
    }
    capture.truth.present = true;
    capture.truth.description = "the top of the jump (frame " + std::to_string(kApex) + ")";
    capture.truth.frame = kApex;
    capture.truth.tolerance = 3;
    capture.truth.rank = 0;
    capture.truth.mode = "action:jump-up";
    return capture;
}

}  // namespace ondrix_cli
