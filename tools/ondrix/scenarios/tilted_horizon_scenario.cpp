/*
 * Computes a photo pixel by pixel, choosing sky or sea by comparing each row with the height of a
 * sloping horizon in that column. Fixed-seed noise follows, and then the answers and the ground
 * truth, whose tilt comes from the same constant as the slope.
 */
#include "ondrix/scenarios/tilted_horizon_scenario.h"

#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "ondrix/scenarios/scene_painter.h"

namespace ondrix_cli {

SynthPhoto TiltedHorizonScenario::RenderPhoto() const
{
    const float slope = std::tan(kTiltDegrees * static_cast<float>(CV_PI) / 180.0f);
    const float centreY = kHeight * 0.52f;
    cv::Mat photo(kHeight, kWidth, CV_8UC3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Since y grows downwards, a positive slope lowers the right end: the horizon runs
            // from about row 330 at the left to about 419 at the right.
            const float horizon = centreY + slope * (x - kWidth * 0.5f);
            cv::Vec3b& pixel = photo.at<cv::Vec3b>(y, x);
            if (y < horizon) {
                const float t = y / horizon;  // sky: deep blue at the top, pale at the horizon
                pixel = cv::Vec3b(cv::saturate_cast<uint8_t>(215 + 25 * t), cv::saturate_cast<uint8_t>(150 + 70 * t),
                                  cv::saturate_cast<uint8_t>(90 + 110 * t));
            } else {
                // The extra 1 keeps t below 1 on the last row.
                const float t = (y - horizon) / (kHeight - horizon + 1.0f);  // sea: darker towards the camera
                pixel = cv::Vec3b(cv::saturate_cast<uint8_t>(120 - 40 * t), cv::saturate_cast<uint8_t>(85 - 30 * t),
                                  cv::saturate_cast<uint8_t>(40 - 15 * t));
            }
        }
    }
    ScenePainter::AddSensorNoise(photo, 2.0f, 6000);

    SynthPhoto result;
    result.bgr = photo;
    result.answers.scenes = {{"BEACH", 900.0f}, {"BLUESKY", 400.0f}};
    result.truth.present = true;
    char description[128];
    std::snprintf(description, sizeof(description), "a horizon %.1f degrees off level, right end lower",
                  kTiltDegrees);
    result.truth.description = description;
    result.truth.photoTask = "5";
    result.truth.hasHorizon = true;
    // The description states the tilt, this the turn that undoes it, hence the opposite sign.
    result.truth.horizonAdjustResult = -kTiltDegrees;
    return result;
}

}  // namespace ondrix_cli
