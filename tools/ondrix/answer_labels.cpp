/*
 * Tracks where each model service's answers came from and reports it as text or JSON. MarkRecorded
 * and ReadDeclared fill an AnswerSources table indexed by ServiceKind; PrintText and AddJson read
 * it and, in "non-support" mode, add why nobody was found. The order of the two fill steps
 * matters, since one fills only empty entries and the other overwrites. PhotoKeyMeanings stands
 * apart and explains result keys without using the table.
 */
#include "ondrix/answer_labels.h"

namespace ondrix_cli {
namespace {

// These codes go into the JSON and are also what DescribeNonSupport compares against, so both
// sides must use the same constants.
constexpr const char* kReasonFoundNobody = "detectors-found-nobody";
constexpr const char* kReasonRecordedNobody = "recorded-answers-hold-nobody";
constexpr const char* kReasonNoAnswers = "no-person-answers";

// The inverse of NameOf: a name added there must be accepted here too, or declared sources that
// use it are rejected.
AnswerSource SourceNamed(const JsonField& field)
{
    const std::string name = field.AsString();
    if (name == "recorded") {
        return AnswerSource::kRecorded;
    }
    if (name == "local") {
        return AnswerSource::kLocal;
    }
    if (name == "none") {
        return AnswerSource::kNone;
    }
    // No return follows, so this relies on Fail not coming back.
    field.Fail("expected \"recorded\", \"local\" or \"none\", got \"" + name + "\"");
}

// This overload returns a reference so that callers can assign through it; the one below serves
// const tables. Neither checks the range of kind.
AnswerSource& SourceOf(AnswerSources& sources, ServiceKind kind)
{
    return sources[static_cast<size_t>(kind)];
}

AnswerSource SourceOf(const AnswerSources& sources, ServiceKind kind)
{
    return sources[static_cast<size_t>(kind)];
}

std::string TaskMeaning(const std::string& task)
{
    if (task == "4") {
        return "text enhancement: the first scene label is TEXT";
    }
    if (task == "5") {
        return "horizon correction: a horizon was found; rotate by HorizonAdjustResult";
    }
    if (task == "6") {
        return "overcast enhancement: the first scene label is OVERCAST";
    }
    if (task == "7") {
        return "no horizon found: only the enhancement values apply";
    }
    // An unknown task is still shown by its number, so "9" gives "task 9".
    return "task " + task;
}

std::string SceneLabelsText(const std::vector<std::string>& labels)
{
    if (labels.empty()) {
        return "no scene labels were given, so the library took the scene as OTHER";
    }
    std::string text = "scene labels given to the library: ";
    for (size_t i = 0; i < labels.size(); ++i) {
        // The separator goes before every label but the first: TEXT and OTHER become "TEXT,
        // OTHER".
        text += (i == 0 ? "" : ", ") + labels[i];
    }
    return text;
}

}  // namespace

const char* AnswerLabels::NameOf(AnswerSource source)
{
    switch (source) {
        case AnswerSource::kRecorded:
            return "recorded";
        case AnswerSource::kLocal:
            return "local";
        case AnswerSource::kNone:
            // kNone leaves the switch and shares the final return with values outside the enum, so
            // the result is never null.
            break;
    }
    return "none";
}

const char* AnswerLabels::FieldOf(ServiceKind kind)
{
    // Indexed by the enum's value, so the order must follow ServiceKind; a missing entry would
    // leave a null pointer at the end.
    static const char* const kFields[kServiceKindCount] = {"faces",  "objects",  "persons",      "actions",
                                                           "scenes", "petFaces", "petAttributes"};
    return kFields[static_cast<size_t>(kind)];
}

void AnswerLabels::MarkRecorded(const JsonField& holder, AnswerSources& sources)
{
    for (int k = 0; k < kServiceKindCount; ++k) {
        const auto kind = static_cast<ServiceKind>(k);
        // Only an entry still at kNone is filled, so a source that is already known survives. The
        // presence of the field is enough; its content is not looked at.
        if (holder.Has(FieldOf(kind)) && SourceOf(sources, kind) == AnswerSource::kNone) {
            SourceOf(sources, kind) = AnswerSource::kRecorded;
        }
    }
}

void AnswerLabels::ReadDeclared(const JsonField& root, AnswerSources& sources)
{
    // The declaration is optional; without it the table stays as it was.
    if (!root.Has("answerSources")) {
        return;
    }
    const JsonField declared = root.Member("answerSources");
    declared.ExpectObject();
    for (int k = 0; k < kServiceKindCount; ++k) {
        const auto kind = static_cast<ServiceKind>(k);
        // Keys here are service names, not the field names of FieldOf. A listed service overwrites
        // its entry, even with "none"; an unlisted one keeps it. If MarkRecorded runs afterwards,
        // it can turn a declared "none" back into "recorded".
        if (declared.Has(ServiceNameOf(kind))) {
            SourceOf(sources, kind) = SourceNamed(declared.Member(ServiceNameOf(kind)));
        }
    }
}

nlohmann::ordered_json AnswerLabels::Json(const AnswerSources& sources)
{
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
    if (faces == AnswerSource::kNone && objects == AnswerSource::kNone) {
        return kReasonNoAnswers;
    }
    // One local source is enough: faces recorded and objects local gives "detectors-found-nobody".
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
    // Any other string ends up here too, not just the recorded reason.
    return "the recorded answers hold nobody the library could rate";
}

std::map<std::string, std::string> AnswerLabels::PhotoKeyMeanings(const std::map<std::string, std::string>& keys,
                                                                  const std::vector<std::string>& sceneLabels)
{
    std::map<std::string, std::string> meanings;
    // Keys without a known meaning get no entry, so the result can be smaller than the input. Only
    // the task key's value affects its text: "7" without labels gives the "no horizon found"
    // sentence, then "; " and the note about OTHER.
    for (const auto& key : keys) {
        const std::string& name = key.first;
        if (name == "PHOTO_SMART_PROCESS_TASK") {
            meanings[name] = TaskMeaning(key.second) + "; " + SceneLabelsText(sceneLabels);
        } else if (name == "HorizonAdjustResult") {
            meanings[name] = "degrees to rotate the photo by to level the horizon";
        } else if (name == "BrightnessValue" || name == "ContrastValue") {
            meanings[name] = "enhancement hint for the host";
        } else if (name == "SaturationValue") {
            meanings[name] = "saturation hint: 2 when the photo has faces, 10 when it has none or no usable face answer";
        } else if (name == "onSingleImageProcessDone") {
            meanings[name] = "the single-image analysis finished";
        } else if (name == "onSceneRecognitionProcessDone") {
            meanings[name] = "1: the scene allowed the next step (horizon); 0: TEXT or OVERCAST ended the chain";
        }
    }
    return meanings;
}

void AnswerLabels::PrintText(std::ostream& out, const AnswerSources& sources, const std::string& mode)
{
    out << "Answers:";
    for (int k = 0; k < kServiceKindCount; ++k) {
        const auto kind = static_cast<ServiceKind>(k);
        out << (k == 0 ? " " : ", ") << ServiceNameOf(kind) << " " << NameOf(SourceOf(sources, kind));
    }
    out << "\n";
    // The mode is matched exactly; any other mode prints just the line of sources.
    if (mode == "non-support") {
        out << "Nobody found: " << DescribeNonSupport(NonSupportReason(sources)) << "\n";
    }
}

void AnswerLabels::AddJson(nlohmann::ordered_json& json, const AnswerSources& sources, const std::string& mode)
{
    json["answers"] = Json(sources);
    if (mode == "non-support") {
        json["nonSupport"] = NonSupportReason(sources);
    }
}

}  // namespace ondrix_cli
