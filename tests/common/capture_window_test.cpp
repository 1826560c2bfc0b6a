/*
 * Checks how the entries of the newest capture are cut out of a list in which several captures may
 * stand one behind the other. Entries turns bare frame numbers into store records and Frames turns
 * the answer back, so whole sequences can be compared.
 */
#include <gtest/gtest.h>

#include "statinfo/odx_capture_window.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

std::vector<ActionDetectionInfo> Entries(const std::vector<uint32_t>& frames)
{
    std::vector<ActionDetectionInfo> entries;
    // The running order goes into actionType, so that entries with equal frame numbers can still
    // be told apart.
    int32_t order = 0;
    for (uint32_t frame : frames) {
        entries.push_back(ActionDetectionInfo{frame, ActionDetectionResult{order++, 0.0f}});
    }
    return entries;
}

std::vector<uint32_t> Frames(const std::vector<ActionDetectionInfo>& entries)
{
    std::vector<uint32_t> frames;
    for (const auto& entry : entries) {
        frames.push_back(entry.frameNumber);
    }
    return frames;
}

TEST(CaptureWindowTest, LatestCaptureEndsAtTheJumpBackToTheEarlierOne)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> stored;
        std::vector<uint32_t> latest;
    } cases[] = {
        {"empty", {}, {}},
        {"one capture", {0, 3, 6, 9}, {0, 3, 6, 9}},
        {"after a full capture", {66, 69, 72, 0, 3, 6}, {0, 3, 6}},
        {"answers overtaking each other", {69, 72, 3, 0, 6, 12, 9}, {3, 0, 6, 12, 9}},
        {"the new capture has one frame", {60, 72, 0}, {0}},
        {"repeated frame", {0, 3, 3, 6}, {0, 3, 3, 6}},
        {"an earlier capture that ended early", {0, 3, 6, 0, 3}, {0, 3, 6, 0, 3}},
    };
    // Only a large jump back ends a capture: 72 to 0 does, while 6 to 0 or 12 to 9 counts as
    // answers out of order.
    for (const auto& c : cases) {
        EXPECT_EQ(Frames(EntriesOfLatestCapture(Entries(c.stored))), c.latest) << c.what;
    }
}

TEST(CaptureWindowTest, FrameOrderKeepsTheFilingOrderOfOneFrame)
{
    // Frames 70 and 72 are cut off as the earlier capture; the two frames 3 were filed third and
    // last, so they carry types 2 and 5.
    auto sorted = EntriesOfLatestCaptureInFrameOrder(Entries({70, 72, 3, 0, 6, 3}));
    EXPECT_EQ(Frames(sorted), (std::vector<uint32_t>{0, 3, 3, 6}));
    EXPECT_EQ(sorted[1].result.actionType, 2) << "the first filed frame 3 stays first";
    EXPECT_EQ(sorted[2].result.actionType, 5);
}

}  // namespace
}  // namespace norvi
