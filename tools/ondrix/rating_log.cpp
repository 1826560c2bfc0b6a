/*
 * Rebuilds how the library rated the frames from the lines it logs. Install puts a sink in place
 * that passes each record to Read, which notes the rating path, missing nodes and the per-frame
 * channel values, and echoes the record if its level is high enough. The texts and formats here
 * must match the library's lines exactly, as a line that fits no pattern is skipped. Sink and
 * object share one locked state, and Trace hands out a copy of what was gathered.
 */
#include "ondrix/rating_log.h"

#include <cstdio>
#include <cstring>

#include "ai_parameter.h"

namespace ondrix_cli {
namespace {

constexpr const char* kBestMomentTag = "OdxBestMomentAlgo";
constexpr const char* kPetSnapsTag = "OdxPetSnapsAlgo";
constexpr const char* kMissingNode = "Cannot find algo, name is ";

// Ties the start of a log line under a given tag to the name of the path it reveals.
struct PathMarker {
    const char* tag;
    const char* message;
    const char* path;
};

// The line each rating path logs as it starts.
constexpr PathMarker kPathMarkers[] = {
    {kBestMomentTag, "Start GetFireWorkRateResult.", "fireworks"},
    {kBestMomentTag, "Enter non support mode.", "non-support"},
    {kBestMomentTag, "Enter single face mode.", "single-face"},
    {kBestMomentTag, "Enter multiple face mode.", "multiple-faces"},
    {kBestMomentTag, "Enter Action Mode.", "action"},
    {kBestMomentTag, "Enter multiple jump mode.", "multiple-jump"},
    {kBestMomentTag, "Enter multiple motion mode.", "multiple-motion"},
    {kPetSnapsTag, "Enter lastFrame: ", "pets"},
};

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Tries one line format after another and stops at the first that fits. A format counts as matched
// only if all its values were read, so a line that differs halfway falls through to the next
// attempt.
void ReadBestMomentLine(const std::string& message, RatingTrace& trace)
{
    int frame = 0;
    int count = 0;
    float v[3] = {};
    if (message == "Frame chosen failed, use sharpness.") {
        trace.sharpnessFallback = true;
        return;
    }
    if (std::sscanf(message.c_str(), "Main Action: %d,", &frame) == 1) {
        trace.mainAction = frame;
        return;
    }
    // Face and action paths: "...rameNumber: N, ..., rate0: a, rate1: b, rate2: c."
    const size_t rates = message.find("rate0: ");
    // The first letter is left out so that both "FrameNumber" and "frameNumber" are found.
    const size_t number = message.find("rameNumber: ");
    if (rates != std::string::npos && number != std::string::npos &&
        std::sscanf(message.c_str() + number, "rameNumber: %d", &frame) == 1 &&
        std::sscanf(message.c_str() + rates, "rate0: %f, rate1: %f, rate2: %f", &v[0], &v[1], &v[2]) == 3) {
        trace.channels[frame] = {{v[0], v[1], v[2]}};
        return;
    }
    // This format and the next share their beginning. On a line of the other kind, sscanf stops
    // after the frame and the person count and returns 2 instead of 5.
    if (std::sscanf(message.c_str(),
                    "FrameNumber: %d, PersonCnt: %d, heightHeadTotal: %f, heightFootMin: %f, heightHeadMin: %f.",
                    &frame, &count, &v[0], &v[1], &v[2]) == 5) {
        trace.channelNames = {{"heightHeadTotal", "heightFootMin", "heightHeadMin"}};
        trace.channels[frame] = {{v[0], v[1], v[2]}};
        return;
    }
    if (std::sscanf(message.c_str(),
                    "FrameNumber: %d, PersonCnt: %d, heightHeadMax: %f, widthMax: %f, heightHeadAvg: %f.", &frame,
                    &count, &v[0], &v[1], &v[2]) == 5) {
        trace.channelNames = {{"heightHeadMax", "widthMax", "heightHeadAvg"}};
        trace.channels[frame] = {{v[0], v[1], v[2]}};
        return;
    }
    if (std::sscanf(message.c_str(), "FireWork sobel sharpness: %f, frame number: %d.", &v[0], &frame) == 2) {
        // The firework path writes each frame's sharpness three frames earlier (channel 0),
        // at the frame (1) and three frames later (2).
        trace.channelNames = {{"rate0 (sharpness of +3)", "rate1 (sharpness)", "rate2 (sharpness of -3)"}};
        // A sharpness of 0.8 at frame 5 goes to channel 1 of frame 5, channel 0 of frame 2 and
        // channel 2 of frame 8. Frames 0 to 3 all write channel 0 of frame 0, so the last of them
        // logged stays.
        trace.channels[frame][1] = v[0];
        trace.channels[frame > 3 ? frame - 3 : 0][0] = v[0];
        trace.channels[frame + 3][2] = v[0];
    }
}

void ReadPetSnapsLine(const std::string& message, RatingTrace& trace)
{
    float v[4] = {};
    if (std::sscanf(message.c_str(), "baseinfo o:%f, r:%f, er1:%f, er2:%f.", &v[0], &v[1], &v[2], &v[3]) == 4) {
        // One line per sampled frame, in order: frames 0, 3, 6, ...
        trace.channelNames = {{"o", "r", "1 - er1"}};
        // The line carries no frame number, so it is derived from the entries so far: with two
        // stored, the next is frame 6. This holds only while nothing else adds channels to the
        // trace.
        const int32_t frame = static_cast<int32_t>(trace.channels.size()) * 3;
        // The third channel is stored inverted, so an er1 of 0.25 becomes 0.75. The fourth value
        // is read only to recognise the line.
        trace.channels[frame] = {{v[0], v[1], 1.0f - v[2]}};
    }
}

void Echo(const norvi::LogRecord& record)
{
    static const char* const kLevelNames[] = {"D", "I", "W", "E"};
    // A level outside 0 to 3 prints as "?" instead of indexing past the table.
    const char* name = (record.level >= 0 && record.level <= 3) ? kLevelNames[record.level] : "?";
    std::fprintf(stderr, "%s/%s: %s\n", name, record.tag.c_str(), record.line.c_str());
}

}  // namespace

RatingLog::RatingLog(int echoLevel) : state_(std::make_shared<State>())
{
    state_->echoLevel = echoLevel;
}

RatingLog::~RatingLog()
{
    Uninstall();
}

void RatingLog::Install()
{
    // Both level settings go down to 0, the level Echo prints as D, whatever echo level was
    // chosen. That one limits only what is printed, while Read sees each record the sink receives.
    norvi::SetParameter("vendor.engine.cie.log.level", "0");
    norvi::SetDefaultLogLevel(0);
    // The sink holds its own reference to the state, so the state lives as long as the sink does,
    // even beyond this object.
    std::shared_ptr<State> state = state_;
    norvi::SetLogSink([state](const norvi::LogRecord& record) {
        // Records may come from several threads; the lock covers both the trace and the echo, so
        // echoed lines keep the order in which they were read.
        std::lock_guard<std::mutex> lock(state->mutex);
        Read(record, state->trace);
        if (state->echoLevel >= 0 && record.level >= state->echoLevel) {
            Echo(record);
        }
    });
    installed_ = true;
}

void RatingLog::Uninstall()
{
    // Makes a second call harmless, such as the destructor's after an explicit Uninstall, and
    // leaves the sink alone if Install never ran.
    if (!installed_) {
        return;
    }
    // Lines logged after the run (the library's teardown at exit) still follow the chosen
    // echo level rather than the platform's default sink.
    const int echoLevel = state_->echoLevel;
    norvi::SetLogSink([echoLevel](const norvi::LogRecord& record) {
        if (echoLevel >= 0 && record.level >= echoLevel) {
            Echo(record);
        }
    });
    installed_ = false;
}

// Still works after Uninstall, because the object keeps its reference to the state.
RatingTrace RatingLog::Trace() const
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->trace;
}

// Runs with the state's lock held by the sink, so it must not take that lock itself.
void RatingLog::Read(const norvi::LogRecord& record, RatingTrace& trace)
{
    for (const auto& marker : kPathMarkers) {
        // The first marker seen decides the path; later ones do not replace it.
        if (trace.path.empty() && record.tag == marker.tag && StartsWith(record.message, marker.message)) {
            trace.path = marker.path;
        }
    }
    if (record.tag == "OndrixService" && StartsWith(record.message, kMissingNode)) {
        std::string name = record.message.substr(std::strlen(kMissingNode));
        // The logged sentence ends with a full stop that is not part of the name: "Cannot find
        // algo, name is X." yields "X".
        if (!name.empty() && name.back() == '.') {
            name.pop_back();
        }
        trace.missingNodes.insert(name);
    }
    if (record.tag == kBestMomentTag) {
        ReadBestMomentLine(record.message, trace);
    } else if (record.tag == kPetSnapsTag) {
        ReadPetSnapsLine(record.message, trace);
    }
}

}  // namespace ondrix_cli
