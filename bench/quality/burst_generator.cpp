/*
 * Turns a photo or a stretch of video into a shaky burst whose good and bad frames are known. Make
 * draws a length, has Pictures fetch that many images and DrawDamage assign faults to frame
 * numbers, then cuts a drifting window from each image, damages the cut and records whether it is
 * acceptable. Every random choice comes from the one rng_, which runs on from call to call, so a
 * burst depends on those made before it as well as on the seed. Adding or reordering a draw
 * changes everything drawn after it.
 */
#include "burst_generator.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace ondrix_quality {
namespace {

constexpr double kDamagedShare = 0.6;
constexpr double kWindowShare = 0.6;    // a frame shows 60 % of the picture's width and height
constexpr double kDriftShare = 0.02;    // hand-held drift: up to 2 % of the picture
constexpr double kSubjectInView = 0.7;  // acceptable only with 70 % of the subject in view

// Rounds down to an even size, with a floor of 16: 768 * 0.6 = 460.8 gives 460, and 576 * 0.6 =
// 345.6 gives 344.
int Even(double value)
{
    return std::max(16, static_cast<int>(value) / 2 * 2);
}

double VisibleShare(const cv::Rect& subject, const cv::Rect& window)
{
    // Rectangles that do not meet intersect in an empty one, so the share is 0. An empty subject
    // also gives 0 instead of a division by zero.
    const cv::Rect inside = subject & window;
    return subject.area() > 0 ? static_cast<double>(inside.area()) / subject.area() : 0.0;
}

}  // namespace

const std::vector<std::string>& BurstGenerator::DamageKinds()
{
    // DrawDamage picks by index, so a new order changes the bursts of a given seed. Damage and
    // Make compare these strings literally: a name neither knows would leave the pixels alone yet
    // mark the frame damaged.
    static const std::vector<std::string> kinds = {"motion-blur",  "defocus",     "noise",      "jpeg", "face-bar",
                                                   "underexposed", "overexposed", "panned-out", "shake"};
    return kinds;
}

BurstGenerator::BurstGenerator(std::string footageDir, uint32_t seed) : footageDir_(std::move(footageDir)), rng_(seed)
{
}

// std::mt19937's sequence is fixed by the standard; the distributions of <random> are not,
// so the numbers are made from it here.
double BurstGenerator::Uniform(double low, double high)
{
    // The generator gives 0 to 4294967295, so the quotient runs from 0 to just under 1.
    return low + (high - low) * (static_cast<double>(rng_()) / 4294967296.0);
}

int BurstGenerator::Integer(int low, int high)
{
    return low + static_cast<int>(rng_() % static_cast<uint32_t>(high - low + 1));
}

double BurstGenerator::Gaussian()
{
    // Box-Muller: two uniform draws make one standard normal number. The floor of 1e-12 keeps the
    // logarithm finite when the first draw is 0.
    const double u1 = std::max(Uniform(0.0, 1.0), 1e-12);
    const double u2 = Uniform(0.0, 1.0);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

std::vector<cv::Mat> BurstGenerator::Pictures(const BurstSource& source, int count)
{
    const std::string path = footageDir_ + "/" + source.file;
    std::vector<cv::Mat> pictures;
    if (!source.video) {
        const cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
        if (!photo.empty()) {
            // These entries share one pixel buffer, so a caller must clone before writing into
            // one.
            pictures.assign(static_cast<size_t>(count), photo);
        }
        return pictures;
    }
    cv::VideoCapture video(path);
    const int length = static_cast<int>(video.get(cv::CAP_PROP_FRAME_COUNT));
    if (!video.isOpened() || length < count) {
        return pictures;
    }
    const int start = Integer(0, length - count);
    video.set(cv::CAP_PROP_POS_FRAMES, start);
    for (int i = 0; i < count; ++i) {
        cv::Mat frame;
        if (!video.read(frame)) {
            // All or nothing: a partial run is dropped, and Make then returns no frames.
            return {};
        }
        pictures.push_back(frame);
    }
    return pictures;
}

std::vector<std::string> BurstGenerator::DrawDamage(int count)
{
    // Episodes of one to three frames of one kind, until 60 % of the frames are damaged.
    std::vector<std::string> damage(static_cast<size_t>(count));
    // 19 frames want 11 damaged (11.4 rounded), 46 want 28 (27.6 rounded).
    const int wanted = static_cast<int>(std::lround(kDamagedShare * count));
    int damaged = 0;
    while (damaged < wanted) {
        const int start = Integer(0, count - 1);
        const int length = Integer(1, 3);
        const std::string& kind =
            DamageKinds()[static_cast<size_t>(Integer(0, static_cast<int>(DamageKinds().size()) - 1))];
        // An episode ends at the burst's last frame or as soon as the target is met. Frames that
        // already have a kind keep it and are not counted again, so damaged equals the number of
        // marked frames.
        for (int f = start; f < std::min(count, start + length) && damaged < wanted; ++f) {
            if (damage[static_cast<size_t>(f)].empty()) {
                damage[static_cast<size_t>(f)] = kind;
                ++damaged;
            }
        }
    }
    return damage;
}

cv::Mat BurstGenerator::Damage(const cv::Mat& frame, const std::string& kind, const cv::Rect& face)
{
    cv::Mat out;
    if (kind == "motion-blur") {
        const int length = Integer(7, 11);
        const double angle = Uniform(0.0, M_PI);
        cv::Mat kernel = cv::Mat::zeros(length, length, CV_32F);
        const cv::Point centre(length / 2, length / 2);
        // For length 9 and angle 0 the line runs from (0, 4) to (8, 4): nine ones, each 1/9 once
        // divided by the sum, which keeps the brightness.
        const cv::Point reach(static_cast<int>(std::lround(std::cos(angle) * (length / 2))),
                              static_cast<int>(std::lround(std::sin(angle) * (length / 2))));
        cv::line(kernel, centre - reach, centre + reach, cv::Scalar(1.0));
        cv::filter2D(frame, out, -1, kernel / cv::sum(kernel)[0]);
    } else if (kind == "defocus") {
        const int radius = Integer(2, 4);
        cv::Mat kernel = cv::Mat::zeros(2 * radius + 1, 2 * radius + 1, CV_32F);
        cv::circle(kernel, cv::Point(radius, radius), radius, cv::Scalar(1.0), cv::FILLED);
        cv::filter2D(frame, out, -1, kernel / cv::sum(kernel)[0]);
    } else if (kind == "noise") {
        const double sigma = Uniform(8.0, 14.0);
        // Float pixels let the noise go below 0 or above 255; the conversion back to 8 bits
        // saturates.
        frame.convertTo(out, CV_32FC3);
        for (auto it = out.begin<cv::Vec3f>(); it != out.end<cv::Vec3f>(); ++it) {
            for (int c = 0; c < 3; ++c) {
                (*it)[c] += static_cast<float>(sigma * Gaussian());
            }
        }
        out.convertTo(out, CV_8UC3);
    } else if (kind == "jpeg") {
        std::vector<uchar> bytes;
        cv::imencode(".jpg", frame, bytes, {cv::IMWRITE_JPEG_QUALITY, Integer(10, 20)});
        out = cv::imdecode(bytes, cv::IMREAD_COLOR);
    } else if (kind == "face-bar") {
        out = frame.clone();
        // The middle half of the face's height: a face 38 high from y = 95 gets a bar 19 high from
        // y = 104. It may stick out of the window, hence the clipping.
        const cv::Rect bar(face.x, face.y + face.height / 4, face.width, face.height / 2);
        cv::rectangle(out, bar & cv::Rect(0, 0, out.cols, out.rows), cv::Scalar(20, 20, 20), cv::FILLED);
    } else if (kind == "underexposed") {
        frame.convertTo(out, -1, Uniform(0.35, 0.5));
    } else if (kind == "overexposed") {
        frame.convertTo(out, -1, Uniform(1.7, 2.1), 15.0);
    } else {
        out = frame.clone();  // the geometric kinds are made when the window is cut
    }
    return out;
}

GeneratedBurst BurstGenerator::Make(const BurstSource& source, int index)
{
    GeneratedBurst burst;
    burst.source = source.name;
    burst.name = source.name + "-" + std::to_string(index);
    const int count = Integer(19, 46);
    const std::vector<cv::Mat> pictures = Pictures(source, count);
    if (pictures.empty()) {
        return burst;
    }
    const cv::Size picture = pictures.front().size();
    const cv::Size window(Even(picture.width * kWindowShare), Even(picture.height * kWindowShare));
    const cv::Point2d subjectCentre(source.subject.x + source.subject.width / 2.0,
                                    source.subject.y + source.subject.height / 2.0);
    const double phase = Uniform(0.0, 2.0 * M_PI);
    const double period = Uniform(12.0, 30.0);
    burst.damage = DrawDamage(count);
    for (int f = 0; f < count; ++f) {
        const std::string kind = burst.damage[static_cast<size_t>(f)];
        // The hand's slow sway and tremor; panning out moves the window off the subject.
        double dx = kDriftShare * picture.width * std::sin(2.0 * M_PI * f / period + phase) +
                    0.004 * picture.width * Gaussian();
        double dy = kDriftShare * picture.height * std::cos(2.0 * M_PI * f / period + phase) +
                    0.004 * picture.height * Gaussian();
        // The clamp moves a window that would cross the picture's edge back inside, so a large
        // offset may have less effect than asked for.
        const auto cutAt = [&](double x, double y) {
            const int left = std::clamp(static_cast<int>(std::lround(subjectCentre.x + x - window.width / 2.0)), 0,
                                        picture.width - window.width);
            const int top = std::clamp(static_cast<int>(std::lround(subjectCentre.y + y - window.height / 2.0)), 0,
                                       picture.height - window.height);
            return cv::Rect(left, top, window.width, window.height);
        };
        if (kind == "panned-out") {
            const double side = Integer(0, 1) == 0 ? -1.0 : 1.0;
            const double pan = Uniform(0.35, 0.45) * picture.width;
            // Against the picture's edge the window cannot move that way: it pans to the other
            // side, the one that takes more of the subject out of view.
            const bool otherSideHidesMore = VisibleShare(source.subject, cutAt(dx - side * pan, dy)) <
                                            VisibleShare(source.subject, cutAt(dx + side * pan, dy));
            dx += (otherSideHidesMore ? -side : side) * pan;
        }
        const cv::Rect cut = cutAt(dx, dy);
        cv::Mat frame = pictures[static_cast<size_t>(f)](cut).clone();
        if (kind == "shake") {
            // A jolt: the picture tilted by 3 to 5 degrees and thrown by 6 % of its width.
            const double angle = (Integer(0, 1) == 0 ? -1.0 : 1.0) * Uniform(3.0, 5.0);
            cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(frame.cols / 2.0f, frame.rows / 2.0f), angle, 1.0);
            // The last column of the matrix holds the shift. The reflected border fills the strips
            // and corners that the jolt uncovers.
            turn.at<double>(0, 2) += 0.06 * frame.cols;
            cv::warpAffine(frame, frame, turn, frame.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT_101);
        }
        // The face box is in source pixels; subtracting the cut's corner gives its place in the
        // window.
        frame = Damage(frame, kind, source.face - cut.tl());
        // Judged on the cut alone. In the pedestrians' 768x576 picture the 460 wide window sits at
        // left = 150; a pan clamps it to 0 or 308, which still shows 230 or 222 of the subject's
        // 300 columns, 0.77 or 0.74, so the frame loses its mark below.
        const bool inView = VisibleShare(source.subject, cut) >= kSubjectInView;
        if (kind == "panned-out" && inView) {
            // The picture is too narrow for the subject to leave the view: the frame shows
            // nothing amiss, so it is not counted as damaged.
            burst.damage[static_cast<size_t>(f)].clear();
        }
        // Reads the stored mark, not kind, since the mark may just have been cleared. An undamaged
        // frame with too little of the subject is not acceptable either.
        if (burst.damage[static_cast<size_t>(f)].empty() && inView) {
            burst.acceptable.push_back(f);
        }
        burst.frames.push_back(frame);
    }
    return burst;
}

}  // namespace ondrix_quality
