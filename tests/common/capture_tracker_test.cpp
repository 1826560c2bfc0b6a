/*
 * Checks how a stream of pooled frame numbers is split into captures, and what is reported when a
 * frame is refused or a capture is broken off. A tracker is fed one frame at a time and its
 * verdict tells whether the frame was accepted, which capture it belongs to and whether it closes
 * that capture. Since identities differ between trackers and runs, the table-driven test compares
 * ordinals instead of the identities themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/odx_capture_tracker.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

constexpr const char* kTrackerTag = "OdxCaptureTracker";
using CaptureTrackerTest = testing::OndrixTest;

struct Frame {
    // Signed and 64 bits wide, so that both -1 and 4294967295 can be fed in as they are.
    int64_t number;
    bool last;
};

// Feeds the frames and numbers the captures they fall into 1, 2, ... (0: refused).
std::vector<int> CaptureOrdinals(OdxCaptureTracker& tracker, const std::vector<Frame>& frames,
                                 std::vector<bool>* closes = nullptr)
{
    std::vector<int> ordinals;
    OdxCaptureId previous = kNoCapture;
    int ordinal = 0;
    for (const Frame& frame : frames) {
        const auto verdict = tracker.OnPooledFrame(frame.number, frame.last);
        if (closes != nullptr) {
            closes->push_back(verdict.closesCapture);
        }
        // A refused frame leaves previous untouched, so the capture goes on across it: 0, 75, 1
        // gives 1, 0, 1.
        if (!verdict.accepted) {
            ordinals.push_back(0);
            continue;
        }
        if (verdict.capture != previous) {
            ++ordinal;
            previous = verdict.capture;
        }
        ordinals.push_back(ordinal);
    }
    return ordinals;
}

TEST_F(CaptureTrackerTest, FramesFallIntoCaptures)
{
    // A capture ends at a flagged frame or at frame 74, and a number lower than the one before
    // starts a new one: 3 after 5 does. An equal number does not, as 4, 4, 5 shows.
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        std::vector<int> captures;
    } cases[] = {
        {"one capture ended by its flag", {{0, false}, {1, false}, {2, true}}, {1, 1, 1}},
        {"frame 74 ends it", {{73, false}, {74, false}, {0, false}}, {1, 1, 2}},
        {"the next capture numbered on", {{10, false}, {11, true}, {12, false}, {23, true}}, {1, 1, 2, 2}},
        {"a capture given up", {{0, false}, {5, false}, {3, false}, {4, true}}, {1, 1, 2, 2}},
        {"the same frame twice", {{4, false}, {4, false}, {5, true}}, {1, 1, 1}},
        {"several last frames", {{0, false}, {1, true}, {2, true}, {3, true}}, {1, 1, 2, 3}},
        {"numbers outside the range",
         {{0, false}, {75, false}, {-1, false}, {4294967295, false}, {1, true}},
         {1, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OdxCaptureTracker tracker;
        EXPECT_EQ(CaptureOrdinals(tracker, c.frames), c.captures);
    }
}

TEST_F(CaptureTrackerTest, RefusedLastFrameEndsTheCaptureAtTheLastFrameThatCame)
{
    OdxCaptureTracker tracker;
    (void)tracker.OnPooledFrame(0, false);
    const auto kept = tracker.OnPooledFrame(39, false);
    // The number is out of range but the last flag still counts, so the capture closes at 39, the
    // highest frame accepted.
    const auto refused = tracker.OnPooledFrame(4294967295, true);
    EXPECT_FALSE(refused.accepted);
    EXPECT_TRUE(refused.closesCapture);
    EXPECT_EQ(refused.capture, kept.capture);
    EXPECT_EQ(refused.lastFrameNumber, 39u);
    EXPECT_TRUE(
        log_->Contains(3, kTrackerTag, "Frame number 4294967295 is outside the capture range 0..74, frame refused."));
    EXPECT_FALSE(tracker.OnPooledFrame(-5, true).closesCapture) << "an ended capture is not ended twice";
}

TEST_F(CaptureTrackerTest, FramesKnowTheirCaptureAndIdentitiesAreNeverReused)
{
    OdxCaptureTracker a;
    OdxCaptureTracker b;
    const auto first = a.OnPooledFrame(6, true).capture;
    const auto other = b.OnPooledFrame(6, true).capture;
    // The earlier frame 6 was flagged last, so the same number now opens a new capture, and
    // looking up frame 6 finds the newer one.
    const auto second = a.OnPooledFrame(6, true).capture;
    EXPECT_NE(first, other);
    EXPECT_NE(first, second);
    EXPECT_EQ(a.CaptureOfFrame(6), second);
    EXPECT_EQ(a.CaptureOfFrame(7), kNoCapture);
    EXPECT_EQ(a.CaptureOfFrame(4294967295u), kNoCapture);
    a.Reset();
    EXPECT_EQ(a.CaptureOfFrame(6), kNoCapture);
}

TEST_F(CaptureTrackerTest, CaptureGivenUpIsLogged)
{
    OdxCaptureTracker tracker;
    const auto given = tracker.OnPooledFrame(9, false).capture;
    (void)tracker.OnPooledFrame(2, false);
    EXPECT_TRUE(log_->Contains(
        2, kTrackerTag,
        "Capture " + std::to_string(given) + " ended without its last frame: frame 2 starts a new one."));
}

}  // namespace
}  // namespace norvi
