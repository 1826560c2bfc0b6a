/*
 * Keeps the source of each service's answers, with "estimated" as a possible source beside
 * recorded, local and none, and writes the table out as text or JSON. Sources come from the fields
 * present in a holder or from an explicit "answerSources" object, and both paths write the same
 * table indexed by ServiceKind. The reason for a "non-support" result is worked out from the face
 * and object entries when the output is written, so the table must be filled by then.
 */
#include "ondrix/bundles/answer_labels.h"

namespace ondrix_cli {
namespace {

// The codes double as JSON values and as the keys DescribeNonSupport matches on; changing one
// changes the output that readers of the JSON see.
constexpr const char* kReasonFoundNobody = "detectors-found-nobody";
constexpr const char* kReasonRecordedNobody = "recorded-answers-hold-nobody";
constexpr const char* kReasonNoAnswers = "no-person-answers";

// Matching is exact and case-sensitive: "Local" is refused like any unknown name.
AnswerSource SourceNamed(const JsonField& field)
{
    const std::string name = field.AsString();
    if (name == "recorded") {
        return AnswerSource::kRecorded;
    }
    if (name == "local") {
        return AnswerSource::kLocal;
    }
    if (name == "estimated") {
        return AnswerSource::kEstimated;
    }
    if (name == "none") {
        return AnswerSource::kNone;
    }
    // Fail must not return, because the function has no value to give after it.
    field.Fail("expected \"recorded\", \"local\", \"estimated\" or \"none\", got \"" + name + "\"");
}

AnswerSource& SourceOf(AnswerSources& sources, ServiceKind kind)
{
    return sources[static_cast<size_t>(kind)];
}

AnswerSource SourceOf(const AnswerSources& sources, ServiceKind kind)
{
    return sources[static_cast<size_t>(kind)];
}

}  // namespace

const char* AnswerLabels::NameOf(AnswerSource source)
{
    switch (source) {
        case AnswerSource::kRecorded:
            return "recorded";
        case AnswerSource::kLocal:
            return "local";
        case AnswerSource::kEstimated:
            return "estimated";
        case AnswerSource::kNone:
            break;
    }
    return "none";
}

const char* AnswerLabels::FieldOf(ServiceKind kind)
{
    // Positions must match the numbering of ServiceKind. A new service needs its field name here
    // as well as a higher kServiceKindCount.
    static const char* const kFields[kServiceKindCount] = {"faces",  "objects",  "persons",      "actions",
                                                           "scenes", "petFaces", "petAttributes"};
    return kFields[static_cast<size_t>(kind)];
}

void AnswerLabels::MarkRecorded(const JsonField& holder, AnswerSources& sources)
{
    for (int k = 0; k < kServiceKindCount; ++k) {
        const auto kind = static_cast<ServiceKind>(k);
        // Fills gaps only: an entry already marked kEstimated stays so even when the holder has
        // that service's field.
        if (holder.Has(FieldOf(kind)) && SourceOf(sources, kind) == AnswerSource::kNone) {
            SourceOf(sources, kind) = AnswerSource::kRecorded;
        }
    }
}

void AnswerLabels::ReadDeclared(const JsonField& root, AnswerSources& sources)
{
    if (!root.Has("answerSources")) {
        return;
    }
    const JsonField declared = root.Member("answerSources");
    declared.ExpectObject();
    for (int k = 0; k < kServiceKindCount; ++k) {
        const auto kind = static_cast<ServiceKind>(k);
        if (declared.Has(ServiceNameOf(kind))) {
            // Overwrites whatever the entry held, so a declaration read after MarkRecorded wins
            // over the mere presence of a field.
            SourceOf(sources, kind) = SourceNamed(declared.Member(ServiceNameOf(kind)));
        }
    }
}

nlohmann::ordered_json AnswerLabels::Json(const AnswerSources& sources)
{
    // An ordered object keeps insertion order, so the services appear in ServiceKind order and not
    // alphabetically.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (int k = 0; k < kServiceKindCount; ++k) {
        const auto kind = static_cast<ServiceKind>(k);
        json[ServiceNameOf(kind)] = NameOf(SourceOf(sources, kind));
    }
    return json;
}

std::string AnswerLabels::NonSupportReason(const AnswerSources& sources)
{
    // People are seen by the face and the object services; the pose service only refines
    // persons the object service found.
    const AnswerSource faces = SourceOf(sources, ServiceKind::kFaceStory);
    const AnswerSource objects = SourceOf(sources, ServiceKind::kObjectDetection);
    // Both must be kNone: a pose answer alone does not change this reason, while a single face or
    // object source rules it out.
    if (faces == AnswerSource::kNone && objects == AnswerSource::kNone) {
        return kReasonNoAnswers;
    }
    if (faces == AnswerSource::kLocal || objects == AnswerSource::kLocal) {
        return kReasonFoundNobody;
    }
    return kReasonRecordedNobody;
}

std::string AnswerLabels::DescribeNonSupport(const std::string& reason)
{
    if (reason == kReasonNoAnswers) {
        return "no person answers were available: nothing recorded and no detector ran (try --detect local)";
    }
    if (reason == kReasonFoundNobody) {
        return "the local detectors found nobody the library could rate";
    }
    // The fallback for every reason not matched above, so an unknown code is described this way as
    // well.
    return "the recorded answers hold nobody the library could rate";
}

void AnswerLabels::PrintText(std::ostream& out, const AnswerSources& sources, const std::string& mode)
{
    out << "Answers:";
    for (int k = 0; k < kServiceKindCount; ++k) {
        const auto kind = static_cast<ServiceKind>(k);
        // The first service follows "Answers:" after a space and later ones after a comma, which
        // keeps the whole table on one line.
        out << (k == 0 ? " " : ", ") << ServiceNameOf(kind) << " " << NameOf(SourceOf(sources, kind));
    }
    out << "\n";
    if (mode == "non-support") {
        out << "Nobody found: " << DescribeNonSupport(NonSupportReason(sources)) << "\n";
    }
}

void AnswerLabels::AddJson(nlohmann::ordered_json& json, const AnswerSources& sources, const std::string& mode)
{
    json["answers"] = Json(sources);
    // "nonSupport" is added in this mode only, so readers must treat the key as optional;
    // "answers" is written in every mode.
    if (mode == "non-support") {
        json["nonSupport"] = NonSupportReason(sources);
    }
}

}  // namespace ondrix_cli
