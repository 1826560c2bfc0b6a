/*
 * Filters, formats and forwards log lines. AI_Log_Print compares the level with the tag's
 * threshold, builds a record holding the full line and the message part, and passes it to the
 * installed sink, or to stderr when there is none. Thresholds and the sink share one mutex, which
 * is not held while formatting or writing.
 */
#include "ai_log.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace norvi {
namespace {

constexpr const char* kMessageMarker = "[CV]::";

struct LogState {
    std::mutex mutex;
    std::map<std::string, int> levels;
    int defaultLevel = 1;
    LogSink sink;
};

LogState& State()
{
    static LogState* state = new LogState();  // never destroyed: logging works during exit
    return *state;
}

void WriteToStderr(const LogRecord& record)
{
    static const char* const kLevelNames[] = {"D", "I", "W", "E"};
    // Levels 0 to 3 index the letters; anything else prints as "?" instead of reading past the
    // array.
    const char* name = (record.level >= 0 && record.level <= 3) ? kLevelNames[record.level] : "?";
    std::fprintf(stderr, "%s/%s: %s\n", name, record.tag.c_str(), record.line.c_str());
}

std::string FormatLine(const char* format, va_list args)
{
    va_list copy;
    // The first vsnprintf uses up the list it is given, so it gets a copy and args stays usable
    // for a second pass.
    va_copy(copy, args);
    char small[512];
    int needed = std::vsnprintf(small, sizeof(small), format, copy);
    va_end(copy);
    if (needed < 0) {
        return std::string();
    }
    // The count excludes the terminator: 511 characters fit in the small buffer, while 512 need a
    // second pass into 513 bytes.
    if (static_cast<size_t>(needed) < sizeof(small)) {
        return std::string(small, static_cast<size_t>(needed));
    }
    std::vector<char> large(static_cast<size_t>(needed) + 1);
    std::vsnprintf(large.data(), large.size(), format, args);
    return std::string(large.data(), static_cast<size_t>(needed));
}

// Keeps what follows the first marker, so "abc [CV]::done" gives "done"; a line without the marker
// is returned whole.
std::string MessageOf(const std::string& line)
{
    size_t pos = line.find(kMessageMarker);
    return pos == std::string::npos ? line : line.substr(pos + std::char_traits<char>::length(kMessageMarker));
}

}  // namespace

void SetLogSink(LogSink sink)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().sink = std::move(sink);
}

void SetDefaultLogLevel(int level)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().defaultLevel = level;
}

int GetLogLevel(const std::string& tag)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    auto it = State().levels.find(tag);
    // A level set for the tag wins over the default.
    return it == State().levels.end() ? State().defaultLevel : it->second;
}

void ResetLogLevels()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().levels.clear();
    State().defaultLevel = 1;
}

}  // namespace norvi

extern "C" void AI_Log_SetLevel(const char* tag, int level)
{
    if (tag == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(norvi::State().mutex);
    norvi::State().levels[tag] = level;
}

extern "C" void AI_Log_Print(int level, const char* tag, const char* format, ...)
{
    const std::string tagText = tag == nullptr ? std::string() : std::string(tag);
    // Tested before formatting, so suppressed lines cost no formatting; with the default of 1,
    // level 0 is dropped.
    if (format == nullptr || level < norvi::GetLogLevel(tagText)) {
        return;
    }
    va_list args;
    va_start(args, format);
    norvi::LogRecord record;
    record.level = level;
    record.tag = tagText;
    record.line = norvi::FormatLine(format, args);
    va_end(args);
    record.message = norvi::MessageOf(record.line);

    // The sink is copied and run unlocked, so it may log or change log settings without
    // deadlocking on this mutex.
    norvi::LogSink sink;
    {
        std::lock_guard<std::mutex> lock(norvi::State().mutex);
        sink = norvi::State().sink;
    }
    if (sink) {
        sink(record);
    } else {
        norvi::WriteToStderr(record);
    }
}
