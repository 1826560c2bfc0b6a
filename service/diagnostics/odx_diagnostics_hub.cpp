/*
 * Passes what the rating code reports to one process-wide observer. Each report first checks an
 * atomic flag, then takes the hub's mutex, fills a record on the stack and runs the callback with
 * the mutex still held, which makes callbacks run one at a time. Two kinds of state carry over
 * between calls: RatingPath selects the channel names that Channels sends, and RefinementCandidate
 * gathers values that RefinementMove later looks up and removes. The capture in a record comes
 * from the CaptureScope open on the reporting thread, so a scope has to be opened on the thread
 * that reports.
 */
#include "diagnostics/odx_diagnostics_hub.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "common/odx_status.h"
#include "ondrix_version.h"

namespace norvi {
namespace {

constexpr const char* kLocalSharpness = "local sharpness of the main person";
constexpr const char* kGlobalSharpness = "global sharpness of the frame";
constexpr int32_t kSharpnessRadius = 1;

// The position of a name is its channel's index in the rates given to Channels.
struct PathChannels {
    const char* path;
    const char* names[ODX_DIAGNOSTICS_CHANNELS];
};

// What the three channels measure on each path; each channel yields one recommended frame.
constexpr PathChannels kChannelNames[] = {
    {"fireworks", {"sharpness 3 frames later", "sharpness", "sharpness 3 frames earlier"}},
    {"single-face", {"face: broad mouth, open eyes", "face: open eyes, open mouth", "face: closed mouth, open eyes"}},
    {"multiple-faces",
     {"faces: broad mouths, open eyes", "faces: open eyes, open mouths", "faces: closed mouths, open eyes"}},
    {"action", {"pose: first moment", "pose: main moment", "pose: last moment"}},
    {"multiple-jump", {"head height, all persons", "lowest foot height", "lowest head height"}},
    {"multiple-motion", {"highest head", "widest person", "mean head height"}},
    {"pets", {"pet: first pick", "pet: second pick", "pet: third pick"}},
};

// Used until a path has been reported, and for a path that is not in the table, such as
// "non-support".
const char* const kUnnamed[ODX_DIAGNOSTICS_CHANNELS] = {"channel 1", "channel 2", "channel 3"};

struct Hub {
    std::atomic<bool> active{false};
    // Held while a callback runs, so that a new registration waits for it.
    std::mutex mutex;
    // Guarded by the mutex, as are the two members below; only the flag is read without it.
    OdxDiagnosticsObserver observer{};
    const char* const* names = kUnnamed;
    // Values by refined frame, then by candidate frame, kept until the move of that refined frame
    // is reported.
    std::map<int32_t, std::map<int32_t, float>> candidates;
};

Hub& TheHub()
{
    static Hub hub;
    return hub;
}

const char* const* NamesOf(const char* path)
{
    // The entry has to be taken by reference: the returned pointer leads into the static table,
    // while the names of a copy would be gone after the return.
    for (const auto& entry : kChannelNames) {
        if (std::strcmp(entry.path, path) == 0) {
            return entry.names;
        }
    }
    return kUnnamed;
}

// Returns a reference so that scopes can replace the pointer. Each thread has its own, null at
// first, so captures rated on different threads do not mix.
const OdxDiagnosticsHub::CaptureScope*& InnermostScope()
{
    thread_local const OdxDiagnosticsHub::CaptureScope* scope = nullptr;
    return scope;
}

// How much of a host's observer structure its version has.
size_t ObserverSize(uint32_t version)
{
    switch (version) {
        case 1:
            // The offset of the first callback added in version 2 is the length of a version 1
            // structure; copying more would read past the end of the host's memory.
            return offsetof(OdxDiagnosticsObserver, onFrameSharpness);
        case 2:
            return sizeof(OdxDiagnosticsObserver);
        default:
            return 0;
    }
}

// A frame without a reported value yields 0, which an observer cannot tell from a measured 0.
float ValueOf(const std::map<int32_t, float>& values, int32_t frame)
{
    auto it = values.find(frame);
    return it == values.end() ? 0.0f : it->second;
}

}  // namespace

OdxDiagnosticsHub::CaptureScope::CaptureScope(std::string clientId, uint32_t sequence, uint32_t firstFrame,
                                              int32_t lastFrame)
    : clientId_(std::move(clientId)), previous_(InnermostScope())
{
    // The key points into this object's own string, so it is taken after the move into clientId_
    // and is valid only while the scope lives. This is also why a scope cannot be copied.
    keys_ = OdxCaptureKeys{clientId_.c_str(), sequence, firstFrame, lastFrame};
    InnermostScope() = this;
}

OdxDiagnosticsHub::CaptureScope::~CaptureScope()
{
    // Correct only if scopes close in the reverse order of opening, on the thread that opened
    // them, as local variables do.
    InnermostScope() = previous_;
}

OdxCaptureKeys OdxDiagnosticsHub::CaptureScope::Current()
{
    const CaptureScope* scope = InnermostScope();
    return scope != nullptr ? scope->keys_ : OdxCaptureKeys{"", 0, 0, -1};
}

int32_t OdxDiagnosticsHub::SetObserver(const OdxDiagnosticsObserver* observer)
{
    const size_t size = observer != nullptr ? ObserverSize(observer->version) : 0;
    // An unknown version is refused before anything changes, so the observer registered earlier
    // stays in place.
    if (observer != nullptr && size == 0) {
        return OdxStatus::Failed();
    }
    Hub& hub = TheHub();
    // Waits for a running callback to end. A callback that registered an observer itself would
    // wait here for a lock its own thread holds.
    std::lock_guard<std::mutex> lock(hub.mutex);
    // An older host's structure ends before the callbacks added since; those stay null.
    hub.observer = OdxDiagnosticsObserver{};
    if (observer != nullptr) {
        std::memcpy(&hub.observer, observer, size);
    }
    // Values gathered for the previous observer must not turn up in a move reported to the new
    // one.
    hub.candidates.clear();
    hub.active = observer != nullptr;
    return 0;
}

bool OdxDiagnosticsHub::Active()
{
    // Only a quick filter: the observer may be removed between this check and the lock. The
    // reports therefore test the callback again under the lock, where a removed observer has null
    // callbacks.
    return TheHub().active.load(std::memory_order_acquire);
}

void OdxDiagnosticsHub::RatingPath(const char* path, const char* reason, int32_t mainAction)
{
    if (!Active()) {
        return;
    }
    Hub& hub = TheHub();
    std::lock_guard<std::mutex> lock(hub.mutex);
    // The fallback has no channels of its own, so the names of the path tried before it are kept.
    // They are selected even when onRatingPath is null, since Channels needs them.
    if (std::strcmp(path, "sharpness-fallback") != 0) {
        hub.names = NamesOf(path);
    }
    if (hub.observer.onRatingPath != nullptr) {
        const OdxRatingPath record{path, reason, mainAction, CaptureScope::Current()};
        hub.observer.onRatingPath(hub.observer.userData, &record);
    }
}

void OdxDiagnosticsHub::Channels(const std::vector<std::vector<float>>& rates, const std::vector<int32_t>* frameNumbers)
{
    if (!Active() || rates.size() < ODX_DIAGNOSTICS_CHANNELS) {
        return;
    }
    Hub& hub = TheHub();
    std::lock_guard<std::mutex> lock(hub.mutex);
    if (hub.observer.onChannels == nullptr) {
        return;
    }
    // Only elements present in every channel are reported: channels of 12, 12 and 10 values with
    // 11 frame numbers give 10 records. A channel beyond the third can shorten the count but is
    // not sent.
    size_t count = rates[0].size();
    for (const auto& channel : rates) {
        count = std::min(count, channel.size());
    }
    if (frameNumbers != nullptr) {
        count = std::min(count, frameNumbers->size());
    }
    for (size_t i = 0; i < count; ++i) {
        OdxChannelValues record{};
        record.capture = CaptureScope::Current();
        // With frame numbers {0, 5, 10}, element 2 is reported as frame 10; without them, as frame
        // 2.
        record.frameNumber =
            static_cast<uint32_t>(frameNumbers == nullptr ? static_cast<int32_t>(i) : (*frameNumbers)[i]);
        for (size_t c = 0; c < ODX_DIAGNOSTICS_CHANNELS; ++c) {
            record.names[c] = hub.names[c];
            record.values[c] = rates[c][i];
        }
        hub.observer.onChannels(hub.observer.userData, &record);
    }
}

void OdxDiagnosticsHub::GlobalSharpness(int32_t frameNumber, float sharpness)
{
    if (!Active()) {
        return;
    }
    Hub& hub = TheHub();
    // Held across both callbacks, so they go to the same observer and no other record comes
    // between them.
    std::lock_guard<std::mutex> lock(hub.mutex);
    const auto frame = static_cast<uint32_t>(frameNumber);
    if (hub.observer.onGlobalSharpness != nullptr) {
        hub.observer.onGlobalSharpness(hub.observer.userData, frame, sharpness);
    }
    if (hub.observer.onFrameSharpness != nullptr) {
        const OdxFrameSharpness record{frame, sharpness, CaptureScope::Current()};
        hub.observer.onFrameSharpness(hub.observer.userData, &record);
    }
}

void OdxDiagnosticsHub::RefinementCandidate(int32_t from, int32_t candidate, float value)
{
    if (!Active()) {
        return;
    }
    Hub& hub = TheHub();
    std::lock_guard<std::mutex> lock(hub.mutex);
    hub.candidates[from][candidate] = value;
}

void OdxDiagnosticsHub::RefinementMove(int32_t from, int32_t to, int32_t windowStart, int32_t windowEnd)
{
    if (!Active()) {
        return;
    }
    Hub& hub = TheHub();
    std::lock_guard<std::mutex> lock(hub.mutex);
    // Copied because the entry is erased next, even when no callback is set, so that a later
    // refinement of the same frame starts empty. With 0.4 stored for frame 10 and 0.7 for frame
    // 11, a move from 10 to 11 reports those two values.
    const std::map<int32_t, float> values = hub.candidates[from];
    hub.candidates.erase(from);
    if (hub.observer.onRefinementMove != nullptr) {
        const OdxRefinementMove move{from,
                                     to,
                                     windowStart,
                                     windowEnd,
                                     kLocalSharpness,
                                     ValueOf(values, from),
                                     ValueOf(values, to),
                                     CaptureScope::Current()};
        hub.observer.onRefinementMove(hub.observer.userData, &move);
    }
}

void OdxDiagnosticsHub::RefinementMoves(const std::vector<int32_t>& from, const std::vector<int32_t>& to,
                                        int32_t radius, int32_t lastFrame)
{
    if (!Active()) {
        return;
    }
    // Stops at the shorter list. With radius 5 and lastFrame 40, a winner at 2 has the window 0 to
    // 7 and one at 38 has 33 to 40. A winner that stayed where it was is reported too.
    for (size_t i = 0; i < from.size() && i < to.size(); ++i) {
        RefinementMove(from[i], to[i], std::max(from[i] - radius, 0), std::min(lastFrame, from[i] + radius));
    }
}

void OdxDiagnosticsHub::SharpnessMove(int32_t from, int32_t to, const std::vector<float>& sharpness)
{
    if (!Active() || sharpness.empty()) {
        return;
    }
    const int32_t last = static_cast<int32_t>(sharpness.size()) - 1;
    // The index is the frame number; a frame outside the list gives 0 instead of a read out of
    // bounds.
    auto valueAt = [&](int32_t frame) { return frame >= 0 && frame <= last ? sharpness[frame] : 0.0f; };
    // With 10 values, a pick at 0 has the window 0 to 1 and a pick at 9 has 8 to 9. The capture is
    // left empty because Move fills it in.
    Move(OdxRefinementMove{from, to, std::max(from - kSharpnessRadius, 0), std::min(from + kSharpnessRadius, last),
                           kGlobalSharpness, valueAt(from), valueAt(to), OdxCaptureKeys{}});
}

void OdxDiagnosticsHub::Move(const OdxRefinementMove& move)
{
    if (!Active()) {
        return;
    }
    Hub& hub = TheHub();
    std::lock_guard<std::mutex> lock(hub.mutex);
    if (hub.observer.onRefinementMove != nullptr) {
        // The caller's record is const, so the capture is set on a copy, replacing whatever the
        // caller put there.
        OdxRefinementMove record = move;
        record.capture = CaptureScope::Current();
        hub.observer.onRefinementMove(hub.observer.userData, &record);
    }
}

}  // namespace norvi

// C linkage keeps the exported name unmangled, so a host can find it by its plain name.
extern "C" int32_t OdxSetDiagnosticsObserver(const OdxDiagnosticsObserver* observer)
{
    return norvi::OdxDiagnosticsHub::SetObserver(observer);
}

extern "C" const char* OdxGetVersion(void)
{
    return ONDRIX_VERSION;
}
