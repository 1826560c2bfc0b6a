/*
 * Renders four people side by side and takes the answers from the same FaceLook values that are
 * drawn, so picture and answers agree. SmileAt and EyeOpenAt depend on person and frame number
 * alone. For each frame RenderCapture gathers the people in one layer, lays it over a copy of the
 * shared backdrop and adds noise last. Faces, objects and persons are appended in the same order,
 * so an index means the same person in each list.
 */
#include "ondrix/scenarios/group_scenario.h"

#include <cmath>

#include "ondrix/scenarios/face_model.h"
#include "ondrix/scenarios/scene_painter.h"

namespace ondrix_cli {
namespace {

constexpr float kCentres[GroupScenario::kPeople] = {0.2f, 0.4f, 0.6f, 0.8f};
// The peaks lie close around frame 30 but differ. There the weakest smile is the first person's,
// exp(-(2/8)^2), about 0.94.
constexpr int kSmilePeaks[GroupScenario::kPeople] = {28, 30, 31, 30};
const cv::Scalar kSkins[GroupScenario::kPeople] = {cv::Scalar(150, 180, 225), cv::Scalar(110, 140, 190),
                                                   cv::Scalar(160, 190, 230), cv::Scalar(90, 120, 160)};
const cv::Scalar kShirts[GroupScenario::kPeople] = {cv::Scalar(160, 90, 40), cv::Scalar(60, 140, 60),
                                                    cv::Scalar(50, 60, 170), cv::Scalar(140, 140, 140)};

struct Blink {
    int person;
    int first;
    int last;
};
// First and last frame are both inclusive. The blinks leave frames 26 to 38 free, so eyes are open
// around frame 30.
constexpr Blink kBlinks[] = {{1, 18, 21}, {2, 9, 11}, {2, 39, 41}, {3, 24, 25}};

}  // namespace

float GroupScenario::SmileAt(int person, int frame)
{
    // A bell curve: 8 frames from the peak the smile has dropped to about 0.37.
    const float t = (frame - kSmilePeaks[person]) / 8.0f;
    return std::exp(-t * t);
}

float GroupScenario::EyeOpenAt(int person, int frame)
{
    for (const auto& blink : kBlinks) {
        if (blink.person == person && frame >= blink.first && frame <= blink.last) {
            return 0.05f;
        }
    }
    return 1.0f;
}

SynthCapture GroupScenario::RenderCapture() const
{
    SynthCapture capture;
    const cv::Mat backdrop = ScenePainter::Backdrop(kWidth, kHeight, cv::Scalar(150, 150, 130), 31);
    for (int f = 0; f < kFrames; ++f) {
        SynthFrame frame;
        frame.bgr = backdrop.clone();
        Layer people(kWidth, kHeight);
        for (int p = 0; p < kPeople; ++p) {
            FaceLook look;
            // Each person sways by up to 1.5 pixels, and the 7 * p shifts the phase so that they
            // do not move in step.
            look.centre = cv::Point2f(kCentres[p] * kWidth + 1.5f * std::sin((f + 7 * p) / 6.0f), 120.0f);
            look.size = cv::Size2f(52.0f, 64.0f);
            look.smile = SmileAt(p, f);
            look.eyeOpen = EyeOpenAt(p, f);
            look.age = 25.0f + 6.0f * p;
            look.skin = kSkins[p];
            // Shirt, neck and face are painted in this order because each covers the edge of the
            // one before.
            people.Ellipse(look.centre + cv::Point2f(0, 120), cv::Size2f(50.0f, 90.0f), 0, kShirts[p]);
            people.Line(look.centre + cv::Point2f(0, 25), look.centre + cv::Point2f(0, 45), 16.0f, look.skin);
            FaceModel::Draw(people, look);

            frame.answers.faces.push_back(FaceModel::Answer(look, kWidth, kHeight));
            const float cx = look.centre.x / kWidth;
            // Centres are 0.2 apart and each box is 0.17 wide, so neighbouring boxes do not
            // overlap.
            frame.answers.objects.push_back({Box{cx - 0.085f, 0.2f, cx + 0.085f, 1.0f}, 0.93f, 1});
            PersonAnswer pose;
            // Slots follow the key point order of FigureModel: head 12, neck 13, right shoulder 0,
            // left shoulder 3.
            pose.keyPoints[12] = Point2{cx, look.centre.y / kHeight};
            pose.keyPoints[13] = Point2{cx, 0.47f};
            pose.keyPoints[0] = Point2{cx - 0.06f, 0.53f};
            pose.keyPoints[3] = Point2{cx + 0.06f, 0.53f};
            frame.answers.persons.push_back(pose);
        }
        ScenePainter::Composite(frame.bgr, people);
        ScenePainter::AddSensorNoise(frame.bgr, 2.0f, 3000 + static_cast<uint64_t>(f));
        frame.answers.actions = {{0, 0.9f}};
        frame.answers.scenes = {{"GROUPPHOTO", 800.0f}};
        capture.frames.push_back(std::move(frame));
    }
    capture.truth.present = true;
    capture.truth.description =
        "all four smiling with their eyes open (frame " + std::to_string(kEveryoneSmiling) + ")";
    capture.truth.frame = kEveryoneSmiling;
    capture.truth.tolerance = 3;
    capture.truth.rank = 0;
    capture.truth.mode = "multiple-faces";
    return capture;
}

}  // namespace ondrix_cli
