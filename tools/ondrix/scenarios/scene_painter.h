// Drawing helpers shared by the built-in scenarios: textured backgrounds, a layer with its
// own coverage mask for things that move, motion blur of such a layer or of a whole frame,
// and sensor noise. Everything is seeded, so a scenario renders the same pixels every time.
#ifndef ONDRIX_TOOLS_SCENARIOS_SCENE_PAINTER_H
#define ONDRIX_TOOLS_SCENARIOS_SCENE_PAINTER_H

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace ondrix_cli {

// Something drawn apart from the background: colours plus how much of each pixel it covers.
struct Layer {
    cv::Mat colour;  // CV_8UC3
    cv::Mat mask;    // CV_8UC1, 255 where covered

    Layer(int width, int height);
    // Each draws a filled shape into both images at once.
    void Circle(cv::Point2f centre, float radius, const cv::Scalar& bgr);
    void Ellipse(cv::Point2f centre, cv::Size2f axes, float angleDegrees, const cv::Scalar& bgr);
    void Line(cv::Point2f a, cv::Point2f b, float thickness, const cv::Scalar& bgr);
};

class ScenePainter {
public:
    // A brick wall above a wooden floor that starts at `floorLevel` (share of the height).
    static cv::Mat WallAndFloor(int width, int height, float floorLevel, uint64_t seed);
    // A softly lit, mottled studio backdrop.
    static cv::Mat Backdrop(int width, int height, const cv::Scalar& base, uint64_t seed);
    // The share of a frame's motion that smears one exposure.
    static constexpr float kExposure = 0.6f;
    // Blurs the layer (colour and coverage) along the motion (dx, dy) in pixels per exposure.
    static void MotionBlur(Layer& layer, float dx, float dy);
    // Blurs a whole image along (dx, dy), as a shaking camera does.
    static void MotionBlur(cv::Mat& image, float dx, float dy);
    // Lays the layer over the image, weighted by its coverage.
    static void Composite(cv::Mat& image, const Layer& layer);
    static void AddSensorNoise(cv::Mat& image, float sigma, uint64_t seed);
};

}  // namespace ondrix_cli

#endif
