// What a run produced, for the printers and the report.
#ifndef ONDRIX_TOOLS_RUN_RESULT_H
#define ONDRIX_TOOLS_RUN_RESULT_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ondrix/bundles/capture_bundle.h"
#include "ondrix/host/rating_trace.h"

namespace ondrix_cli {

struct CaptureResult {
    bool delivered = false;  // false: no result within the timeout
    int32_t result = 0;
    std::map<std::string, std::string> keys;
    std::vector<int32_t> bestFrames;
    std::vector<int32_t> displayFrames;
    std::string mode;  // the rating path, e.g. "single-face", "action:jump-up"
    size_t frames = 0;
    double elapsedMs = 0.0;  // from the return of the last frame's Process to the result
    std::vector<int32_t> frameNumbers;
    std::vector<int32_t> refusedFrames;  // frames whose Process the service refused
    RatingTrace trace;
    AnswerSources sources{};  // where each service's answers came from
    std::vector<std::string> notes;  // what the reader should know about how it was obtained
};

struct PhotoResult {
    bool delivered = false;
    int32_t processType = 0;
    std::vector<std::string> scenes;  // the scene labels the scene service answered, best first
    std::vector<FaceAnswer> faces;    // the faces the face service answered
    int32_t result = 0;
    std::map<std::string, std::string> keys;
    double elapsedMs = 0.0;
    AnswerSources sources{};  // where each service's answers came from
    std::vector<std::string> notes;
};

}  // namespace ondrix_cli

#endif
