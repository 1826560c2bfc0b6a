#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "algos/common/odx_frame_number_queue.h"

namespace norvi {
namespace {

// Answers are paired with requests by the output buffer each request went out with.
TEST(RequestPairingTest, AnswerTakesItsOwnRequestAndDropsThoseSkipped)
{
    int buffers[4];
    int unknown = 0;
    struct Case {
        const char* name;
        const void* answered;        // buffer the answer came in
        uint32_t expected;           // frame paired with it
        std::vector<uint32_t> lost;  // requests dropped before it
        std::vector<uint32_t> left;  // still outstanding afterwards
    } cases[] = {
        {"answer to the oldest", &buffers[0], 0, {}, {3, 6, 9}},
        {"two requests passed over", &buffers[2], 6, {0, 3}, {9}},
        {"unknown buffer: by order", &unknown, 0, {}, {3, 6, 9}},
        {"no buffer: by order", nullptr, 0, {}, {3, 6, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OdxFrameNumberQueue queue;
        for (uint32_t i = 0; i < 4; ++i) {
            OdxPendingRequest request;
            request.frameNumber = i * 3;
            request.answerBuffer = &buffers[i];
            (void)queue.Push(request);
        }
        OdxPendingRequest taken;
        std::vector<OdxPendingRequest> lost;
        ASSERT_TRUE(queue.PopAnswered(c.answered, taken, lost));
        EXPECT_EQ(taken.frameNumber, c.expected);
        std::vector<uint32_t> lostFrames;
        for (const auto& r : lost) {
            lostFrames.push_back(r.frameNumber);
        }
        EXPECT_EQ(lostFrames, c.lost);
        EXPECT_EQ(queue.FrameNumbers(), c.left);
    }
}

// A request never answered whose buffer the service let go of: the next request's buffer
// may take the same address, and its answer is still its own.
TEST(RequestPairingTest, ReleasedBufferAtTheSameAddressIsNotTheAnsweredOne)
{
    int address = 0;
    auto released = std::make_shared<int>(0);
    auto live = std::make_shared<int>(0);
    OdxFrameNumberQueue queue;
    OdxPendingRequest silent;
    silent.frameNumber = 72;
    silent.answerBuffer = &address;
    silent.answerKeeper = released;
    silent.answerKept = true;
    (void)queue.Push(silent);
    OdxPendingRequest next;
    next.frameNumber = 0;
    next.answerBuffer = &address;
    next.answerKeeper = live;
    next.answerKept = true;
    (void)queue.Push(next);
    released.reset();

    OdxPendingRequest taken;
    std::vector<OdxPendingRequest> lost;
    ASSERT_TRUE(queue.PopAnswered(&address, taken, lost));
    EXPECT_EQ(taken.frameNumber, 0u);
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].frameNumber, 72u);
    EXPECT_TRUE(queue.FrameNumbers().empty());
}

TEST(RequestPairingTest, NothingOutstanding)
{
    OdxFrameNumberQueue queue;
    OdxPendingRequest taken;
    std::vector<OdxPendingRequest> lost;
    EXPECT_FALSE(queue.PopAnswered(nullptr, taken, lost));
    EXPECT_TRUE(lost.empty());
}

}  // namespace
}  // namespace norvi
