// Takes the library's log lines while it runs: echoes those at or above a chosen level on
// stderr (each distinct warning or error once), counts warnings and errors, and turns
// repeated ones into one note with their count, so that a run's terminal stays readable.
#ifndef ONDRIX_TOOLS_LIBRARY_LOG_H
#define ONDRIX_TOOLS_LIBRARY_LOG_H

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ai_log.h"

namespace ondrix_cli {

class LibraryLog {
public:
    // echoLevel: lines at this level or above go to stderr; -1 for none.
    explicit LibraryLog(int echoLevel);
    ~LibraryLog();
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    void Install();
    void Uninstall();
    // One note per distinct warning or error: "the library warned 60 times: TAG: message";
    // or, not `detailed`, one note that sums them up.
    std::vector<std::string> Notes(bool detailed = true) const;

private:
    struct State {
        std::mutex mutex;
        int echoLevel = -1;
        std::map<std::pair<std::string, std::string>, std::pair<int, size_t>> problems;  // (tag, message) → level, count
        std::vector<std::pair<std::string, std::string>> order;
    };
    std::shared_ptr<State> state_;
    bool installed_ = false;
};

}  // namespace ondrix_cli

#endif
