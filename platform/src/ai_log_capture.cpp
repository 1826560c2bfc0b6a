/*
 * Collects log records in memory so that callers can count them or wait for them. The constructor
 * installs a sink that appends to a shared store and wakes waiters; the queries read the store
 * under its mutex. There is one global sink, so a newer capture takes over from an earlier one.
 */
#include "ai_log_capture.h"

#include <algorithm>

namespace norvi {

LogCapture::LogCapture() : store_(std::make_shared<Store>())
{
    // The sink holds the store rather than this object, because a log call that has already copied
    // the sink may still run it after the capture is destroyed.
    std::shared_ptr<Store> store = store_;
    SetLogSink([store](const LogRecord& record) {
        {
            std::lock_guard<std::mutex> lock(store->mutex);
            store->records.push_back(record);
        }
        store->added.notify_all();
    });
}

LogCapture::~LogCapture()
{
    // With no sink installed, log lines go to stderr again.
    SetLogSink(nullptr);
}

std::vector<LogRecord> LogCapture::Records() const
{
    std::lock_guard<std::mutex> lock(store_->mutex);
    return store_->records;
}

size_t LogCapture::Count(int level, const std::string& tag, const std::string& message) const
{
    std::lock_guard<std::mutex> lock(store_->mutex);
    return static_cast<size_t>(std::count_if(store_->records.begin(), store_->records.end(), [&](const LogRecord& r) {
        return r.level == level && r.tag == tag && r.message == message;
    }));
}

bool LogCapture::Contains(int level, const std::string& tag, const std::string& message) const
{
    return Count(level, tag, message) > 0;
}

size_t LogCapture::CountMessage(const std::string& message) const
{
    std::lock_guard<std::mutex> lock(store_->mutex);
    return static_cast<size_t>(std::count_if(store_->records.begin(), store_->records.end(),
                                             [&](const LogRecord& r) { return r.message == message; }));
}

bool LogCapture::WaitFor(int level, const std::string& tag, const std::string& message,
                         std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(store_->mutex);
    // The condition is tested before sleeping, so a record captured earlier succeeds at once;
    // false means the timeout passed without a match.
    return store_->added.wait_for(lock, timeout, [&] {
        return std::any_of(store_->records.begin(), store_->records.end(), [&](const LogRecord& r) {
            return r.level == level && r.tag == tag && r.message == message;
        });
    });
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(store_->mutex);
    store_->records.clear();
}

}  // namespace norvi
