/*
 * Paints 8-bit BGR pictures for the scenarios out of seeded random numbers and OpenCV shapes. A
 * Layer holds colour and coverage drawn with the same geometry; MotionBlur smears both together,
 * and Composite then uses the coverage to mix the colour into an image. Both blurs share one
 * line-shaped kernel.
 */
#include "ondrix/scenarios/scene_painter.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace ondrix_cli {
namespace {

cv::Point ToPoint(cv::Point2f p)
{
    return cv::Point(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
}

// A normalised line kernel along (dx, dy); a single tap for motions under a pixel.
cv::Mat LineKernel(float dx, float dy)
{
    const float length = std::sqrt(dx * dx + dy * dy);
    // A length of exactly 1 also ends in a 1x1 kernel, so both callers look at its rows to skip
    // the blur.
    if (length < 1.0f) {
        return cv::Mat::ones(1, 1, CV_32F);
    }
    // Setting the lowest bit makes the size odd, which gives the kernel a centre pixel and keeps
    // the blur from shifting the picture. A motion of (6, 0) gives size 7 and a line from (0, 3)
    // to (6, 3).
    const int size = static_cast<int>(std::ceil(length)) | 1;
    cv::Mat kernel = cv::Mat::zeros(size, size, CV_32F);
    const cv::Point2f centre((size - 1) * 0.5f, (size - 1) * 0.5f);
    const cv::Point2f half(dx * 0.5f, dy * 0.5f);
    cv::line(kernel, ToPoint(centre - half), ToPoint(centre + half), cv::Scalar(1.0), 1, cv::LINE_AA);
    const double total = cv::sum(kernel)[0];
    // Weights that sum to 1 leave the overall brightness unchanged.
    kernel /= total > 0.0 ? total : 1.0;
    return kernel;
}

}  // namespace

Layer::Layer(int width, int height)
    : colour(height, width, CV_8UC3, cv::Scalar::all(0)), mask(height, width, CV_8UC1, cv::Scalar(0))
{
}

void Layer::Circle(cv::Point2f centre, float radius, const cv::Scalar& bgr)
{
    // At least one pixel, so a tiny shape still leaves a mark and OpenCV never gets a negative
    // radius.
    const int r = std::max(1, static_cast<int>(std::lround(radius)));
    cv::circle(colour, ToPoint(centre), r, bgr, cv::FILLED, cv::LINE_AA);
    cv::circle(mask, ToPoint(centre), r, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
}

void Layer::Ellipse(cv::Point2f centre, cv::Size2f axes, float angleDegrees, const cv::Scalar& bgr)
{
    // The axes are half-lengths, as cv::ellipse takes them: a width of 10 spans about 20 pixels.
    const cv::Size size(std::max(1, static_cast<int>(std::lround(axes.width))),
                        std::max(1, static_cast<int>(std::lround(axes.height))));
    cv::ellipse(colour, ToPoint(centre), size, angleDegrees, 0, 360, bgr, cv::FILLED, cv::LINE_AA);
    cv::ellipse(mask, ToPoint(centre), size, angleDegrees, 0, 360, cv::Scalar(255), cv::FILLED, cv::LINE_AA);
}

void Layer::Line(cv::Point2f a, cv::Point2f b, float thickness, const cv::Scalar& bgr)
{
    const int t = std::max(1, static_cast<int>(std::lround(thickness)));
    cv::line(colour, ToPoint(a), ToPoint(b), bgr, t, cv::LINE_AA);
    cv::line(mask, ToPoint(a), ToPoint(b), cv::Scalar(255), t, cv::LINE_AA);
}

cv::Mat ScenePainter::WallAndFloor(int width, int height, float floorLevel, uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(170, 180, 190));
    const int floorY = static_cast<int>(height * floorLevel);
    // A height of 360 gives bricks of 15 by 30 pixels; the minimum of 6 keeps a brick's inside
    // from vanishing in small pictures.
    const int brickH = std::max(6, height / 24);
    const int brickW = brickH * 2;
    const cv::Rect wall(0, 0, width, floorY);
    for (int row = 0; row * brickH < floorY; ++row) {
        // Odd rows start half a brick to the left, outside the picture, so the joints are
        // staggered.
        const int offset = (row % 2) * brickW / 2;
        for (int x = -offset; x < width; x += brickW) {
            const int shade = rng.uniform(-18, 18);
            // The inset of one pixel on each side leaves joints two pixels wide in the base
            // colour. Intersecting with the wall cuts off what would reach past the picture's
            // sides or into the floor.
            const cv::Rect brick(x + 1, row * brickH + 1, brickW - 2, brickH - 2);
            cv::rectangle(image, brick & wall, cv::Scalar(70 + shade, 90 + shade, 150 + shade), cv::FILLED);
        }
    }
    for (int y = floorY; y < height; ++y) {
        const double depth = static_cast<double>(y - floorY) / std::max(1, height - floorY);
        const double grain = 8.0 * std::sin(y * 0.9);
        cv::line(image, cv::Point(0, y), cv::Point(width - 1, y),
                 cv::Scalar(60 + 40 * depth + grain, 100 + 50 * depth + grain, 140 + 50 * depth + grain));
    }
    for (int x = 0; x < width; x += std::max(1, width / 8)) {
        // Board joints fan out towards the viewer: each moves sideways by half its distance from
        // the middle. At width 640 the one at 0 ends at -160, the one at 320 stays and the one at
        // 560 ends at 680.
        cv::line(image, cv::Point(x, floorY), cv::Point(x + (x - width / 2) / 2, height - 1), cv::Scalar(50, 80, 110),
                 1, cv::LINE_AA);
    }
    cv::GaussianBlur(image, image, cv::Size(3, 3), 0.0);
    return image;
}

cv::Mat ScenePainter::Backdrop(int width, int height, const cv::Scalar& base, uint64_t seed)
{
    // One random value per 16 pixels or so, enlarged and blurred below, gives broad soft blotches
    // instead of fine grain.
    cv::Mat noise(std::max(2, height / 16), std::max(2, width / 16), CV_32FC1);
    cv::RNG rng(seed);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, 1.0);
    cv::resize(noise, noise, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
    cv::GaussianBlur(noise, noise, cv::Size(0, 0), 6.0);
    cv::Mat image(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float dx = (x - width * 0.5f) / width;
            const float dy = (y - height * 0.4f) / height;
            // Brightest at the middle, 40% of the way down, with a factor of 1.1 before the noise.
            // In a bottom corner dx² + dy² is 0.25 + 0.36, which leaves about 0.61.
            const float light = 1.1f - 0.8f * (dx * dx + dy * dy) + 0.06f * noise.at<float>(y, x);
            auto& pixel = image.at<cv::Vec3b>(y, x);
            for (int c = 0; c < 3; ++c) {
                pixel[c] = cv::saturate_cast<uint8_t>(base[c] * light);
            }
        }
    }
    return image;
}

void ScenePainter::MotionBlur(Layer& layer, float dx, float dy)
{
    const cv::Mat kernel = LineKernel(dx, dy);
    if (kernel.rows == 1) {
        return;
    }
    // Blur the colour weighted by coverage, so the moving thing's edges fade into whatever
    // lies behind it instead of into black.
    cv::Mat alpha;
    layer.mask.convertTo(alpha, CV_32F, 1.0 / 255.0);
    cv::Mat colour;
    layer.colour.convertTo(colour, CV_32FC3);
    std::vector<cv::Mat> channels;
    cv::split(colour, channels);
    for (auto& channel : channels) {
        channel = channel.mul(alpha);
        cv::filter2D(channel, channel, -1, kernel);
    }
    // The coverage is blurred only now, because the channels had to be weighted by its sharp
    // version. A covered pixel of 200 beside an empty one, at equal weights, becomes 100 with
    // coverage 0.5, and the division below restores 200.
    cv::filter2D(alpha, alpha, -1, kernel);
    // The floor prevents a division by zero where the blurred shape does not reach.
    const cv::Mat safeAlpha = cv::max(alpha, 1e-3);
    for (auto& channel : channels) {
        cv::divide(channel, safeAlpha, channel);
    }
    cv::merge(channels, colour);
    colour.convertTo(layer.colour, CV_8UC3);
    alpha.convertTo(layer.mask, CV_8UC1, 255.0);
}

void ScenePainter::MotionBlur(cv::Mat& image, float dx, float dy)
{
    const cv::Mat kernel = LineKernel(dx, dy);
    if (kernel.rows > 1) {
        // Mirrored borders keep the frame's edges from darkening.
        cv::filter2D(image, image, -1, kernel, cv::Point(-1, -1), 0.0, cv::BORDER_REFLECT);
    }
}

void ScenePainter::Composite(cv::Mat& image, const Layer& layer)
{
    // The loops run over the image's size, so the layer must be at least as large.
    for (int y = 0; y < image.rows; ++y) {
        const uint8_t* mask = layer.mask.ptr<uint8_t>(y);
        const cv::Vec3b* colour = layer.colour.ptr<cv::Vec3b>(y);
        cv::Vec3b* pixel = image.ptr<cv::Vec3b>(y);
        for (int x = 0; x < image.cols; ++x) {
            const int a = mask[x];
            for (int c = 0; a != 0 && c < 3; ++c) {
                // Adding 127 rounds to the nearest value: 200 over 100 at coverage 128 gives 38427
                // / 255 = 150. Full coverage yields the layer's colour exactly.
                pixel[x][c] = static_cast<uint8_t>((colour[x][c] * a + pixel[x][c] * (255 - a) + 127) / 255);
            }
        }
    }
}

void ScenePainter::AddSensorNoise(cv::Mat& image, float sigma, uint64_t seed)
{
    cv::RNG rng(seed);
    // Signed 16-bit values keep negative noise; the conversion back clips, so 2 with noise -5
    // becomes 0.
    cv::Mat noise(image.size(), CV_16SC3);
    rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
    cv::Mat widened;
    image.convertTo(widened, CV_16SC3);
    widened += noise;
    widened.convertTo(image, CV_8UC3);
}

}  // namespace ondrix_cli
