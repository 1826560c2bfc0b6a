// A log sink that records lines for later inspection (tests, tools).
#ifndef AI_HOST_AI_LOG_CAPTURE_H
#define AI_HOST_AI_LOG_CAPTURE_H

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ai_log.h"

namespace norvi {

// Installs itself as the log sink on construction and restores the default sink on
// destruction. Thread-safe: lines may arrive from any thread.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogRecord> Records() const;
    // Number of records with exactly this level, tag and message.
    size_t Count(int level, const std::string& tag, const std::string& message) const;
    bool Contains(int level, const std::string& tag, const std::string& message) const;
    // Number of records whose message equals the text, whatever the level and tag.
    size_t CountMessage(const std::string& message) const;
    // Waits until a matching record exists; false when the timeout passes first.
    bool WaitFor(int level, const std::string& tag, const std::string& message,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    void Clear();

private:
    // Shared with the installed sink, so that a line logged on another thread while the
    // capture goes away never touches freed memory.
    struct Store {
        std::mutex mutex;
        std::condition_variable added;
        std::vector<LogRecord> records;
    };
    std::shared_ptr<Store> store_;
};

}  // namespace norvi

#endif
