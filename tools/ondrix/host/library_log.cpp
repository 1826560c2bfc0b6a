#include "ondrix/host/library_log.h"

#include <cstdio>

#include "ai_parameter.h"
#include "ondrix/common/plural.h"

namespace ondrix_cli {
namespace {

constexpr int kWarning = 2;
constexpr int kDefaultLibraryLevel = 1;

void Echo(const norvi::LogRecord& record)
{
    static const char* const kLevelNames[] = {"D", "I", "W", "E"};
    const char* name = (record.level >= 0 && record.level <= 3) ? kLevelNames[record.level] : "?";
    std::fprintf(stderr, "%s/%s: %s\n", name, record.tag.c_str(), record.line.c_str());
}

}  // namespace

LibraryLog::LibraryLog(int echoLevel) : state_(std::make_shared<State>())
{
    state_->echoLevel = echoLevel;
}

LibraryLog::~LibraryLog()
{
    Uninstall();
}

void LibraryLog::Install()
{
    // The library takes its levels from the system parameter when a client is set up.
    const int level = state_->echoLevel >= 0 ? state_->echoLevel : kDefaultLibraryLevel;
    norvi::SetParameter("vendor.engine.cie.log.level", std::to_string(level));
    norvi::SetDefaultLogLevel(level);
    std::shared_ptr<State> state = state_;
    norvi::SetLogSink([state](const norvi::LogRecord& record) {
        std::lock_guard<std::mutex> lock(state->mutex);
        bool repeated = false;
        if (record.level >= kWarning) {
            const auto key = std::make_pair(record.tag, record.message);
            auto it = state->problems.find(key);
            repeated = it != state->problems.end();
            if (repeated) {
                ++it->second.second;
            } else {
                state->problems[key] = {record.level, 1};
                state->order.push_back(key);
            }
        }
        if (state->echoLevel >= 0 && record.level >= state->echoLevel && !repeated) {
            Echo(record);
        }
    });
    installed_ = true;
}

void LibraryLog::Uninstall()
{
    if (!installed_) {
        return;
    }
    // Lines logged after the run (the library's teardown at exit) follow the chosen echo
    // level rather than the platform's default sink.
    const int echoLevel = state_->echoLevel;
    norvi::SetLogSink([echoLevel](const norvi::LogRecord& record) {
        if (echoLevel >= 0 && record.level >= echoLevel) {
            Echo(record);
        }
    });
    installed_ = false;
}

std::vector<std::string> LibraryLog::Notes(bool detailed) const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<std::string> notes;
    if (!detailed) {
        size_t warnings = 0;
        size_t errors = 0;
        for (const auto& entry : state_->problems) {
            (entry.second.first >= 3 ? errors : warnings) += entry.second.second;
        }
        if (warnings + errors > 0) {
            notes.push_back("the library logged " + Plural(warnings, "warning") + " and " + Plural(errors, "error") +
                            " (" + Plural(state_->order.size(), "distinct line") + "; -v shows them)");
        }
        return notes;
    }
    for (const auto& key : state_->order) {
        const auto& entry = state_->problems.at(key);
        const std::string verb = entry.first >= 3 ? "reported an error" : "warned";
        const std::string times = entry.second == 1 ? "once" : std::to_string(entry.second) + " times";
        notes.push_back("the library " + verb + " " + times + ": " + key.first + ": " + key.second);
    }
    return notes;
}

}  // namespace ondrix_cli
