// Host logging: one formatted line per call, filtered by a per-tag level.
#ifndef AI_HOST_AI_LOG_H
#define AI_HOST_AI_LOG_H

#include <functional>
#include <string>

extern "C" {
// Levels: 0 debug, 1 info, 2 warning, 3 error.
void AI_Log_Print(int level, const char* tag, const char* format, ...) __attribute__((format(printf, 3, 4)));
void AI_Log_SetLevel(const char* tag, int level);
}

namespace norvi {

struct LogRecord {
    int level = 0;
    std::string tag;
    std::string line;     // the whole formatted line
    std::string message;  // the text after the "[CV]::" marker (the whole line when absent)
};

using LogSink = std::function<void(const LogRecord&)>;

// Replaces the sink that receives every line that passes the level filter.
// An empty sink restores the default one, which writes to stderr.
void SetLogSink(LogSink sink);

// Level used for tags that AI_Log_SetLevel never named (1 unless changed).
void SetDefaultLogLevel(int level);
int GetLogLevel(const std::string& tag);
// Forgets every per-tag level and restores the default level 1.
void ResetLogLevels();

}  // namespace norvi

#endif
