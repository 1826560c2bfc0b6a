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
    // Frames 28 .. 32 are the moment of 30 (sampled every third frame); 29 and 31 are as
    // near, and the earlier one is taken.
    const Case cases[] = {
        {"blurred", {{30, Blurred}}, 29, "blurred"},
        {"noisy", {{30, Noisy}}, 29, "noisy"},
        {"overexposed", {{30, exposed(1.9)}}, 29, "badly exposed"},
        {"underexposed", {{30, exposed(0.4)}}, 29, "badly exposed"},
        {"nearest clean neighbour blurred too", {{30, Noisy}, {29, Blurred}}, 31, "noisy"},
        {"nearest neighbours show another view", {{30, Noisy}, {29, PannedAway}, {31, PannedAway}}, 28, "noisy"},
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

TEST_F(QualityGuardTest, AFrameNoWorseThanItsMomentStays)
{
    struct Case {
        const char* name;
        std::map<uint32_t, Damage> damaged;
    };
    const Case cases[] = {
        {"clean capture", {}},
        {"damaged neighbours", {{29, Blurred}, {31, Noisy}}},
        {"the whole moment blurred alike", {{28, Blurred}, {29, Blurred}, {30, Blurred}, {31, Blurred}, {32, Blurred}}},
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
