/*
 * Checks that stored entries come back sorted by frame number with none dropped, and that entries
 * of the same frame keep the order in which they were filed. Two small helpers turn frame numbers
 * into entries and back, so the cases can be written as plain lists.
 */
#include <gtest/gtest.h>

#include "statinfo/odx_capture_window.h"
#include "statinfo/odx_stat_stores.h"

namespace norvi {
namespace {

// The action type of an entry is its position in the filing order, which lets a test tell two
// entries of the same frame apart after sorting.
std::vector<ActionDetectionInfo> Entries(const std::vector<uint32_t>& frames)
{
    std::vector<ActionDetectionInfo> entries;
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

// A capture's entries are all kept, whatever their filing order: an answer filed far
// behind later frames (more than twelve frame numbers) drops nothing filed before it.
TEST(CaptureWindowTest, EveryEntryIsKeptInFrameOrder)
{
    struct Case {
        const char* what;
        std::vector<uint32_t> stored;
        std::vector<uint32_t> ordered;
    } cases[] = {
        {"empty", {}, {}},
        {"in order", {0, 3, 6, 9}, {0, 3, 6, 9}},
        {"answers overtaking each other", {3, 0, 6, 12, 9}, {0, 3, 6, 9, 12}},
        {"frame 30 filed after 45", {0, 27, 33, 36, 39, 42, 45, 30, 48}, {0, 27, 30, 33, 36, 39, 42, 45, 48}},
        {"frame 3 filed after 63", {0, 6, 60, 63, 3, 66, 72}, {0, 3, 6, 60, 63, 66, 72}},
        {"repeated frame", {0, 3, 3, 6}, {0, 3, 3, 6}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Frames(EntriesInFrameOrder(Entries(c.stored))), c.ordered) << c.what;
    }
}

TEST(CaptureWindowTest, FrameOrderKeepsTheFilingOrderOfOneFrame)
{
    // Frame 3 is filed at positions 2 and 5. Both precede frame 6 in the result, and a sort that
    // was not stable could swap them.
    auto sorted = EntriesInFrameOrder(Entries({70, 72, 3, 0, 6, 3}));
    EXPECT_EQ(Frames(sorted), (std::vector<uint32_t>{0, 3, 3, 6, 70, 72}));
    EXPECT_EQ(sorted[1].result.actionType, 2) << "the first filed frame 3 stays first";
    EXPECT_EQ(sorted[2].result.actionType, 5);
}

}  // namespace
}  // namespace norvi
