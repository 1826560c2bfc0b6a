// Writes a run's outcome on stdout: readable text by default, or one JSON document.
#ifndef ONDRIX_TOOLS_RESULT_PRINTER_H
#define ONDRIX_TOOLS_RESULT_PRINTER_H

#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "ondrix/bundles/capture_bundle.h"
#include "ondrix/host/run_result.h"

namespace ondrix_cli {

class ResultPrinter {
public:
    // Documents of the schema in docs/ondrix-output.schema.json; `input` is the bundle or photo.
    static nlohmann::ordered_json CaptureJson(const CaptureResult& result, const std::string& input);
    static nlohmann::ordered_json PhotoJson(const PhotoResult& result, const std::string& input);
    static nlohmann::ordered_json ErrorJson(const std::string& message, int status);
    static nlohmann::ordered_json ExplanationJson(const RatingTrace& trace);
    // Why a refinement moved (or kept) a frame, in a few words: "person sharper".
    static std::string MoveReason(const RefinementStep& move);
    static std::string NoResultMessage(const std::vector<int32_t>& refusedFrames);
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
