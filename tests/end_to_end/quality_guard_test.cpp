// The host's "qualityGuard" option through the service: a recommended frame whose pooled
// image is clearly worse than a frame of the same moment gives way to it; without the
// option (or with any other value) the library delivers exactly what it delivers today.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "capture_host.h"

namespace norvi {
namespace {

using testing::Capture;
using testing::kFrameHeight;
using testing::kFrameWidth;

constexpr const char* kGuardTag = "OdxQualityGuard";

// A blocky texture of grey levels 40 .. 200 (12 x 9 blocks, edges softened a little), the
// same in every frame.
cv::Mat BaseTexture()
{
    cv::Mat blocks(9, 12, CV_8UC1);
    cv::RNG rng(20270102);
    rng.fill(blocks, cv::RNG::UNIFORM, 40, 201);
    cv::Mat texture;
    cv::resize(blocks, texture, cv::Size(kFrameWidth, kFrameHeight), 0.0, 0.0, cv::INTER_NEAREST);
    cv::GaussianBlur(texture, texture, cv::Size(3, 3), 0.7);
    return texture;
}

using Damage = std::function<cv::Mat(const cv::Mat&)>;

cv::Mat Blurred(const cv::Mat& image)
{
    cv::Mat out;
    cv::GaussianBlur(image, out, cv::Size(0, 0), 2.0);
    return out;
}

cv::Mat Noisy(const cv::Mat& image)
{
    cv::Mat noise(image.size(), CV_16SC1);
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::NORMAL, 0, 25);
    cv::Mat out;
    image.convertTo(out, CV_16SC1);
    out += noise;
    out.convertTo(out, CV_8UC1);
    return out;
}

cv::Mat Exposed(const cv::Mat& image, double gain)
{
    cv::Mat out;
    image.convertTo(out, CV_8UC1, gain);
    return out;
}

// Frames `first` .. `last` damaged alike.
std::map<uint32_t, Damage> Range(uint32_t first, uint32_t last, const Damage& damage)
{
    std::map<uint32_t, Damage> damaged;
    for (uint32_t frame = first; frame <= last; ++frame) {
        damaged[frame] = damage;
    }
    return damaged;
}

// A shake along x: the average of nine copies moved by -4 .. 4 pixels. Edges across x
// soften; edges along x stay as sharp as they were.
cv::Mat SmearedAlongX(const cv::Mat& image)
{
    cv::Mat out;
    cv::blur(image, out, cv::Size(9, 1), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
    return out;
}

// The texture softened, so that its own block edges (5 1/3 pixels apart) do not fall on
// one column of every eight more than on the others.
cv::Mat Softened(const cv::Mat& image)
{
    cv::Mat out;
    cv::GaussianBlur(image, out, cv::Size(0, 0), 1.5);
    return out;
}

// The traces of block compression on the softened texture: every 8 x 8 block lifted or
// lowered by up to 32 grey levels, the picture inside each block as it was.
cv::Mat Blocky(const cv::Mat& image)
{
    cv::Mat out = Softened(image);
    cv::RNG rng(11);
    for (int top = 0; top < out.rows; top += 8) {
        for (int left = 0; left < out.cols; left += 8) {
            cv::Mat block = out(cv::Rect(left, top, std::min(8, out.cols - left), std::min(8, out.rows - top)));
            block += cv::Scalar(rng.uniform(0, 33));
            block -= cv::Scalar(rng.uniform(0, 33));
        }
    }
    return out;
}

// A dark bar of one grey level over a sixteenth of the picture, as over a face (its edges
// off the 8-pixel grid, which would read as blocks).
cv::Mat Covered(const cv::Mat& image)
{
    cv::Mat out = image.clone();
    cv::rectangle(out, cv::Rect(out.cols / 3 + 1, out.rows / 3 + 1, out.cols / 4, out.rows / 4), cv::Scalar(20),
                  cv::FILLED);
    return out;
}

// A jolt: the picture turned by 2 degrees and thrown by 2 pixels.
cv::Mat Jolted(const cv::Mat& image)
{
    cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(image.cols / 2.0f, image.rows / 2.0f), 2.0, 1.0);
    turn.at<double>(0, 2) += 2.0;
    cv::Mat out;
    cv::warpAffine(image, out, turn, image.size(), cv::INTER_LINEAR, cv::BORDER_REFLECT_101);
    return out;
}

// Paints every frame with the texture, the frames in `damaged` with their damage.
std::function<void(uint32_t, uint8_t*)> Painter(std::map<uint32_t, Damage> damaged)
{
    const cv::Mat base = BaseTexture();
    return [base, damaged](uint32_t frame, uint8_t* luma) {
        const auto damage = damaged.find(frame);
        const cv::Mat image = damage == damaged.end() ? base : damage->second(base);
        image.copyTo(cv::Mat(static_cast<int>(kFrameHeight), static_cast<int>(kFrameWidth), CV_8UC1, luma));
    };
}

// A large smiling face whose mouth opens widest at frame 30: the single-face path picks
// 30 (channel 0), then 27 (channel 1, whose own peak 30 is taken) and 0 (channel 2, the
// mouth least open, first of the ties).
model_services::FaceStoryAnswer SmileOpeningAt30(uint32_t frame)
{
    model_services::FaceDescription face = testing::LargeSmilingFace();
    const float closeness = std::max(0.0f, 1.0f - std::fabs(static_cast<float>(frame) - 30.0f) / 30.0f);
    face.landmarks[142].y += 0.02f * closeness;
    return {face};
}

class QualityGuardTest : public testing::CaptureHostTest {
protected:
    void SetUp() override
    {
        testing::CaptureHostTest::SetUp();
        faces_->Script().SetResponder([this](const model_services::ModelRequest& request) {
            uint32_t frame = 0;
            uint8_t tag = 0;
            if (!testing::ImageTagOf(request, frame, tag)) {
                return faces_->AnswerReply({});
            }
            return faces_->AnswerReply(SmileOpeningAt30(frame));
        });
    }

    // Runs the capture and returns the nine slots delivered for it.
    std::vector<int32_t> Deliver(const Capture& capture)
    {
        const size_t before = host_->Deliveries().size();
        FeedCapture(capture);
        EXPECT_TRUE(host_->WaitForDeliveries(before + 1));
        EXPECT_TRUE(Quiesce());
        const std::vector<testing::HostDelivery> deliveries = host_->Deliveries();
        if (deliveries.size() != before + 1) {
            ADD_FAILURE() << "expected one delivery for the capture";
            return {};
        }
        testing::ExpectBestMoment(deliveries.back(), deliveries.back().slots, 3, 6);
        return deliveries.back().slots;
    }

    static Capture FaceCapture(uint8_t tag, std::map<uint32_t, Damage> damaged, bool guarded)
    {
        Capture capture;
        capture.cover = 40;
        capture.tag = tag;
        capture.paint = Painter(std::move(damaged));
        if (guarded) {
            capture.keys["qualityGuard"] = "1";
        }
        return capture;
    }
};

// Display frames: step 12, cover 40 in slot 3; frame 0 is taken, so slot 0 shows 1.
const std::vector<int32_t> kUnguardedSlots = {30, 27, 0, 1, 12, 24, 40, 48, 60};

// Another view of the scene: the texture upside down, as after panning away.
cv::Mat PannedAway(const cv::Mat& image)
{
    cv::Mat out;
    cv::flip(image, out, -1);
    return out;
}

TEST_F(QualityGuardTest, ARecommendedFrameGivesWayToACleanFrameOfItsMoment)
{
    auto exposed = [](double gain) { return [gain](const cv::Mat& image) { return Exposed(image, gain); }; };
    struct Case {
        const char* name;
        std::map<uint32_t, Damage> damaged;
        int32_t to;
        const char* faults;
    };
    // A dark scene, and frame 30 twice as bright: nearer mid-grey than the rest, yet a stop
    // off the exposure every other frame agrees on.
    std::map<uint32_t, Damage> darkScene = Range(0, 74, exposed(0.35));
    darkScene[30] = exposed(0.7);
    std::map<uint32_t, Damage> blocks = Range(0, 74, Softened);
    blocks[30] = Blocky;
    // Frames 28 .. 32 are the moment of 30 (sampled every third frame); 29 and 31 are as
    // near, and the earlier one is taken. Each measure has a case of its own, on frame 30
    // damaged in one way among clean frames.
    const Case cases[] = {
        {"blurred", {{30, Blurred}}, 29, "blurred"},
        {"noisy", {{30, Noisy}}, 29, "noisy"},
        {"overexposed", {{30, exposed(1.9)}}, 29, "badly exposed"},
        {"underexposed", {{30, exposed(0.4)}}, 29, "badly exposed"},
        {"nearest clean neighbour blurred too", {{30, Noisy}, {29, Blurred}}, 31, "noisy"},
        {"nearest neighbours show another view", {{30, Noisy}, {29, PannedAway}, {31, PannedAway}}, 28, "noisy"},
        {"smeared along one direction", {{30, SmearedAlongX}}, 29, "blurred"},
        {"compression blocks", blocks, 29, "blocky"},
        {"a flat bar over part of it", {{30, Covered}}, 29, "flat in patches"},
        {"brighter than a dark scene", darkScene, 29, "badly exposed"},
        {"panned away", {{30, PannedAway}}, 29, "turned away"},
        {"jolted", {{30, Jolted}}, 29, "unlike its neighbours"},
    };
    uint8_t tag = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_->Clear();
        EXPECT_EQ(Deliver(FaceCapture(tag++, c.damaged, false)), kUnguardedSlots) << "the guard is off";
        std::vector<int32_t> guarded = kUnguardedSlots;
        guarded[0] = c.to;
        EXPECT_EQ(Deliver(FaceCapture(tag++, c.damaged, true)), guarded);
        EXPECT_EQ(log_->Count(1, kGuardTag,
                              "Frame 30 gives way to frame " + std::to_string(c.to) + " of the same moment: it is " +
                                  c.faults + "."),
                  1u);
    }
}

// Every recommended frame is guarded, not the first alone, and a frame whose whole moment
// (two frames either side) is damaged looks as far as the next sampled frames' moments (five
// frames either side) for a clean one; frames already recommended are not taken.
TEST_F(QualityGuardTest, EveryPickLooksForACleanFrameUpToTheNextMoments)
{
    struct Case {
        const char* name;
        std::map<uint32_t, Damage> damaged;
        std::vector<int32_t> picks;
        std::vector<std::string> lines;
    };
    std::map<uint32_t, Damage> secondAndThird = {{27, Noisy}, {0, Blurred}};
    // 27 is recommended already, so 30 goes past it to 33.
    std::map<uint32_t, Damage> wholeMoment = Range(28, 32, Noisy);
    const Case cases[] = {
        {"second and third picks damaged",
         secondAndThird,
         {30, 26, 1},
         {"Frame 27 gives way to frame 26 of the same moment: it is noisy.",
          "Frame 0 gives way to frame 1 of the same moment: it is blurred."}},
        {"the whole moment noisy",
         wholeMoment,
         {33, 27, 0},
         {"Frame 30 gives way to frame 33 of the same moment: it is noisy."}},
    };
    uint8_t tag = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_->Clear();
        const std::vector<int32_t> slots = Deliver(FaceCapture(tag++, c.damaged, true));
        ASSERT_GE(slots.size(), 3u);
        EXPECT_EQ(std::vector<int32_t>(slots.begin(), slots.begin() + 3), c.picks);
        for (const std::string& line : c.lines) {
            EXPECT_EQ(log_->Count(1, kGuardTag, line), 1u) << line;
        }
    }
}

TEST_F(QualityGuardTest, AFrameNoWorseThanItsMomentStays)
{
    struct Case {
        const char* name;
        std::map<uint32_t, Damage> damaged;
    };
    const Case cases[] = {
        {"clean capture", {}},
        {"damaged neighbours", {{29, Blurred}, {31, Noisy}}},
        {"every frame near the picks blurred alike", Range(20, 40, Blurred)},
        {"damage outside the moment", {{33, Blurred}, {34, Noisy}, {26, Blurred}}},
    };
    uint8_t tag = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log_->Clear();
        EXPECT_EQ(Deliver(FaceCapture(tag++, c.damaged, true)), kUnguardedSlots);
        for (const auto& record : log_->Records()) {
            EXPECT_FALSE(record.tag == kGuardTag && record.level >= 1) << record.message;
        }
    }
}

// Without "qualityGuard" = "1" nothing is measured and every delivery is as it was: other
// values of the key, on captures rated by sharpness, by faces and as pets, with damaged
// frames among them.
TEST_F(QualityGuardTest, AnyOtherValueOfTheKeyChangesNothing)
{
    const std::map<uint32_t, Damage> damaged = {{30, Noisy}, {31, Blurred}, {50, Noisy}};
    struct Kind {
        const char* name;
        std::function<Capture(uint8_t tag)> make;
    };
    const Kind kinds[] = {
        {"people by faces", [&](uint8_t tag) { return FaceCapture(tag, damaged, false); }},
        {"nobody seen, by sharpness",
         [&](uint8_t tag) {
             faces_->Script().SetResponder(nullptr);
             Capture capture = testing::FullPeopleCapture();
             capture.tag = tag;
             capture.paint = Painter(damaged);
             return capture;
         }},
        {"pets", [&](uint8_t tag) { return FirstPetCapture(tag); }},
    };
    uint8_t tag = 1;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Capture plain = kind.make(tag++);
        const std::vector<int32_t> expected = Deliver(plain);
        for (const char* value : {"0", "", "true", "yes", " 1", "2"}) {
            SCOPED_TRACE(value);
            Capture keyed = kind.make(tag++);
            keyed.keys["qualityGuard"] = value;
            log_->Clear();
            EXPECT_EQ(Deliver(keyed), expected);
            for (const auto& record : log_->Records()) {
                EXPECT_NE(record.tag, kGuardTag) << record.message;
            }
        }
    }
}

}  // namespace
}  // namespace norvi
