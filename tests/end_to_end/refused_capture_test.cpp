// Captures whose frames the service refuses: a capture none of whose frames was taken
// gets no result, and one whose last frame was refused ends at the last frame taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "capture_host.h"

namespace norvi {
namespace {

using testing::Capture;
using testing::kFrameHeight;
using testing::kFrameWidth;

// A 4:2:0 frame has a full-size luma plane and two quarter-size chroma planes, hence the factor 3
// / 2. For a 64 x 48 frame that is 64 * 48 * 3 / 2 = 4608 bytes, half of what a BGR frame of the
// same size takes.
constexpr uint32_t kFrameBytes = kFrameWidth * kFrameHeight * 3 / 2;
constexpr const char* kNoFrameTaken = "Capture ends with none of its frames taken: no result.";

// Sends frames straight to the service with hand-made keys, so that a test can contradict the
// input's real size or format. Process returns 1 for a frame it refuses, and the tests mix such
// frames with ordinary ones from the shared host fixture.
class RefusedCaptureTest : public testing::CaptureHostTest {
protected:
    // A grey capture frame whose size and format keys are given as text, with an input of
    // `bytes`.
    int32_t FeedKeyedFrame(uint32_t frame, bool last, const std::string& width, const std::string& height,
                           uint32_t bytes, const std::string& format = "0")
    {
        AIContext context;
        const std::map<std::string, std::string> keys = {{"ClientId", kClientId},
                                                         {"frameNumber", std::to_string(frame)},
                                                         {"imageFrameNum", std::to_string(frame)},
                                                         {"imageWidth", width},
                                                         {"imageHeight", height},
                                                         {"imageFormat", format},
                                                         {"processType", "1"},
                                                         {"inputType", "1"},
                                                         {"isLastFrame", last ? "1" : "0"}};
        for (const auto& key : keys) {
            context.AddPara(key.first, key.second);
        }
        // The tensor keeps the real frame shape whatever the keys say; only its byte count follows
        // the argument. A mismatch therefore comes from the keys or from `bytes`, never from the
        // shape.
        auto input = testing::MakeTensor(bytes, 1, 3, static_cast<int>(kFrameHeight), static_cast<int>(kFrameWidth),
                                         uint8_t{128});
        AITensorVec inputs{input};
        AITensorVec outputs{testing::MakeTensor(16)};
        return service_->Process(context, inputs, outputs, 1000);
    }

    // Frames 0 .. 11, with falling edge counts at 3, 6 and 9, so the three moments have one clear
    // order: 3, 6, 9.
    static Capture TwelveFrames()
    {
        Capture capture;
        capture.lastFrame = 11;
        capture.flagLast = true;
        capture.edges = {{3, 4}, {6, 3}, {9, 2}};
        return capture;
    }
};

TEST_F(RefusedCaptureTest, CaptureWithNoFrameTakenGetsNoResult)
{
    const std::string width = std::to_string(kFrameWidth);
    const std::string height = std::to_string(kFrameHeight);
    struct Case {
        const char* what;
        std::string width;
        std::string height;
        uint32_t bytes;
        std::string format = "0";
    } cases[] = {
        {"input smaller than the keys claim", width, height, kFrameBytes - 1},
        {"width 0", "0", height, kFrameBytes},
        {"width -1", "-1", height, kFrameBytes},
        {"height 65535", width, "65535", kFrameBytes},
        {"size keys that are text", "wide", "tall", kFrameBytes},
        {"image format 1", width, height, kFrameBytes, "1"},
        {"image format 17", width, height, kFrameBytes, "17"},
        {"image format -1", width, height, kFrameBytes, "-1"},
        {"BGR frame of a 4:2:0 input", width, height, kFrameBytes, "10"},
    };
    // Deliveries pile up over the cases, so the expected total grows by one per case, for the good
    // capture alone.
    size_t results = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, the message of the case before would be counted too and the count of 1
        // below would fail from the second case on.
        log_->Clear();
        for (uint32_t frame = 0; frame <= 11; ++frame) {
            EXPECT_EQ(FeedKeyedFrame(frame, frame == 11, c.width, c.height, c.bytes, c.format), 1) << frame;
        }
        EXPECT_EQ(log_->Count(2, kServiceTag, kNoFrameTaken), 1u);
        // The next capture ends behind it: an ended capture would be rated by now.
        FeedCapture(TwelveFrames());
        ++results;
        ASSERT_TRUE(host_->WaitForDeliveries(results));
        ASSERT_TRUE(Quiesce());
        ASSERT_EQ(host_->Deliveries().size(), results) << "only the capture whose frames were taken has a result";
        // The display frames lie two apart, 0, 2, 4, 6, 8, 10; frame 6 is already a moment, so 7
        // stands in its slot.
        testing::ExpectBestMoment(host_->Deliveries().back(), {3, 6, 9, 0, 2, 4, 7, 8, 10}, 3, 6);
    }
}

TEST_F(RefusedCaptureTest, RefusedLastFrameEndsTheCaptureAtTheLastFrameTaken)
{
    const Capture capture = TwelveFrames();
    // Stops before frame 11, the one that would carry the last-frame flag, so the capture is still
    // open when the refused frame arrives.
    for (uint32_t frame = 0; frame < 11; ++frame) {
        ASSERT_EQ(FeedFrame(capture, frame), 0) << frame;
    }
    // Width 0 gets the frame refused, yet its last-frame key still has to end the capture, now at
    // frame 10.
    EXPECT_EQ(FeedKeyedFrame(11, true, "0", std::to_string(kFrameHeight), kFrameBytes), 1);
    ASSERT_TRUE(host_->WaitForDeliveries(1));
    ASSERT_TRUE(Quiesce());
    ASSERT_EQ(host_->Deliveries().size(), 1u);
    EXPECT_TRUE(log_->Contains(2, kServiceTag, "Capture ends at frame 10, its last frame was refused."));
    const std::vector<int32_t> slots = host_->Deliveries()[0].slots;
    EXPECT_EQ(std::count(slots.begin(), slots.end(), 11), 0) << "the refused frame is not named";
    // Eleven frames were taken, so the message for an empty capture must not appear.
    EXPECT_EQ(log_->Count(2, kServiceTag, kNoFrameTaken), 0u);
}

}  // namespace
}  // namespace norvi
