// A bounded queue whose consumer blocks until an item arrives or the queue is stopped.
#ifndef ONDRIX_EVENT_BLOCKING_QUEUE_H
#define ONDRIX_EVENT_BLOCKING_QUEUE_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

namespace norvi {

template <typename T>
class BlockingQueue {
public:
    explicit BlockingQueue(uint32_t maxSize) : maxSize_(maxSize) {}

    // Appends the item; while the queue is full, waits (wait true) or refuses (wait false).
    // A stopped queue refuses every item.
    bool Push(const T& item, bool wait)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (queue_.size() >= maxSize_ && !stopped_) {
            if (!wait) {
                return false;
            }
            notFull_.wait(lock);
        }
        if (stopped_) {
            return false;
        }
        queue_.push_back(item);
        notEmpty_.notify_one();
        return true;
    }

    // Takes the front item; false once the queue is stopped.
    bool Pop(T& out)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (queue_.empty() && !stopped_) {
            notEmpty_.wait_for(lock, std::chrono::seconds(1));
        }
        if (queue_.empty()) {
            return false;
        }
        out = std::move(queue_.front());
        queue_.pop_front();
        if (stopped_) {
            return false;
        }
        notFull_.notify_one();
        return true;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        std::deque<T>().swap(queue_);
    }

    void Start()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = false;
    }

    // Stops the queue and wakes every waiting producer and consumer.
    void Stop()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
        notEmpty_.notify_all();
        notFull_.notify_all();
    }

    size_t Size()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.size();
    }

private:
    std::deque<T> queue_;
    std::mutex mutex_;
    std::condition_variable notEmpty_;
    std::condition_variable notFull_;
    uint32_t maxSize_;
    bool stopped_ = false;
};

}  // namespace norvi

#endif
