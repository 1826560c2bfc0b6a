// Registers the tool as the library's diagnostics observer for the length of a run and
// collects what the library reports: the rating path and its reason, the channels, the
// global sharpness of every frame and the refinement moves.
#ifndef ONDRIX_TOOLS_DIAGNOSTICS_OBSERVER_H
#define ONDRIX_TOOLS_DIAGNOSTICS_OBSERVER_H

#include <mutex>

#include "ondrix/host/library_loader.h"
#include "ondrix/host/rating_trace.h"

namespace ondrix_cli {

class DiagnosticsObserver {
public:
    DiagnosticsObserver() = default;
    ~DiagnosticsObserver();
    DiagnosticsObserver(const DiagnosticsObserver&) = delete;
    DiagnosticsObserver& operator=(const DiagnosticsObserver&) = delete;

    // False when the library offers no diagnostics entry point (the run still works).
    bool Register(const LibraryLoader& library);
    void Unregister();
    RatingTrace Trace() const;

private:
    struct Callbacks;

    mutable std::mutex mutex_;
    RatingTrace trace_;
    void* setObserver_ = nullptr;
};

}  // namespace ondrix_cli

#endif
