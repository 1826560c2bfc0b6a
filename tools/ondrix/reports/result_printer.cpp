/*
 * Turns the outcome of a capture or photo run into one JSON document or into readable lines on the
 * caller's stream. Both forms test early whether a result was delivered; without one they report
 * the no-result message with little else and return, so keys and recommendations are read only
 * from a delivered result. The JSON objects are ordered, which makes the order of the assignments
 * the order of the output. Refinement reasons and the no-result message come from helpers that
 * both forms call, which keeps their wording the same. Ground truth is measured against the
 * recommended frame of its own rank.
 */
#include "ondrix/reports/result_printer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <sstream>

#include "ondrix/bundles/answer_labels.h"
#include "ondrix/reports/capture_evidence.h"
#include "ondrix/reports/face_state.h"
#include "ondrix/reports/photo_keys.h"
#include "ondrix/common/plural.h"

namespace ondrix_cli {
namespace {

// Goes first into the capture, photo and error documents; the explanation and ground truth objects
// do not carry it.
constexpr int kSchemaVersion = 1;

// Joins in the map's sorted key order. The separator is added only once the text holds something,
// so A=1 and B=2 give "A=1, B=2", and an empty map gives "none".
std::string JoinKeys(const std::map<std::string, std::string>& keys)
{
    std::string text;
    for (const auto& key : keys) {
        text += (text.empty() ? "" : ", ") + key.first + "=" + key.second;
    }
    return text.empty() ? "none" : text;
}

void PrintNotes(std::ostream& out, const std::vector<std::string>& notes, bool withNotes)
{
    // The flag is part of the loop condition, so callers can call this unconditionally and get no
    // output when notes are off.
    for (size_t i = 0; withNotes && i < notes.size(); ++i) {
        out << "Note: " << notes[i] << "\n";
    }
}

// The process type decides first: bestMomentScene counts only when the type is 1, and there any
// non-zero scene means a pet capture.
std::string CaptureKind(const CaptureBundle& bundle)
{
    if (bundle.processType != 1) {
        return "single image, process type " + std::to_string(bundle.processType);
    }
    return bundle.bestMomentScene != 0 ? "pet capture" : "people capture";
}

std::string Milliseconds(double value)
{
    // A stream of its own keeps the sticky fixed notation and precision away from the caller's
    // stream, where they would change how later numbers print.
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << value << " ms";
    return text.str();
}

nlohmann::ordered_json KeysJson(const std::map<std::string, std::string>& keys)
{
    // Starts as an explicit object, because a default-constructed value is null and an empty map
    // would then be written as null instead of {}.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& key : keys) {
        json[key.first] = key.second;
    }
    return json;
}

// Keeps one decimal but stays a number, unlike the text form: 12.34 is scaled to 123.4, rounded to
// 123 and divided back to 12.3.
double Rounded(double milliseconds)
{
    return std::round(milliseconds * 10.0) / 10.0;
}

}  // namespace

// Fixed modes are looked up in a table that is built on the first call. A mode the table does not
// know is returned unchanged, so a new path still shows up in the output under its raw name.
std::string ResultPrinter::DescribeMode(const std::string& mode)
{
    static const std::map<std::string, std::string> kDescriptions = {
        {"fireworks", "fireworks: the sharpest moment of the bursts, with the frames 3 before and after it"},
        {"non-support", "nobody to rate: the three sharpest frames, at least 3 frames apart"},
        {"single-face", "one face: its expression and open eyes"},
        {"multiple-faces", "several faces: the whole group smiling with open eyes"},
        {"multiple-jump", "several persons jumping: the highest heads and feet"},
        {"multiple-motion", "several persons moving: the highest and widest persons"},
        {"pets", "a pet: the pet's face turned to the camera"},
        {"sharpness-fallback", "sharpness fallback (the rating path recommended nothing)"},
        {"unknown", "unknown (the library offers no diagnostics)"},
    };
    // Action modes carry a variable part after the prefix and so cannot be table entries:
    // "action:jump" becomes "one person in action (jump): the pose at its peak". A mode shorter
    // than the prefix simply compares unequal.
    const std::string actionPrefix = "action:";
    if (mode.compare(0, actionPrefix.size(), actionPrefix) == 0) {
        return "one person in action (" + mode.substr(actionPrefix.size()) + "): the pose at its peak";
    }
    auto it = kDescriptions.find(mode);
    return it == kDescriptions.end() ? mode : it->second;
}

nlohmann::ordered_json ResultPrinter::ErrorJson(const std::string& message, int status)
{
    nlohmann::ordered_json json;
    json["schemaVersion"] = kSchemaVersion;
    json["error"] = message;
    json["exitStatus"] = status;
    return json;
}

// Lists the raw channel values, the sharpness values and the refinement steps as arrays of small
// objects. Each array is created explicitly, so an empty trace gives [] and not null. Steps that
// kept their frame are listed too, whereas the text output leaves them out.
nlohmann::ordered_json ResultPrinter::ExplanationJson(const RatingTrace& trace)
{
    nlohmann::ordered_json json;
    json["reason"] = trace.reason;
    json["channelNames"] = trace.channelNames;
    nlohmann::ordered_json channels = nlohmann::ordered_json::array();
    for (const auto& entry : trace.channels) {
        channels.push_back({{"frame", entry.first}, {"values", entry.second}});
    }
    json["channels"] = channels;
    nlohmann::ordered_json sharpness = nlohmann::ordered_json::array();
    for (const auto& entry : trace.sharpness) {
        sharpness.push_back({{"frame", entry.first}, {"value", entry.second}});
    }
    json["sharpness"] = sharpness;
    nlohmann::ordered_json moves = nlohmann::ordered_json::array();
    for (const RefinementStep& move : trace.moves) {
        // The outer braces become an object because each entry is a pair led by a string. The two
        // window bounds do not fit that pattern, so they become a plain array.
        moves.push_back({{"from", move.from},
                         {"to", move.to},
                         {"window", {move.windowStart, move.windowEnd}},
                         {"measure", move.measure},
                         {"fromValue", move.fromValue},
                         {"toValue", move.toValue},
                         {"why", MoveReason(move)}});
    }
    json["refinement"] = moves;
    return json;
}

// The order of the tests matters. A kept frame is recognised before its values are compared, and a
// quality guard step gets its own wording whether or not its value rose. For example, a move from
// 12 to 14 whose measure contains "global" and rises from 0.3 to 0.4 gives "frame sharper";
// without "global" it gives "person sharper".
std::string ResultPrinter::MoveReason(const RefinementStep& move)
{
    if (move.from == move.to) {
        return "kept: sharpest of its neighbourhood";
    }
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    if (move.measure.rfind("quality guard", 0) == 0) {
        return "clearly better image of the same moment";
    }
    if (move.toValue > move.fromValue) {
        return move.measure.find("global") != std::string::npos ? "frame sharper" : "person sharper";
    }
    // Reached when the frame moved although its value is equal or lower.
    return "none sharper: first of the window";
}

nlohmann::ordered_json ResultPrinter::CaptureJson(const CaptureResult& result, const std::string& input)
{
    nlohmann::ordered_json json;
    json["schemaVersion"] = kSchemaVersion;
    json["kind"] = "capture";
    json["input"] = input;
    // An undelivered capture still reports how many frames it had and which were refused, but has
    // no result, keys or mode fields. Readers can tell the two shapes apart by the presence of
    // "error".
    if (!result.delivered) {
        json["error"] = NoResultMessage(result.refusedFrames);
        json["frames"] = result.frames;
        json["refusedFrames"] = result.refusedFrames;
        json["notes"] = result.notes;
        return json;
    }
    json["result"] = result.result;
    json["keys"] = KeysJson(result.keys);
    json["bestFrames"] = result.bestFrames;
    json["displayFrames"] = result.displayFrames;
    json["mode"] = result.mode;
    json["modeDescription"] = DescribeMode(result.mode);
    json["frames"] = result.frames;
    json["refusedFrames"] = result.refusedFrames;
    AnswerLabels::AddJson(json, result.sources, result.mode);
    json["elapsedMs"] = Rounded(result.elapsedMs);
    // The field is left out altogether when there is no trace, rather than written empty.
    if (result.trace.available) {
        json["explanation"] = ExplanationJson(result.trace);
    }
    json["notes"] = result.notes;
    return json;
}

nlohmann::ordered_json ResultPrinter::PhotoJson(const PhotoResult& result, const std::string& input)
{
    nlohmann::ordered_json json;
    json["schemaVersion"] = kSchemaVersion;
    json["kind"] = "photo";
    json["input"] = input;
    if (!result.delivered) {
        // A photo has no refused frames to report, so the empty list selects the short message.
        json["error"] = NoResultMessage({});
        json["notes"] = result.notes;
        return json;
    }
    json["result"] = result.result;
    json["keys"] = KeysJson(result.keys);
    json["processType"] = result.processType;
    json["faces"] = FaceState::Json(result.faces);
    json["decoded"] = PhotoKeys::Decode(result.keys, result.scenes);
    AnswerLabels::AddJson(json, result.sources, "");
    json["elapsedMs"] = Rounded(result.elapsedMs);
    json["notes"] = result.notes;
    return json;
}

// The refused frames are added to the message only when there are some, since they may help to
// explain the missing result.
std::string ResultPrinter::NoResultMessage(const std::vector<int32_t>& refusedFrames)
{
    if (refusedFrames.empty()) {
        return "no result within the timeout";
    }
    return "no result within the timeout; the library refused " + Plural(refusedFrames.size(), "frame") + " (" +
           JoinNumbers(refusedFrames) + ")";
}

nlohmann::ordered_json ResultPrinter::GroundTruthJson(const GroundTruth& truth)
{
    nlohmann::ordered_json json;
    json["description"] = truth.description;
    // A negative frame means that no frame is expected; frame 0 is a valid expectation. Tolerance
    // and rank only have a meaning beside a frame, so they are left out with it.
    if (truth.frame >= 0) {
        json["frame"] = truth.frame;
        json["tolerance"] = truth.tolerance;
        json["rank"] = truth.rank;
    }
    if (!truth.mode.empty()) {
        json["mode"] = truth.mode;
    }
    if (!truth.photoTask.empty()) {
        json["photoTask"] = truth.photoTask;
    }
    // The separate flag lets an expected angle of 0 be written as well.
    if (truth.hasHorizon) {
        json["horizonAdjustResult"] = truth.horizonAdjustResult;
    }
    return json;
}

void ResultPrinter::PrintCaptureText(std::ostream& out, const CaptureResult& result, const CaptureBundle& bundle,
                                     bool withNotes)
{
    out << "Capture: " << bundle.folder << " (" << Plural(result.frames, "frame") << ", " << bundle.width << "x"
        << bundle.height << ", " << CaptureKind(bundle) << ")\n";
    if (!result.delivered) {
        out << "No result: " << NoResultMessage(result.refusedFrames) << ".\n";
        PrintNotes(out, result.notes, withNotes);
        return;
    }
    // Built only after the delivery check; it supplies the wording of the next lines.
    const CaptureEvidence evidence(result, bundle, {});
    out << "Rated by: " << evidence.PathWording();
    if (!result.trace.reason.empty()) {
        out << " (" << result.trace.reason << ")";
    }
    out << "\n";
    out << "The rating could use: " << evidence.CouldUse() << "\n";
    AnswerLabels::PrintText(out, result.sources, result.mode);
    out << "Recommended frames: " << JoinNumbers(result.bestFrames) << "\n";
    out << "Display frames: " << JoinNumbers(result.displayFrames) << "\n";
    out << "Result: " << result.result << "\n";
    out << "Keys: " << JoinKeys(result.keys) << "\n";
    for (const RefinementStep& move : result.trace.moves) {
        // Kept frames are skipped here, so MoveReason never gives its "kept" wording in this
        // output.
        if (move.from != move.to) {
            out << "Refined: " << move.from << " -> " << move.to << ": " << MoveReason(move) << " (" << move.measure
                << " " << move.fromValue << " -> " << move.toValue << ")\n";
        }
    }
    out << "Time from the last frame to the result: " << Milliseconds(result.elapsedMs) << "\n";
    PrintNotes(out, result.notes, withNotes);
}

void ResultPrinter::PrintPhotoText(std::ostream& out, const PhotoResult& result, const std::string& path,
                                   bool withNotes)
{
    out << "Photo: " << path << "\n";
    if (!result.delivered) {
        out << "No result: " << NoResultMessage({}) << ".\n";
        PrintNotes(out, result.notes, withNotes);
        return;
    }
    out << "Result: " << result.result << "\n";
    out << "Keys: " << JoinKeys(result.keys) << "\n";
    for (const std::string& line : PhotoKeys::Describe(result.keys, result.scenes)) {
        out << line << "\n";
    }
    for (const std::string& line : FaceState::Describe(result.faces)) {
        out << line << "\n";
    }
    AnswerLabels::PrintText(out, result.sources, "");
    out << "Time to the result: " << Milliseconds(result.elapsedMs) << "\n";
    PrintNotes(out, result.notes, withNotes);
}

int32_t ResultPrinter::FramesFromTruth(const GroundTruth& truth, const CaptureResult& result)
{
    // The rank counts from 0. A negative one is raised to 0 before the cast, which would otherwise
    // wrap it to a huge index and report no frame. With rank 1, recommended frames 12 and 20 and
    // an expected frame 18, the distance is |20 - 18| = 2.
    const size_t rank = static_cast<size_t>(std::max(truth.rank, 0));
    return rank < result.bestFrames.size() ? std::abs(result.bestFrames[rank] - truth.frame) : -1;
}

// Either pointer may be null, and its section is then skipped. Without ground truth nothing is
// printed at all.
void ResultPrinter::PrintGroundTruthText(std::ostream& out, const GroundTruth& truth, const CaptureResult* capture,
                                         const PhotoResult* photo)
{
    if (!truth.present) {
        return;
    }
    out << "Ground truth: " << truth.description << "\n";
    if (capture != nullptr && truth.frame >= 0) {
        out << "  expected: frame " << truth.frame << " (within " << Plural(static_cast<size_t>(truth.tolerance), "frame");
        // Only a rank above 0 is mentioned, shifted to count from 1: rank 1 reads "recommended
        // frame 2".
        if (truth.rank > 0) {
            out << ", as recommended frame " << truth.rank + 1;
        }
        out << ")";
        if (!truth.mode.empty()) {
            out << ", rated by " << DescribeMode(truth.mode);
        }
        out << "\n";
        const int32_t distance = FramesFromTruth(truth, *capture);
        // A real distance is never negative, so this catches only the -1 that stands for no frame
        // at that rank.
        if (distance < 0) {
            out << "  recommendation: none\n";
        } else {
            // The tolerance is inclusive: a distance of 2 with a tolerance of 2 is still within
            // it. The whole list of recommended frames is printed, but the distance belongs to the
            // one at the expected rank.
            out << "  recommendation: " << JoinNumbers(capture->bestFrames) << ", " << distance
                << (distance == 1 ? " frame" : " frames") << " from the ground truth"
                << (distance <= truth.tolerance ? " (within tolerance)" : " (outside tolerance)") << "; rated by "
                << DescribeMode(capture->mode) << "\n";
        }
    }
    if (photo != nullptr) {
        if (!truth.photoTask.empty()) {
            out << "  expected: PHOTO_SMART_PROCESS_TASK " << truth.photoTask;
            if (truth.hasHorizon) {
                out << ", HorizonAdjustResult about " << std::fixed << std::setprecision(2)
                    << truth.horizonAdjustResult;
                // The fixed flag stays set on the caller's stream until it is cleared.
                out.unsetf(std::ios::fixed);
            }
            out << "\n";
        }
        // Uses find because the keys are const here and either may be absent, which prints as
        // "none". The reported line appears for a photo even when no task was expected.
        auto task = photo->keys.find("PHOTO_SMART_PROCESS_TASK");
        auto angle = photo->keys.find("HorizonAdjustResult");
        out << "  reported: PHOTO_SMART_PROCESS_TASK " << (task == photo->keys.end() ? "none" : task->second)
            << ", HorizonAdjustResult " << (angle == photo->keys.end() ? "none" : angle->second) << "\n";
    }
}

}  // namespace ondrix_cli
