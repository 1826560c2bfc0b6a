// The state of one face as the face service answered it, in words: the box, whether the
// eyes are closed and the face smiles (by the same score limits the library rates with),
// the age and the yaw. Used by the text, the JSON and both reports.
#ifndef ONDRIX_TOOLS_FACE_STATE_H
#define ONDRIX_TOOLS_FACE_STATE_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ondrix/bundles/capture_bundle.h"

namespace ondrix_cli {

class FaceState {
public:
    // The library reads a face's eyes as closed above this eye-close score, and the face as
    // smiling above this smile score.
    static constexpr float kEyesClosedScore = 0.6f;
    static constexpr float kSmileScore = 0.7f;

    static bool EyesClosed(const FaceAnswer& face) { return face.eyeClose > kEyesClosedScore; }
    static bool Smiling(const FaceAnswer& face) { return face.smile > kSmileScore; }

    // "eyes open, smiling, age 31, yaw -12°".
    static std::string Words(const FaceAnswer& face);
    // "face 1 at [0.31, 0.20, 0.52, 0.48]: eyes open, smiling, age 31, yaw -12°" per face, or
    // "Faces: none answered".
    static std::vector<std::string> Describe(const std::vector<FaceAnswer>& faces);
    // One object per face: box, eyes, smile, age, yaw, the raw scores and the words.
    static nlohmann::ordered_json Json(const std::vector<FaceAnswer>& faces);
};

}  // namespace ondrix_cli

#endif
