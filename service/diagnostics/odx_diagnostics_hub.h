// The library's side of the diagnostics observer: the rating code reports its decisions
// here with one call each; the hub hands them to the observer a host registered, or drops
// them at the cost of one atomic load when there is none.
#ifndef ONDRIX_DIAGNOSTICS_HUB_H
#define ONDRIX_DIAGNOSTICS_HUB_H

#include <cstdint>
#include <string>
#include <vector>

#include "diagnostics/odx_diagnostics.h"

namespace norvi {

class OdxDiagnosticsHub {
public:
    // The capture whose records a thread reports while the scope is open: every record
    // carries it (an empty one outside any scope).
    class CaptureScope {
    public:
        CaptureScope(std::string clientId, uint32_t sequence, uint32_t firstFrame, int32_t lastFrame);
        ~CaptureScope();
        CaptureScope(const CaptureScope&) = delete;
        CaptureScope& operator=(const CaptureScope&) = delete;

        // The keys of the innermost open scope of this thread.
        static OdxCaptureKeys Current();

    private:
        std::string clientId_;
        OdxCaptureKeys keys_{};
        const CaptureScope* previous_;
    };

    static int32_t SetObserver(const OdxDiagnosticsObserver* observer);
    static bool Active();

    // The path that rates the capture and why; also selects the channel names that the
    // following Channels call reports.
    static void RatingPath(const char* path, const char* reason, int32_t mainAction = -1);
    // The three channels of every rated frame; `frameNumbers` maps an element to its frame
    // number (null: the element index is the frame number).
    static void Channels(const std::vector<std::vector<float>>& rates, const std::vector<int32_t>* frameNumbers);
    static void GlobalSharpness(int32_t frameNumber, float sharpness);
    // A refinement searches the neighbourhood of `from`: each candidate's value, then the
    // frame it chose.
    static void RefinementCandidate(int32_t from, int32_t candidate, float value);
    static void RefinementMove(int32_t from, int32_t to, int32_t windowStart, int32_t windowEnd);
    // The moves of all winners at once: `from[i]` became `to[i]`, each searched within
    // `radius` frames, clamped to 0 .. lastFrame.
    static void RefinementMoves(const std::vector<int32_t>& from, const std::vector<int32_t>& to, int32_t radius,
                                int32_t lastFrame);
    // A pick moved to the frame of highest global sharpness within one frame of it.
    static void SharpnessMove(int32_t from, int32_t to, const std::vector<float>& sharpness);
};

}  // namespace norvi

#endif
