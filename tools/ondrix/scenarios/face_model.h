// A drawn face whose landmarks are known: the scenario decides where the face is, how
// wide it smiles and how open its eyes are; the model draws exactly that and gives the
// face service's answer for it (box, scores and the 145 landmarks, of which the eye,
// mouth, brow, nose and outline points sit where they were drawn).
#ifndef ONDRIX_TOOLS_SCENARIOS_FACE_MODEL_H
#define ONDRIX_TOOLS_SCENARIOS_FACE_MODEL_H

#include <opencv2/core.hpp>

#include "ondrix/bundles/capture_bundle.h"
#include "ondrix/scenarios/scene_painter.h"

namespace ondrix_cli {

struct FaceLook {
    cv::Point2f centre;     // pixels
    cv::Size2f size;        // face width and height in pixels
    float smile = 0.0f;     // 0 neutral .. 1 broadest smile
    float eyeOpen = 1.0f;   // 0 closed .. 1 wide open
    float age = 30.0f;
    cv::Scalar skin{150, 180, 225};
    cv::Scalar hair{40, 50, 70};
};

class FaceModel {
public:
    static void Draw(Layer& layer, const FaceLook& look);
    // The face service's answer for the drawn face, normalised to an image of this size.
    // The smile and eye-closure scores follow what was drawn.
    static FaceAnswer Answer(const FaceLook& look, int imageWidth, int imageHeight);

private:
    static float MouthWidth(const FaceLook& look);
    static float MouthOpening(const FaceLook& look);
    static float EyeOpening(const FaceLook& look);
};

}  // namespace ondrix_cli

#endif
