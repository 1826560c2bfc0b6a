/**
 * @file ai_log_capture.h
 * @brief A log sink that records lines for later inspection (tests, tools).
 */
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

/**
 * @brief Records every logged line while it lives.
 *
 * Installs itself as the log sink on construction and restores the default sink on
 * destruction. Thread-safe: lines may arrive from any thread.
 */
class LogCapture {
public:
    /// Installs the capture as the log sink.
    LogCapture();
    /// Restores the default sink.
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;             ///< Not copyable.
    LogCapture& operator=(const LogCapture&) = delete;  ///< Not copyable.

    /// Every line recorded so far, in logging order.
    std::vector<LogRecord> Records() const;
    /**
     * @brief Number of records with exactly this level, tag and message.
     * @param level   The level.
     * @param tag     The tag.
     * @param message The message text (LogRecord::message).
     */
    size_t Count(int level, const std::string& tag, const std::string& message) const;
    /**
     * @brief Whether a record with exactly this level, tag and message exists.
     * @param level   The level.
     * @param tag     The tag.
     * @param message The message text (LogRecord::message).
     */
    bool Contains(int level, const std::string& tag, const std::string& message) const;
    /**
     * @brief Number of records whose message equals the text, whatever the level and tag.
     * @param message The message text.
     */
    size_t CountMessage(const std::string& message) const;
    /**
     * @brief Waits until a matching record exists.
     * @param level   The level.
     * @param tag     The tag.
     * @param message The message text.
     * @param timeout How long to wait at most.
     * @return False when the timeout passes first.
     */
    bool WaitFor(int level, const std::string& tag, const std::string& message,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    /// Forgets the records so far.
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
