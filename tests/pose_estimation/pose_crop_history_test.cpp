/*
 * Checks a bounded store that maps frame numbers to crops: recording, looking up, replacing,
 * forgetting and eviction. Each crop's left edge is derived from its frame number, so a lookup
 * that returns the wrong entry shows up in the value.
 */
#include <gtest/gtest.h>

#include "algos/pose_estimation/odx_pose_crop_history.h"

namespace norvi {
namespace {

PoseCrop CropAt(int32_t left)
{
    PoseCrop crop;
    crop.left = left;
    crop.width = 10;
    return crop;
}

TEST(PoseCropHistoryTest, KeepsTheCropOfEachFrame)
{
    PoseCropHistory history;
    history.Record(3, CropAt(30));
    history.Record(6, CropAt(60));
    PoseCrop crop;
    ASSERT_TRUE(history.Find(3, crop));
    EXPECT_EQ(crop.left, 30);
    ASSERT_TRUE(history.Find(6, crop));
    EXPECT_EQ(crop.left, 60);
    EXPECT_FALSE(history.Find(9, crop));

    // The same frame with a new value must replace the entry, not add a second one; the size of 1
    // at the end depends on it.
    history.Record(3, CropAt(33));
    ASSERT_TRUE(history.Find(3, crop));
    EXPECT_EQ(crop.left, 33) << "a frame sent again keeps its latest crop";
    history.Forget(6);
    EXPECT_FALSE(history.Find(6, crop));
    // Forgetting a frame that is already gone has no effect, so frame 3 remains.
    history.Forget(6);
    EXPECT_EQ(history.Size(), 1u);
}

// Frame numbers restart with every capture; the oldest crop recorded goes first, whatever
// its number.
TEST(PoseCropHistoryTest, BoundedToOneCaptureDroppingTheOldestRecorded)
{
    PoseCropHistory history;
    // Fills the history exactly, with 100 as the oldest entry.
    for (int32_t frame = 100; frame < 100 + static_cast<int32_t>(PoseCropHistory::kCapacity); ++frame) {
        history.Record(frame, CropAt(frame));
    }
    EXPECT_EQ(history.Size(), PoseCropHistory::kCapacity);
    // Two records beyond capacity push out 100 and 101. Eviction by smallest number would have
    // dropped 0 instead.
    history.Record(0, CropAt(0));
    history.Record(3, CropAt(3));
    EXPECT_EQ(history.Size(), PoseCropHistory::kCapacity);
    PoseCrop crop;
    EXPECT_FALSE(history.Find(100, crop));
    EXPECT_FALSE(history.Find(101, crop));
    EXPECT_TRUE(history.Find(102, crop));
    ASSERT_TRUE(history.Find(0, crop)) << "the newest crop stays, small number or not";
    EXPECT_EQ(crop.left, 0);
    EXPECT_TRUE(history.Find(3, crop));

    // Re-recording moves a frame to the back of the line.
    history.Record(102, CropAt(102));
    // Frame 102 was next to go; having been recorded again, it is spared and 103 is evicted.
    history.Record(7, CropAt(7));
    EXPECT_TRUE(history.Find(102, crop));
    EXPECT_FALSE(history.Find(103, crop));
}

}  // namespace
}  // namespace norvi
