// The picture measures behind the local detectors' visibility scores, on small synthetic
// pictures whose noise, blocks, edges and exposure are known.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "local_detectors/picture_clarity.h"

namespace norvi {
namespace {

using local_detectors::PictureClarity;

// A smooth picture with some structure: a slow gradient with a few sharp-edged discs.
cv::Mat Scene()
{
    // The brightest gradient pixel is 60 + 79 + 39 = 178, so the ramp never wraps in a uchar.
    // Integer division makes it climb in single grey steps, one every 4 columns and one every 6
    // rows.
    cv::Mat scene(240, 320, CV_8UC1);
    for (int y = 0; y < scene.rows; ++y) {
        for (int x = 0; x < scene.cols; ++x) {
            scene.at<uchar>(y, x) = static_cast<uchar>(60 + x / 4 + y / 6);
        }
    }
    // The three shapes do not overlap and are drawn without anti-aliasing, so their borders are
    // one-pixel jumps, which the edge-width test relies on.
    cv::circle(scene, {80, 80}, 30, cv::Scalar(200), cv::FILLED);
    cv::circle(scene, {220, 150}, 40, cv::Scalar(30), cv::FILLED);
    cv::rectangle(scene, cv::Rect(130, 30, 50, 70), cv::Scalar(170), cv::FILLED);
    return scene;
}

// The generator is seeded anew on each call, so a run can be repeated exactly and a larger sigma
// scales the same noise pattern. The noise goes into a clone because callers use the scene again;
// sums are rounded and clipped to 0..255.
cv::Mat WithNoise(const cv::Mat& scene, double sigma)
{
    std::mt19937 random(7);
    std::normal_distribution<double> gauss(0.0, sigma);
    cv::Mat noisy = scene.clone();
    for (auto it = noisy.begin<uchar>(); it != noisy.end<uchar>(); ++it) {
        *it = cv::saturate_cast<uchar>(*it + gauss(random));
    }
    return noisy;
}

// Encodes and decodes in memory, so the result carries real JPEG loss. JPEG codes 8 x 8 blocks
// counted from the top-left corner, and 320 x 240 is a whole number of them.
cv::Mat AsJpeg(const cv::Mat& scene, int quality)
{
    std::vector<uchar> bytes;
    cv::imencode(".jpg", scene, bytes, {cv::IMWRITE_JPEG_QUALITY, quality});
    return cv::imdecode(bytes, cv::IMREAD_GRAYSCALE);
}

TEST(PictureClarityTest, NoiseIsTheAddedSigmaAndTextureIsNotNoise)
{
    const cv::Mat scene = Scene();
    EXPECT_LT(PictureClarity::Noise(scene), 0.5f) << "edges and gradients alone";
    // The tolerance grows with sigma: 4 accepts 3.2 to 4.8, and 12 accepts 9.6 to 14.4.
    for (double sigma : {4.0, 8.0, 12.0}) {
        const float measured = PictureClarity::Noise(WithNoise(scene, sigma));
        EXPECT_NEAR(measured, sigma, 0.2 * sigma) << "sigma " << sigma;
    }
}

TEST(PictureClarityTest, CoarseCompressionShowsItsBlocks)
{
    // Light noise gives the coder fine detail to lose; at quality 15 much of it goes and the block
    // borders stand out.
    const cv::Mat textured = WithNoise(Scene(), 3.0);
    EXPECT_LT(PictureClarity::Blockiness(textured), 1.2f);
    EXPECT_LT(PictureClarity::Blockiness(AsJpeg(textured, 95)), 1.3f);
    EXPECT_GT(PictureClarity::Blockiness(AsJpeg(textured, 15)), 1.8f);
    // Blocks shifted off the frame's grid are not the frame's compression.
    const cv::Mat shifted = AsJpeg(textured, 15)(cv::Rect(4, 4, 300, 220)).clone();
    // The crop starts at (4, 4), so the old block borders now lie at 4, 12, 20 and so on, midway
    // between the multiples of 8.
    EXPECT_LT(PictureClarity::Blockiness(shifted), 1.3f);
}

TEST(PictureClarityTest, BlurWidensTheEdges)
{
    const cv::Mat scene = Scene();
    const local_detectors::EdgeWidths sharp = PictureClarity::EdgeWidth(scene);
    EXPECT_LT(sharp.overall, 3.0f) << "sharp edges rise within a pixel or two";
    EXPECT_LT(sharp.widestDirection, 3.0f);
    // Each blur has to beat the one before it by more than half a pixel, so the measure must keep
    // growing with sigma and not merely exceed the sharp value.
    float previous = sharp.overall;
    for (double sigma : {1.0, 2.0, 3.0}) {
        cv::Mat blurred;
        cv::GaussianBlur(scene, blurred, cv::Size(), sigma);
        const local_detectors::EdgeWidths widths = PictureClarity::EdgeWidth(blurred);
        EXPECT_GT(widths.overall, previous + 0.5f) << "sigma " << sigma;
        EXPECT_GE(widths.widestDirection, widths.overall) << "sigma " << sigma;
        previous = widths.overall;
    }
    // A horizontal smear of 9 pixels widens the edges it crosses, not the ones along it.
    cv::Mat smeared;
    cv::blur(scene, smeared, cv::Size(9, 1));
    const local_detectors::EdgeWidths motion = PictureClarity::EdgeWidth(smeared);
    EXPECT_GT(motion.widestDirection, sharp.widestDirection + 3.0f);
    EXPECT_GE(motion.widestDirection, motion.overall);

    // A featureless picture gives the upper limit 9, while one too small to measure gives 0, so
    // callers can tell the two apart.
    const local_detectors::EdgeWidths flat = PictureClarity::EdgeWidth(cv::Mat(40, 40, CV_8UC1, cv::Scalar(90)));
    EXPECT_FLOAT_EQ(flat.overall, 9.0f) << "a flat picture shows no edge: as wide as can be measured";
    EXPECT_FLOAT_EQ(flat.widestDirection, 9.0f);
    EXPECT_FLOAT_EQ(PictureClarity::EdgeWidth(scene(cv::Rect(0, 0, 8, 8))).overall, 0.0f) << "too small to measure";
}

TEST(PictureClarityTest, BrightnessAndClipping)
{
    struct Case {
        int grey;
        float stops;
    };
    // The expected values are log2(grey / 118): 59 is half of 118, one stop down, and 236 is
    // double, one stop up.
    for (const Case& c : std::vector<Case>{{118, 0.0f}, {59, -1.0f}, {236, 1.0f}}) {
        EXPECT_NEAR(PictureClarity::Brightness(cv::Mat(20, 20, CV_8UC1, cv::Scalar(c.grey))), c.stops, 1e-3f) << c.grey;
    }
    cv::Mat half(20, 20, CV_8UC1, cv::Scalar(100));
    // rowRange shares its pixels with the picture, so this changes 10 of its 20 rows. With 249 not
    // counted below, the clipping limit lies above 249 and no higher than 252.
    half.rowRange(0, 10).setTo(cv::Scalar(252));
    EXPECT_FLOAT_EQ(PictureClarity::ClippedShare(half), 0.5f);
    EXPECT_FLOAT_EQ(PictureClarity::ClippedShare(cv::Mat(20, 20, CV_8UC1, cv::Scalar(249))), 0.0f);
}

// The factor is (bad - value) / (bad - good), held to 0..1. For 3 between 2 and 4 that is 1 / 2;
// for 0.3 between 0.5 and 0.25 it is -0.05 / -0.25 = 0.2, so one formula serves both directions.
TEST(PictureClarityTest, RampRunsEitherWay)
{
    struct Case {
        float value, good, bad, factor;
    };
    const std::vector<Case> cases = {
        {1.0f, 2.0f, 4.0f, 1.0f},  {3.0f, 2.0f, 4.0f, 0.5f},  {5.0f, 2.0f, 4.0f, 0.0f},   // lower is better
        {0.6f, 0.5f, 0.25f, 1.0f}, {0.3f, 0.5f, 0.25f, 0.2f}, {0.1f, 0.5f, 0.25f, 0.0f},  // higher is better
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(PictureClarity::Ramp(c.value, c.good, c.bad), c.factor, 1e-5f) << c.value << " " << c.good;
    }
}

}  // namespace
}  // namespace norvi
