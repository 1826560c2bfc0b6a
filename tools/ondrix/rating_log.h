// Reads the library's own log lines while it runs: which rating path rated a capture
// (each path announces itself), the main action, and the per-frame values of the three
// rating channels that the paths log at debug level. It also echoes the lines at or above
// a chosen level to stderr.
#ifndef ONDRIX_TOOLS_RATING_LOG_H
#define ONDRIX_TOOLS_RATING_LOG_H

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ai_log.h"

namespace ondrix_cli {

struct RatingTrace {
    std::string path;  // "fireworks", "non-support", "single-face", ... empty when unseen
    int32_t mainAction = -1;
    bool sharpnessFallback = false;
    std::array<std::string, 3> channelNames{{"rate0", "rate1", "rate2"}};
    std::map<int32_t, std::array<float, 3>> channels;  // frame number → the three values
    std::set<std::string> missingNodes;                // nodes the service could not create
};

class RatingLog {
public:
    // echoLevel: lines at this level or above go to stderr; -1 for none.
    explicit RatingLog(int echoLevel);
    ~RatingLog();
    RatingLog(const RatingLog&) = delete;
    RatingLog& operator=(const RatingLog&) = delete;

    // Installs the sink and has every tag of the library log at debug level, the host's
    // way: the library takes its levels from the system parameter when it sets up.
    void Install();
    void Uninstall();
    RatingTrace Trace() const;

    // Adds what one line tells to the trace.
    static void Read(const norvi::LogRecord& record, RatingTrace& trace);

private:
    struct State {
        std::mutex mutex;
        RatingTrace trace;
        int echoLevel = -1;
    };
    std::shared_ptr<State> state_;
    bool installed_ = false;
};

}  // namespace ondrix_cli

#endif
