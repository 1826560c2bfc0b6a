/*
 * Reports a finished capture or photo run as a JSON object or as text lines, and compares it with
 * a scenario's ground truth. Each report checks delivery first and returns early without a result,
 * so the later fields come from delivered results only. Notes go to the text form alone; the JSON
 * objects have no field for them. Small file-local helpers format frames, keys and times, and the
 * answers of the services are added by AnswerLabels in both forms.
 */
#include "ondrix/result_printer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <map>
#include <sstream>

#include "ondrix/answer_labels.h"

namespace ondrix_cli {
namespace {

// Keeps the order of the vector, so the recommendation order survives: 20 then 12 gives "20, 12".
// An empty list reads "none" and leaves no blank after the label.
std::string JoinFrames(const std::vector<int32_t>& frames)
{
    if (frames.empty()) {
        return "none";
    }
    std::string text;
    for (int32_t frame : frames) {
        text += (text.empty() ? "" : ", ") + std::to_string(frame);
    }
    return text;
}

// Unlike the frames, keys come out sorted by name, because the map iterates that way.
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
    // Testing withNotes inside the loop condition spares each caller its own check.
    for (size_t i = 0; withNotes && i < notes.size(); ++i) {
        out << "Note: " << notes[i] << "\n";
    }
}

// Any process type other than 1 is reported as a single image with its number, whatever
// bestMomentScene holds; the scene only separates pets from people for type 1.
std::string CaptureKind(const CaptureBundle& bundle)
{
    if (bundle.processType != 1) {
        return "single image, process type " + std::to_string(bundle.processType);
    }
    return bundle.bestMomentScene != 0 ? "pet capture" : "people capture";
}

std::string Milliseconds(double value)
{
    // Formatting goes through a local stream because fixed and setprecision persist on the stream
    // they are applied to. 12.34 gives "12.3 ms".
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << value << " ms";
    return text.str();
}

nlohmann::ordered_json KeysJson(const std::map<std::string, std::string>& keys)
{
    // Without this explicit object, a run with no keys would produce null.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    for (const auto& key : keys) {
        json[key.first] = key.second;
    }
    return json;
}

// Rounds to tenths by scaling: 7.86 becomes 78.6, then 79, then 7.9.
double Rounded(double milliseconds)
{
    return std::round(milliseconds * 10.0) / 10.0;
}

}  // namespace

// Also words the expected mode of the ground truth, so expected and actual paths read alike. A
// mode missing from the table is passed through as it is.
std::string ResultPrinter::DescribeMode(const std::string& mode)
{
    static const std::map<std::string, std::string> kDescriptions = {
        {"fireworks", "fireworks"},
        {"non-support", "non-support (nobody in the picture), by sharpness"},
        {"single-face", "single face"},
        {"multiple-faces", "multiple faces"},
        {"multiple-jump", "multiple jump"},
        {"multiple-motion", "multiple motion"},
        {"pets", "pets"},
        {"sharpness-fallback", "sharpness fallback (the rating path recommended nothing)"},
        {"unknown", "unknown (the library's log did not tell)"},
    };
    // The part after the colon varies, so this prefix is handled before the table: "action:jump"
    // reads "action, main action jump".
    const std::string actionPrefix = "action:";
    if (mode.compare(0, actionPrefix.size(), actionPrefix) == 0) {
        return "action, main action " + mode.substr(actionPrefix.size());
    }
    auto it = kDescriptions.find(mode);
    return it == kDescriptions.end() ? mode : it->second;
}

nlohmann::ordered_json ResultPrinter::CaptureJson(const CaptureResult& result)
{
    nlohmann::ordered_json json;
    // The frame count is kept beside the error; the fields below are absent, so a reader must
    // check for "error" before using them.
    if (!result.delivered) {
        json["error"] = "no result within the timeout";
        json["frames"] = result.frames;
        return json;
    }
    json["result"] = result.result;
    json["keys"] = KeysJson(result.keys);
    json["bestFrames"] = result.bestFrames;
    json["displayFrames"] = result.displayFrames;
    json["mode"] = result.mode;
    json["frames"] = result.frames;
    AnswerLabels::AddJson(json, result.sources, result.mode);
    json["elapsedMs"] = Rounded(result.elapsedMs);
    return json;
}

nlohmann::ordered_json ResultPrinter::PhotoJson(const PhotoResult& result)
{
    nlohmann::ordered_json json;
    if (!result.delivered) {
        json["error"] = "no result within the timeout";
        return json;
    }
    json["result"] = result.result;
    json["keys"] = KeysJson(result.keys);
    // The meanings are worked out from the keys together with the scene labels, by the same call
    // that the text output uses, so both forms explain a key alike.
    json["keyMeanings"] = KeysJson(AnswerLabels::PhotoKeyMeanings(result.keys, result.sceneLabels));
    json["sceneLabels"] = result.sceneLabels;
    AnswerLabels::AddJson(json, result.sources, "");
    json["elapsedMs"] = Rounded(result.elapsedMs);
    return json;
}

nlohmann::ordered_json ResultPrinter::GroundTruthJson(const GroundTruth& truth)
{
    nlohmann::ordered_json json;
    json["description"] = truth.description;
    // Frame 0 is a real frame, hence the comparison with >= 0; a negative value means that none is
    // expected, and the tolerance and rank are dropped too.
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
    // Presence is told by the flag and not by the angle, since 0 is a possible angle.
    if (truth.hasHorizon) {
        json["horizonAdjustResult"] = truth.horizonAdjustResult;
    }
    return json;
}

void ResultPrinter::PrintCaptureText(std::ostream& out, const CaptureResult& result, const CaptureBundle& bundle,
                                     bool withNotes)
{
    out << "Capture: " << bundle.folder << " (" << result.frames << " frames, " << bundle.width << "x"
        << bundle.height << ", " << CaptureKind(bundle) << ")\n";
    // Notes are printed on this early return as well, as they may be all there is to say about a
    // run without a result.
    if (!result.delivered) {
        out << "No result within the timeout.\n";
        PrintNotes(out, result.notes, withNotes);
        return;
    }
    out << "Rated by: " << DescribeMode(result.mode) << "\n";
    AnswerLabels::PrintText(out, result.sources, result.mode);
    out << "Recommended frames: " << JoinFrames(result.bestFrames) << "\n";
    out << "Display frames: " << JoinFrames(result.displayFrames) << "\n";
    out << "Result: " << result.result << "\n";
    out << "Keys: " << JoinKeys(result.keys) << "\n";
    out << "Time from the last frame to the result: " << Milliseconds(result.elapsedMs) << "\n";
    PrintNotes(out, result.notes, withNotes);
}

void ResultPrinter::PrintPhotoText(std::ostream& out, const PhotoResult& result, const std::string& path,
                                   bool withNotes)
{
    out << "Photo: " << path << "\n";
    if (!result.delivered) {
        out << "No result within the timeout.\n";
        PrintNotes(out, result.notes, withNotes);
        return;
    }
    out << "Result: " << result.result << "\n";
    out << "Keys: " << JoinKeys(result.keys) << "\n";
    for (const auto& meaning : AnswerLabels::PhotoKeyMeanings(result.keys, result.sceneLabels)) {
        out << "  " << meaning.first << ": " << meaning.second << "\n";
    }
    AnswerLabels::PrintText(out, result.sources, "");
    auto angle = result.keys.find("HorizonAdjustResult");
    // The line appears only when the key is present, and the stored string is printed unparsed.
    if (angle != result.keys.end()) {
        out << "Horizon: adjust by " << angle->second << " degrees\n";
    }
    out << "Time to the result: " << Milliseconds(result.elapsedMs) << "\n";
    PrintNotes(out, result.notes, withNotes);
}

// Returns the absolute distance, so a frame too early and one too late count the same: expected 18
// at rank 0, with 15 or 21 recommended first, gives 3. A rank beyond the list gives -1.
int32_t ResultPrinter::FramesFromTruth(const GroundTruth& truth, const CaptureResult& result)
{
    // Clamping comes before the cast, as a negative rank would turn into a huge unsigned index.
    const size_t rank = static_cast<size_t>(std::max(truth.rank, 0));
    return rank < result.bestFrames.size() ? std::abs(result.bestFrames[rank] - truth.frame) : -1;
}

void ResultPrinter::PrintGroundTruthText(std::ostream& out, const GroundTruth& truth, const CaptureResult* capture,
                                         const PhotoResult* photo)
{
    if (!truth.present) {
        return;
    }
    out << "Ground truth: " << truth.description << "\n";
    // A ground truth for a capture may hold no expected frame; then neither the expectation nor
    // the recommendation is printed, even if a mode is given.
    if (capture != nullptr && truth.frame >= 0) {
        out << "  expected: frame " << truth.frame << " (within " << truth.tolerance << " frames";
        // Rank 0 is the plain case and stays unmentioned; higher ranks are shown counting from 1.
        if (truth.rank > 0) {
            out << ", as recommended frame " << truth.rank + 1;
        }
        out << ")";
        if (!truth.mode.empty()) {
            out << ", rated by " << DescribeMode(truth.mode);
        }
        out << "\n";
        const int32_t distance = FramesFromTruth(truth, *capture);
        if (distance < 0) {
            out << "  recommendation: none\n";
        } else {
            // The verdict covers only the frame at the expected rank, although all recommended
            // frames are listed. A distance equal to the tolerance still passes.
            out << "  recommendation: " << JoinFrames(capture->bestFrames) << ", " << distance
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
                // Clears the notation so that it does not carry over to numbers written to this
                // stream later.
                out.unsetf(std::ios::fixed);
            }
            out << "\n";
        }
        // Looked up without inserting, as the result is const; a missing key is shown as "none".
        auto task = photo->keys.find("PHOTO_SMART_PROCESS_TASK");
        auto angle = photo->keys.find("HorizonAdjustResult");
        out << "  reported: PHOTO_SMART_PROCESS_TASK " << (task == photo->keys.end() ? "none" : task->second)
            << ", HorizonAdjustResult " << (angle == photo->keys.end() ? "none" : angle->second) << "\n";
    }
}

}  // namespace ondrix_cli
