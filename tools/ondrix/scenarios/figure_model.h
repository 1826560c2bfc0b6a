// A drawn person whose key points are known: limbs between the key points, a head with a
// face at the head point. Gives the person's box and face as the detectors report them.
#ifndef ONDRIX_TOOLS_SCENARIOS_FIGURE_MODEL_H
#define ONDRIX_TOOLS_SCENARIOS_FIGURE_MODEL_H

#include <opencv2/core.hpp>

#include "ondrix/bundles/capture_bundle.h"
#include "ondrix/scenarios/face_model.h"
#include "ondrix/scenarios/scene_painter.h"

namespace ondrix_cli {

struct FigureStyle {
    cv::Scalar shirt{160, 90, 40};
    cv::Scalar trousers{60, 50, 45};
    cv::Scalar skin{150, 180, 225};
    float limbWidth = 9.0f;    // pixels
    float headRadius = 16.0f;  // pixels
};

class FigureModel {
public:
    // Key points are normalised to an image of `width` × `height`.
    static void Draw(Layer& layer, const PersonAnswer& pose, int width, int height, const FigureStyle& style);
    static ObjectAnswer PersonBox(const PersonAnswer& pose, int width, int height, const FigureStyle& style);
    // The face drawn on the head.
    static FaceLook HeadFace(const PersonAnswer& pose, int width, int height, const FigureStyle& style);
};

}  // namespace ondrix_cli

#endif
