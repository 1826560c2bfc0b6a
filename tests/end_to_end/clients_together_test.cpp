#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "capture_host.h"
#include "common/odx_common_proxy_mgr.h"
#include "ondrix_constants.h"
#include "support/fake_node.h"

namespace norvi {
namespace {

using testing::Capture;
using testing::HostDelivery;
using testing::HostListener;

constexpr const char* kSharpnessTag = "OdxSharpnessEstimationGlobal";
constexpr const char* kNoFrameMessage = "Image buf is null.";

// Counts arrivals at a step, for threads to wait on: the test's threads wait for its one
// arrival (a gate it opens), the test for theirs.
class Arrivals {
public:
    void Arrive()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
        changed_.notify_all();
    }
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return count_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t count_ = 0;
};

// Several clients in one process, each with a service of its own on a host thread of its
// own, set up at the same moment. Every node a service makes works for that service's
// client: its frames, its bus, its captures.
class ClientsTogetherTest : public testing::CaptureHostTest {
protected:
    struct Client {
        std::string id;
        std::shared_ptr<IAINNNode> service;
        std::shared_ptr<HostListener> host = std::make_shared<HostListener>();
        Capture capture;
        std::vector<int32_t> slots;  // what its capture is to deliver
    };

    void TearDown() override
    {
        clients_.clear();  // each service removes its client
        CaptureHostTest::TearDown();
    }

    // Clients alternate between the full capture and the one ended at forty, each with a
    // tag of its own, so that a capture rated on another client's frames shows.
    void MakeClients(size_t count)
    {
        for (size_t i = 0; i < count; ++i) {
            auto client = std::make_unique<Client>();
            client->id = "together-" + std::to_string(i);
            client->service = AINNNodeFactory::GetInstance()->CreateNNNode("OndrixService");
            ASSERT_NE(client->service, nullptr);
            ASSERT_EQ(client->service->Init(AIConfig::default_instance(), {}), 0);
            ASSERT_EQ(client->service->SetListener(client->host), 0);
            const bool full = i % 2 == 0;
            client->capture = full ? testing::FullPeopleCapture() : testing::PeopleCaptureEndedAtForty();
            client->capture.tag = static_cast<uint8_t>(10 + i);
            client->slots = full ? testing::kFullPeopleCaptureSlots : testing::kPeopleCaptureEndedAtFortySlots;
            clients_.push_back(std::move(client));
        }
    }

    static void FeedRest(Client& client)
    {
        for (uint32_t frame = 1; frame <= client.capture.lastFrame; ++frame) {
            ASSERT_EQ(FeedFrameTo(*client.service, client.id.c_str(), client.capture, frame), 0)
                << client.id << " frame " << frame;
        }
    }

    // Every client got exactly one result, rated on its own frames, and no frame was
    // looked for in another client's pool.
    void ExpectEachRatedOnItsOwnFrames()
    {
        for (auto& client : clients_) {
            ASSERT_TRUE(client->host->WaitForDeliveries(1)) << client->id;
        }
        for (auto& client : clients_) {
            const std::vector<HostDelivery> deliveries = client->host->Deliveries();
            ASSERT_EQ(deliveries.size(), 1u) << client->id;
            testing::ExpectBestMoment(deliveries[0], client->slots, 3, 6);
        }
        EXPECT_EQ(log_->Count(3, kSharpnessTag, kNoFrameMessage), 0u);
    }

    std::vector<std::unique_ptr<Client>> clients_;
};

// Eight host threads, released at one moment, each set up its service with its first
// frame and then feed their captures side by side.
TEST_F(ClientsTogetherTest, EightClientsStartedAtOnceEachRateTheirOwnCapture)
{
    constexpr size_t kClients = 8;
    MakeClients(kClients);
    Arrivals start;
    Arrivals firstFramesTaken;
    Arrivals setUp;
    std::vector<std::thread> hosts;
    std::vector<int32_t> firstResults(kClients, -1);
    for (size_t i = 0; i < kClients; ++i) {
        hosts.emplace_back([&, i] {
            Client& client = *clients_[i];
            if (start.WaitFor(1)) {
                firstResults[i] = FeedFrameTo(*client.service, client.id.c_str(), client.capture, 0);
            }
            setUp.Arrive();
            if (firstFramesTaken.WaitFor(1)) {
                FeedRest(client);
            }
        });
    }
    start.Arrive();
    const bool allSetUp = setUp.WaitFor(kClients);
    firstFramesTaken.Arrive();
    for (auto& host : hosts) {
        host.join();
    }
    ASSERT_TRUE(allSetUp);
    for (size_t i = 0; i < kClients; ++i) {
        EXPECT_EQ(firstResults[i], 0) << clients_[i]->id;
    }
    ExpectEachRatedOnItsOwnFrames();
}

// The moment that crosses clients, made certain: a second client registers while the
// first one's service is making its nodes. The first client's nodes still work for it.
TEST_F(ClientsTogetherTest, AnotherClientRegisteringDuringSetUpTakesNoNodeOfThisOne)
{
    MakeClients(2);
    Client& first = *clients_[0];
    Client& second = *clients_[1];
    std::atomic<bool> firstCall{true};
    std::atomic<bool> firstWaiting{false};
    std::atomic<bool> secondRegistered{false};
    testing::ScopedCreatorHook hook(ODX_OBJECT_DETECTION_ALGO, [&] {
        if (!firstCall.exchange(false)) {
            return;
        }
        firstWaiting = true;
        secondRegistered =
            testing::WaitUntil([&] { return OdxCommonProxyMgr::GetInstance().GetCommonProxy(second.id) != nullptr; },
                               std::chrono::seconds(30));
    });
    objects_->Script().HoldAnswers();
    int32_t firstResult = -1;
    std::thread firstHost([&] { firstResult = FeedFrameTo(*first.service, first.id.c_str(), first.capture, 0); });
    const bool waiting = testing::WaitUntil([&] { return firstWaiting.load(); }, std::chrono::seconds(30));
    const int32_t secondResult = FeedFrameTo(*second.service, second.id.c_str(), second.capture, 0);
    firstHost.join();
    objects_->Script().ReleaseAnswers();
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(secondRegistered);
    ASSERT_EQ(firstResult, 0);
    ASSERT_EQ(secondResult, 0);

    std::thread otherHost([&] { FeedRest(second); });
    FeedRest(first);
    otherHost.join();
    ExpectEachRatedOnItsOwnFrames();
}

}  // namespace
}  // namespace norvi
