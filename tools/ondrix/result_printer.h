// Writes a run's outcome on stdout: readable text by default, or one JSON document.
#ifndef ONDRIX_TOOLS_RESULT_PRINTER_H
#define ONDRIX_TOOLS_RESULT_PRINTER_H

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "ondrix/capture_bundle.h"
#include "ondrix/run_result.h"

namespace ondrix_cli {

class ResultPrinter {
public:
    static nlohmann::ordered_json CaptureJson(const CaptureResult& result);
    static nlohmann::ordered_json PhotoJson(const PhotoResult& result);
    static nlohmann::ordered_json GroundTruthJson(const GroundTruth& truth);

    static void PrintCaptureText(std::ostream& out, const CaptureResult& result, const CaptureBundle& bundle,
                                 bool withNotes);
    static void PrintPhotoText(std::ostream& out, const PhotoResult& result, const std::string& path,
                               bool withNotes);
    // The scenario's ground truth beside the recommendation (or the photo's keys).
    static void PrintGroundTruthText(std::ostream& out, const GroundTruth& truth, const CaptureResult* capture,
                                     const PhotoResult* photo);

    // How far the recommended frame of the ground truth's rank is from the ground truth;
    // -1 when there is no such frame.
    static int32_t FramesFromTruth(const GroundTruth& truth, const CaptureResult& result);
    // Human wording of a rating path.
    static std::string DescribeMode(const std::string& mode);
};

}  // namespace ondrix_cli

#endif
