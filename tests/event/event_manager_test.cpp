/*
 * Exercises the event bus and its blocking queue with real threads. A test registers listeners by
 * event type and posts events carrying a sequence number; the manager's worker then calls the
 * listeners, which append strings to a log owned by the fixture. That log is shared between
 * threads, so it is read and written under the fixture's mutex, and a condition variable tells the
 * test when enough calls have arrived. Each manager test that expects delivery calls Init first,
 * then registers, then posts. A gate listener can hold the worker inside a call, which makes the
 * shutdown order observable.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "event/odx_event_manager.h"
#include "support/ondrix_test_env.h"

namespace norvi {
namespace {

constexpr const char* kTag = "OdxEventManager";

// Records "<name>:<EventType>:<seq>" and the thread each call ran on.
class RecordingEventListener : public IOdxEventListener {
public:
    // The log, mutex and condition variable are borrowed, not owned: they must outlive every call
    // the worker can still make to this listener.
    RecordingEventListener(std::string name, std::vector<std::string>* log, std::mutex* mutex,
                           std::condition_variable* changed)
        : name_(std::move(name)), log_(log), mutex_(mutex), changed_(changed)
    {
    }

    void HandleEvent(std::shared_ptr<OdxEventContext> context) override
    {
        std::lock_guard<std::mutex> lock(*mutex_);
        log_->push_back(name_ + ":" + context->GetPara("EventType") + ":" + context->GetPara("seq"));
        // Written under the same lock as the log entry, so a test that has waited for that entry
        // through WaitForCalls can read the id without locking.
        threadId = std::this_thread::get_id();
        changed_->notify_all();
    }

    std::thread::id threadId;

private:
    std::string name_;
    std::vector<std::string>* log_;
    std::mutex* mutex_;
    std::condition_variable* changed_;
};

// Blocks inside HandleEvent until released, to hold the worker busy.
class GateListener : public IOdxEventListener {
public:
    void HandleEvent(std::shared_ptr<OdxEventContext>) override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        // Waiting gives up the mutex, so WaitEntered, Release and Finished can run while the
        // worker is held here. released_ is never reset, so a Release that comes before the call
        // lets it pass straight through.
        changed_.wait(lock, [this] { return released_; });
        finished_ = true;
    }
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The time limit turns an event that never arrives into a failed assertion instead of a
        // hanging test.
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool Finished()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return finished_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
    bool finished_ = false;
};

class EventManagerTest : public testing::OndrixTest {
protected:
    void TearDown() override
    {
        // Stops the worker while the log and its mutex still exist. Members are destroyed in
        // reverse order, so calls_, changed_ and mutex_ would go before manager_, and a late call
        // would write into destroyed objects.
        manager_.DeInit();
        testing::OndrixTest::TearDown();
    }

    std::shared_ptr<RecordingEventListener> Listener(const std::string& name)
    {
        return std::make_shared<RecordingEventListener>(name, &calls_, &mutex_, &changed_);
    }

    int Post(const std::string& type, int seq)
    {
        // Only "seq" is set here; the "EventType" that the recording listener reads back is not
        // part of this payload but comes from the type handed to PostEvent.
        AIContext payload;
        payload.AddPara("seq", std::to_string(seq));
        return manager_.PostEvent(type, payload);
    }

    bool WaitForCalls(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waits for at least count calls; the exact comparison is left to the test, which also
        // notices surplus calls that have been logged by then.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
    }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Returns a copy taken under the lock, because the worker may still be appending while the
        // test compares.
        return calls_;
    }

    OdxEventManager manager_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
};

TEST_F(EventManagerTest, DeliversInRegistrationAndPostingOrderOnTheWorker)
{
    ASSERT_EQ(manager_.Init(), 0);
    auto first = Listener("first");
    auto second = Listener("second");
    auto other = Listener("other");
    ASSERT_EQ(manager_.RegisterEventListener("ODProcessDone", first), 0);
    ASSERT_EQ(manager_.RegisterEventListener("ODProcessDone", second), 0);
    ASSERT_EQ(manager_.RegisterEventListener("PEProcessDone", other), 0);
    ASSERT_EQ(Post("ODProcessDone", 1), 0);
    // Posting a type without listeners still succeeds and adds no call: the five awaited are two
    // listeners times two ODProcessDone events, plus one PEProcessDone.
    ASSERT_EQ(Post("Nobody", 2), 0);
    ASSERT_EQ(Post("PEProcessDone", 3), 0);
    ASSERT_EQ(Post("ODProcessDone", 4), 0);
    ASSERT_TRUE(WaitForCalls(5));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first:ODProcessDone:1", "second:ODProcessDone:1",
                                                 "other:PEProcessDone:3", "first:ODProcessDone:4",
                                                 "second:ODProcessDone:4"}));
    EXPECT_NE(first->threadId, std::this_thread::get_id());
    EXPECT_EQ(first->threadId, other->threadId) << "one worker per bus";
}

TEST_F(EventManagerTest, SameListenerTwiceIsCalledTwice)
{
    ASSERT_EQ(manager_.Init(), 0);
    auto listener = Listener("l");
    manager_.RegisterEventListener("E", listener);
    manager_.RegisterEventListener("E", listener);
    Post("E", 1);
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"l:E:1", "l:E:1"}));
}

TEST_F(EventManagerTest, RefusesWhenNotInited)
{
    EXPECT_EQ(Post("E", 1), -1);
    EXPECT_EQ(manager_.RegisterEventListener("E", Listener("l")), -1);
    // One message from the refused post and one from the refused registration.
    EXPECT_EQ(log_->Count(3, kTag, "OdxEventManager is not inited."), 2u);
    ASSERT_EQ(manager_.Init(), 0);
    ASSERT_EQ(manager_.DeInit(), 0);
    // Without clearing, the messages from before Init would satisfy the last check.
    log_->Clear();
    EXPECT_EQ(Post("E", 1), -1);
    EXPECT_TRUE(log_->Contains(3, kTag, "OdxEventManager is not inited."));
}

TEST_F(EventManagerTest, RefusesEmptyNamesListenersAndEvents)
{
    ASSERT_EQ(manager_.Init(), 0);
    EXPECT_EQ(manager_.RegisterEventListener("", Listener("l")), -1);
    EXPECT_TRUE(log_->Contains(3, kTag, "Event type is empty or listener is nullptr, event type is ."));
    EXPECT_EQ(manager_.RegisterEventListener("E", nullptr), -1);
    EXPECT_TRUE(log_->Contains(3, kTag, "Event type is empty or listener is nullptr, event type is E."));
    EXPECT_EQ(manager_.NotifyEvent(nullptr), -1);
    EXPECT_TRUE(log_->Contains(3, kTag, "event is nullptr."));
}

TEST_F(EventManagerTest, EventsWithoutContextAreSkipped)
{
    ASSERT_EQ(manager_.Init(), 0);
    manager_.RegisterEventListener("E", Listener("l"));
    EXPECT_EQ(manager_.NotifyEvent(std::make_shared<OdxEvent>()), 0);
    // Serves as a marker: events are handled in posting order, so once this call is logged the
    // event without a context has already been passed over.
    Post("E", 2);
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"l:E:2"}));
}

TEST_F(EventManagerTest, InitTwiceStartsOneWorker)
{
    ASSERT_EQ(manager_.Init(), 0);
    ASSERT_EQ(manager_.Init(), 0);
    auto listener = Listener("l");
    manager_.RegisterEventListener("E", listener);
    Post("E", 1);
    Post("E", 2);
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"l:E:1", "l:E:2"}));
}

TEST_F(EventManagerTest, DeInitWaitsForTheCallInProgressAndDropsQueuedEvents)
{
    ASSERT_EQ(manager_.Init(), 0);
    auto gate = std::make_shared<GateListener>();
    auto listener = Listener("l");
    manager_.RegisterEventListener("Gate", gate);
    manager_.RegisterEventListener("E", listener);
    Post("Gate", 0);
    // The worker must be inside the gate before the next posts, so that both E events stay queued
    // behind it.
    ASSERT_TRUE(gate->WaitEntered());
    Post("E", 1);
    Post("E", 2);

    std::atomic<bool> deInitReturned{false};
    // DeInit blocks until the gate opens, so it needs a thread of its own; called on the test
    // thread it would never let Release be reached.
    std::thread stopper([&] {
        manager_.DeInit();
        deInitReturned = true;
    });
    // DeInit stops and empties the queue before joining; the worker is held in the gate,
    // so an empty queue means DeInit has got that far.
    ASSERT_TRUE(testing::WaitUntil([&] { return manager_.PendingEventCount() == 0; }));
    EXPECT_FALSE(deInitReturned) << "DeInit must wait for the listener call in progress";
    gate->Release();
    stopper.join();
    EXPECT_TRUE(gate->Finished());
    EXPECT_TRUE(Calls().empty()) << "queued events are never delivered";
}

TEST_F(EventManagerTest, ReInitStartsWithoutListeners)
{
    ASSERT_EQ(manager_.Init(), 0);
    manager_.RegisterEventListener("E", Listener("old"));
    manager_.DeInit();
    ASSERT_EQ(manager_.Init(), 0);
    manager_.RegisterEventListener("E", Listener("new"));
    // Had the old listener survived, it would be called for this event too and "old:E:1" would
    // stand first in the log.
    Post("E", 1);
    ASSERT_TRUE(WaitForCalls(1));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"new:E:1"}));
}

// Registration while the worker delivers (two services of one client) must be safe.
TEST_F(EventManagerTest, RegisteringWhileDeliveringIsSafe)
{
    ASSERT_EQ(manager_.Init(), 0);
    auto listener = Listener("l");
    manager_.RegisterEventListener("E", listener);
    std::thread poster([&] {
        for (int i = 0; i < 300; ++i) {
            Post("E", i);
        }
    });
    for (int i = 0; i < 300; ++i) {
        // The types F0 to F299 are never posted, so these listeners add nothing to the log and
        // only the registrations compete with delivery.
        manager_.RegisterEventListener("F" + std::to_string(i), Listener("x"));
    }
    poster.join();
    ASSERT_TRUE(WaitForCalls(300));
    auto calls = Calls();
    for (int i = 0; i < 300; ++i) {
        // A single thread posts, so call i must carry sequence number i.
        EXPECT_EQ(calls[static_cast<size_t>(i)], "l:E:" + std::to_string(i));
    }
}

TEST(BlockingQueueTest, PushWithoutWaitFailsWhenFullAndStopReleasesWaiters)
{
    BlockingQueue<int> queue(2);
    EXPECT_TRUE(queue.Push(1, false));
    EXPECT_TRUE(queue.Push(2, false));
    EXPECT_FALSE(queue.Push(3, false));
    // Starts as true so that only a false result from the blocked Push can clear it.
    std::atomic<bool> pushed{true};
    std::thread producer([&] { pushed = queue.Push(4, true); });
    // May run before or after the producer starts to wait; the queue stays full with 1 and 2, so
    // Push returns false either way.
    queue.Stop();
    producer.join();
    EXPECT_FALSE(pushed);
    int out = 0;
    EXPECT_FALSE(queue.Pop(out)) << "a stopped queue hands nothing out";
    queue.Clear();
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(BlockingQueueTest, PopBlocksUntilAnItemArrives)
{
    BlockingQueue<int> queue(4);
    int out = 0;
    std::thread consumer([&] { EXPECT_TRUE(queue.Pop(out)); });
    queue.Push(7, true);
    // Joining before the read makes the consumer's write to out visible here, whether Pop had to
    // wait or found the 7 already queued.
    consumer.join();
    EXPECT_EQ(out, 7);
}

}  // namespace
}  // namespace norvi
