/*
 * Turns face answers into wording and JSON. Describe and Json both get their phrase from Words,
 * and the eyes and smile are decided through EyesClosed and Smiling throughout, so the printed
 * lines and the data agree about a face.
 */
#include "ondrix/reports/face_state.h"

#include <cmath>
#include <cstdio>

namespace ondrix_cli {
namespace {

std::string Fixed(float value, int digits)
{
    char text[32];
    // Text longer than the array is cut off, not written past its end. With digits 0 there is no
    // decimal point: a yaw of -12.3 reads "-12".
    std::snprintf(text, sizeof(text), "%.*f", digits, static_cast<double>(value));
    return text;
}

std::string BoxText(const Box& box)
{
    return "[" + Fixed(box.left, 2) + ", " + Fixed(box.top, 2) + ", " + Fixed(box.right, 2) + ", " +
           Fixed(box.bottom, 2) + "]";
}

}  // namespace

std::string FaceState::Words(const FaceAnswer& face)
{
    return std::string(EyesClosed(face) ? "eyes closed" : "eyes open") + ", " +
           (Smiling(face) ? "smiling" : "not smiling") + ", age " +
           std::to_string(static_cast<int>(std::lround(face.age))) + ", yaw " + Fixed(face.yaw, 0) + " deg";
}

std::vector<std::string> FaceState::Describe(const std::vector<FaceAnswer>& faces)
{
    // No faces gives one line instead of an empty list, so printed output still says so.
    if (faces.empty()) {
        return {"Faces: none answered"};
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < faces.size(); ++i) {
        const FaceAnswer& face = faces[i];
        lines.push_back("Face " + std::to_string(i + 1) + " at " + BoxText(face.box) + ": " + Words(face) +
                        " (eye-close score " + Fixed(face.eyeClose, 2) + ", smile score " + Fixed(face.smile, 2) + ")");
    }
    return lines;
}

nlohmann::ordered_json FaceState::Json(const std::vector<FaceAnswer>& faces)
{
    nlohmann::ordered_json json = nlohmann::ordered_json::array();
    for (const FaceAnswer& face : faces) {
        nlohmann::ordered_json entry;
        entry["box"] = {face.box.left, face.box.top, face.box.right, face.box.bottom};
        entry["eyes"] = EyesClosed(face) ? "closed" : "open";
        entry["smiling"] = Smiling(face);
        // Age and yaw stay unrounded here, while "words" carries rounded ones: 30.6 stands beside
        // "age 31".
        entry["age"] = face.age;
        entry["yaw"] = face.yaw;
        entry["eyeCloseScore"] = face.eyeClose;
        entry["smileScore"] = face.smile;
        entry["words"] = Words(face);
        json.push_back(entry);
    }
    return json;
}

}  // namespace ondrix_cli
