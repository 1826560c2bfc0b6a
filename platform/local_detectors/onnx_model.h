// One neural network in ONNX form, run with ONNX Runtime on the CPU. A model is read once
// and may then be run from several threads at once; each run uses one thread of its own
// (the detectors run frames in parallel instead). The runtime stays private to this file
// pair: nothing of it reaches the headers the tools include.
#ifndef AI_HOST_LOCAL_DETECTORS_ONNX_MODEL_H
#define AI_HOST_LOCAL_DETECTORS_ONNX_MODEL_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace norvi {
namespace local_detectors {

// The single input of a run: 32-bit floats or 32-bit integers in row-major order.
struct ModelInput {
    enum class Type { kFloat, kInt32 };
    Type type = Type::kFloat;
    const void* data = nullptr;
    std::vector<int64_t> shape;
};

class OnnxModel {
public:
    // Reads the model file; empty with `error` set when it is missing or not a model.
    static std::unique_ptr<OnnxModel> Load(const std::string& path, std::string& error);
    ~OnnxModel();
    OnnxModel(const OnnxModel&) = delete;
    OnnxModel& operator=(const OnnxModel&) = delete;

    // Runs the model and gives each named float output, flattened, in the order asked;
    // false with `error` set when the run fails (wrong input name, shape or type).
    bool Run(const std::string& inputName, const ModelInput& input, const std::vector<std::string>& outputNames,
             std::vector<std::vector<float>>& outputs, std::string& error) const;

    // Runs the model on a picture: `bgr` (8-bit, blue-green-red) brought to side x side
    // pixels (area interpolation when shrinking, bilinear otherwise) is the input
    // [1, side, side, 3] in red-green-blue order, 0..255, as floats or integers; gives the
    // named output. Throws std::runtime_error naming `what` when the run fails.
    std::vector<float> RunOnPicture(const std::string& inputName, const cv::Mat& bgr, int side, ModelInput::Type type,
                                    const std::string& outputName, const std::string& what) const;

private:
    struct Session;
    explicit OnnxModel(std::unique_ptr<Session> session);
    std::unique_ptr<Session> session_;
};

}  // namespace local_detectors
}  // namespace norvi

#endif
