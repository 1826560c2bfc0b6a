/*
 * Paints a night skyline once, then for each frame draws the bursts on a copy, smears the whole
 * picture along the camera shake and adds sensor noise. The noise comes after the blur so that it
 * is not smeared with the picture. Skyline layout and sparks come from fixed seeds, which keeps
 * them the same from frame to frame. The steady frame ties the shake, the second burst's timing
 * and the ground truth together.
 */
#include "ondrix/scenarios/fireworks_scenario.h"

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "ondrix/scenarios/scene_painter.h"

namespace ondrix_cli {
namespace {

struct Burst {
    cv::Point2f centre;
    int start;
    float radius;
    float growth;  // frames to open
    cv::Scalar colour;
    uint64_t seed;
};

// The second burst starts at 16 so that its age is 8 at the steady frame 24, the last frame before
// it fades. Changing either number means changing the other.
const Burst kBursts[] = {
    {{192.0f, 115.0f}, 4, 110.0f, 4.0f, cv::Scalar(80, 200, 255), 51},
    {{420.0f, 130.0f}, 16, 130.0f, 3.0f, cv::Scalar(255, 120, 230), 52},
};

cv::Mat NightCity(uint64_t seed)
{
    const int w = FireworksScenario::kWidth;
    const int h = FireworksScenario::kHeight;
    cv::Mat image(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        const double t = static_cast<double>(y) / h;
        // The Mat starts uninitialised, and this loop writes each of its rows.
        cv::line(image, cv::Point(0, y), cv::Point(w - 1, y), cv::Scalar(40 + 30 * t, 15 + 15 * t, 10 + 10 * t));
    }
    cv::RNG rng(seed);
    for (int x = 0; x < w;) {
        // The upper bound is exclusive, so a building is 30 to 69 pixels wide and the loop always
        // advances. The last one may reach past the right edge, where the drawing is clipped.
        const int width = rng.uniform(30, 70);
        const int top = h - rng.uniform(40, 110);
        cv::rectangle(image, cv::Rect(x, top, width, h - top), cv::Scalar(18, 14, 12), cv::FILLED);
        for (int wy = top + 6; wy < h - 6; wy += 12) {
            for (int wx = x + 5; wx < x + width - 6; wx += 10) {
                // About one window in four is lit. Each window draws a random number, so changing
                // the window grid also changes the buildings after it.
                if (rng.uniform(0, 4) == 0) {
                    cv::rectangle(image, cv::Rect(wx, wy, 4, 5), cv::Scalar(90, 190, 230), cv::FILLED);
                }
            }
        }
        x += width + rng.uniform(0, 8);
    }
    // Haze and the fine detail of the skyline: low-contrast texture that a shaking camera
    // smears out.
    ScenePainter::AddSensorNoise(image, 6.0f, seed + 1);
    return image;
}

void DrawBurst(cv::Mat& image, const Burst& burst, int frame)
{
    const int age = frame - burst.start;
    if (age < 0) {
        return;
    }
    // Opens fast, then ever more slowly: at frame 24 the second burst has age 8 and growth 3,
    // giving 1 - exp(-8/3), about 0.93, or 121 of its 130 pixels.
    const float open = 1.0f - std::exp(-static_cast<float>(age) / burst.growth);
    const float radius = burst.radius * open;
    // Full brightness until the burst is open (eight frames), fading after that.
    const float fade = age < 8 ? 1.0f : std::exp(-static_cast<float>(age - 8) / 8.0f);
    const cv::Scalar colour = burst.colour * fade;
    // Seeding again on each call replays the same angles and reaches, so a spark keeps its
    // direction while the radius grows.
    cv::RNG rng(burst.seed);
    for (int spark = 0; spark < 90; ++spark) {
        const float angle = static_cast<float>(rng.uniform(0.0, 2.0 * CV_PI));
        const float reach = static_cast<float>(rng.uniform(0.75, 1.0)) * radius;
        // Image y points down, so the extra term makes old sparks sag: up to 3.2 pixels at age 40
        // in the first burst.
        const cv::Point2f direction(std::cos(angle), std::sin(angle) + 0.002f * age * age / burst.radius);
        const cv::Point2f tip = burst.centre + direction * reach;
        const cv::Point2f tail = burst.centre + direction * (reach * 0.82f);
        cv::line(image, tail, tip, colour, 1, cv::LINE_AA);
        cv::circle(image, tip, 1, cv::Scalar(255, 255, 255) * fade, cv::FILLED, cv::LINE_AA);
    }
}

}  // namespace

float FireworksScenario::ShakeAt(int frame)
{
    // The step from 0 to 6.8 pixels on the neighbouring frames makes the steady frame stand out;
    // frame 0 reaches 25.2.
    return frame == kSteadyFrame ? 0.0f : 6.0f + 0.8f * std::abs(frame - kSteadyFrame);
}

SynthCapture FireworksScenario::RenderCapture() const
{
    SynthCapture capture;
    const cv::Mat city = NightCity(50);
    for (int f = 0; f < kFrames; ++f) {
        SynthFrame frame;
        frame.bgr = city.clone();
        for (const auto& burst : kBursts) {
            DrawBurst(frame.bgr, burst, f);
        }
        const float direction = 0.7f * static_cast<float>(f);
        ScenePainter::MotionBlur(frame.bgr, ShakeAt(f) * std::cos(direction), ShakeAt(f) * std::sin(direction));
        ScenePainter::AddSensorNoise(frame.bgr, 1.0f, 5000 + static_cast<uint64_t>(f));
        frame.answers.scenes = {{"FIREWORKS", 850.0f}, {"NIGHT", 300.0f}};
        capture.frames.push_back(std::move(frame));
    }
    capture.truth.present = true;
    capture.truth.description =
        "the burst fully open with the camera still, the sharpest frame (frame " + std::to_string(kSteadyFrame) + ")";
    capture.truth.frame = kSteadyFrame;
    capture.truth.tolerance = 1;
    capture.truth.rank = 1;  // the firework path recommends 3 frames before, at and after the sharpest
    capture.truth.mode = "fireworks";
    return capture;
}

}  // namespace ondrix_cli
