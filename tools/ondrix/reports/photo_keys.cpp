/*
 * Turns the string keys of a photo result into JSON or into text lines. Decode and Describe both
 * look keys up through KeyOr, which makes a missing key and an empty value the same, and both
 * leave out a task or angle that is absent. They take the task's wording from TaskName, so a new
 * code has to be added in its table alone.
 */
#include "ondrix/reports/photo_keys.h"

namespace ondrix_cli {
namespace {

std::string KeyOr(const std::map<std::string, std::string>& keys, const std::string& key)
{
    auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
}

std::string JoinLabels(const std::vector<std::string>& labels)
{
    std::string text;
    for (const auto& label : labels) {
        text += (text.empty() ? "" : ", ") + label;
    }
    // An empty list still gets words, so the scenes line does not end at its colon.
    return text.empty() ? "none (read as OTHER)" : text;
}

}  // namespace

std::string PhotoKeys::TaskName(const std::string& code)
{
    static const std::map<std::string, std::string> kTasks = {
        {"4", "enhance a text photo (brightness, contrast, saturation)"},
        {"5", "straighten the horizon"},
        {"6", "enhance an overcast photo"},
        {"7", "no horizon found: enhance brightness, contrast and saturation"},
    };
    auto it = kTasks.find(code);
    return it == kTasks.end() ? std::string() : it->second;
}

nlohmann::ordered_json PhotoKeys::Decode(const std::map<std::string, std::string>& keys,
                                         const std::vector<std::string>& scenes)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    const std::string task = KeyOr(keys, "PHOTO_SMART_PROCESS_TASK");
    if (!task.empty()) {
        // An unknown code is kept with an empty name, so a reader of the JSON still sees the code
        // itself.
        json["task"] = {{"code", task}, {"name", TaskName(task)}};
    }
    json["scenes"] = scenes;
    const std::string angle = KeyOr(keys, "HorizonAdjustResult");
    if (!angle.empty()) {
        // strtod gives 0 for text that does not start with a number, so such a value appears as an
        // angle of 0.
        json["horizonAdjustDegrees"] = std::strtod(angle.c_str(), nullptr);
    }
    nlohmann::ordered_json enhancement = nlohmann::ordered_json::object();
    // The values stay strings, as the keys hold them; the object is added only when at least one
    // is present.
    for (const char* key : {"BrightnessValue", "ContrastValue", "SaturationValue"}) {
        const std::string value = KeyOr(keys, key);
        if (!value.empty()) {
            enhancement[key] = value;
        }
    }
    if (!enhancement.empty()) {
        json["enhancement"] = enhancement;
    }
    return json;
}

std::vector<std::string> PhotoKeys::Describe(const std::map<std::string, std::string>& keys,
                                             const std::vector<std::string>& scenes)
{
    std::vector<std::string> lines;
    lines.push_back("Scenes answered: " + JoinLabels(scenes));
    const std::string task = KeyOr(keys, "PHOTO_SMART_PROCESS_TASK");
    if (!task.empty()) {
        const std::string name = TaskName(task);
        lines.push_back("Task: " + task + (name.empty() ? std::string(" (unknown)") : " (" + name + ")"));
    }
    const std::string angle = KeyOr(keys, "HorizonAdjustResult");
    if (!angle.empty()) {
        lines.push_back("Horizon: adjust by " + angle + " degrees");
    }
    return lines;
}

}  // namespace ondrix_cli
