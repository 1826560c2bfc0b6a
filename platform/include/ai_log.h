/**
 * @file ai_log.h
 * @brief Host logging: one formatted line per call, filtered by a per-tag level.
 */
#ifndef AI_HOST_AI_LOG_H
#define AI_HOST_AI_LOG_H

#include <functional>
#include <string>

extern "C" {
/**
 * @brief Logs one line when its level reaches the tag's level.
 * @param level  0 debug, 1 info, 2 warning, 3 error.
 * @param tag    The name of the class or file that logs.
 * @param format printf format, followed by its arguments.
 */
void AI_Log_Print(int level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
/**
 * @brief Sets the lowest level logged for a tag.
 * @param tag   The tag.
 * @param level 0 to 3.
 */
void AI_Log_SetLevel(const char* tag, int level);
}

namespace norvi {

/// One logged line, as a sink receives it.
struct LogRecord {
    int level = 0;        ///< 0 debug, 1 info, 2 warning, 3 error.
    std::string tag;      ///< The tag it was logged under.
    std::string line;     ///< The whole formatted line.
    std::string message;  ///< The text after the "[CV]::" marker (the whole line when absent).
};

/// Receives every line that passes the level filter, on the thread that logged it.
using LogSink = std::function<void(const LogRecord&)>;

/**
 * @brief Replaces the sink that receives every line that passes the level filter.
 * @param sink The new sink; an empty one restores the default sink, which writes to stderr.
 */
void SetLogSink(LogSink sink);

/**
 * @brief Sets the level of the tags that AI_Log_SetLevel never named (1 unless changed).
 * @param level 0 to 3.
 */
void SetDefaultLogLevel(int level);
/**
 * @brief The level that applies to a tag.
 * @param tag The tag.
 * @return Its own level, or the default level.
 */
int GetLogLevel(const std::string& tag);
/// Forgets every per-tag level and restores the default level 1.
void ResetLogLevels();

}  // namespace norvi

#endif
