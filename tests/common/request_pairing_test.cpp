#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "algos/common/odx_frame_number_queue.h"

namespace norvi {
namespace {

// Answers are paired with requests by the output buffer each request went out with, in
// whatever order they come: the requests passed over stay outstanding.
TEST(RequestPairingTest, AnswerTakesItsOwnRequestAndKeepsThoseNotYetAnswered)
{
    int buffers[4];
    int unknown = 0;
    struct Case {
        const char* name;
        const void* answered;        // buffer the answer came in
        bool paired;                 // an outstanding request takes it
        uint32_t expected;           // frame paired with it
        std::vector<uint32_t> left;  // still outstanding afterwards
    } cases[] = {
        {"answer to the oldest", &buffers[0], true, 0, {3, 6, 9}},
        {"two requests overtaken", &buffers[2], true, 6, {0, 3, 9}},
        {"answer to the newest", &buffers[3], true, 9, {0, 3, 6}},
        {"unknown buffer: a request given up, pairs with none", &unknown, false, 0, {0, 3, 6, 9}},
        {"no buffer: by order", nullptr, true, 0, {3, 6, 9}},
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
        ASSERT_EQ(queue.PopAnswered(c.answered, taken, lost), c.paired);
        if (c.paired) {
            EXPECT_EQ(taken.frameNumber, c.expected);
        }
        EXPECT_TRUE(lost.empty());
        EXPECT_EQ(queue.FrameNumbers(), c.left);
    }
}

// Answers in reverse request order: each finds its own request.
TEST(RequestPairingTest, EveryAnswerInReverseOrderFindsItsRequest)
{
    int buffers[5];
    OdxFrameNumberQueue queue;
    for (uint32_t i = 0; i < 5; ++i) {
        OdxPendingRequest request;
        request.frameNumber = i * 3;
        request.answerBuffer = &buffers[i];
        (void)queue.Push(request);
    }
    for (uint32_t i = 5; i-- > 0;) {
        OdxPendingRequest taken;
        std::vector<OdxPendingRequest> lost;
        ASSERT_TRUE(queue.PopAnswered(&buffers[i], taken, lost));
        EXPECT_EQ(taken.frameNumber, i * 3);
        EXPECT_TRUE(lost.empty());
    }
    EXPECT_EQ(queue.Size(), 0u);
}

// Requests of a capture that is done with are given up at the next answer; an answer to
// such a request still finds it while it is outstanding.
TEST(RequestPairingTest, RequestsOfACaptureGivenUpAreDropped)
{
    int buffers[4];
    const OdxCaptureId captures[4] = {1, 1, 2, 2};
    OdxFrameNumberQueue queue;
    for (uint32_t i = 0; i < 4; ++i) {
        OdxPendingRequest request;
        request.frameNumber = i * 3;
        request.capture = captures[i];
        request.answerBuffer = &buffers[i];
        (void)queue.Push(request);
    }
    auto firstDone = [](const OdxPendingRequest& r) { return r.capture == 1; };
    OdxPendingRequest taken;
    std::vector<OdxPendingRequest> lost;
    ASSERT_TRUE(queue.PopAnswered(&buffers[1], taken, lost, firstDone));
    EXPECT_EQ(taken.frameNumber, 3u) << "its own request, although its capture is done with";
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].frameNumber, 0u);
    EXPECT_EQ(queue.FrameNumbers(), (std::vector<uint32_t>{6, 9}));
}

// A service that keeps every buffer and answers nothing: the queue keeps the newest
// requests up to its bound.
TEST(RequestPairingTest, OutstandingRequestsAreBounded)
{
    OdxFrameNumberQueue queue;
    const uint32_t sent = static_cast<uint32_t>(OdxFrameNumberQueue::kMostOutstanding) + 5;
    for (uint32_t i = 0; i < sent; ++i) {
        (void)queue.Push(i);
    }
    const std::vector<uint32_t> left = queue.FrameNumbers();
    ASSERT_EQ(left.size(), OdxFrameNumberQueue::kMostOutstanding);
    EXPECT_EQ(left.front(), 5u);
    EXPECT_EQ(left.back(), sent - 1);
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
