/*
 * Renders one person close up whose smile and eye opening follow from the frame number. Each frame
 * fills one FaceLook and uses it for both the drawing and the face answer, and the person box and
 * pose follow the same centre, so the answers move with the picture. The person is composited over
 * a copy of the shared backdrop before the noise is added, so the noise covers both.
 */
#include "ondrix/scenarios/portrait_scenario.h"

#include <cmath>

#include "ondrix/scenarios/face_model.h"
#include "ondrix/scenarios/scene_painter.h"

namespace ondrix_cli {

float PortraitScenario::SmileAt(int frame)
{
    // A bell curve around the broadest smile: seven frames away it has dropped to about 0.37.
    const float t = (frame - kBroadestSmile) / 7.0f;
    return std::exp(-t * t);
}

float PortraitScenario::EyeOpenAt(int frame)
{
    // Both ends of each blink are inclusive, so the eyes are shut for three frames and later for
    // two.
    const bool blinking = (frame >= 12 && frame <= 14) || (frame >= 37 && frame <= 38);
    return blinking ? 0.05f : 1.0f;
}

SynthCapture PortraitScenario::RenderCapture() const
{
    SynthCapture capture;
    const cv::Mat backdrop = ScenePainter::Backdrop(kWidth, kHeight, cv::Scalar(120, 140, 160), 21);
    for (int f = 0; f < kFrames; ++f) {
        FaceLook look;
        look.centre = cv::Point2f(kWidth * 0.5f + 4.0f * std::sin(f / 5.0f), 160.0f);
        look.size = cv::Size2f(150.0f, 190.0f);
        look.smile = SmileAt(f);
        look.eyeOpen = EyeOpenAt(f);
        look.age = 34.0f;
        Layer person(kWidth, kHeight);
        person.Ellipse(cv::Point2f(look.centre.x, 345.0f), cv::Size2f(200.0f, 90.0f), 0, cv::Scalar(90, 60, 120));
        // The neck starts 80 pixels below the face centre, inside the face's half height of 95, so
        // no gap shows at the chin once the face is painted over it.
        person.Line(look.centre + cv::Point2f(0, 80), look.centre + cv::Point2f(0, 130), 46.0f, look.skin);
        FaceModel::Draw(person, look);
        SynthFrame frame;
        frame.bgr = backdrop.clone();
        ScenePainter::Composite(frame.bgr, person);
        ScenePainter::AddSensorNoise(frame.bgr, 2.0f, 2000 + static_cast<uint64_t>(f));

        frame.answers.faces = {FaceModel::Answer(look, kWidth, kHeight)};
        const float cx = look.centre.x / kWidth;
        frame.answers.objects = {{Box{cx - 0.2f, 0.16f, cx + 0.2f, 1.0f}, 0.96f, 1}};
        PersonAnswer pose;
        pose.keyPoints[12] = Point2{cx, look.centre.y / kHeight};
        pose.keyPoints[13] = Point2{cx, 0.74f};
        pose.keyPoints[0] = Point2{cx - 0.15f, 0.86f};
        pose.keyPoints[3] = Point2{cx + 0.15f, 0.86f};
        frame.answers.persons = {pose};
        frame.answers.actions = {{0, 0.9f}};
        frame.answers.scenes = {{"ROOM", 700.0f}};
        capture.frames.push_back(std::move(frame));
    }
    capture.truth.present = true;
    capture.truth.description = "the broadest smile with open eyes (frame " + std::to_string(kBroadestSmile) + ")";
    capture.truth.frame = kBroadestSmile;
    capture.truth.tolerance = 3;
    capture.truth.rank = 0;
    capture.truth.mode = "single-face";
    return capture;
}

}  // namespace ondrix_cli
