// Where each model service's answers came from (recorded in the bundle or sidecar,
// computed by a local detector, estimated from other answers, or none at all), and the wording that goes with a result:
// per-service labels and why a capture found nobody.
#ifndef ONDRIX_TOOLS_ANSWER_LABELS_H
#define ONDRIX_TOOLS_ANSWER_LABELS_H

#include <array>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "ondrix/bundles/capture_bundle.h"
#include "ondrix/bundles/json_field.h"

namespace ondrix_cli {

class AnswerLabels {
public:
    static const char* NameOf(AnswerSource source);  // "recorded", "local", "estimated", "none"
    // The bundle field that holds a service's answers, e.g. "faces" for the face service.
    static const char* FieldOf(ServiceKind kind);

    // Marks the services whose answer field `holder` (a frame or a sidecar) has as recorded.
    static void MarkRecorded(const JsonField& holder, AnswerSources& sources);
    // Reads "answerSources" ({"faceStory": "local", ...}) into `sources` when present.
    static void ReadDeclared(const JsonField& root, AnswerSources& sources);
    static nlohmann::ordered_json Json(const AnswerSources& sources);

    // Why a capture rated "non-support" found nobody: "detectors-found-nobody",
    // "recorded-answers-hold-nobody" or "no-person-answers".
    static std::string NonSupportReason(const AnswerSources& sources);
    static std::string DescribeNonSupport(const std::string& reason);

    // The labels (and, for "non-support", the reason) as text lines.
    static void PrintText(std::ostream& out, const AnswerSources& sources, const std::string& mode);
    // The "answers" member, plus "nonSupport" for a capture that found nobody.
    static void AddJson(nlohmann::ordered_json& json, const AnswerSources& sources, const std::string& mode);
};

}  // namespace ondrix_cli

#endif
