// Eight host threads feeding one client at once: the capture's frames in turn, and cover
// images in between, so that calls into the service overlap. The service serialises
// them; the capture is rated on all its frames and every cover image gets its report.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "capture_host.h"

namespace norvi {
namespace {

using testing::Capture;
using testing::HostDelivery;

constexpr uint32_t kHostThreads = 8;

class ConcurrentHostTest : public testing::CaptureHostTest {};

TEST_F(ConcurrentHostTest, EightThreadsOnOneClient)
{
    const Capture capture = testing::FullPeopleCapture();
    Capture cover = capture;
    cover.isCoverImage = true;
    std::mutex turnMutex;
    std::condition_variable turnChanged;
    uint32_t nextFrame = 0;
    std::atomic<uint32_t> refusedFrames{0};
    std::atomic<uint32_t> refusedCovers{0};
    auto feeder = [&](uint32_t thread) {
        for (uint32_t frame = thread; frame <= capture.lastFrame; frame += kHostThreads) {
            {
                std::unique_lock<std::mutex> lock(turnMutex);
                turnChanged.wait(lock, [&] { return nextFrame == frame; });
            }
            // The capture's frames keep their order; whichever thread feeds the next one
            // starts while this one is still inside Process with its cover image.
            if (FeedFrame(capture, frame) != 0) {
                ++refusedFrames;
            }
            {
                std::lock_guard<std::mutex> lock(turnMutex);
                ++nextFrame;
            }
            turnChanged.notify_all();
            if (FeedFrame(cover, frame) != 0) {
                ++refusedCovers;
            }
        }
    };
    std::vector<std::thread> threads;
    for (uint32_t thread = 0; thread < kHostThreads; ++thread) {
        threads.emplace_back(feeder, thread);
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(refusedFrames.load(), 0u);
    EXPECT_EQ(refusedCovers.load(), 0u);

    const size_t frames = capture.lastFrame + 1;
    ASSERT_TRUE(host_->WaitForDeliveries(frames + 1)) << "one report per cover image and the capture's result";
    ASSERT_TRUE(Quiesce());
    const std::vector<HostDelivery> deliveries = host_->Deliveries();
    size_t coverReports = 0;
    size_t results = 0;
    for (const HostDelivery& delivery : deliveries) {
        if (!delivery.context.GetPara("BestMomentScene").empty()) {
            EXPECT_EQ(delivery.context.GetPara("BestMomentScene"), "0") << "the cover images show a person";
            ++coverReports;
        } else {
            testing::ExpectBestMoment(delivery, testing::kFullPeopleCaptureSlots, 3, 6);
            ++results;
        }
    }
    EXPECT_EQ(coverReports, frames);
    EXPECT_EQ(results, 1u);
}

}  // namespace
}  // namespace norvi
